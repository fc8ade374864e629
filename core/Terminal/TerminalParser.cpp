/*
 * Splits a stream of terminal output bytes into printed text, control bytes and escape, CSI and
 * OSC sequences, and hands each piece to `m_handler` as soon as it is complete. `feed` alternates
 * between `ground`, which takes text in long runs, and `sequenceByte`, which steps a state machine
 * one byte at a time. Two shortcuts, `textRun` and `controlSequence`, handle input that lies whole
 * in the buffer; what they decline goes byte by byte through `utf8Byte` or the state machine. The
 * state, the half-read character and the collected parameters are members, so a character or
 * sequence may be split between calls of `feed`.
 */
#include "core/Terminal/TerminalParser.h"

#include <algorithm>
#include <iterator>
#include <bit>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace mirovanti {

namespace {

constexpr uint8_t kEscape = 0x1b;
constexpr char32_t kReplacement = 0xfffd;

bool isPrintableAscii(uint8_t byte)
{
    return byte >= 0x20 && byte < 0x7f;
}

// Where the run of printable ASCII starting at `at` ends: output is mostly
// such runs, so they are scanned sixteen bytes at a time where the CPU can.
qsizetype printableRunEnd(const char* data, qsizetype at, qsizetype length)
{
#ifdef __SSE2__
    // As signed bytes, printable ASCII is exactly 0x1f < b < 0x7f.
    const __m128i below = _mm_set1_epi8(0x1f);
    const __m128i above = _mm_set1_epi8(0x7f);
    for (; at + 16 <= length; at += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        const int printable = _mm_movemask_epi8(_mm_and_si128(_mm_cmpgt_epi8(chunk, below), _mm_cmplt_epi8(chunk, above)));
        // The lowest clear bit is the first byte that is not printable: a mask of 0xfff7 has three
        // ones below it, so the run ends at `at + 3`.
        if (printable != 0xffff)
            return at + std::countr_one(unsigned(printable));
    }
#endif
    // Takes the tail shorter than sixteen bytes, which a vector load would read past.
    while (at < length && isPrintableAscii(uint8_t(data[at])))
        ++at;
    return at;
}

} // namespace

// Leader, intermediates and parameters may stay stale here, since `enter` clears them when the
// next escape begins.
void TerminalParser::reset()
{
    m_state = State::ground;
    m_utf8Need = 0;
    m_osc.clear();
}

void TerminalParser::enter(State state)
{
    m_state = state;
    // Moves to the parameter, intermediate and ignore states set `m_state` directly, and going to
    // ground clears nothing, so what was collected is still there when the handler is called.
    if (state == State::escape || state == State::csiEntry) {
        m_leader = 0;
        m_intermediateCount = 0;
        m_tooManyIntermediates = false;
        m_params.count = 0;
    }
    if (state == State::oscString)
        m_osc.clear();
}

void TerminalParser::feed(QByteArrayView bytes)
{
    const char* data = bytes.data();
    const qsizetype length = bytes.size();
    qsizetype at = 0;
    while (at < length) {
        if (m_state == State::ground) {
            // Returns at the end of the data or just after an ESC that changed the state, with
            // `at` on the next unread byte.
            ground(data, length, at);
            continue;
        }
        sequenceByte(uint8_t(data[at++]));
    }
}

void TerminalParser::ground(const char* data, qsizetype length, qsizetype& at)
{
    while (at < length) {
        const uint8_t byte = uint8_t(data[at]);
        if (m_utf8Need) {
            // On false the byte broke off the pending character and was not consumed; `m_utf8Need`
            // is now 0, so the next round reads it afresh.
            if (utf8Byte(byte))
                ++at;
            continue;
        }
        if (isPrintableAscii(byte)) {
            const qsizetype end = printableRunEnd(data, at + 1, length);
            m_handler.printAscii(data + at, end - at);
            at = end;
            continue;
        }
        if (byte >= 0x80 && textRun(data, length, at))
            continue;
        // Stepped over before the branches because `controlSequence` expects `at` just after the
        // ESC.
        ++at;
        if (byte >= 0x80) {
            utf8Byte(byte);
        } else if (byte == kEscape) {
            // When this declines, `at` has not moved, and the same bytes are read again through
            // `sequenceByte`.
            if (controlSequence(data, length, at))
                continue;
            enter(State::escape);
            return;
        } else if (byte != 0x7f) {
            m_handler.executeControl(byte);
        }
    }
}

