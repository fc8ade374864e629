#pragma once

// A terminal's screen without a view: our parser reads the byte stream and
// this screen keeps the VT state (cursor, modes, pen, margins), the cells,
// the alternate screen and the scrollback. Text arrives in runs, written a
// run of cells at a time; scrolling costs a rotation of row handles rather
// than a copy of the grid, and a view can redraw only the rows that changed.

#include "core/Terminal/TerminalCell.h"
#include "core/Terminal/TerminalHistory.h"
#include "core/Terminal/TerminalParser.h"

#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace mirovanti {

// What changed since the last takeDamage().
struct TerminalDamage {
    int firstRow = -1; // screen rows [firstRow, endRow); none when firstRow < 0
    int endRow = -1;
    int scrolledIntoHistory = 0; // lines that entered the scrollback
    bool everything = false;     // the whole screen: a switch of screens, a resize or a reset
    bool cursorMoved = false;

    bool isEmpty() const { return firstRow < 0 && !scrolledIntoHistory && !everything && !cursorMoved; }
};

class TerminalScreen : private TerminalParser::Handler {
public:
    enum Modifier : int { noModifier = 0, shift = 1, alt = 2, control = 4 };
    enum class Key {
        enter, tab, backspace, escape, up, down, left, right, insert, deleteKey, home, end, pageUp, pageDown,
        f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
    };
    enum class CursorShape { block, underline, bar };
    enum class MouseMode { none, click, drag, move };

    struct Callbacks {
        std::function<void(QByteArrayView)> output; // bytes for the program: keys, replies, and pastes without `pasted`
        std::function<void(QByteArrayView)> pasted; // the bytes of a paste, which an interrupt key may cut short
        std::function<void(const QString&)> titleChanged;
        std::function<void(const QString&)> directoryChanged; // a local path from OSC 7
        std::function<void()> bell;
    };

    static constexpr int defaultScrollbackLimit = 10000;

    TerminalScreen(int rows, int columns, int scrollbackLimit = defaultScrollbackLimit);
    ~TerminalScreen() override;
    TerminalScreen(const TerminalScreen&) = delete;
    TerminalScreen& operator=(const TerminalScreen&) = delete;

    void setCallbacks(Callbacks callbacks) { m_callbacks = std::move(callbacks); }

    // Output of the program.
    void feed(QByteArrayView bytes);
    // Lines pushed off the top go to the scrollback; when the screen grows,
    // they come back. When given, `line` (an index as line() takes) is
    // answered with the index of the line that holds its first character now.
    void resize(int rows, int columns, int* line = nullptr);
    // The initial state: modes, pen, both screens and the scrollback cleared.
    void reset();

    int rows() const { return m_rows; }
    int columns() const { return m_columns; }

    // The lines of the active screen, oldest first: the scrollback (the
    // primary screen only) followed by the screen's rows.
    int lineCount() const { return historyCount() + m_rows; }
    // A line of the scrollback is made into cells for the asking.
    TerminalLine line(int index) const;
    int historyCount() const { return m_alternateActive ? 0 : m_history.size(); }
    const TerminalLine& screenLine(int row) const { return active()[row]; }
    // Lines ever dropped from the front of a full scrollback: adding it to a
    // line index gives a number that stays with the line as it scrolls.
    qint64 droppedLines() const { return m_droppedLines; }

    struct Cursor {
        int row = 0;
        int column = 0;
        bool visible = true;
        bool blinking = true;
        CursorShape shape = CursorShape::block;
    };
    const Cursor& cursor() const { return m_cursor; }
    bool alternateScreen() const { return m_alternateActive; }
    bool reverseVideo() const { return m_reverseVideo; }
    MouseMode mouseMode() const { return m_mouseMode; }
    const QString& title() const { return m_title; }
    const QString& directory() const { return m_directory; }

