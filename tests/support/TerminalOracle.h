#pragma once

// libvterm as the oracle our terminal core is compared with: the same bytes
// fed to both, the screens compared cell by cell (text, width, attributes,
// colours), with the cursor and the choice of screen. Used by the
// differential test and its fuzz target.

#include "core/Terminal/CharacterWidth.h"
#include "core/Terminal/TerminalScreen.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringDecoder>
#include <string>
#include <vector>
#include <vterm.h>

namespace mirovanti::test {

class TerminalOracle {
public:
    TerminalOracle(int rows, int columns)
        : m_vt(vterm_new(rows, columns))
    {
        vterm_set_utf8(m_vt, 1);
        // Replies to the program are not compared; they go nowhere.
        vterm_output_set_callback(m_vt, [](const char*, size_t, void*) {}, nullptr);
        m_screen = vterm_obtain_screen(m_vt);
        m_callbacks.settermprop = [](VTermProp property, VTermValue* value, void* user) {
            auto& oracle = *static_cast<TerminalOracle*>(user);
            if (property == VTERM_PROP_CURSORVISIBLE)
                oracle.m_cursorVisible = value->boolean;
            else if (property == VTERM_PROP_ALTSCREEN)
                oracle.m_alternate = value->boolean;
            else if (property == VTERM_PROP_REVERSE)
                oracle.m_reverse = value->boolean;
            return 1;
        };
        vterm_screen_set_callbacks(m_screen, &m_callbacks, this);
        vterm_screen_enable_altscreen(m_screen, 1);
        vterm_screen_reset(m_screen, 1);
        // libvterm's saved cursor starts hidden, so a restore without a save
        // would hide the cursor; a terminal's starts as the cursor is.
        feed("\x1b" "7");
    }
    ~TerminalOracle() { vterm_free(m_vt); }
    TerminalOracle(const TerminalOracle&) = delete;
    TerminalOracle& operator=(const TerminalOracle&) = delete;

