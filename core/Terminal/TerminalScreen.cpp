#include "core/Terminal/TerminalScreen.h"

#include <QUrl>
#include <algorithm>
#include <cstring>
#include <vterm.h>

namespace mirovanti {

namespace {

TerminalColor screenColor(const VTermColor& color)
{
    if (VTERM_COLOR_IS_DEFAULT_FG(&color) || VTERM_COLOR_IS_DEFAULT_BG(&color))
        return {};
    if (VTERM_COLOR_IS_INDEXED(&color))
        return TerminalColor::indexed(color.indexed.idx);
    return TerminalColor::rgb(color.rgb.red, color.rgb.green, color.rgb.blue);
}

// Cells a stored line can leave off at its end: they look like never-written ones.
bool isPlainBlank(const TerminalCell& cell)
{
    constexpr uint16_t visible = TerminalCell::reverse | TerminalCell::underline | TerminalCell::doubleUnderline
        | TerminalCell::strike;
    return (cell.character == 0 || cell.character == U' ') && cell.background == TerminalColor {}
        && !(cell.attributes & visible);
}

void appendCharacter(QString& text, char32_t character)
{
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

} // namespace

// libvterm calls back through these; they forward to the screen.
struct TerminalScreenCallbacks {
    static TerminalScreen& of(void* user) { return *static_cast<TerminalScreen*>(user); }