bool TerminalParser::textRun(const char* data, qsizetype length, qsizetype& at)
{
    char32_t text[256];
    qsizetype count = 0;
    qsizetype next = at;
    while (next < length) {
        const uint8_t lead = uint8_t(data[next]);
        char32_t character = lead;
        int size = 1;
        if (lead < 0x80) {
            if (!isPrintableAscii(lead))
                break;
            // The ASCII between the other characters goes on as bytes, in one stretch.
            if (count) {
                // Flushed first, so that the handler gets the characters in the order they came.
                m_handler.printText(text, count);
                count = 0;
            }
            const qsizetype end = printableRunEnd(data, next + 1, length);
            m_handler.printAscii(data + next, end - next);
            next = end;
            continue;
        } else if (lead >= 0xc2 && lead <= 0xf4) {
            size = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
            // A character cut off by the end of the data is left to `utf8Byte`, which remembers
            // its part until the next `feed`.
            if (next + size > length)
                break;
            // Keeps the lead byte's payload bits: for three bytes 0x3f >> 2 is 0x0f, so 0xe2 gives
            // 2.
            character = lead & (0x3f >> (size - 1));
            bool continued = true;
            for (int index = 1; index < size; ++index) {
                const uint8_t byte = uint8_t(data[next + index]);
                continued = continued && (byte & 0xc0) == 0x80;
                character = character << 6 | (byte & 0x3f);
            }
            // Overlong forms, surrogates, C1 controls and code points past
            // Unicode's end are the byte-wise path's to answer.
            constexpr char32_t smallest[] = {0, 0, 0xa0, 0x800, 0x10000};
            if (!continued || character < smallest[size] || (character >= 0xd800 && character < 0xe000)
                || character > 0x10ffff)
                break;
        } else {
            break;
        }
        text[count++] = character;
        next += size;
        if (count == qsizetype(std::size(text))) {
            m_handler.printText(text, count);
            count = 0;
        }
    }
    if (count)
        m_handler.printText(text, count);
    // False means that not even one character was taken; the caller must then consume the byte
    // itself, or it would loop.
    const bool read = next > at;
    at = next;
    return read;
}

// Reads a control sequence without intermediates that lies whole in the data, never leaving the
// ground state. For `[?25h` after the ESC it reports leader `?`, the parameter 25 and the final
// `h`. Anything else, an embedded control or an early end included, answers false with `at`
// untouched; the parameters gathered by then are discarded by `enter(State::escape)`.
bool TerminalParser::controlSequence(const char* data, qsizetype length, qsizetype& at)
{
    qsizetype next = at;
    if (next == length || data[next] != '[')
        return false;
    ++next;
    char leader = 0;
    if (next < length && uint8_t(data[next]) >= 0x3c && uint8_t(data[next]) <= 0x3f)
        leader = data[next++];
    m_params.count = 0;
    for (; next < length; ++next) {
        const uint8_t byte = uint8_t(data[next]);
        if ((byte >= '0' && byte <= '9') || byte == ';' || byte == ':') {
            param(byte);
        } else if (byte >= 0x40 && byte < 0x7f) {
            at = next + 1;
            m_handler.csi(leader, m_params, {}, char(byte));
            return true;
        } else {
            return false;
        }
    }
    return false;
}

// Takes one byte of a character and answers whether it was consumed. The bytes e2 82 ac build up
// as 2, 0x82 and 0x20ac, printed when the count of missing bytes reaches 0.
bool TerminalParser::utf8Byte(uint8_t byte)
{
    if (m_utf8Need) {
        if ((byte & 0xc0) != 0x80) {
            m_utf8Need = 0;
            printCharacter(kReplacement);
            return false;
        }
        m_utf8Code = m_utf8Code << 6 | (byte & 0x3f);
        if (--m_utf8Need == 0) {
            // The minimum catches overlong forms: e0 80 af decodes to 0x2f, below 0x800, and
            // prints the replacement.
            const bool valid = m_utf8Code >= m_utf8Min && m_utf8Code <= 0x10ffff
                && !(m_utf8Code >= 0xd800 && m_utf8Code < 0xe000);
            printCharacter(valid ? m_utf8Code : kReplacement);
        }
        return true;
    }
    if (byte >= 0xc2 && byte <= 0xdf) {
        m_utf8Code = byte & 0x1f;
        m_utf8Need = 1;
        m_utf8Min = 0x80;
    } else if (byte >= 0xe0 && byte <= 0xef) {
        m_utf8Code = byte & 0x0f;
        m_utf8Need = 2;
        m_utf8Min = 0x800;
    } else if (byte >= 0xf0 && byte <= 0xf4) {
        m_utf8Code = byte & 0x07;
        m_utf8Need = 3;
        m_utf8Min = 0x10000;
    } else {
        // A stray continuation byte or one no UTF-8 text holds.
        printCharacter(kReplacement);
    }
    return true;
}

void TerminalParser::collect(uint8_t byte)
{
    // An overflow is only noted, so that the sequence is still read to its end but not reported
    // with intermediates missing.
    if (m_intermediateCount < int(sizeof m_intermediates))
        m_intermediates[m_intermediateCount++] = char(byte);
    else
        m_tooManyIntermediates = true;
}

