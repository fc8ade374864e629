#pragma once

// The DEC/ANSI escape grammar as a state machine over byte classes: ground,
// escape, CSI, OSC, DCS and the strings a terminal ignores, with their
// intermediates, and UTF-8 decoding in ground. Printable text reaches the
// handler as runs, so a screen can write a run of cells in one pass.
// Sequences may be cut anywhere between two feeds.

#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>

namespace mirovanti {

class TerminalParser {
public:
    // The numbers of a control sequence; a part after a colon is marked as a
    // subparameter of the one before it. A missing number is -1.
    struct Params {
        static constexpr int capacity = 32;
        int values[capacity];
        bool sub[capacity];
        int count = 0;

        int at(int index, int fallback) const
        {
            return index < count && values[index] >= 0 ? values[index] : fallback;
        }
        // Like at(), with 0 read as 1: a count or a position.
        int number(int index) const
        {
            const int value = at(index, 1);
            return value == 0 ? 1 : value;
        }
    };

    class Handler {
    public:
        virtual ~Handler() = default;
        // Bytes 0x20 to 0x7e, at least one.
        virtual void printAscii(const char* text, qsizetype length) = 0;
        // Characters decoded from UTF-8, none of them ASCII (that comes as
        // printAscii); at least one.
        virtual void printText(const char32_t* text, qsizetype length) = 0;
        // A C0 control (or DEL, never passed).
        virtual void executeControl(uint8_t byte) = 0;
        // `intermediates` are the bytes 0x20 to 0x2f between ESC and `final`.
        virtual void escape(QByteArrayView intermediates, char final) = 0;
        // `leader` is a private marker (one of <=>?) or 0.
        virtual void csi(char leader, const Params& params, QByteArrayView intermediates, char final) = 0;
        virtual void osc(QByteArrayView command) = 0;
    };

    explicit TerminalParser(Handler& handler)
        : m_handler(handler)
    {
    }

    void feed(QByteArrayView bytes);
    // Back to ground, with nothing half read.
    void reset();

    // Longest OSC kept; the rest of a longer one is dropped.
    static constexpr qsizetype oscLimit = 8192;

    // DCS, SOS, PM and APC strings are read to their end and dropped.
    enum class State : uint8_t {
        ground, escape, escapeIntermediate, csiEntry, csiParam, csiIntermediate, csiIgnore, oscString, ignoredString,
    };

private:
    // Ground from `at` until a byte that leaves it; `at` ends past it.
    void ground(const char* data, qsizetype length, qsizetype& at);
    // A run of text from `at` holding UTF-8, decoded and handed over while
    // it is well formed and whole in this read; false when it begins with
    // anything else, which goes through utf8Byte().
    bool textRun(const char* data, qsizetype length, qsizetype& at);
    // False when the byte ended a sequence unfinished and must be read again.
    bool utf8Byte(uint8_t byte);
    // A control sequence whose parameters and final byte lie whole in this
    // read, with no intermediates or controls inside (nearly all of them),
    // read in one go from just past its ESC; false leaves it to the states.
    bool controlSequence(const char* data, qsizetype length, qsizetype& at);
    void printCharacter(char32_t character) { m_handler.printText(&character, 1); }
    void enter(State state);
    void sequenceByte(uint8_t byte);
    void collect(uint8_t byte);
    void param(uint8_t byte);

    Handler& m_handler;
    State m_state = State::ground;
    // A UTF-8 sequence begun: the code so far and the bytes still due.
    char32_t m_utf8Code = 0;
    int m_utf8Need = 0;
    char32_t m_utf8Min = 0;

    char m_leader = 0;
    char m_intermediates[4];
    int m_intermediateCount = 0;
    bool m_tooManyIntermediates = false;
    Params m_params;
    QByteArray m_osc;
};

} // namespace mirovanti