    static int putglyph(VTermGlyphInfo* info, VTermPos pos, void* user)
    {
        of(user).putGlyph(info->chars, info->width, info->protected_cell, pos.row, pos.col);
        return 1;
    }
    static int movecursor(VTermPos pos, VTermPos, int visible, void* user)
    {
        TerminalScreen& screen = of(user);
        screen.m_cursor.visible = visible;
        screen.moveCursor(pos.row, pos.col);
        return 1;
    }
    static int scrollrect(VTermRect rect, int downward, int rightward, void* user)
    {
        return of(user).scrollRect(rect.start_row, rect.end_row, rect.start_col, rect.end_col, downward, rightward);
    }
    static int moverect(VTermRect dest, VTermRect src, void* user)
    {
        of(user).moveRect(dest.start_row, dest.start_col, src.start_row, src.end_row, src.start_col, src.end_col);
        return 1;
    }
    static int erase(VTermRect rect, int selective, void* user)
    {
        of(user).erase(rect.start_row, rect.end_row, rect.start_col, rect.end_col, selective);
        return 1;
    }
    static int initpen(void* user)
    {
        of(user).m_pen = TerminalCell {};
        return 1;
    }
    static int setpenattr(VTermAttr attribute, VTermValue* value, void* user)
    {
        TerminalCell& pen = of(user).m_pen;
        switch (attribute) {
        case VTERM_ATTR_BOLD:
            setAttribute(pen, TerminalCell::bold, value->boolean);
            break;
        case VTERM_ATTR_UNDERLINE:
            setAttribute(pen, TerminalCell::underline, value->number == VTERM_UNDERLINE_SINGLE
                             || value->number == VTERM_UNDERLINE_DOUBLE);
            setAttribute(pen, TerminalCell::doubleUnderline, value->number == VTERM_UNDERLINE_DOUBLE
                             || value->number == VTERM_UNDERLINE_CURLY);
            break;
        case VTERM_ATTR_ITALIC:
            setAttribute(pen, TerminalCell::italic, value->boolean);
            break;
        case VTERM_ATTR_BLINK:
            setAttribute(pen, TerminalCell::blink, value->boolean);
            break;
        case VTERM_ATTR_REVERSE:
            setAttribute(pen, TerminalCell::reverse, value->boolean);
            break;
        case VTERM_ATTR_STRIKE:
            setAttribute(pen, TerminalCell::strike, value->boolean);
            break;
        case VTERM_ATTR_FOREGROUND:
            pen.foreground = screenColor(value->color);
            break;
        case VTERM_ATTR_BACKGROUND:
            pen.background = screenColor(value->color);
            break;
        default:
            break;
        }
        return 1;
    }
    static int settermprop(VTermProp property, VTermValue* value, void* user)
    {
        TerminalScreen& screen = of(user);
        switch (property) {
        case VTERM_PROP_CURSORVISIBLE:
            screen.m_cursor.visible = value->boolean;
            screen.m_damage.cursorMoved = true;
            break;
        case VTERM_PROP_CURSORBLINK:
            screen.m_cursor.blinking = value->boolean;
            break;
        case VTERM_PROP_CURSORSHAPE:
            screen.m_cursor.shape = value->number == VTERM_PROP_CURSORSHAPE_UNDERLINE ? TerminalScreen::CursorShape::underline
                : value->number == VTERM_PROP_CURSORSHAPE_BAR_LEFT                    ? TerminalScreen::CursorShape::bar
                                                                                      : TerminalScreen::CursorShape::block;
            screen.m_damage.cursorMoved = true;
            break;
        case VTERM_PROP_ALTSCREEN:
            if (bool(value->boolean) != screen.m_alternateActive) {
                if (value->boolean) {
                    for (TerminalLine& line : screen.m_alternate.lines) {
                        screen.clearCells(line, 0, screen.m_columns, TerminalCell {});
                        line.continued = false;
                    }
                }
                screen.m_alternateActive = value->boolean;
                screen.m_damage.everything = true;
            }
            break;
        case VTERM_PROP_TITLE:
            if (const QString title = QString::fromUtf8(value->string); title != screen.m_title) {
                screen.m_title = title;
                if (screen.m_callbacks.titleChanged)
                    screen.m_callbacks.titleChanged(title);
            }
            break;
        case VTERM_PROP_REVERSE:
            screen.m_reverseVideo = value->boolean;
            screen.m_damage.everything = true;
            break;
        case VTERM_PROP_MOUSE:
            screen.m_mouseMode = TerminalScreen::MouseMode(std::clamp(value->number, 0, 3));
            break;
        default:
            break;
        }
        return 1;
    }
    static int bell(void* user)
    {
        if (of(user).m_callbacks.bell)
            of(user).m_callbacks.bell();
        return 1;
    }
    static int resize(int rows, int columns, VTermPos* delta, void* user)
    {
        of(user).resized(rows, columns, &delta->row);
        return 1;
    }
    static int setlineinfo(int, const VTermLineInfo*, const VTermLineInfo*, void*) { return 1; }
    static int osc(const char* command, size_t length, void* user)
    {
        return of(user).osCommand(QByteArrayView(command, qsizetype(length)));
    }
    static void output(const char* bytes, size_t length, void* user)
    {
        of(user).emitOutput(QByteArrayView(bytes, qsizetype(length)));
    }
};

namespace {

const VTermStateCallbacks screenStateCallbacks = {
    .putglyph = TerminalScreenCallbacks::putglyph,
    .movecursor = TerminalScreenCallbacks::movecursor,
    .scrollrect = TerminalScreenCallbacks::scrollrect,
    .moverect = TerminalScreenCallbacks::moverect,
    .erase = TerminalScreenCallbacks::erase,
    .initpen = TerminalScreenCallbacks::initpen,
    .setpenattr = TerminalScreenCallbacks::setpenattr,
    .settermprop = TerminalScreenCallbacks::settermprop,
    .bell = TerminalScreenCallbacks::bell,
    .resize = TerminalScreenCallbacks::resize,
    .setlineinfo = TerminalScreenCallbacks::setlineinfo,
};

const VTermParserCallbacks screenFallbacks = {
    .osc = TerminalScreenCallbacks::osc,
};

VTermKey vtermKey(TerminalScreen::Key key)
{
    using Key = TerminalScreen::Key;
    switch (key) {
    case Key::enter:
        return VTERM_KEY_ENTER;
    case Key::tab:
        return VTERM_KEY_TAB;
    case Key::backspace:
        return VTERM_KEY_BACKSPACE;
    case Key::escape:
        return VTERM_KEY_ESCAPE;
    case Key::up:
        return VTERM_KEY_UP;
    case Key::down:
        return VTERM_KEY_DOWN;
    case Key::left:
        return VTERM_KEY_LEFT;
    case Key::right:
        return VTERM_KEY_RIGHT;
    case Key::insert:
        return VTERM_KEY_INS;
    case Key::deleteKey:
        return VTERM_KEY_DEL;
    case Key::home:
        return VTERM_KEY_HOME;
    case Key::end:
        return VTERM_KEY_END;
    case Key::pageUp:
        return VTERM_KEY_PAGEUP;
    case Key::pageDown:
        return VTERM_KEY_PAGEDOWN;
    default:
        return VTermKey(VTERM_KEY_FUNCTION(int(key) - int(Key::f1) + 1));
    }
}

} // namespace

TerminalScreen::TerminalScreen(int rows, int columns, int scrollbackLimit)
    : m_rows(std::max(rows, 1))
    , m_columns(std::max(columns, 1))
    , m_historyLimit(std::max(scrollbackLimit, 0))
{
    const TerminalLine blank { std::vector<TerminalCell>(size_t(m_columns)) };
    m_primary.lines.assign(size_t(m_rows), blank);
    m_alternate.lines.assign(size_t(m_rows), blank);
    m_vt = vterm_new(m_rows, m_columns);
    vterm_set_utf8(m_vt, 1);
    vterm_output_set_callback(m_vt, TerminalScreenCallbacks::output, this);
    m_state = vterm_obtain_state(m_vt);
    vterm_state_set_callbacks(m_state, &screenStateCallbacks, this);
    vterm_state_set_unrecognised_fallbacks(m_state, &screenFallbacks, this);
    vterm_state_reset(m_state, 1);
    m_damage = {};
}

TerminalScreen::~TerminalScreen()
{
    vterm_free(m_vt);
}

void TerminalScreen::feed(QByteArrayView bytes)
{
    if (!bytes.isEmpty())
        vterm_input_write(m_vt, bytes.data(), size_t(bytes.size()));
}

void TerminalScreen::resize(int rows, int columns)
{
    rows = std::max(rows, 1);
    columns = std::max(columns, 1);
    if (rows == m_rows && columns == m_columns)
        return;
    vterm_set_size(m_vt, rows, columns);
    VTermPos position;
    vterm_state_get_cursorpos(m_state, &position);
    m_cursor.row = std::clamp(position.row, 0, m_rows - 1);
    m_cursor.column = std::clamp(position.col, 0, m_columns - 1);
    m_lastGlyphRow = -1;
    m_damage.everything = true;
}

void TerminalScreen::reset()
{
    m_history.clear();
    m_droppedLines = 0;
    for (Rows* buffer : {&m_primary, &m_alternate}) {
        for (TerminalLine& line : buffer->lines) {
            clearCells(line, 0, m_columns, TerminalCell {});
            line.continued = false;
        }
    }
    m_alternateActive = false;
    m_reverseVideo = false;
    m_mouseMode = MouseMode::none;
    m_cursor = {};
    m_title.clear();
    m_directory.clear();
    m_lastGlyphRow = -1;
    vterm_state_reset(m_state, 1);
    m_damage = {};
    m_damage.everything = true;
}

const TerminalLine& TerminalScreen::line(int index) const
{
    const int history = historyCount();
    return index < history ? m_history[size_t(index)] : active()[index - history];
}

QString TerminalScreen::lineText(const TerminalLine& line, int fromColumn, int toColumn)
{
    QString text;
    const int end = std::min(toColumn, int(line.cells.size()));
    for (int column = std::max(fromColumn, 0); column < end; ++column) {
        const TerminalCell& cell = line.cells[size_t(column)];
        if (cell.has(TerminalCell::wideTail))
            continue;
        appendCharacter(text, cell.character ? cell.character : U' ');
        if (cell.mark)
            appendCharacter(text, cell.mark);
    }
    return text;
}

QString TerminalScreen::text() const
{
    QString text;
    const int count = lineCount();
    for (int index = 0; index < count; ++index) {
        const TerminalLine& current = line(index);
        if (index > 0 && !current.continued)
            text.append(QLatin1Char('\n'));
        QString part = lineText(current);
        const bool runsOn = index + 1 < count && line(index + 1).continued;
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

TerminalDamage TerminalScreen::takeDamage()
{
    return std::exchange(m_damage, TerminalDamage {});
}

void TerminalScreen::sendKey(Key key, int modifiers)
{
    vterm_keyboard_key(m_vt, vtermKey(key), VTermModifier(modifiers));
}

void TerminalScreen::sendCharacter(char32_t character, int modifiers)
{
    // Control with a letter or one of @[\]^_? is the C0 byte itself; libvterm
    // would send some of them (Ctrl-I, Ctrl-M, Ctrl-[) as CSI u sequences that
    // shells do not read.
    if (modifiers & control) {
        const char32_t lower = character >= U'A' && character <= U'Z' ? character + 32 : character;
        std::optional<char> byte;
        if ((lower >= U'a' && lower <= U'z') || lower == U'@' || lower == U'[' || lower == U'\\' || lower == U']'
            || lower == U'^' || lower == U'_')
            byte = char(lower & 0x1f);
        else if (lower == U' ' || lower == U'2')
            byte = '\0';
        else if (lower == U'?')
            byte = '\x7f';
        if (byte) {
            QByteArray bytes;
            if (modifiers & alt)
                bytes.append('\x1b');
            bytes.append(*byte);
            emitOutput(bytes);
            return;
        }
    }
    vterm_keyboard_unichar(m_vt, uint32_t(character), VTermModifier(modifiers));
}

void TerminalScreen::sendText(const QString& text)
{
    emitOutput(text.toUtf8());
}

void TerminalScreen::paste(const QString& text)
{
    QString body = text;
    body.replace(QLatin1String("\r\n"), QLatin1String("\r"));
    body.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    // The end mark inside the text would let pasted bytes run as typed commands.
    body.remove(QLatin1String("\x1b[201~"));
    // One write: a program reading between the marks and the text would echo them apart.
    m_gathered.emplace();
    vterm_keyboard_start_paste(m_vt);
    emitOutput(body.toUtf8());
    vterm_keyboard_end_paste(m_vt);
    const QByteArray whole = *std::exchange(m_gathered, std::nullopt);
    emitOutput(whole);
}

void TerminalScreen::mouseMove(int row, int column, int modifiers)
{
    vterm_mouse_move(m_vt, row, column, VTermModifier(modifiers));
}

void TerminalScreen::mouseButton(int button, bool pressed, int modifiers)
{
    vterm_mouse_button(m_vt, button, pressed, VTermModifier(modifiers));
}

void TerminalScreen::focusChanged(bool focused)
{
    if (focused)
        vterm_state_focus_in(m_state);
    else
        vterm_state_focus_out(m_state);
}

TerminalCell TerminalScreen::blankCell() const
{
    TerminalCell blank;
    blank.foreground = m_pen.foreground;
    blank.background = m_pen.background;
    return blank;
}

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

void TerminalScreen::clearCells(TerminalLine& line, int from, int to, const TerminalCell& blank, bool selective)
{
    from = std::clamp(from, 0, int(line.cells.size()));
    to = std::clamp(to, from, int(line.cells.size()));
    const auto cells = line.cells.begin();
    if (selective) {
        for (auto cell = cells + from; cell < cells + to; ++cell) {
            if (!cell->has(TerminalCell::protectedCell))
                *cell = blank;
        }
        return;
    }
    if (blank != TerminalCell {}) {
        std::fill(cells + from, cells + to, blank);
        line.used = std::max(line.used, to);
        return;
    }
    // Cells past `used` are blank already.
    std::fill(cells + from, cells + std::clamp(line.used, from, to), blank);
    if (to >= line.used)
        line.used = std::min(line.used, from);
}

void TerminalScreen::pushHistory(TerminalLine& line)
{
    if (m_historyLimit == 0) {
        ++m_droppedLines;
        return;
    }
    auto end = line.cells.begin() + std::min(line.used, int(line.cells.size()));
    while (end != line.cells.begin() && isPlainBlank(*(end - 1)))
        --end;
    TerminalLine stored;
    if (int(m_history.size()) >= m_historyLimit) {
        // The oldest line's storage takes the new one.
        stored = std::move(m_history.front());
        m_history.pop_front();
        ++m_droppedLines;
    }
    stored.cells.assign(line.cells.begin(), end);
    stored.continued = line.continued;
    stored.used = int(stored.cells.size());
    m_history.push_back(std::move(stored));
    ++m_damage.scrolledIntoHistory;
}

void TerminalScreen::emitOutput(QByteArrayView bytes)
{
    if (m_gathered) {
        m_gathered->append(bytes);
        return;
    }
    if (m_callbacks.output && !bytes.isEmpty())
        m_callbacks.output(bytes);
}

void TerminalScreen::putGlyph(const uint32_t* chars, int width, bool isProtected, int row, int column)
{
    if (row < 0 || row >= m_rows || column < 0 || column >= m_columns)
        return;
    // libvterm prints a C1 control that came UTF-8 encoded as a glyph of
    // width -1; it is a control, and shows nothing.
    if (chars[0] >= 0x80 && chars[0] < 0xa0)
        return;
    width = std::max(width, 1);
    TerminalLine& line = active()[row];
    auto& cells = line.cells;
    if (column == 0)
        line.continued = m_lastGlyphRow == row - 1 && m_lastGlyphEnd >= m_columns;
    m_lastGlyphRow = row;
    m_lastGlyphEnd = column + width;

    // Writing over half of a wide character leaves its other half blank.
    const auto blankAt = [&](int at) {
        if (at >= 0 && at < m_columns) {
            TerminalCell blank;
            blank.background = cells[size_t(at)].background;
            cells[size_t(at)] = blank;
            line.used = std::max(line.used, at + 1);
        }
    };
    TerminalCell& cell = cells[size_t(column)];
    if (cell.has(TerminalCell::wideTail))
        blankAt(column - 1);
    if (cell.has(TerminalCell::wide) && width < 2)
        blankAt(column + 1);
    if (width == 2 && column + 1 < m_columns && cells[size_t(column) + 1].has(TerminalCell::wide))
        blankAt(column + 2);

    constexpr uint16_t style = TerminalCell::bold | TerminalCell::italic | TerminalCell::underline
        | TerminalCell::doubleUnderline | TerminalCell::blink | TerminalCell::reverse | TerminalCell::strike;
    const uint16_t attributes = (m_pen.attributes & style) | (isProtected ? TerminalCell::protectedCell : 0);
    cell.character = chars[0];
    cell.mark = chars[0] ? chars[1] : 0;
    cell.foreground = m_pen.foreground;
    cell.background = m_pen.background;
    cell.attributes = attributes | (width == 2 ? TerminalCell::wide : 0);
    if (width == 2 && column + 1 < m_columns) {
        TerminalCell& tail = cells[size_t(column) + 1];
        tail = TerminalCell {};
        tail.foreground = m_pen.foreground;
        tail.background = m_pen.background;
        tail.attributes = attributes | TerminalCell::wideTail;
    }
    line.used = std::max(line.used, std::min(column + width, m_columns));
    damageRows(row, row + 1);
}

void TerminalScreen::moveCursor(int row, int column)
{
    // Only the pending wrap at the margin leaves the cursor on the last glyph;
    // any other move ends the run of output that a wrap continues.
    if (row != m_lastGlyphRow || column != m_lastGlyphEnd - 1)
        m_lastGlyphRow = -1;
    m_cursor.row = std::clamp(row, 0, m_rows - 1);
    m_cursor.column = std::clamp(column, 0, m_columns - 1);
    m_damage.cursorMoved = true;
}

bool TerminalScreen::scrollRect(int startRow, int endRow, int startColumn, int endColumn, int downward, int rightward)
{
    // Sideways and part-width scrolls go through moveRect and erase.
    if (rightward != 0 || startColumn != 0 || endColumn != m_columns || downward == 0)
        return false;
    Rows& buffer = active();
    const int height = endRow - startRow;
    const int count = std::min(std::abs(downward), height);
    const TerminalCell blank = blankCell();
    const auto clearRows = [&](int from, int to) {
        for (int row = from; row < to; ++row) {
            clearCells(buffer[row], 0, m_columns, blank);
            buffer[row].continued = false;
        }
    };
    // Lines leaving the top of the primary screen go to the scrollback.
    if (downward > 0 && startRow == 0 && !m_alternateActive) {
        for (int row = 0; row < count; ++row)
            pushHistory(buffer[row]);
    }
    if (height == m_rows) {
        // The whole screen turns: the rows that left come back empty at the other end.
        buffer.top = (buffer.top + (downward > 0 ? count : m_rows - count)) % m_rows;
        if (downward > 0)
            clearRows(m_rows - count, m_rows);
        else
            clearRows(0, count);
    } else {
        buffer.straighten();
        auto& lines = buffer.lines;
        if (downward > 0) {
            std::rotate(lines.begin() + startRow, lines.begin() + startRow + count, lines.begin() + endRow);
            clearRows(endRow - count, endRow);
        } else {
            std::rotate(lines.begin() + startRow, lines.begin() + endRow - count, lines.begin() + endRow);
            clearRows(startRow, startRow + count);
        }
    }
    if (m_lastGlyphRow >= startRow && m_lastGlyphRow < endRow)
        m_lastGlyphRow -= downward;
    damageRows(startRow, endRow);
    return true;
}

void TerminalScreen::moveRect(int destRow, int destColumn, int srcStartRow, int srcEndRow, int srcStartColumn,
                              int srcEndColumn)
{
    Rows& buffer = active();
    const int height = srcEndRow - srcStartRow;
    const int width = srcEndColumn - srcStartColumn;
    if (height <= 0 || width <= 0)
        return;
    const auto copyRow = [&](int offset) {
        const TerminalLine& source = buffer[srcStartRow + offset];
        TerminalLine& destination = buffer[destRow + offset];
        const int copiedUsed = std::clamp(source.used - srcStartColumn, 0, width);
        std::memmove(static_cast<void*>(&destination.cells[size_t(destColumn)]), &source.cells[size_t(srcStartColumn)],
                     size_t(width) * sizeof(TerminalCell));
        destination.used = std::max(destination.used, destColumn + copiedUsed);
    };
    // Rows in an order that never overwrites a source row before it is read.
    if (destRow <= srcStartRow) {
        for (int offset = 0; offset < height; ++offset)
            copyRow(offset);
    } else {
        for (int offset = height - 1; offset >= 0; --offset)
            copyRow(offset);
    }
    damageRows(destRow, destRow + height);
}

void TerminalScreen::erase(int startRow, int endRow, int startColumn, int endColumn, bool selective)
{
    Rows& buffer = active();
    const TerminalCell blank = blankCell();
    for (int row = std::max(startRow, 0); row < std::min(endRow, m_rows); ++row) {
        clearCells(buffer[row], startColumn, endColumn, blank, selective);
        if (startColumn == 0 && endColumn >= m_columns && !selective)
            buffer[row].continued = false;
    }
    damageRows(startRow, endRow);
}

void TerminalScreen::Rows::straighten()
{
    std::rotate(lines.begin(), lines.begin() + top, lines.end());
    top = 0;
}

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
    } else if (rows > oldRows) {
        // Lines that scrolled off come back above.
        const int returning = isActive && primary ? std::min(rows - oldRows, int(m_history.size())) : 0;
        for (int index = 0; index < returning; ++index) {
            buffer.insert(buffer.begin(), std::move(m_history.back()));
            m_history.pop_back();
        }
        buffer.resize(size_t(rows));
        *rowDelta = returning;
    }
    for (TerminalLine& line : buffer) {
        line.cells.resize(size_t(columns));
        line.used = std::min(line.used, columns);
        if (line.cells.back().has(TerminalCell::wide))
            line.cells.back() = TerminalCell {};
    }
}

void TerminalScreen::resized(int rows, int columns, int* rowDelta)
{
    int ignored = 0;
    resizeBuffer(m_primary, rows, columns, !m_alternateActive, m_alternateActive ? &ignored : rowDelta);
    resizeBuffer(m_alternate, rows, columns, m_alternateActive, m_alternateActive ? rowDelta : &ignored);
    m_rows = rows;
    m_columns = columns;
}

bool TerminalScreen::osCommand(QByteArrayView command)
{
    // OSC 7 reports the shell's folder as a file URL.
    if (!command.startsWith("7;"))
        return false;
    const QUrl url(QString::fromUtf8(command.sliced(2)));
    if (url.scheme() != QLatin1String("file"))
        return true;
    const QString path = url.path();
    if (!path.isEmpty() && path != m_directory) {
        m_directory = path;
        if (m_callbacks.directoryChanged)
            m_callbacks.directoryChanged(path);
    }
    return true;
}

} // namespace mirovanti
