/*
 * Turns a stream of terminal output into rows of styled cells with a cursor, a scrollback and a
 * second, alternate screen. feed() hands bytes to the parser, which calls back into the print,
 * control, escape, CSI and OSC methods, and these change the active buffer through the shared
 * cursor, pen and modes. Code that overwrites part of a row first splits the wide characters at
 * its edges, then keeps the line's `used` and `plain` counts true. Lines pushed off the top of the
 * primary screen go to the history, and line numbers count the history first and the screen after
 * it. Changes pile up in m_damage until takeDamage() collects them.
 */
#include "core/Terminal/TerminalScreen.h"

#include "core/Terminal/CharacterWidth.h"

#include <QUrl>
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <type_traits>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace mirovanti {

namespace {

void appendCharacter(QString& text, char32_t character)
{
    // Characters past U+FFFF take two UTF-16 units, the high one first: U+1F600 becomes 0xD83D and
    // 0xDE00.
    if (QChar::requiresSurrogates(character)) {
        text.append(QChar::highSurrogate(character));
        text.append(QChar::lowSurrogate(character));
    } else {
        text.append(QChar(char16_t(character)));
    }
}

void setAttribute(TerminalCell& pen, uint16_t attribute, bool on)
{
    pen.attributes = on ? pen.attributes | attribute : pen.attributes & ~attribute;
}

// The DEC special graphics set: a blank and line drawing in place of 0x5f to 0x7e.
constexpr char16_t decGraphics[] = {
    0x0020, 0x25c6, 0x2592, 0x2409, 0x240c, 0x240d, 0x240a, 0x00b0, 0x00b1, 0x2424, 0x240b, 0x2518,
    0x2510, 0x250c, 0x2514, 0x253c, 0x23ba, 0x23bb, 0x2500, 0x23bc, 0x23bd, 0x251c, 0x2524, 0x2534,
    0x252c, 0x2502, 0x2264, 0x2265, 0x03c0, 0x2260, 0x00a3, 0x00b7,
};

// Writes `count` cells of `style` holding the characters of `text`. Every
// printed character passes here, so a cell is two stores where the CPU can:
// its character with marks and colours, then its attributes. A long run goes
// four cells at a time: they are eighty bytes, five vectors, and cell k's
// character lies in lane k of vector k, so four cells are five stores of
// the blank pattern with the characters or-ed into their lanes. Patterns
// are built in registers: one stored and loaded back would wait on the store.
template <typename Character>
void writeCells(TerminalCell* cells, const Character* text, qsizetype count, const TerminalCell& style)
{
    // Widened through the unsigned type, since a plain char is signed on many platforms and a set
    // top bit would spread into the upper bytes.
    const auto character = [&](qsizetype at) { return char32_t(std::make_unsigned_t<Character>(text[at])); };
    qsizetype at = 0;
#ifdef __SSE2__
    // The vector stores below place the fields by position and not by name. A field moved or
    // resized in TerminalCell would still compile there but land in the wrong place, so the layout
    // is pinned here.
    static_assert(offsetof(TerminalCell, character) == 0 && offsetof(TerminalCell, marks) == 4
                  && offsetof(TerminalCell, foreground) == 8 && offsetof(TerminalCell, background) == 12
                  && offsetof(TerminalCell, attributes) == 16 && sizeof(TerminalCell) == 20);
    const int foreground = int(style.foreground.value);
    const int background = int(style.background.value);
    const int attributes = style.attributes;
    if (count >= 16) {
        // A cell is five words: character, marks, foreground, background, attributes. Four cells
        // are twenty words, cut here into five vectors of four. Vector 1 starts at word 4, the
        // attributes of cell 0, and goes on with the character, marks and foreground of cell 1,
        // whose character at word 5 is thus in lane 1.
        const __m128i blank[5] = {
            _mm_setr_epi32(0, 0, foreground, background), _mm_setr_epi32(attributes, 0, 0, foreground),
            _mm_setr_epi32(background, attributes, 0, 0), _mm_setr_epi32(foreground, background, attributes, 0),
            _mm_setr_epi32(0, foreground, background, attributes)};
        const __m128i lane[4] = {_mm_setr_epi32(-1, 0, 0, 0), _mm_setr_epi32(0, -1, 0, 0),
                                 _mm_setr_epi32(0, 0, -1, 0), _mm_setr_epi32(0, 0, 0, -1)};
        const __m128i zero = _mm_setzero_si128();
        for (; at + 4 <= count; at += 4) {
            __m128i characters;
            // Four bytes are copied out without needing alignment, then widened to four 32-bit
            // lanes by interleaving zeros twice. The four-byte character type fills the lanes as
            // it is.
            if constexpr (sizeof(Character) == 1) {
                uint32_t bytes;
                std::memcpy(&bytes, text + at, sizeof bytes);
                characters = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(bytes)), zero), zero);
            } else {
                characters = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
            }
            auto* out = reinterpret_cast<__m128i*>(cells + at);
            for (int index = 0; index < 4; ++index)
                _mm_storeu_si128(out + index, _mm_or_si128(blank[index], _mm_and_si128(characters, lane[index])));
            _mm_storeu_si128(out + 4, blank[4]);
        }
    }
    const __m128i head = _mm_setr_epi32(0, 0, foreground, background);
    const uint32_t tail = uint32_t(attributes);
    // Takes short runs whole and what is left of a long one: of 18 cells, four passes above write
    // 16 and this loop two. Sixteen bytes and then four make exactly one cell, so nothing after
    // the run is touched.
    for (; at < count; ++at) {
        char* const cell = reinterpret_cast<char*>(cells + at);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cell), _mm_or_si128(head, _mm_cvtsi32_si128(int(character(at)))));
        std::memcpy(cell + 16, &tail, sizeof tail);
    }
#else
    TerminalCell cell {};
    cell.foreground = style.foreground;
    cell.background = style.background;
    cell.attributes = style.attributes;
    for (; at < count; ++at) {
        cell.character = character(at);
        cells[at] = cell;
    }
#endif
}

// A cell at `column` or after it changed in a way other than plain text.
void lowerPlain(TerminalLine& line, int column)
{
    // `plain` counts the cells at the start of a line known to hold ASCII in one style, as
    // printNarrow() keeps it. It only goes down here: with 20 plain cells, a change at column 5
    // leaves 5 and a change at column 30 leaves 20.
    line.plain = std::min(line.plain, column);
}

bool sameStyle(const TerminalCell& cell, const TerminalCell& other)
{
    return cell.foreground == other.foreground && cell.background == other.background
        && cell.attributes == other.attributes;
}

// The attributes a pen may hand to a cell. The wide, wideTail and protectedCell bits are left out
// because they are set for each cell by the code that writes it.
constexpr uint16_t styleAttributes = TerminalCell::bold | TerminalCell::dim | TerminalCell::italic
    | TerminalCell::underline | TerminalCell::doubleUnderline | TerminalCell::blink | TerminalCell::reverse
    | TerminalCell::strike | TerminalCell::conceal;

} // namespace

// At least one row and one column are kept, so that clamping to m_rows - 1 or m_columns - 1 always
// has a valid range. The damage is emptied last, since resetState() marks everything as changed.
TerminalScreen::TerminalScreen(int rows, int columns, int scrollbackLimit)
    : m_rows(std::max(rows, 1))
    , m_columns(std::max(columns, 1))
    , m_history(std::max(scrollbackLimit, 0))
    , m_scrollbackLimit(std::max(scrollbackLimit, 0))
{
    const TerminalLine blank {std::vector<TerminalCell>(size_t(m_columns))};
    m_primary.lines.assign(size_t(m_rows), blank);
    m_alternate.lines.assign(size_t(m_rows), blank);
    resetState();
    m_damage = {};
}

TerminalScreen::~TerminalScreen() = default;

// New output on the primary screen gives up the lines kept below it, so a later resize cannot
// bring them back under text written since. Output to the alternate screen leaves them, as it does
// not touch the primary's rows.
void TerminalScreen::feed(QByteArrayView bytes)
{
    if (!m_alternateActive && !bytes.isEmpty())
        m_belowScreen.clear();
    m_parser.feed(bytes);
}