    // The text of one line between two columns, a wide character counted once.
    static QString lineText(const TerminalLine& line, int fromColumn = 0, int toColumn = INT32_MAX);
    // The active screen as text: lines joined by line feeds (a continued line
    // joins the one before it), trailing blanks of each line left out.
    QString text() const;
    // The last `count` (at least 1) lines of text(), each trimmed, trailing
    // empty lines left out, joined by line feeds; reads only the lines it needs.
    QString recentText(int count) const;

    TerminalDamage takeDamage();

    // Input from the person, turned into what the program expects.
    void sendKey(Key key, int modifiers = noModifier);
    void sendCharacter(char32_t character, int modifiers = noModifier);
    // Text as typed, unchanged.
    void sendText(const QString& text);
    // Text as pasted: line breaks become carriage returns, and it is wrapped
    // in bracketed-paste marks when the program asked for them (mode 2004).
    void paste(const QString& text);
    void mouseMove(int row, int column, int modifiers);
    // Buttons 1 to 3, and 4 and 5 for the wheel.
    void mouseButton(int button, bool pressed, int modifiers);
    void focusChanged(bool focused);

private:
    // The rows of one screen as a ring: scrolling the whole screen moves `top`.
    struct Rows {
        std::vector<TerminalLine> lines;
        int top = 0;

        TerminalLine& operator[](int row) { return lines[index(row)]; }
        const TerminalLine& operator[](int row) const { return lines[index(row)]; }
        size_t index(int row) const
        {
            const int at = top + row;
            return size_t(at >= int(lines.size()) ? at - int(lines.size()) : at);
        }
        // Row 0 first in `lines` again.
        void straighten();
    };

    enum class MouseEncoding { x10, utf8, sgr, rxvt };

    // What DECSC keeps and DECRC brings back: not the cursor's look, which
    // is the terminal's rather than the cursor's.
    struct SavedCursor {
        int row = 0;
        int column = 0;
        TerminalCell pen {};
        bool protect = false;
        bool origin = false;
        char charsets[4] = {'B', 'B', 'B', 'B'};
        int activeCharset = 0;
    };

    // The parser's handler.
    void printAscii(const char* text, qsizetype length) override;
    void printText(const char32_t* text, qsizetype length) override;
    // Characters of one column each, the character set plain and insert mode off.
    template <typename Character>
    void printNarrow(const Character* text, qsizetype length);
    // Characters of two columns each, autowrap on.
    void printWide(const char32_t* text, qsizetype length);
    void print(char32_t character);
    void executeControl(uint8_t byte) override;
    void escape(QByteArrayView intermediates, char final) override;
    void csi(char leader, const TerminalParser::Params& params, QByteArrayView intermediates, char final) override;
    void osc(QByteArrayView command) override;

    Rows& active() { return m_alternateActive ? m_alternate : m_primary; }
    const Rows& active() const { return m_alternateActive ? m_alternate : m_primary; }
    TerminalCell blankCell() const;
    uint16_t penAttributes() const;
    void damageRows(int first, int end);
    void clearCells(TerminalLine& line, int from, int to, const TerminalCell& blank, bool selective = false);
    // Blanks the other half of wide characters cut at the edges of [from, to);
    // with `keepProtected`, not where the half inside is protected.
    void splitWideAt(TerminalLine& line, int from, int to, bool keepProtected = false);
    void pushHistory(const TerminalLine& line);
    void resizeBuffer(Rows& buffer, int rows, int columns, bool isActive, int* rowDelta);
    // The primary screen and its scrollback laid out again at a new width,
    // the cursor and the saved cursor on the characters they were on.
    void rewrapPrimary(int rows, int columns, int* followed);
    // A wide character that did not fit at the margin went on to `next`,
    // leaving the last of the `columns` cells of `line` empty.
    static bool emptiedForWide(const TerminalLine& line, const TerminalLine& next, int columns);
    void emitOutput(QByteArrayView bytes);