    // Whether a stream holds none of the listed cases where libvterm is
    // wrong: ill-formed UTF-8 (libvterm takes 5- and 6-byte forms and code
    // points past U+10FFFF, and shows a bad byte only once the next arrives),
    // a UTF-8 encoded C1 control (printed with a width of -1), characters
    // outside the blocks where its width table (of an older Unicode) and ours
    // agree (and combining marks, below); a C0 control inside an OSC or DCS
    // string, which libvterm acts on (terminals ignore it); double-size
    // lines; the line-drawing set with UTF-8 text; and malformed control
    // sequences.
    static bool comparable(QByteArrayView bytes, int rows = 24)
    {
        enum { plain, escape, escapeIntermediates, string, csiEntry, csiParams, csiIntermediates } state = plain;
        bool leader = false;
        bool osc = false; // the string is an OSC, not a DCS
        bool insertMode = false;
        // DECSC saves the origin mode with the cursor and DECRC restores it,
        // as DEC's terminals and xterm do; libvterm keeps the mode it has.
        bool origin = false;
        bool savedOrigin = false;
        // Each screen saves a cursor of its own, as in xterm; libvterm keeps
        // one for both, so a restore on the other screen than the last save
        // differs. (The constructor saves one on the primary screen.)
        bool alternate = false;
        bool savedOnAlternate = false;
        char escapeIntermediate = 0;
        bool lineDrawing = false;
        bool singleShift = false;
        bool nonAsciiText = false;
        int separators = 0;
        QByteArray params;
        QByteArray intermediates;
        for (const char each : bytes) {
            const uint8_t byte = uint8_t(each);
            if (byte >= 0x80 && state != plain && state != string) {
                // Text inside an escape or control sequence: libvterm drops
                // it (and what follows) or shows it replaced; we show it.
                return false;
            } else if (byte == 0x18 || byte == 0x1a || (byte >= 0x80 && state != string)) {
                // (UTF-8 text inside a string is part of it.)
                nonAsciiText = nonAsciiText || byte >= 0x80;
                state = plain;
            } else if (byte == 0x1b) {
                state = escape;
            } else if (state == string) {
                // BEL ends an OSC; libvterm ends a DCS with it too, where a
                // terminal reads on to ST.
                if (byte == 0x07 && !osc)
                    return false;
                if (byte == 0x07)
                    state = plain;
                else if (byte < 0x20)
                    return false;
            } else if (byte < 0x20 || byte == 0x7f || state == plain) {
                continue;
            } else if (state == escapeIntermediates && escapeIntermediate == '#' && byte == '8') {
                // DECALN homes the cursor, as DEC's terminals and xterm do;
                // libvterm leaves it where it was.
                return false;
            } else if (state == escapeIntermediates && escapeIntermediate == '#' && byte >= '3' && byte <= '6') {
                // Double-size lines (DECDHL, DECDWL): libvterm halves the
                // line's columns; our view draws every line at one size.
                return false;
            } else if (state == escape || state == escapeIntermediates) {
                if (byte < 0x30)
                    escapeIntermediate = char(byte);
                else if (state == escapeIntermediates && (byte == '0' || byte == 'A')
                         && QByteArrayView("()*+").contains(escapeIntermediate))
                    lineDrawing = true;
                // ESC, intermediates and [ or ]: an escape sequence to DEC,
                // the start of a control sequence or string to libvterm.
                const bool opens = QByteArrayView("[]PX^_").contains(char(byte));
                if (opens && state == escapeIntermediates)
                    return false;
                // A full reset (RIS): libvterm keeps the saved cursor and the
                // alternate screen through it; a terminal resets both.
                if (state == escape && byte == 'c')
                    return false;
                // SOS, PM and APC strings, which libvterm does not know.
                if (state == escape && QByteArrayView("X^_").contains(char(byte)))
                    return false;
                if (state == escape && (byte == 'N' || byte == 'O'))
                    singleShift = true;
                if (state == escape && byte == '7') {
                    savedOrigin = origin;
                    savedOnAlternate = alternate;
                }
                if (state == escape && byte == '8' && (savedOrigin != origin || savedOnAlternate != alternate))
                    return false;
                osc = byte == ']';
                state = byte < 0x30 ? escapeIntermediates : byte == '[' ? csiEntry : opens ? string : plain;
            } else {
                // A malformed control sequence: libvterm ends it early and
                // prints the rest; DEC terminals ignore it to its final byte.
                if ((state == csiIntermediates && byte >= 0x30 && byte < 0x40)
                    || (state == csiParams && byte >= 0x3c && byte < 0x40))
                    return false;
                if (state == csiEntry) {
                    leader = byte >= 0x3c && byte < 0x40;
                    separators = 0;
                    params.clear();
                    intermediates.clear();
                }
                // libvterm writes past its array of 16 arguments.
                if ((byte == ';' || byte == ':') && ++separators >= 16)
                    return false;
                // CSI s and u save and restore the cursor (SCOSC, SCORC) as in
                // xterm; libvterm takes CSI s for DECSLRM, which needs DECLRMM.
                if ((byte == 's' || byte == 'u') && !leader)
                    return false;
                // REP: libvterm repeats across a cursor moved since the character.
                if (byte == 'b' && !leader)
                    return false;
                // The numbers as both terminals read them (058 is 58), for the
                // checks below that read them as text.
                const QByteArray numbers = withoutLeadingZeros(params);
                const QByteArray separated = QByteArray(";" + numbers + ";").replace(':', ';');
                // An empty number in an SGR colour: libvterm reads a missing
                // RGB channel as 255 and a missing palette index as no colour
                // at all; we read it as 0, as any missing number.
                if (byte == 'm' && !leader && (separated.contains("8;2;") || separated.contains("8;5;"))
                    && separated.contains(";;"))
                    return false;
                // A colour's number past 255: libvterm takes it modulo 256; we
                // make no colour of it.
                if (byte == 'm' && !leader && (separated.contains("8;2;") || separated.contains("8;5;"))) {
                    for (const QByteArray& number : separated.split(';')) {
                        if (number.size() > 3 || number.toInt() > 255)
                            return false;
                    }
                }
                // SM and RM (and DEC's private forms) with more than one mode:
                // libvterm sets the first alone.
                if ((byte == 'h' || byte == 'l') && params.contains(';'))
                    return false;
                // SGR 38 or 48 with no colour after it: libvterm reads the
                // colour past the end of its arguments; we change nothing.
                if (byte == 'm' && !leader
                    && (separated.contains(";38;;") || separated.contains(";48;;") || separated.endsWith(";38;")
                        || separated.endsWith(";48;")))
                    return false;
                // The mode a set or reset names, as a number: 07 and 7: (a
                // part after a colon) are mode 7 to both.
                const int mode = numbers.mid(leader ? 1 : 0).split(':').first().toInt();
                if (byte == 'h' && !leader && mode == 4)
                    insertMode = true;
                if ((byte == 'h' || byte == 'l') && params.startsWith('?')) {
                    if (mode == 6)
                        origin = byte == 'h';
                    if ((mode == 1048 || mode == 1049) && byte == 'h') {
                        savedOrigin = origin;
                        savedOnAlternate = alternate;
                    }
                    if (mode == 1049 || mode == 1047)
                        alternate = byte == 'h';
                    if ((mode == 1048 || mode == 1049) && byte == 'l'
                        && (savedOrigin != origin || savedOnAlternate != alternate))
                        return false;
                }
                // A soft reset (DECSTR), which libvterm ignores: DEC's terminals
                // from the VT220 on and xterm reset the modes, the pen, the
                // margins, the character sets and the saved cursor.
                if (byte == 'p' && !leader && intermediates == "!")
                    return false;
                // A number past what an int holds: libvterm's masks and casts
                // make another number of it; ours stops at 65535.
                if (byte >= 0x40) {
                    for (const QByteArray& number : QByteArray(params).replace(':', ';').split(';')) {
                        if (number.size() >= 10)
                            return false;
                    }
                }
                // Autowrap turned off while a wrap is pending at the margin:
                // libvterm still wraps at the next character; a terminal
                // without autowrap writes it in the last column.
                if (byte == 'l' && params.startsWith('?') && mode == 7)
                    return false;
                // DEC mode 47, the alternate screen: libvterm knows only 1047 and 1049.
                if ((byte == 'h' || byte == 'l') && params.startsWith('?') && mode == 47)
                    return false;
                // A colour begun with colons and cut short before a semicolon
                // (38:5;1): libvterm reads on past the semicolon for its
                // numbers; the parts after a colon alone are the colour's, so
                // we make no colour and read what follows as attributes.
                if (byte == 'm' && !leader) {
                    for (const QByteArray& group : numbers.split(';')) {
                        const QList<QByteArray> parts = group.split(':');
                        const bool colour = parts.size() > 1 && (parts[0] == "38" || parts[0] == "48");
                        const int kind = colour ? parts[1].toInt() : 0;
                        const qsizetype needed = kind == 5 ? 3 : kind == 2 ? 5 : 0;
                        if (parts.size() < needed)
                            return false;
                    }
                }
                // A scroll region of fewer than two lines (on a screen of
                // `rows`), which xterm ignores: libvterm sets a region of one
                // line and homes the cursor; it also reads a bottom of 0 as
                // 0, not as the screen's last line.
                if (byte == 'r' && !leader && intermediates.isEmpty()) {
                    const QList<QByteArray> margins = numbers.split(';');
                    const int top = std::max(margins.value(0).toInt(), 1);
                    const int given = margins.value(1).toInt();
                    const int bottom = given == 0 || given > rows ? rows : given;
                    if (numbers.contains(':') || bottom <= top || (margins.size() > 1 && margins[1] == "0"))
                        return false;
                }
                // SGR 58, the underline's colour: libvterm does not know it
                // and reads the colour's numbers as attributes.
                if (byte == 'm' && !leader && separated.contains(";58;"))
                    return false;
                if (byte >= 0x30 && byte < 0x40)
                    params.append(char(byte));
                else if (byte < 0x30)
                    intermediates.append(char(byte));
                state = byte < 0x30 ? csiIntermediates : byte < 0x40 ? csiParams : plain;
            }
        }
        // The line-drawing or British set with UTF-8 text: libvterm decodes a
        // run of text that begins with a non-ASCII character as UTF-8 alone,
        // so the ASCII after it in the run misses the set a terminal still
        // applies.
        if (lineDrawing && nonAsciiText)
            return false;
        // A single shift (SS2, SS3) before UTF-8 text: libvterm decodes the
        // character's bytes with the shifted set; a terminal prints it.
        if (singleShift && nonAsciiText)
            return false;
        // Insert mode with a wide character: libvterm makes room for one
        // column alone, and the character covers the next one.
        if (insertMode && nonAsciiText)
            return false;
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder(bytes);
        if (decoder.hasError())
            return false;
        for (const char32_t character : text.toUcs4()) {
            // Combining marks: libvterm writes one with nothing before it into
            // a cell of its own; the fixtures compare marks that follow a letter.
            if (QChar::category(character) == QChar::Mark_NonSpacing || QChar::category(character) == QChar::Mark_Enclosing
                || QChar::category(character) == QChar::Other_Format)
                return false;
            const bool agreed = character < 0x80 || (character >= 0xa0 && character < 0x530)
                || (character >= 0x2190 && character < 0x2200) || (character >= 0x2500 && character < 0x25a0)
                || (character >= 0x3040 && character < 0x3100) || (character >= 0x4e00 && character < 0xa000)
                || (character >= 0xac00 && character < 0xd7a4) || character == 0xfffd;
            if (!agreed)
                return false;
        }
        return true;
    }