// Puts the modes, pen, cursor, margins and tab stops back to their defaults, returns to the
// primary screen and clears its cells. The history and the cells of the alternate screen are not
// touched, so callers that want those cleared do it themselves.
void TerminalScreen::resetState()
{
    m_pen = {};
    m_protect = false;
    m_cursor = {};
    m_pendingWrap = false;
    m_scrollTop = 0;
    m_scrollEnd = m_rows;
    m_tabStops.assign(size_t(m_columns), false);
    // Stops fall at columns 8, 16, 24 and so on; column 0 has none. At 80 columns the last one is
    // 72.
    for (int column = 8; column < m_columns; column += 8)
        m_tabStops[size_t(column)] = true;
    std::fill(std::begin(m_charsets), std::end(m_charsets), 'B');
    m_activeCharset = 0;
    m_singleShift = -1;
    m_savedPrimary = {};
    m_savedAlternate = {};
    m_autowrap = true;
    m_origin = false;
    m_insert = false;
    m_newLine = false;
    m_applicationCursor = false;
    m_bracketedPaste = false;
    m_focusReports = false;
    m_reverseVideo = false;
    m_mouseMode = MouseMode::none;
    m_mouseEncoding = MouseEncoding::x10;
    m_mouseButtons = 0;
    m_glyphRow = -1;
    m_lastCharacter = 0;
    if (m_alternateActive)
        setAlternateScreen(false, false);
    for (TerminalLine& line : m_primary.lines) {
        clearCells(line, 0, m_columns, TerminalCell {});
        line.continued = false;
    }
    m_damage.everything = true;
    m_damage.cursorMoved = true;
}

// A change of width goes through rewrapPrimary(), a change of height alone through resizeBuffer().
// The alternate screen is never rewrapped, only cut or padded. `line`, when given, holds a line
// number on entry and is changed to where that line is afterwards.
void TerminalScreen::resize(int rows, int columns, int* line)
{
    rows = std::max(rows, 1);
    columns = std::max(columns, 1);
    if (rows == m_rows && columns == m_columns)
        return;
    // How far the cursor's row moved in the buffer in use. The buffer not in use reports its shift
    // into `ignored`, because the one cursor belongs to the screen being shown.
    int rowDelta = 0;
    int ignored = 0;
    // A full-screen program on the alternate screen draws itself again at the new size.
    const bool rewrap = columns != m_columns;
    if (rewrap) {
        rewrapPrimary(rows, columns, line);
    } else {
        const qint64 dropped = m_droppedLines;
        resizeBuffer(m_primary, rows, columns, !m_alternateActive, m_alternateActive ? &ignored : &rowDelta);
        // The lines keep their places but for those dropped.
        if (line)
            *line = int(std::max<qint64>(*line - (m_droppedLines - dropped), 0));
    }
    resizeBuffer(m_alternate, rows, columns, m_alternateActive, m_alternateActive ? &rowDelta : &ignored);
    m_rows = rows;
    m_columns = columns;
    // When the primary screen is in use and was rewrapped, the cursor stays as rewrapPrimary()
    // left it. In the other cases it follows its row by rowDelta and is clamped into the new size.
    if (!rewrap || m_alternateActive) {
        m_cursor.row = std::clamp(m_cursor.row + rowDelta, 0, m_rows - 1);
        m_cursor.column = std::clamp(m_cursor.column, 0, m_columns - 1);
        m_pendingWrap = false;
    }
    for (SavedCursor* saved : {&m_savedPrimary, &m_savedAlternate}) {
        saved->row = std::clamp(saved->row, 0, m_rows - 1);
        saved->column = std::clamp(saved->column, 0, m_columns - 1);
    }
    m_scrollTop = 0;
    m_scrollEnd = m_rows;
    const size_t oldColumns = m_tabStops.size();
    m_tabStops.resize(size_t(m_columns), false);
    // Rounds the old width up to a multiple of eight, the first default stop in the new columns:
    // 80 gives 80, 100 gives 104. Stops within the old width stay as the program set them.
    for (size_t column = (oldColumns + 7) / 8 * 8; column < m_tabStops.size(); column += 8)
        m_tabStops[column] = true;
    m_glyphRow = -1;
    m_damage.everything = true;
    m_damage.cursorMoved = true;
}

// Goes further than ESC c: the history, the title, the directory and whatever the parser had half
// read go too. Line numbering starts over, so m_droppedLines returns to zero. The alternate screen
// is cleared and left here first, as resetState() clears the primary only.
void TerminalScreen::reset()
{
    m_belowScreen.clear();
    m_history.clear();
    m_history.setLimit(m_scrollbackLimit);
    m_droppedLines = 0;
    for (TerminalLine& line : m_alternate.lines) {
        clearCells(line, 0, m_columns, TerminalCell {});
        line.continued = false;
    }
    m_alternateActive = false;
    m_title.clear();
    m_directory.clear();
    m_parser.reset();
    resetState();
    m_damage = {};
    m_damage.everything = true;
}

// Index 0 is the oldest line of the history, and the screen's rows follow the newest one: with 100
// lines of history, index 100 is the top row.
TerminalLine TerminalScreen::line(int index) const
{
    const int history = historyCount();
    return index < history ? m_history.line(index) : active()[index - history];
}

// Columns are cells, not characters. The second half of a wide character is skipped so that the
// character appears once, an empty cell reads as a space, and combining marks follow their base.
// Spaces at the end are kept, and a range outside the line is cut to it.
QString TerminalScreen::lineText(const TerminalLine& line, int fromColumn, int toColumn)
{
    QString text;
    const int end = std::min(toColumn, int(line.cells.size()));
    for (int column = std::max(fromColumn, 0); column < end; ++column) {
        const TerminalCell& cell = line.cells[size_t(column)];
        if (cell.has(TerminalCell::wideTail))
            continue;
        appendCharacter(text, cell.character ? cell.character : U' ');
        for (int mark = 0; mark < cell.markCount(); ++mark)
            appendCharacter(text, cell.mark(mark));
    }
    return text;
}

QString TerminalScreen::text() const
{
    QString text;
    const int count = lineCount();
    // Each line is fetched once and carried over as `next`, because how a line ends depends on
    // whether the following one continues it.
    TerminalLine next = line(0);
    for (int index = 0; index < count; ++index) {
        const TerminalLine current = std::move(next);
        if (index + 1 < count)
            next = line(index + 1);
        if (index > 0 && !current.continued)
            text.append(QLatin1Char('\n'));
        // A line that runs on keeps its trailing spaces, since they stand in the middle of the
        // joined text; only the last row of a joined line is trimmed. Where emptiedForWide() says
        // so, the last column is left out, so that no space appears where the text was broken.
        const bool runsOn = index + 1 < count && next.continued;
        QString part = lineText(current, 0, runsOn && emptiedForWide(current, next, m_columns) ? m_columns - 1 : INT32_MAX);
        if (!runsOn) {
            qsizetype end = part.size();
            while (end > 0 && part.at(end - 1) == QLatin1Char(' '))
                --end;
            part.truncate(end);
        }
        text.append(part);
    }
    return text;
}

// Walks up from the bottom, joining wrapped rows into whole lines, until `count` of them are
// gathered; a count below one reads as one. Only the rows needed are read, however long the
// history is.
QString TerminalScreen::recentText(int count) const
{
    QStringList newestFirst;
    int end = lineCount();
    while (end > 0 && newestFirst.size() < std::max(1, count)) {
        // A line continued from the one before is part of it.
        QString joined;
        // If row 8 continues row 7, the loop prepends 8, then 7, and stops there with `end` at 7,
        // so the next round starts at row 6. Index 0 ends the loop even when marked as continued,
        // its beginning having left the history.
        int index = end - 1;
        for (;; --index) {
            bool continued = false;
            const int history = historyCount();
            if (index >= history) {
                const TerminalLine& current = screenLine(index - history);
                joined.prepend(lineText(current));
                continued = current.continued;
            } else if (auto plain = m_history.plainText(index)) {
                joined.prepend(plain->first);
                continued = plain->second;
            } else {
                const TerminalLine current = m_history.line(index);
                joined.prepend(lineText(current));
                continued = current.continued;
            }
            if (index == 0 || !continued)
                break;
        }
        end = index;
        joined = joined.trimmed();
        // Empty lines at the very bottom are passed over without being counted, but once a line
        // with text was found, empty lines above it count like the others.
        if (!newestFirst.isEmpty() || !joined.isEmpty())
            newestFirst.append(std::move(joined));
    }
    std::reverse(newestFirst.begin(), newestFirst.end());
    return newestFirst.join(QLatin1Char('\n'));
}

// Hands over what changed since the last call and starts afresh, so one caller's take leaves
// nothing for a second one.
TerminalDamage TerminalScreen::takeDamage()
{
    return std::exchange(m_damage, TerminalDamage {});
}

// Erased cells take the pen's colours but none of its attributes, so clearing with a coloured
// background paints it. With default colours the result equals TerminalCell {}, which lets
// clearCells() take its short way.
TerminalCell TerminalScreen::blankCell() const
{
    TerminalCell blank {};
    blank.foreground = m_pen.foreground;
    blank.background = m_pen.background;
    return blank;
}