    // One glyph of `width` columns at the cursor, after a pending wrap.
    void putGlyph(char32_t character, int width);
    // Where the cursor may be: the scroll region in origin mode.
    void moveCursor(int row, int column);
    // A move by a control character keeps a pending wrap when the cursor stays.
    void moveCursorKeepingWrap(int row, int column);
    void wrap();
    void lineFeed();
    void reverseIndex();
    // Rows [top, end) move up by `count` (down when negative), the freed rows blank.
    void scrollRows(int top, int end, int count);
    void insertCells(int count);
    void deleteCells(int count);
    void eraseRow(int row, int from, int to, bool selective);
    void eraseDisplay(int mode, bool selective);
    void tab(int count);
    void setMode(bool isPrivate, int mode, bool on);
    void selectGraphicRendition(const TerminalParser::Params& params);
    void setAlternateScreen(bool on, bool clear);
    SavedCursor& savedCursor() { return m_alternateActive ? m_savedAlternate : m_savedPrimary; }
    void saveCursor();
    void restoreCursor();
    void setTitle(const QString& title);
    void setCursorShape(int style);
    // The initial state of everything the program can set; the cells and
    // scrollback are cleared only when asked.
    void resetState();
    void sendMouse(int code, bool pressed, int modifiers, int row, int column);
    void sendCsi(const QByteArray& body);

    Callbacks m_callbacks;
    TerminalParser m_parser {*this};
    int m_rows;
    int m_columns;
    Rows m_primary;
    Rows m_alternate;
    bool m_alternateActive = false;
    TerminalHistory m_history;
    // Lines a rewrap laid out below the primary screen, which the cursor's
    // row at its top left no room for: a later rewrap or a taller screen
    // brings them back, and the program's next output, which draws the screen
    // as it knows it, drops them.
    std::vector<TerminalLine> m_belowScreen;
    // The scrollback's lines as asked; a narrower width lays them out as more
    // lines, which it keeps up to `rewrapRoom` times as many.
    int m_scrollbackLimit;
    static constexpr int rewrapRoom = 4;
    qint64 m_droppedLines = 0;

    TerminalCell m_pen {};
    bool m_protect = false; // DECSCA: cells written now resist selective erase
    Cursor m_cursor;
    // Text reached the last column: the next glyph goes to the next line first.
    bool m_pendingWrap = false;
    int m_scrollTop = 0;
    int m_scrollEnd = 0; // one past the region's last row
    std::vector<bool> m_tabStops;
    // G0 to G3: 'B' ASCII, '0' line drawing, 'A' British.
    char m_charsets[4] = {'B', 'B', 'B', 'B'};
    int m_activeCharset = 0;
    // SS2 or SS3: the set of the next printed character alone, or -1.
    int m_singleShift = -1;
    // Each screen keeps a saved cursor of its own.
    SavedCursor m_savedPrimary;
    SavedCursor m_savedAlternate;
    bool m_autowrap = true;
    bool m_origin = false;
    bool m_insert = false;
    bool m_newLine = false;
    bool m_applicationCursor = false;
    bool m_bracketedPaste = false;
    bool m_focusReports = false;
    bool m_reverseVideo = false;
    MouseMode m_mouseMode = MouseMode::none;
    MouseEncoding m_mouseEncoding = MouseEncoding::x10;
    int m_mouseButtons = 0;
    int m_mouseRow = -1;
    int m_mouseColumn = -1;
    QString m_title;
    QString m_directory;
    // The last glyph written, where a combining mark that follows joins it,
    // and its character for REP.
    int m_glyphRow = -1;
    int m_glyphColumn = 0;
    int m_glyphCursorColumn = 0;
    char32_t m_lastCharacter = 0;

    TerminalDamage m_damage;
    // While set, output is gathered here, so a paste reaches the program in one write.
    std::optional<QByteArray> m_gathered;
};

} // namespace mirovanti