    void feed(QByteArrayView bytes)
    {
        // libvterm copies a string sequence's bytes with strncpy, which reads
        // past input that ends without a terminating zero; a copy has one.
        const QByteArray terminated = m_mend.mended(bytes);
        if (!terminated.isEmpty())
            vterm_input_write(m_vt, terminated.constData(), size_t(terminated.size()));
    }

    // The first difference between the oracle's screen and ours, or nothing.
    std::string difference(const TerminalScreen& screen) const
    {
        int rows = 0;
        int columns = 0;
        vterm_get_size(m_vt, &rows, &columns);
        if (rows != screen.rows() || columns != screen.columns())
            return "size";
        if (m_alternate != screen.alternateScreen())
            return "alternate screen";
        VTermPos cursor;
        vterm_state_get_cursorpos(vterm_obtain_state(m_vt), &cursor);
        if (cursor.row != screen.cursor().row || cursor.col != screen.cursor().column)
            return "cursor at " + std::to_string(screen.cursor().row) + "," + std::to_string(screen.cursor().column)
                + ", libvterm " + std::to_string(cursor.row) + "," + std::to_string(cursor.col);
        if (m_cursorVisible != screen.cursor().visible)
            return "cursor visibility";
        if (m_reverse != screen.reverseVideo())
            return "reverse video";
        std::vector<VTermScreenCell> cells(static_cast<size_t>(columns));
        for (int row = 0; row < rows; ++row) {
            const TerminalLine& line = screen.screenLine(row);
            for (int column = 0; column < columns; ++column)
                vterm_screen_get_cell(m_screen, VTermPos {row, column}, &cells[size_t(column)]);
            for (int column = 0; column < columns; ++column) {
                VTermScreenCell& expected = cells[size_t(column)];
                const std::string where = " at " + std::to_string(row) + "," + std::to_string(column);
                // A character written over one half of a wide one leaves the
                // other half blank; libvterm keeps it, so a narrow character
                // can read as wide and a half stand alone. Such a half must be
                // blank here.
                const bool tail = expected.chars[0] == uint32_t(-1);
                const bool wide = !tail && expected.chars[0] && characterWidth(char32_t(expected.chars[0])) == 2;
                const bool nextIsTail = column + 1 < columns && cells[size_t(column) + 1].chars[0] == uint32_t(-1);
                const bool orphan = tail ? column == 0 || !wideHead(cells[size_t(column) - 1]) : wide && !nextIsTail;
                if (orphan) {
                    const TerminalCell& cell = line.cells[size_t(column)];
                    if (cell.character || cell.has(TerminalCell::wide) || cell.has(TerminalCell::wideTail))
                        return "a lone half of a wide character kept" + where;
                    continue;
                }
                if (!tail)
                    expected.width = wide ? 2 : 1;
                // libvterm shows the whole screen's reverse video in every cell.
                if (m_reverse)
                    expected.attrs.reverse = !expected.attrs.reverse;
                if (const std::string what = cellDifference(expected, line.cells[size_t(column)]); !what.empty())
                    return what + where;
            }
        }
        return {};
    }