// Protection is kept apart from the pen, in m_protect, so resetting the pen with CSI m does not
// end it. The two are joined here when a cell is written.
uint16_t TerminalScreen::penAttributes() const
{
    return uint16_t((m_pen.attributes & styleAttributes) | (m_protect ? TerminalCell::protectedCell : 0));
}

// A negative firstRow means nothing is damaged yet, and `end` is one past the last row. Only one
// range is kept: rows 2 and 10 damaged in turn give 2 to 11, with the rows between them included.
void TerminalScreen::damageRows(int first, int end)
{
    if (m_damage.firstRow < 0) {
        m_damage.firstRow = first;
        m_damage.endRow = end;
    } else {
        m_damage.firstRow = std::min(m_damage.firstRow, first);
        m_damage.endRow = std::max(m_damage.endRow, end);
    }
}

// Keeps the rule that cells at or past `used` equal TerminalCell {}. Clearing to default colours
// can therefore stop at `used`, while a coloured blank must really be written and pushes `used`
// out to cover it.
void TerminalScreen::clearCells(TerminalLine& line, int from, int to, const TerminalCell& blank, bool selective)
{
    from = std::clamp(from, 0, int(line.cells.size()));
    to = std::clamp(to, from, int(line.cells.size()));
    lowerPlain(line, from);
    const auto cells = line.cells.begin();
    if (selective) {
        // No cell past `used` can be protected, so looking at each one ends there. Beyond it only
        // a coloured blank has anything to write.
        for (auto cell = cells + from; cell < cells + std::min(to, line.used); ++cell) {
            if (!cell->has(TerminalCell::protectedCell))
                *cell = blank;
        }
        if (blank != TerminalCell {} && to > line.used) {
            std::fill(cells + std::max(from, line.used), cells + to, blank);
            line.used = to;
        }
        return;
    }
    if (blank != TerminalCell {}) {
        std::fill(cells + from, cells + to, blank);
        line.used = std::max(line.used, to);
        return;
    }
    // Cells past `used` are blank already.
    const int end = std::clamp(line.used, from, to);
    // Zeroed bytes must equal a default TerminalCell here. With `used` at 30, clearing 10 to 80
    // zeroes cells 10 to 29 and lowers `used` to 10; clearing 10 to 20 leaves it at 30, as text
    // still follows.
    std::memset(static_cast<void*>(&*(cells + from)), 0, size_t(end - from) * sizeof(TerminalCell));
    if (to >= line.used)
        line.used = std::min(line.used, from);
}

// Called before cells `from` to `to` are replaced, while they still show which are halves of a
// wide character. It blanks the half left outside: for a character on columns 4 and 5, writing
// from 5 on blanks 4; for one on 7 and 8, writing 5 to 8 exclusive blanks 8. Cells inside the
// range are the caller's to replace.
void TerminalScreen::splitWideAt(TerminalLine& line, int from, int to, bool keepProtected)
{
    const auto blankAt = [&](int at) {
        TerminalCell& cell = line.cells[size_t(at)];
        TerminalCell blank {};
        blank.background = cell.background;
        cell = blank;
        // The blanked half keeps its background, which may not be the default, so it has to count
        // as used.
        line.used = std::max(line.used, at + 1);
        lowerPlain(line, at);
    };
    // In a selective erase a protected half stays on screen, so its partner outside the range must
    // stay too.
    const auto stays = [&](int at) { return keepProtected && line.cells[size_t(at)].has(TerminalCell::protectedCell); };
    if (from > 0 && from < m_columns && line.cells[size_t(from)].has(TerminalCell::wideTail) && !stays(from))
        blankAt(from - 1);
    if (to > 0 && to < m_columns && line.cells[size_t(to) - 1].has(TerminalCell::wide) && !stays(to - 1))
        blankAt(to);
}

// push() answers how many of the oldest lines had to go, and their sum lets line numbers be
// corrected, as resize() does. With a limit of zero nothing is reported as scrolled into the
// history.
void TerminalScreen::pushHistory(const TerminalLine& line)
{
    m_droppedLines += m_history.push(line);
    if (m_history.limit() > 0)
        ++m_damage.scrolledIntoHistory;
}

// While m_gathered is set, answers are collected there in order and the callback is not called.
void TerminalScreen::emitOutput(QByteArrayView bytes)
{
    if (m_gathered) {
        m_gathered->append(bytes);
        return;
    }
    if (m_callbacks.output && !bytes.isEmpty())
        m_callbacks.output(bytes);
}

void TerminalScreen::sendCsi(const QByteArray& body)
{
    emitOutput(QByteArray("\x1b[") + body);
}

// Text.

template <typename Character>
void TerminalScreen::printNarrow(const Character* text, qsizetype length)
{
    // Writes a row's worth at a time. 100 characters from column 0 of an 80-column screen with
    // autowrap fill one row in the first pass, leaving the cursor on column 79 with a wrap
    // pending; the second pass wraps and writes the other 20.
    const auto narrowCharacter = [](Character character) { return char32_t(std::make_unsigned_t<Character>(character)); };
    const uint16_t attributes = penAttributes();
    while (length > 0) {
        bool wrapped = false;
        // The wrap waits for the next character instead of happening when the last column is
        // filled. Otherwise a row filled to its edge and followed by a carriage return and line
        // feed would leave an empty row behind.
        if (m_pendingWrap) {
            wrap();
            wrapped = true;
        }
        const int row = m_cursor.row;
        const int column = m_cursor.column;
        TerminalLine& line = active()[row];
        // Decided only by what is written at column 0: arriving there by a wrap joins the row to
        // the one above, arriving any other way starts a new line. text() and recentText() rely on
        // it to join rows.
        if (column == 0)
            line.continued = wrapped;
        const qsizetype room = m_columns - column;
        qsizetype count = std::min(length, room);
        // Without autowrap, what does not fit lands on the last column: the last of it stays.
        const bool overflow = !m_autowrap && length > room;
        splitWideAt(line, column, column + int(count));
        TerminalCell cell {};
        cell.foreground = m_pen.foreground;
        cell.background = m_pen.background;
        cell.attributes = attributes;
        TerminalCell* cells = line.cells.data() + column;
        // ASCII joining or overwriting the plain start keeps it plain.
        const bool joinsPlain = sizeof(Character) == 1 && column <= line.plain;
        // Must be read before writeCells(), which may overwrite cell 0, the one that sets the
        // style of the plain start.
        const bool sameAsFirst = line.plain == 0 || sameStyle(line.cells[0], cell);
        writeCells(cells, text, count, cell);
        // With three columns left, the text abcdefghij shows as abj. The whole of it then counts
        // as written, which ends the loop.
        if (overflow)
            cells[count - 1].character = narrowCharacter(text[length - 1]);
        line.used = std::max(line.used, column + int(count));
        // With 20 plain cells, five more at column 20 in the same style make 25, and in another
        // style leave 20. Text in another style at column 0 begins a new plain start of its own
        // length.
        if (joinsPlain)
            line.plain = sameAsFirst ? std::max(line.plain, column + int(count)) : column == 0 ? int(count) : column;
        else
            lowerPlain(line, column);
        damageRows(row, row + 1);
        // Kept for CSI b, which repeats the last character; the place noted next lets print() add
        // a combining mark to this cell.
        m_lastCharacter = cells[count - 1].character;
        m_glyphRow = row;
        m_glyphColumn = column + int(count) - 1;
        if (column + count >= m_columns) {
            m_cursor.column = m_columns - 1;
            m_pendingWrap = m_autowrap;
        } else {
            m_cursor.column = column + int(count);
        }
        m_glyphCursorColumn = m_cursor.column;
        text += overflow ? length : count;
        length -= overflow ? length : count;
    }
    m_damage.cursorMoved = true;
}

void TerminalScreen::printAscii(const char* text, qsizetype length)
{
    // Runs can be written whole only when no character needs changing or shifting. Another
    // character set, a single shift or insert mode sends them through print() one by one, which
    // also uses up the single shift on the first.
    if (m_charsets[m_activeCharset] != 'B' || m_singleShift >= 0 || m_insert) {
        for (qsizetype at = 0; at < length; ++at)
            print(char32_t(uint8_t(text[at])));
        return;
    }
    printNarrow(text, length);
}