void TerminalParser::param(uint8_t byte)
{
    Params& params = m_params;
    // The first byte, even a separator, opens the first parameter. A value of -1 means left out:
    // `5;;7` gives 5, -1, 7. `sub` marks a value that follows a colon, so `4:3` gives 4 and 3 with
    // only the second marked.
    if (params.count == 0) {
        params.values[0] = -1;
        params.sub[0] = false;
        params.count = 1;
    }
    if (byte == ';' || byte == ':') {
        if (params.count < Params::capacity) {
            params.values[params.count] = -1;
            params.sub[params.count] = byte == ':';
            ++params.count;
        }
        return;
    }
    int& value = params.values[params.count - 1];
    // Capping at each digit keeps the int from overflowing: the largest intermediate is 65535 * 10
    // + 9.
    value = std::min((value < 0 ? 0 : value) * 10 + (byte - '0'), 65535);
}

void TerminalParser::sequenceByte(uint8_t byte)
{
    // Cancel and substitute end any sequence; ESC starts a new one (and ends a string).
    if (byte == 0x18 || byte == 0x1a) {
        // An unfinished OSC string is dropped here without reaching the handler.
        enter(State::ground);
        return;
    }
    if (byte == kEscape) {
        // For a string ended by ESC and a backslash, the string is reported at the ESC; the
        // backslash then arrives as an escape sequence of its own.
        if (m_state == State::oscString)
            m_handler.osc(m_osc);
        enter(State::escape);
        return;
    }
    switch (m_state) {
    case State::oscString:
        if (byte == 0x07) {
            m_handler.osc(m_osc);
            enter(State::ground);
        } else if (byte >= 0x20 && m_osc.size() < oscLimit) {
            // Bytes from 0x80 up are kept as they are. Past the limit further bytes are dropped,
            // but the string is still reported when it ends.
            m_osc.append(char(byte));
        }
        return;
    case State::ignoredString:
        // Just the cancel, substitute and ESC checks above lead out of this state.
        return;
    default:
        break;
    }
    // Inside a control sequence, C0 controls act at once.
    if (byte < 0x20) {
        // The state stays as it is, so the sequence goes on after the control.
        m_handler.executeControl(byte);
        return;
    }
    if (byte == 0x7f)
        return;
    if (byte >= 0x80) {
        // Text cuts the sequence short, and is shown.
        enter(State::ground);
        qsizetype at = 0;
        const char single = char(byte);
        // A lead byte is held in `m_utf8Code`, and the following bytes reach it through `ground`,
        // the state being ground already.
        ground(&single, 1, at);
        return;
    }
    switch (m_state) {
    case State::escape:
    case State::escapeIntermediate:
        // 0x20 to 0x2f are intermediates. After one, `[` or `]` no longer opens a sequence but is
        // a final byte like others: ESC ( B is reported as `(` with `B`.
        if (byte < 0x30) {
            collect(byte);
            m_state = State::escapeIntermediate;
        } else if (m_state == State::escape && byte == '[') {
            enter(State::csiEntry);
        } else if (m_state == State::escape && byte == ']') {
            enter(State::oscString);
        } else if (m_state == State::escape && (byte == 'P' || byte == 'X' || byte == '^' || byte == '_')) {
            enter(State::ignoredString);
        } else {
            enter(State::ground);
            if (!m_tooManyIntermediates)
                m_handler.escape(QByteArrayView(m_intermediates, m_intermediateCount), char(byte));
        }
        return;
    case State::csiEntry:
    case State::csiParam:
        if ((byte >= '0' && byte <= '9') || byte == ';' || byte == ':') {
            param(byte);
            m_state = State::csiParam;
            return;
        }
        if (byte >= 0x3c && byte <= 0x3f) {
            // A leader counts only before the parameters; later it spoils the sequence, which is
            // then swallowed up to its final byte.
            if (m_state == State::csiEntry)
                m_leader = char(byte);
            else
                m_state = State::csiIgnore;
            return;
        }
        break;
    case State::csiIntermediate:
        if (byte >= 0x30 && byte < 0x40) {
            // Parameter bytes may not follow an intermediate.
            m_state = State::csiIgnore;
            return;
        }
        break;
    case State::csiIgnore:
        // The final byte ends the sequence without a call to the handler.
        if (byte >= 0x40)
            enter(State::ground);
        return;
    default:
        return;
    }
    // CSI entry, parameters or intermediates.
    if (byte < 0x30) {
        collect(byte);
        m_state = State::csiIntermediate;
        return;
    }
    enter(State::ground);
    if (!m_tooManyIntermediates)
        m_handler.csi(m_leader, m_params, QByteArrayView(m_intermediates, m_intermediateCount), char(byte));
}

} // namespace mirovanti