    static TerminalColor color(const VTermColor& color)
    {
        if (VTERM_COLOR_IS_DEFAULT_FG(&color) || VTERM_COLOR_IS_DEFAULT_BG(&color))
            return {};
        if (VTERM_COLOR_IS_INDEXED(&color))
            return TerminalColor::indexed(color.indexed.idx);
        return TerminalColor::rgb(color.rgb.red, color.rgb.green, color.rgb.blue);
    }

private:
    // Where libvterm's cursor save and restore and its character sets differ
    // from xterm's, mended in what it is fed: DECRC does not bring back the G0
    // to G3 designations and the locking shift that DECSC saved (each screen
    // its own) but does bring back the cursor's visibility, which xterm leaves
    // as it is; and the DEC special graphics set shows 0x5f as "_" where DEC's
    // terminals and xterm show a blank, in whichever set shifts or a single
    // shift bring in.
    struct RestoreMend {
        struct Sets {
            char designated[4] = {'B', 'B', 'B', 'B'};
            int shifted = 0; // the set in GL: SI, SO, LS2, LS3
        };
        Sets sets;
        int singleShift = -1; // SS2 or SS3: the set of the next character alone
        Sets saved[2]; // the primary screen's, the alternate screen's
        bool alternate = false;
        bool cursorVisible = true;
        enum { ground, escape, designate, intermediates, csi } state = ground;
        int designating = 0;
        QByteArray params;