void TerminalScreen::printText(const char32_t* text, qsizetype length)
{
    if (m_charsets[m_activeCharset] != 'B' || m_singleShift >= 0 || m_insert) {
        for (qsizetype at = 0; at < length; ++at)
            print(text[at]);
        return;
    }
    // Stretches of one width are written as runs; combining marks and C1
    // controls (counted as -1 here) one at a time. Below U+0300 every
    // character is narrow, with no call to ask.
    const auto widthOf = [](char32_t character) {
        return character < 0x80 ? 1 : character < 0xa0 ? -1 : character < 0x300 ? 1 : characterWidth(character);
    };
    while (length > 0) {
        const int width = widthOf(text[0]);
        qsizetype count = 1;
        // Two narrow letters, three wide ones and a narrow one make three runs, of two, three and
        // one.
        while (count < length && widthOf(text[count]) == width)
            ++count;
        if (width == 1) {
            printNarrow(text, count);
        } else if (width == 2) {
            printWide(text, count);
        } else {
            for (qsizetype at = 0; at < count; ++at)
                print(text[at]);
        }
        text += count;
        length -= count;
    }
}

void TerminalScreen::printWide(const char32_t* text, qsizetype length)
{
    // Without autowrap each character needs the fitting at the margin that putGlyph() does. On a
    // one-column screen no pair would fit, so `count` below would be zero and the loop would not
    // end.
    if (!m_autowrap || m_columns < 2) {
        for (qsizetype at = 0; at < length; ++at)
            putGlyph(text[at], 2);
        return;
    }
    const uint16_t attributes = penAttributes();
    while (length > 0) {
        // One that would not fit goes to the next line whole.
        bool wrapped = false;
        if (m_pendingWrap || m_cursor.column + 2 > m_columns) {
            wrap();
            wrapped = true;
        }
        const int row = m_cursor.row;
        const int column = m_cursor.column;
        TerminalLine& line = active()[row];
        if (column == 0)
            line.continued = wrapped;
        // Only whole pairs fit: from column 75 of 80, two characters fill 75 to 78. The cursor
        // then stands on 79, and the next pass wraps, leaving that last cell as it was.
        const int count = int(std::min(length, qsizetype((m_columns - column) / 2)));
        splitWideAt(line, column, column + 2 * count);
        TerminalCell head {};
        head.foreground = m_pen.foreground;
        head.background = m_pen.background;
        head.attributes = attributes | TerminalCell::wide;
        TerminalCell tail = head;
        tail.attributes = attributes | TerminalCell::wideTail;
        TerminalCell* cells = line.cells.data() + column;
        lowerPlain(line, column);
        for (int at = 0; at < count; ++at) {
            head.character = text[at];
            cells[2 * at] = head;
            cells[2 * at + 1] = tail;
        }
        const int last = column + 2 * (count - 1);
        line.used = std::max(line.used, last + 2);
        damageRows(row, row + 1);
        m_lastCharacter = text[count - 1];
        m_glyphRow = row;
        m_glyphColumn = last;
        // At the margin the cursor stays on the last one, a wrap pending.
        if (last + 2 >= m_columns) {
            m_cursor.column = last;
            m_pendingWrap = true;
        } else {
            m_cursor.column = last + 2;
        }
        m_glyphCursorColumn = m_cursor.column;
        text += count;
        length -= count;
    }
    m_damage.cursorMoved = true;
}

// The slow way for one character: picks the character set, translates, then sends it on by its
// width. Callers with plain runs go round it through printNarrow() and printWide().
void TerminalScreen::print(char32_t character)
{
    // A single shift lasts for one character. It is cleared as it is read, even when the character
    // is not ASCII and no set applies to it.
    const int set = m_singleShift >= 0 ? std::exchange(m_singleShift, -1) : m_activeCharset;
    if (character < 0x80) {
        const char charset = m_charsets[set];
        // The bounds match the 32 entries of decGraphics: 0x5f reads entry 0 and 0x7e entry 31.
        if (charset == '0' && character >= 0x5f && character <= 0x7e)
            character = decGraphics[character - 0x5f];
        else if (charset == 'A' && character == U'#')
            character = U'£';
        putGlyph(character, 1);
        return;
    }
    // A C1 control that came UTF-8 encoded: a control, and none we act on.
    if (character < 0xa0)
        return;
    const int width = characterWidth(character);
    if (width == 0) {
        // A combining mark joins the glyph just written, if the cursor has not moved since.
        if (m_glyphRow == m_cursor.row && m_glyphCursorColumn == m_cursor.column && m_glyphRow >= 0) {
            // Only positions are compared, so a cursor that left and came back still allows the
            // join. A cell erased meanwhile has no character and takes no mark.
            TerminalCell& cell = active()[m_glyphRow].cells[size_t(m_glyphColumn)];
            if (cell.character && cell.addMark(character))
                lowerPlain(active()[m_glyphRow], m_glyphColumn);
            damageRows(m_glyphRow, m_glyphRow + 1);
        }
        // With nothing to join, it shows nothing.
        return;
    }
    putGlyph(character, width);
}

// Writes one character of one or two cells, in any mode. The order matters: wrap first, then fit
// into the row, then make room in insert mode, and only then take the row and column to write at.
void TerminalScreen::putGlyph(char32_t character, int width)
{
    // A wide character on a one-column screen is dropped, since no row could ever hold it.
    if (width > m_columns)
        return;
    bool wrapped = false;
    if (m_pendingWrap || (m_autowrap && m_cursor.column + width > m_columns)) {
        wrap();
        wrapped = true;
    }
    // Happens with autowrap off, as a wrap would have left room: a wide character at column 79 of
    // 80 moves back to 78.
    if (m_cursor.column + width > m_columns)
        m_cursor.column = m_columns - width;
    if (m_insert)
        insertCells(width);
    const int row = m_cursor.row;
    const int column = m_cursor.column;
    TerminalLine& line = active()[row];
    if (column == 0)
        line.continued = wrapped;
    splitWideAt(line, column, column + width);
    lowerPlain(line, column);
    TerminalCell& cell = line.cells[size_t(column)];
    cell = TerminalCell {};
    cell.character = character;
    cell.foreground = m_pen.foreground;
    cell.background = m_pen.background;
    cell.attributes = penAttributes() | (width == 2 ? TerminalCell::wide : 0);
    if (width == 2) {
        TerminalCell& tail = line.cells[size_t(column) + 1];
        // The second half carries the same colours but no character, so that the text is read from
        // the first half alone.
        tail = cell;
        tail.character = 0;
        tail.attributes = penAttributes() | TerminalCell::wideTail;
    }
    line.used = std::max(line.used, column + width);
    damageRows(row, row + 1);
    m_lastCharacter = character;
    m_glyphRow = row;
    m_glyphColumn = column;
    if (column + width >= m_columns)
        m_pendingWrap = m_autowrap;
    else
        m_cursor.column = column + width;
    m_glyphCursorColumn = m_cursor.column;
    m_damage.cursorMoved = true;
}

// lineFeed() may scroll and turn the buffer, so callers look up the cursor and the line only after
// this returns. The pending wrap is cleared first, since a line feed that scrolls does not move
// the cursor and would leave it set.
void TerminalScreen::wrap()
{
    m_pendingWrap = false;
    m_cursor.column = 0;
    lineFeed();
}

// Cursor and scrolling.

void TerminalScreen::moveCursor(int row, int column)
{
    // The row counts from the top of the screen, so callers add the margin themselves in origin
    // mode. That mode confines the cursor to the scroll region: with the region on rows 5 to 19,
    // row 30 ends on 19. A pending wrap is dropped even when the cursor does not move.
    const bool inRegion = m_origin;
    m_cursor.row = std::clamp(row, inRegion ? m_scrollTop : 0, (inRegion ? m_scrollEnd : m_rows) - 1);
    m_cursor.column = std::clamp(column, 0, m_columns - 1);
    m_pendingWrap = false;
    m_damage.cursorMoved = true;
}

// A move to where the cursor already is keeps a pending wrap, as with a tab on the last column.
// Nothing is clamped here: the caller must give a place on the screen.
void TerminalScreen::moveCursorKeepingWrap(int row, int column)
{
    if (row == m_cursor.row && column == m_cursor.column)
        return;
    m_cursor.row = row;
    m_cursor.column = column;
    m_pendingWrap = false;
    m_damage.cursorMoved = true;
}

// Only the bottom row of the scroll region scrolls. A cursor below the region moves down to the
// last row of the screen and then stays there.
void TerminalScreen::lineFeed()
{
    if (m_cursor.row == m_scrollEnd - 1)
        scrollRows(m_scrollTop, m_scrollEnd, 1);
    else if (m_cursor.row < m_rows - 1)
        moveCursorKeepingWrap(m_cursor.row + 1, m_cursor.column);
}

void TerminalScreen::reverseIndex()
{
    if (m_cursor.row == m_scrollTop)
        scrollRows(m_scrollTop, m_scrollEnd, -1);
    else if (m_cursor.row > 0)
        moveCursorKeepingWrap(m_cursor.row - 1, m_cursor.column);
}

// Scrolls rows `top` to `end` exclusive, up for a positive `count` and down for a negative one. A
// count beyond the region's height clears it all. Emptied rows take the pen's colours and continue
// nothing.
void TerminalScreen::scrollRows(int top, int end, int count)
{
    const int height = end - top;
    if (height <= 0 || count == 0)
        return;
    const bool up = count > 0;
    count = std::min(std::abs(count), height);
    Rows& buffer = active();
    const TerminalCell blank = blankCell();
    const auto clearRows = [&](int from, int to) {
        for (int row = from; row < to; ++row) {
            clearCells(buffer[row], 0, m_columns, blank);
            buffer[row].continued = false;
        }
    };
    // Lines leaving the top of the primary screen go to the scrollback.
    if (up && top == 0 && !m_alternateActive) {
        // Must come before the rows are turned and cleared below. Rows pass to the history from
        // the top down, so their order is kept.
        for (int row = 0; row < count; ++row)
            pushHistory(buffer[row]);
    }
    if (height == m_rows) {
        // The whole screen turns: the rows that left come back empty at the other end.
        // The sum stays below twice the height: a subtraction, not a division, on every line feed.
        buffer.top += up ? count : m_rows - count;
        // On 24 rows with `top` at 20, scrolling up by 5 gives 25, which becomes 1. Scrolling down
        // by 1 from 0 gives 23. No line is moved; the row numbers cleared next already count from
        // the new top.
        if (buffer.top >= m_rows)
            buffer.top -= m_rows;
        if (up)
            clearRows(m_rows - count, m_rows);
        else
            clearRows(0, count);
    } else {
        // The rotation works on places in `lines`, so these must first match the screen's rows.
        // For rows 2 to 5 scrolled up by one, the lines become 3, 4, 5, 2 and the last is then
        // cleared.
        buffer.straighten();
        auto& lines = buffer.lines;
        if (up) {
            std::rotate(lines.begin() + top, lines.begin() + top + count, lines.begin() + end);
            clearRows(end - count, end);
        } else {
            std::rotate(lines.begin() + top, lines.begin() + end - count, lines.begin() + end);
            clearRows(top, top + count);
        }
    }
    // The last written character may have moved with its row, so a combining mark must not be put
    // into whatever is there now.
    if (m_glyphRow >= top && m_glyphRow < end)
        m_glyphRow = -1;
    damageRows(top, end);
}

void TerminalScreen::insertCells(int count)
{
    TerminalLine& line = active()[m_cursor.row];
    const int column = m_cursor.column;
    count = std::min(count, m_columns - column);
    // With an empty range this blanks only the first half of a wide character lying across the
    // cursor; the second half, at the cursor itself, is handled next.
    splitWideAt(line, column, column);
    // The right half of a wide character broken here goes with its left
    // half, rather than moving on alone.
    if (TerminalCell& cell = line.cells[size_t(column)]; cell.has(TerminalCell::wideTail)) {
        TerminalCell blank {};
        blank.background = cell.background;
        cell = blank;
    }
    lowerPlain(line, column);
    auto cells = line.cells.begin();
    // Moved from the right end backwards, because the ranges overlap and a forward copy would
    // overwrite cells not yet moved.
    std::move_backward(cells + column, cells + (m_columns - count), cells + m_columns);
    const TerminalCell blank = blankCell();
    std::fill(cells + column, cells + column + count, blank);
    // With 30 cells used, inserting 5 at column 10 gives 35. At or past `used` only blanks move,
    // so the count grows only if the new cells are coloured.
    if (column < line.used)
        line.used = std::min(m_columns, line.used + count);
    if (blank != TerminalCell {})
        line.used = std::max(line.used, column + count);
    // A wide character pushed half off the edge leaves its other half.
    if (line.cells.back().has(TerminalCell::wide)) {
        TerminalCell& last = line.cells.back();
        const TerminalColor background = last.background;
        last = TerminalCell {};
        last.background = background;
    }
    damageRows(m_cursor.row, m_cursor.row + 1);
}

// Closes the gap from the right and fills the end of the row with blanks. The split looks at both
// edges before the move, so neither the half left of the cursor nor the half after the deleted
// cells remains alone.
void TerminalScreen::deleteCells(int count)
{
    TerminalLine& line = active()[m_cursor.row];
    const int column = m_cursor.column;
    count = std::min(count, m_columns - column);
    splitWideAt(line, column, column + count);
    lowerPlain(line, column);
    auto cells = line.cells.begin();
    std::move(cells + column + count, cells + m_columns, cells + column);
    const TerminalCell blank = blankCell();
    std::fill(cells + (m_columns - count), cells + m_columns, blank);
    // Coloured blanks reach the last column, so the whole row counts as used. Otherwise, with 30
    // used and the cursor at 10, deleting 5 leaves 25 and deleting 25 leaves 10.
    if (blank != TerminalCell {})
        line.used = m_columns;
    else if (line.used > column)
        line.used = std::max(column, line.used - count);
    damageRows(m_cursor.row, m_cursor.row + 1);
}

// Erases cells `from` to `to` exclusive without moving any, with the range cut to the row. Only
// erasing the whole row, and not selectively, parts it from the line above; after a partial erase
// it still belongs to it.
void TerminalScreen::eraseRow(int row, int from, int to, bool selective)
{
    TerminalLine& line = active()[row];
    from = std::clamp(from, 0, m_columns);
    to = std::clamp(to, from, m_columns);
    if (from == to)
        return;
    // A selective erase too takes the other half of a wide character it
    // erases half of, where it erases that half.
    splitWideAt(line, from, to, selective);
    clearCells(line, from, to, blankCell(), selective);
    if (from == 0 && to == m_columns && !selective)
        line.continued = false;
    damageRows(row, row + 1);
}

// Mode 0 erases from the cursor on, mode 1 up to and including it, mode 2 the whole screen, and
// mode 3 the history alone. The cursor stays where it is in all of them.
void TerminalScreen::eraseDisplay(int mode, bool selective)
{
    const int row = m_cursor.row;
    switch (mode) {
    case 0:
        eraseRow(row, m_cursor.column, m_columns, selective);
        for (int below = row + 1; below < m_rows; ++below)
            eraseRow(below, 0, m_columns, selective);
        break;
    case 1:
        for (int above = 0; above < row; ++above)
            eraseRow(above, 0, m_columns, selective);
        eraseRow(row, 0, m_cursor.column + 1, selective);
        break;
    case 2:
        for (int each = 0; each < m_rows; ++each)
            eraseRow(each, 0, m_columns, selective);
        break;
    case 3:
        if (!selective && m_history.size() > 0) {
            // Lines cleared from the history count as dropped, just like those pushed out by newer
            // ones.
            m_droppedLines += m_history.size();
            m_history.clear();
            m_history.setLimit(m_scrollbackLimit);
            m_damage.everything = true;
        }
        break;
    default:
        break;
    }
}

// A negative count goes back. From column 3, two default stops forward lead to 16; from column 20,
// one back leads to 16. With no stop left, the cursor ends on the last column or on column 0.
void TerminalScreen::tab(int count)
{
    int column = m_cursor.column;
    while (count > 0 && column < m_columns - 1) {
        ++column;
        if (m_tabStops[size_t(column)])
            --count;
    }
    while (count < 0 && column > 0) {
        --column;
        if (m_tabStops[size_t(column)])
            ++count;
    }
    moveCursorKeepingWrap(m_cursor.row, column);
}

// Controls and sequences.

void TerminalScreen::executeControl(uint8_t byte)
{
    switch (byte) {
    case 0x07:
        if (m_callbacks.bell)
            m_callbacks.bell();
        break;
    case 0x08:
        // Stops at column 0 and never climbs to the row above. With a wrap pending on column 79 it
        // moves to 78 and drops the wrap.
        moveCursorKeepingWrap(m_cursor.row, std::max(m_cursor.column - 1, 0));
        break;
    case 0x09:
        tab(1);
        break;
    case 0x0a:
    case 0x0b:
    case 0x0c:
        // Vertical tab and form feed act as a line feed. The column is kept unless mode 20 asks
        // for a return to column 0 as well.
        lineFeed();
        if (m_newLine)
            moveCursorKeepingWrap(m_cursor.row, 0);
        break;
    case 0x0d:
        moveCursorKeepingWrap(m_cursor.row, 0);
        break;
    case 0x0e:
        m_activeCharset = 1;
        break;
    case 0x0f:
        m_activeCharset = 0;
        break;
    default:
        break;
    }
}