        QByteArray mended(QByteArrayView bytes)
        {
            QByteArray out;
            for (const char byte : bytes) {
                const char set = sets.designated[singleShift >= 0 ? singleShift : sets.shifted];
                out.append(state == ground && byte == '_' && set == '0' ? ' ' : byte);
                read(byte, out);
            }
            return out;
        }
        void read(char byte, QByteArray& out)
        {
            // Controls act inside sequences too.
            if (byte == 0x0e || byte == 0x0f) {
                sets.shifted = byte == 0x0e ? 1 : 0;
                return;
            }
            if (byte == 0x1b || byte == 0x18 || byte == 0x1a) {
                state = byte == 0x1b ? escape : ground;
                return;
            }
            // Other controls act inside a sequence and are no part of it;
            // DEL is no part of anything.
            if (uint8_t(byte) < 0x20 || (byte == 0x7f && state != ground))
                return;
            switch (state) {
            case ground:
                if (byte != 0x7f)
                    singleShift = -1;
                return;
            case escape:
                state = ground;
                if (QByteArrayView("()*+").contains(byte)) {
                    designating = int(QByteArrayView("()*+").indexOf(byte));
                    state = designate;
                } else if (byte == 'n' || byte == 'o') {
                    sets.shifted = byte == 'n' ? 2 : 3;
                } else if (byte == 'N' || byte == 'O') {
                    singleShift = byte == 'N' ? 2 : 3;
                } else if (byte == '[') {
                    params.clear();
                    state = csi;
                } else if (byte < 0x30 && byte >= 0x20) {
                    state = intermediates;
                } else if (byte == '7') {
                    saved[alternate] = sets;
                } else if (byte == '8') {
                    restore(out);
                } else if (byte == 'c') {
                    *this = {};
                }
                return;
            case designate:
                if (byte == '0' || byte == 'A' || byte == 'B')
                    sets.designated[designating] = byte;
                state = byte >= 0x30 ? ground : intermediates;
                return;
            case intermediates:
                if (byte >= 0x30)
                    state = ground;
                return;
            case csi:
                if (byte < 0x40) {
                    params.append(byte);
                    return;
                }
                state = ground;
                // The mode as both terminals read it: 025 and 25: are 25.
                params = withoutLeadingZeros(params).split(':').first();
                if (params == "?1048" && (byte == 'h' || byte == 'l')) {
                    if (byte == 'h')
                        saved[alternate] = sets;
                    else
                        restore(out);
                } else if (params == "?1049" && byte == 'h') {
                    saved[alternate] = sets;
                    alternate = true;
                } else if (params == "?1049" && byte == 'l') {
                    alternate = false;
                    restore(out);
                } else if (params == "?1047" && (byte == 'h' || byte == 'l')) {
                    alternate = byte == 'h';
                } else if (params == "?25" && (byte == 'h' || byte == 'l')) {
                    cursorVisible = byte == 'h';
                }
                return;
            }
        }
        void restore(QByteArray& out)
        {
            sets = saved[alternate];
            const char* const shifts[] = {"\x0f", "\x0e", "\x1bn", "\x1bo"};
            out += QByteArray("\x1b(") + sets.designated[0] + "\x1b)" + sets.designated[1] + "\x1b*" + sets.designated[2]
                + "\x1b+" + sets.designated[3] + shifts[sets.shifted] + (cursorVisible ? "\x1b[?25h" : "\x1b[?25l");
        }
    };