void TerminalScreen::escape(QByteArrayView intermediates, char final)
{
    if (intermediates.size() == 1) {
        const char intermediate = intermediates[0];
        // A set we do not know leaves the designation as it was.
        if (const qsizetype set = QByteArrayView("()*+").indexOf(intermediate); set >= 0) {
            // The place of the intermediate in that string is the slot it fills, 0 to 3: ESC ( 0
            // puts the line drawing set in slot 0. The set takes effect once its slot is the
            // active or shifted one.
            if (final == '0' || final == 'A' || final == 'B')
                m_charsets[set] = final;
        }
        else if (intermediate == '#' && final == '8') {
            // DECALN: the screen full of E, for alignment.
            for (int row = 0; row < m_rows; ++row) {
                TerminalLine& line = active()[row];
                TerminalCell cell {};
                cell.character = U'E';
                std::fill(line.cells.begin(), line.cells.end(), cell);
                line.used = m_columns;
                line.plain = 0;
                line.continued = false;
            }
            m_scrollTop = 0;
            m_scrollEnd = m_rows;
            moveCursor(0, 0);
            m_damage.everything = true;
        }
        return;
    }
    if (!intermediates.isEmpty())
        return;
    switch (final) {
    case '7':
        saveCursor();
        break;
    case '8':
        restoreCursor();
        break;
    case 'D':
        lineFeed();
        break;
    case 'E':
        lineFeed();
        moveCursorKeepingWrap(m_cursor.row, 0);
        break;
    case 'H':
        m_tabStops[size_t(m_cursor.column)] = true;
        break;
    case 'M':
        reverseIndex();
        break;
    case 'N':
    case 'O':
        // N and O borrow slot 2 or 3 for the next character alone, while n and o below switch to
        // it until another shift.
        m_singleShift = final == 'N' ? 2 : 3;
        break;
    case 'n':
    case 'o':
        m_activeCharset = final == 'n' ? 2 : 3;
        break;
    case 'c':
        // The alternate screen is cleared here because resetState() clears only the primary. The
        // history, title and directory outlive this sequence, unlike a call of reset().
        for (TerminalLine& line : m_alternate.lines) {
            clearCells(line, 0, m_columns, TerminalCell {});
            line.continued = false;
        }
        resetState();
        break;
    default:
        break;
    }
}

// Sorts by intermediates first, then by leader, then by final byte; a combination not listed does
// nothing. Programs count rows and columns from 1, the screen from 0. In origin mode rows count
// from the top margin: with it at row 5, CSI 1;1H goes to row 5, and a position report there
// answers 1;1.
void TerminalScreen::csi(char leader, const TerminalParser::Params& params, QByteArrayView intermediates, char final)
{
    const int row = m_cursor.row;
    const int column = m_cursor.column;
    const int top = m_origin ? m_scrollTop : 0;
    if (!intermediates.isEmpty()) {
        if (intermediates == " " && final == 'q' && !leader)
            setCursorShape(params.at(0, 0));
        else if (intermediates == "\"" && final == 'q' && !leader)
            m_protect = params.at(0, 0) == 1;
        else if (intermediates == "!" && final == 'p' && !leader) {
            // DECSTR: the modes and pen, not the cells.
            m_pen = {};
            m_protect = false;
            m_insert = false;
            m_origin = false;
            m_autowrap = true;
            m_applicationCursor = false;
            m_cursor.visible = true;
            m_scrollTop = 0;
            m_scrollEnd = m_rows;
            std::fill(std::begin(m_charsets), std::end(m_charsets), 'B');
            m_activeCharset = 0;
            m_singleShift = -1;
            m_savedPrimary = {};
            m_savedAlternate = {};
            m_damage.cursorMoved = true;
        }
        return;
    }
    if (leader == '?') {
        switch (final) {
        case 'h':
        case 'l':
            // A part after a colon belongs to the number before it: it is no mode.
            for (int index = 0; index < params.count; ++index) {
                if (!params.sub[index])
                    setMode(true, params.at(index, 0), final == 'h');
            }
            break;
        case 'J':
            eraseDisplay(params.at(0, 0), true);
            break;
        case 'K': {
            // Mode 1 takes in the cursor's own cell, hence column + 1 as the end. Modes above 2
            // are ignored.
            const int mode = params.at(0, 0);
            if (mode <= 2)
                eraseRow(row, mode == 0 ? column : 0, mode == 1 ? column + 1 : m_columns, true);
            break;
        }
        case 'n':
            if (params.at(0, 0) == 6)
                sendCsi(QByteArray("?") + QByteArray::number(row - top + 1) + ';' + QByteArray::number(column + 1) + 'R');
            break;
        default:
            break;
        }
        return;
    }
    if (leader == '>') {
        if (final == 'c')
            emitOutput("\x1b[>0;100;0c");
        return;
    }
    // DA3: a unit id of zeros, as xterm answers.
    if (leader == '=') {
        if (final == 'c' && params.at(0, 0) == 0)
            emitOutput("\x1bP!|00000000\x1b\\");
        return;
    }
    if (leader)
        return;
    switch (final) {
    case '@':
        // Inside the scroll region only, as libvterm has it.
        if (row >= m_scrollTop && row < m_scrollEnd)
            insertCells(params.number(0));
        break;
    case 'A':
    case 'k':
        // These relative moves rely on moveCursor() to stop them at the screen's edge; the margins
        // stop them only in origin mode.
        moveCursor(row - params.number(0), column);
        break;
    case 'B':
    case 'e':
        moveCursor(row + params.number(0), column);
        break;
    case 'C':
    case 'a':
        moveCursor(row, column + params.number(0));
        break;
    case 'D':
    case 'j':
        moveCursor(row, column - params.number(0));
        break;
    case 'E':
        moveCursor(row + params.number(0), 0);
        break;
    case 'F':
        moveCursor(row - params.number(0), 0);
        break;
    case 'G':
    case '`':
        moveCursor(row, params.number(0) - 1);
        break;
    case 'H':
    case 'f':
        moveCursor(top + params.number(0) - 1, params.number(1) - 1);
        break;
    case 'I':
        tab(params.number(0));
        break;
    case 'J':
        eraseDisplay(params.at(0, 0), false);
        break;
    case 'K': {
        const int mode = params.at(0, 0);
        if (mode <= 2)
            eraseRow(row, mode == 0 ? column : 0, mode == 1 ? column + 1 : m_columns, false);
        break;
    }
    case 'L':
        // Inserting lines is scrolling down the part of the region from the cursor's row on. With
        // the cursor on row 5, CSI 2L empties rows 5 and 6, the old row 5 lands on 7, and two rows
        // fall off at the bottom margin.
        if (row >= m_scrollTop && row < m_scrollEnd)
            scrollRows(row, m_scrollEnd, -params.number(0));
        break;
    case 'M':
        if (row >= m_scrollTop && row < m_scrollEnd)
            scrollRows(row, m_scrollEnd, params.number(0));
        break;
    case 'P':
        if (row >= m_scrollTop && row < m_scrollEnd)
            deleteCells(params.number(0));
        break;
    case 'S':
        scrollRows(m_scrollTop, m_scrollEnd, params.number(0));
        break;
    case 'T':
        scrollRows(m_scrollTop, m_scrollEnd, -params.number(0));
        break;
    case 'X':
        // Blanks cells in place; the rest of the row does not close up as it does for P.
        eraseRow(row, column, column + params.number(0), false);
        break;
    case 'Z':
        tab(-params.number(0));
        break;
    case 'b':
        if (m_lastCharacter) {
            // The character was stored after translation by its character set, so it goes to
            // putGlyph() and not through print(), which could translate it again. The count is
            // held to one screenful of cells, so a huge number cannot keep the loop busy.
            const char32_t repeated = m_lastCharacter;
            const int width = repeated < 0x80 ? 1 : characterWidth(repeated);
            for (int count = std::min(params.number(0), m_rows * m_columns); count > 0; --count)
                putGlyph(repeated, std::max(width, 1));
        }
        break;
    case 'c':
        if (params.at(0, 0) == 0)
            emitOutput("\x1b[?1;2c");
        break;
    case 'd':
        moveCursor(top + params.number(0) - 1, column);
        break;
    case 'g':
        if (params.at(0, 0) == 0)
            m_tabStops[size_t(column)] = false;
        else if (params.at(0, 0) == 3 || params.at(0, 0) == 5) // 5: every kind of tab stop, ours among them
            std::fill(m_tabStops.begin(), m_tabStops.end(), false);
        break;
    case 'h':
    case 'l':
        for (int index = 0; index < params.count; ++index) {
            if (!params.sub[index])
                setMode(false, params.at(index, 0), final == 'h');
        }
        break;
    case 'm':
        selectGraphicRendition(params);
        break;
    case 'n':
        if (params.at(0, 0) == 5)
            emitOutput("\x1b[0n");
        else if (params.at(0, 0) == 6)
            sendCsi(QByteArray::number(row - top + 1) + ';' + QByteArray::number(column + 1) + 'R');
        break;
    case 'r': {
        // A region holds two lines at least: one of fewer is ignored, as xterm
        // does; a region set sends the cursor home.
        const int first = std::clamp(params.number(0) - 1, 0, m_rows);
        // The bottom margin is given from 1 and included, which equals an exclusive end counted
        // from 0: CSI 5;20r sets 4 and 20, rows 4 to 19. A bottom that is missing or zero means
        // the last row.
        const int end = std::min(params.at(1, 0) > 0 ? params.at(1, 0) : m_rows, m_rows);
        if (end - first < 2)
            break;
        m_scrollTop = first;
        m_scrollEnd = end;
        moveCursor(m_origin ? m_scrollTop : 0, 0);
        break;
    }
    case 's':
        saveCursor();
        break;
    case 'u':
        restoreCursor();
        break;
    default:
        break;
    }
}

// The same number means different things with and without the ? leader, so the two kinds are kept
// apart. Unknown modes are ignored.
void TerminalScreen::setMode(bool isPrivate, int mode, bool on)
{
    if (!isPrivate) {
        if (mode == 4)
            m_insert = on;
        else if (mode == 20)
            m_newLine = on;
        return;
    }
    switch (mode) {
    case 1:
        m_applicationCursor = on;
        break;
    case 5:
        // Reversing changes how the whole screen is painted, though no cell changes, so all of it
        // is marked as damaged, but only on a real change.
        if (m_reverseVideo != on) {
            m_reverseVideo = on;
            m_damage.everything = true;
        }
        break;
    case 6:
        m_origin = on;
        // The home position depends on the mode, so m_origin is set before the cursor is sent
        // there.
        moveCursor(on ? m_scrollTop : 0, 0);
        break;
    case 7:
        m_autowrap = on;
        if (!on)
            m_pendingWrap = false;
        break;
    case 12:
        m_cursor.blinking = on;
        m_damage.cursorMoved = true;
        break;
    case 25:
        m_cursor.visible = on;
        m_damage.cursorMoved = true;
        break;
    case 9:
    case 1000:
        // The mouse modes share one value: the last one turned on wins, and turning off any of
        // them turns reporting off. With 1002 on, resetting 1000 also gives none. The encodings
        // below work alike and fall back to x10.
        m_mouseMode = on ? MouseMode::click : MouseMode::none;
        break;
    case 1002:
        m_mouseMode = on ? MouseMode::drag : MouseMode::none;
        break;
    case 1003:
        m_mouseMode = on ? MouseMode::move : MouseMode::none;
        break;
    case 1004:
        m_focusReports = on;
        break;
    case 1005:
        m_mouseEncoding = on ? MouseEncoding::utf8 : MouseEncoding::x10;
        break;
    case 1006:
        m_mouseEncoding = on ? MouseEncoding::sgr : MouseEncoding::x10;
        break;
    case 1015:
        m_mouseEncoding = on ? MouseEncoding::rxvt : MouseEncoding::x10;
        break;
    case 47:
    case 1047:
        setAlternateScreen(on, on);
        break;
    case 1048:
        if (on)
            saveCursor();
        else
            restoreCursor();
        break;
    case 1049:
        if (on) {
            // The cursor is saved before the switch and restored after the switch back, so a
            // program started from the primary screen has both done while that screen is the
            // active one.
            saveCursor();
            setAlternateScreen(true, true);
        } else {
            setAlternateScreen(false, false);
            restoreCursor();
        }
        break;
    case 2004:
        m_bracketedPaste = on;
        break;
    default:
        break;
    }
}

// Both screens share one cursor and one pen, which this leaves alone; saving them is up to the
// caller. Leaving the alternate screen does not clear it. The last glyph is forgotten, so a
// combining mark cannot join a cell of the other screen.
void TerminalScreen::setAlternateScreen(bool on, bool clear)
{
    // Asked again while on it, the alternate screen is cleared again.
    if (on == m_alternateActive && !(on && clear))
        return;
    // Cleared as an erase is: with the pen's colours.
    if (on && clear) {
        const TerminalCell blank = blankCell();
        for (TerminalLine& line : m_alternate.lines) {
            clearCells(line, 0, m_columns, blank);
            line.continued = false;
        }
    }
    m_alternateActive = on;
    m_glyphRow = -1;
    m_damage.everything = true;
}

// Keeps the place, pen, protection, origin mode and character sets. The margins, a pending wrap
// and the cursor's shape and visibility are not part of it.
void TerminalScreen::saveCursor()
{
    SavedCursor& saved = savedCursor();
    saved.row = m_cursor.row;
    saved.column = m_cursor.column;
    saved.pen = m_pen;
    saved.protect = m_protect;
    saved.origin = m_origin;
    std::copy(std::begin(m_charsets), std::end(m_charsets), saved.charsets);
    saved.activeCharset = m_activeCharset;
}

void TerminalScreen::restoreCursor()
{
    const SavedCursor& saved = savedCursor();
    m_pen = saved.pen;
    m_protect = saved.protect;
    // Restored before the position, because the clamp below depends on it: a saved row 2 comes
    // back as row 5 in origin mode if the region now starts at 5.
    m_origin = saved.origin;
    std::copy(std::begin(saved.charsets), std::end(saved.charsets), m_charsets);
    m_activeCharset = saved.activeCharset;
    m_singleShift = -1;
    // In origin mode the place comes back within the margins set since, as xterm brings it.
    const int row = std::min(saved.row, m_rows - 1);
    moveCursorKeepingWrap(m_origin ? std::clamp(row, m_scrollTop, m_scrollEnd - 1) : row,
                          std::min(saved.column, m_columns - 1));
    m_damage.cursorMoved = true;
}

void TerminalScreen::setCursorShape(int style)
{
    // Zero and odd styles blink, even ones are steady. 0 to 2 are a block, 3 and 4 an underline, 5
    // and above a bar, so 4 is a steady underline.
    m_cursor.blinking = style == 0 || style % 2 == 1;
    m_cursor.shape = style >= 5 ? CursorShape::bar : style >= 3 ? CursorShape::underline : CursorShape::block;
    m_damage.cursorMoved = true;
}