    static QByteArray withoutLeadingZeros(QByteArrayView params)
    {
        QByteArray result;
        for (qsizetype at = 0; at < params.size(); ++at) {
            const bool leadingZero = params[at] == '0' && at + 1 < params.size() && isDigit(params[at + 1])
                && (result.isEmpty() || !isDigit(result.back()));
            if (!leadingZero)
                result.append(params[at]);
        }
        return result;
    }
    static std::string codePoint(char32_t character)
    {
        return QStringLiteral("U+%1").arg(uint(character), 4, 16, QLatin1Char('0')).toUpper().toStdString();
    }

    static bool isDigit(char byte) { return byte >= '0' && byte <= '9'; }

    static bool wideHead(const VTermScreenCell& cell)
    {
        return cell.chars[0] && cell.chars[0] != uint32_t(-1) && characterWidth(char32_t(cell.chars[0])) == 2;
    }

    static std::string cellDifference(const VTermScreenCell& expected, const TerminalCell& cell)
    {
        const bool tail = expected.chars[0] == uint32_t(-1);
        if (tail != cell.has(TerminalCell::wideTail))
            return "wide character's right half";
        if (tail)
            return {};
        // libvterm draws DEC graphics' y and z as the slanted forms; ours are
        // xterm's, which fonts have.
        char32_t character = expected.chars[0];
        if (character == 0x2a7d || character == 0x2a7e)
            character = character == 0x2a7d ? 0x2264 : 0x2265;
        if (character != cell.character)
            return "character " + codePoint(cell.character) + ", libvterm " + codePoint(character);
        if ((expected.width == 2) != cell.has(TerminalCell::wide))
            return "width";
        // An erased cell takes the pen's background (libvterm keeps its other attributes too).
        if (color(expected.bg) != cell.background)
            return "background";
        if (!expected.chars[0])
            return {};
        for (int index = 0; index < TerminalCell::markLimit; ++index) {
            if (expected.chars[index + 1] != cell.mark(index))
                return "combining mark";
            if (!expected.chars[index + 1])
                break;
        }
        if (color(expected.fg) != cell.foreground)
            return "foreground";
        const int underline = cell.has(TerminalCell::doubleUnderline) ? (cell.has(TerminalCell::underline) ? 2 : 3)
                                                                      : cell.has(TerminalCell::underline) ? 1 : 0;
        if (bool(expected.attrs.bold) != cell.has(TerminalCell::bold) || int(expected.attrs.underline) != underline
            || bool(expected.attrs.italic) != cell.has(TerminalCell::italic)
            || bool(expected.attrs.blink) != cell.has(TerminalCell::blink)
            || bool(expected.attrs.reverse) != cell.has(TerminalCell::reverse)
            || bool(expected.attrs.strike) != cell.has(TerminalCell::strike))
            return "attributes";
        return {};
    }

    RestoreMend m_mend;
    VTerm* m_vt;
    VTermScreen* m_screen;
    VTermScreenCallbacks m_callbacks {};
    bool m_cursorVisible = true;
    bool m_alternate = false;
    bool m_reverse = false;
};

} // namespace mirovanti::test