// Applies the numbers to the pen from left to right, so a later one overrides an earlier one.
// `index` is shared with readColor(), which moves it past the numbers it uses. An empty sequence
// resets the pen, and so does a missing number, which reads as 0.
void TerminalScreen::selectGraphicRendition(const TerminalParser::Params& params)
{
    if (params.count == 0) {
        m_pen = {};
        return;
    }
    int index = 0;
    // A number past 255 makes no colour.
    const auto indexed = [&](int at) -> std::optional<TerminalColor> {
        const int index = params.at(at, 0);
        return index <= 255 ? std::optional(TerminalColor::indexed(uint8_t(index))) : std::nullopt;
    };
    const auto rgb = [&](int at) -> std::optional<TerminalColor> {
        const int red = params.at(at, 0);
        const int green = params.at(at + 1, 0);
        const int blue = params.at(at + 2, 0);
        if (std::max({red, green, blue}) > 255)
            return std::nullopt;
        return TerminalColor::rgb(uint8_t(red), uint8_t(green), uint8_t(blue));
    };
    // The colour after 38, 48 or 58 at `index`: 5;n or 2;r;g;b, with
    // semicolons, or with colons (where a colour space id may precede r:g:b).
    const auto readColor = [&]() -> std::optional<TerminalColor> {
        const int first = index + 1;
        if (first < params.count && params.sub[first]) {
            int end = first;
            while (end < params.count && params.sub[end])
                ++end;
            index = end;
            const int parts = end - first;
            if (params.at(first, -1) == 5 && parts >= 2)
                return indexed(first + 1);
            if (params.at(first, -1) == 2 && parts >= 4) {
                // Five parts or more mean a colour space id stands before red and is stepped over,
                // even when it is empty: 38:2::10:20:30 has five parts and 38:2:10:20:30 four.
                const int red = parts >= 5 ? first + 2 : first + 1;
                return rgb(red);
            }
            return std::nullopt;
        }
        const int kind = params.at(first, -1);
        if (kind == 5 && first + 1 < params.count) {
            // In 38;5;208;1 the index moves from 0 to 3, so the final 1 is read on its own as
            // bold.
            index = first + 2;
            return indexed(first + 1);
        }
        if (kind == 2 && first + 3 < params.count) {
            index = first + 4;
            return rgb(first + 1);
        }
        // A colour cut short ends the sequence; an unknown kind is skipped
        // alone, with the parts after its colons.
        index = kind == 2 || kind == 5 ? params.count : first + 1;
        while (index < params.count && params.sub[index])
            ++index;
        return std::nullopt;
    };
    while (index < params.count) {
        const int code = params.at(index, 0);
        TerminalCell& pen = m_pen;
        // 58 is read and its colour dropped. Without this, the numbers after it would count as
        // codes of their own: 58;5;1 would turn on blink and bold.
        if (code == 38 || code == 48 || code == 58) {
            const std::optional<TerminalColor> color = readColor();
            if (color && code == 38)
                pen.foreground = *color;
            else if (color && code == 48)
                pen.background = *color;
            // Parts after a colon belong to the colour's last number.
            while (index < params.count && params.sub[index])
                ++index;
            continue;
        }
        // Past the code itself now, so `index` points at its first subparameter, if it has one.
        ++index;
        const bool hasSub = index < params.count && params.sub[index];
        switch (code) {
        case 0:
            pen = {};
            break;
        case 1:
            setAttribute(pen, TerminalCell::bold, true);
            break;
        case 2:
            setAttribute(pen, TerminalCell::dim, true);
            break;
        case 3:
            setAttribute(pen, TerminalCell::italic, true);
            break;
        case 4: {
            // Two bits hold the underline styles: 4 or 4:1 sets the first, 4:2 both, 4:3 the
            // second alone, and 4:0 clears both. Styles above 3 fall back to a single underline.
            const int style = hasSub ? params.at(index, 1) : 1;
            setAttribute(pen, TerminalCell::underline, style == 1 || style == 2 || style > 3);
            setAttribute(pen, TerminalCell::doubleUnderline, style == 2 || style == 3);
            break;
        }
        case 5: // 6, rapid blink, is left alone, as libvterm does
            setAttribute(pen, TerminalCell::blink, true);
            break;
        case 7:
            setAttribute(pen, TerminalCell::reverse, true);
            break;
        case 8:
            setAttribute(pen, TerminalCell::conceal, true);
            break;
        case 9:
            setAttribute(pen, TerminalCell::strike, true);
            break;
        case 21:
            setAttribute(pen, TerminalCell::underline, true);
            setAttribute(pen, TerminalCell::doubleUnderline, true);
            break;
        case 22: // neither bold nor faint
            setAttribute(pen, TerminalCell::bold, false);
            setAttribute(pen, TerminalCell::dim, false);
            break;
        case 23:
            setAttribute(pen, TerminalCell::italic, false);
            break;
        case 24:
            setAttribute(pen, TerminalCell::underline, false);
            setAttribute(pen, TerminalCell::doubleUnderline, false);
            break;
        case 25:
            setAttribute(pen, TerminalCell::blink, false);
            break;
        case 27:
            setAttribute(pen, TerminalCell::reverse, false);
            break;
        case 28:
            setAttribute(pen, TerminalCell::conceal, false);
            break;
        case 29:
            setAttribute(pen, TerminalCell::strike, false);
            break;
        case 39:
            pen.foreground = {};
            break;
        case 49:
            pen.background = {};
            break;
        default:
            // The eight basic colours are indexes 0 to 7 and their bright forms 8 to 15: 31 gives
            // index 1 and 91 gives 9.
            if (code >= 30 && code <= 37)
                pen.foreground = TerminalColor::indexed(uint8_t(code - 30));
            else if (code >= 40 && code <= 47)
                pen.background = TerminalColor::indexed(uint8_t(code - 40));
            else if (code >= 90 && code <= 97)
                pen.foreground = TerminalColor::indexed(uint8_t(code - 90 + 8));
            else if (code >= 100 && code <= 107)
                pen.background = TerminalColor::indexed(uint8_t(code - 100 + 8));
            break;
        }
        // Subparameters of anything else are not ours to read.
        while (index < params.count && params.sub[index])
            ++index;
    }
}

// A title sent again unchanged calls nobody. The new one is stored before the callback runs, so it
// is already in place for code called from there.
void TerminalScreen::setTitle(const QString& title)
{
    if (title == m_title)
        return;
    m_title = title;
    if (m_callbacks.titleChanged)
        m_callbacks.titleChanged(title);
}

void TerminalScreen::osc(QByteArrayView command)
{
    // Only the first semicolon separates, so a title may hold more of them: 0;a;b sets the title
    // a;b. Without one the value is empty.
    const qsizetype separator = command.indexOf(';');
    const QByteArrayView number = separator < 0 ? command : command.first(separator);
    const QByteArrayView value = separator < 0 ? QByteArrayView() : command.sliced(separator + 1);
    if (number == "0" || number == "2") {
        setTitle(QString::fromUtf8(value));
        return;
    }
    // OSC 7 reports the shell's folder as a file URL.
    if (number != "7")
        return;
    const QUrl url(QString::fromUtf8(value));
    if (url.scheme() != QLatin1String("file"))
        return;
    // The host in the URL is not looked at. path() gives percent escapes decoded, so %20 arrives
    // as a space.
    const QString path = url.path();
    if (!path.isEmpty() && path != m_directory) {
        m_directory = path;
        if (m_callbacks.directoryChanged)
            m_callbacks.directoryChanged(path);
    }
}

// Scrolling the whole screen only moves `top`. This turns the lines themselves, so that lines[0]
// is the top row again, as code working on `lines` directly needs.
void TerminalScreen::Rows::straighten()
{
    std::rotate(lines.begin(), lines.begin() + top, lines.end());
    top = 0;
}

// Fits one buffer to a new size and tells through rowDelta how far its rows moved down, negative
// for up. Only the primary screen trades lines with the history; the alternate loses what it
// cannot hold and grows by empty rows.
void TerminalScreen::resizeBuffer(Rows& rowsOfScreen, int rows, int columns, bool isActive, int* rowDelta)
{
    const bool primary = &rowsOfScreen == &m_primary;
    rowsOfScreen.straighten();
    auto& buffer = rowsOfScreen.lines;
    const int oldRows = int(buffer.size());
    if (rows < oldRows) {
        // The cursor's row stays on screen: rows above it leave first (into
        // the scrollback), then the rows below it.
        const int leaving = isActive ? std::clamp(m_cursor.row - (rows - 1), 0, oldRows - rows) : 0;
        if (primary) {
            for (int row = 0; row < leaving; ++row)
                pushHistory(buffer[size_t(row)]);
        }
        buffer.erase(buffer.begin(), buffer.begin() + leaving);
        buffer.resize(size_t(rows));
        *rowDelta = -leaving;
        if (primary)
            m_belowScreen.clear();
    } else if (rows > oldRows) {
        // Lines kept below the screen come back below, then those that scrolled off above.
        const int fromBelow = primary ? std::min(rows - oldRows, int(m_belowScreen.size())) : 0;
        buffer.insert(buffer.end(), std::make_move_iterator(m_belowScreen.begin()),
                      std::make_move_iterator(m_belowScreen.begin() + fromBelow));
        m_belowScreen.erase(m_belowScreen.begin(), m_belowScreen.begin() + fromBelow);
        // Growing from 10 rows to 24 with 4 lines kept below and 100 in the history, the 4 come
        // back first, then 10 from the history. Only the latter push the cursor's row down, so
        // only they count in rowDelta.
        const int returning = isActive && primary ? std::min(rows - oldRows - fromBelow, m_history.size()) : 0;
        for (int index = 0; index < returning; ++index) {
            // The newest line goes in front first and older ones in front of it, which keeps their
            // order.
            buffer.insert(buffer.begin(), m_history.takeNewest());
        }
        buffer.resize(size_t(rows));
        *rowDelta = returning;
    }
    for (TerminalLine& line : buffer) {
        // Lines back from the history may be of another width, so all are fitted here. Cells added
        // are blank, which keeps the rule for `used`.
        line.cells.resize(size_t(columns));
        line.used = std::min(line.used, columns);
        lowerPlain(line, columns);
        // Cutting a row between the halves of a wide character leaves the first half in the last
        // column, where it has no room for the second, so it is blanked.
        if (line.cells.back().has(TerminalCell::wide))
            line.cells.back() = TerminalCell {};
    }
}

} // namespace mirovanti
