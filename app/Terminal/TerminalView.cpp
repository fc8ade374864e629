/*
 * Draws a terminal session's screen as a grid of equal cells and turns keys, mouse and
 * input-method text into input for its program. Output arrives as damage, which outputArrived
 * narrows to the rows that need painting; paintEvent then draws backgrounds, text and the cursor.
 * Three ways of counting lines meet here: rows of the widget, indexes into scrollback plus screen,
 * and selection line numbers that also count dropped lines, so a selection stays on its text. The
 * scroll offset, in lines back from the live bottom, links the first two.
 */
#include "app/Terminal/TerminalView.h"

#include "app/Terminal/TerminalKeys.h"

#include "app/Style/TerminalTheme.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTextLayout>
#include <QWheelEvent>
#include <cmath>
#include <optional>
#include <utility>

namespace mirovanti {

namespace {

constexpr int wheelLinesPerNotch = 3;

// Meta and the keypad flag have no counterpart on the screen's side and are dropped.
int terminalModifiers(Qt::KeyboardModifiers modifiers)
{
    int result = TerminalScreen::noModifier;
    if (modifiers & Qt::ShiftModifier)
        result |= TerminalScreen::shift;
    if (modifiers & Qt::AltModifier)
        result |= TerminalScreen::alt;
    if (modifiers & Qt::ControlModifier)
        result |= TerminalScreen::control;
    return result;
}

// Keys sent by name rather than as text. An empty result sends keyPressEvent on to the Control
// characters and then to plain text.
std::optional<TerminalScreen::Key> terminalKey(int key)
{
    using Key = TerminalScreen::Key;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return Key::enter;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return Key::tab;
    case Qt::Key_Backspace:
        return Key::backspace;
    case Qt::Key_Escape:
        return Key::escape;
    case Qt::Key_Up:
        return Key::up;
    case Qt::Key_Down:
        return Key::down;
    case Qt::Key_Left:
        return Key::left;
    case Qt::Key_Right:
        return Key::right;
    case Qt::Key_Insert:
        return Key::insert;
    case Qt::Key_Delete:
        return Key::deleteKey;
    case Qt::Key_Home:
        return Key::home;
    case Qt::Key_End:
        return Key::end;
    case Qt::Key_PageUp:
        return Key::pageUp;
    case Qt::Key_PageDown:
        return Key::pageDown;
    default:
        // Relies on f1 to f12 being consecutive in both enums: Key_F5 lies 4 past Key_F1 and so
        // becomes f1 + 4.
        if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
            return Key(int(Key::f1) + key - Qt::Key_F1);
        return std::nullopt;
    }
}

// The character a Control combination stands for, from the key rather than
// the text (which the platform may already have turned into a control byte).
std::optional<char32_t> controlCharacter(int key)
{
    // Key_C is Key_A + 2 and gives 'c', whether or not Shift is down.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return char32_t(U'a' + (key - Qt::Key_A));
    switch (key) {
    // From here some keys stand for the character they share a keycap with on a US layout: 2 for
    // @, minus for underscore, slash for the question mark. Ctrl+- thus arrives as Ctrl+_.
    case Qt::Key_At:
    case Qt::Key_2:
        return U'@';
    case Qt::Key_BracketLeft:
        return U'[';
    case Qt::Key_Backslash:
        return U'\\';
    case Qt::Key_BracketRight:
        return U']';
    case Qt::Key_AsciiCircum:
        return U'^';
    case Qt::Key_Underscore:
    case Qt::Key_Minus:
        return U'_';
    case Qt::Key_Space:
        return U' ';
    case Qt::Key_Question:
    case Qt::Key_Slash:
        return U'?';
    default:
        return std::nullopt;
    }
}

// Zero, which an empty cell holds and selectionRange also uses for a column outside the line, ends
// a word. Characters beyond ASCII all count as part of one, so accented and CJK text is selected
// whole.
bool isWordCharacter(char32_t character)
{
    static const QString separators = QStringLiteral(" \t\"'`()[]{}<>|;");
    return character != 0 && !(character < 0x80 && separators.contains(QChar(char16_t(character))));
}

// Takes indexes 16 to 255; resolve answers the lower ones from the theme. Up to 231 they form a 6
// by 6 by 6 cube: 208 is 192 into it, giving levels 5, 2 and 0, or (255, 135, 0). The rest are a
// grey ramp: 244 gives 8 + 10 * 12 = 128.
QColor xtermColor(int index)
{
    if (index < 232) {
        static constexpr int levels[] = {0, 95, 135, 175, 215, 255};
        const int cube = index - 16;
        return QColor(levels[cube / 36], levels[cube / 6 % 6], levels[cube % 6]);
    }
    const int grey = 8 + 10 * (index - 232);
    return QColor(grey, grey, grey);
}

} // namespace

TerminalView::TerminalView(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    // Qt then does not clear the widget before painting, so paintEvent has to fill its whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves without a button held are needed too, for programs that follow the pointer.
    setMouseTracking(true);
    setCursor(Qt::IBeamCursor);
    connect(&m_session, &TerminalSession::outputArrived, this, &TerminalView::outputArrived);
    connect(&m_session, &TerminalSession::screenReset, this, &TerminalView::screenReset);
    const TerminalTheme& theme = TerminalTheme::midnight();
    m_ansi = theme.ansi;
    m_foreground = theme.foreground;
    m_background = theme.background;
    m_cursorColor = theme.cursor;
    m_selectionColor = theme.selection;
    // Also sets the cell size, which updateGrid divides by, so it has to run before a resize or a
    // start can.
    setTerminalFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

TerminalView::~TerminalView() = default;

// ---- The program -------------------------------------------------------------------

void TerminalView::startProcess(const QString& executable, const QStringList& arguments,
                                const Environment& environment, const QString& workingDirectory)
{
    // A visible view puts off its resize until it is next painted; settling it here lets the
    // program start with the real size.
    updateGrid();
    m_session.start({executable, arguments, environment, workingDirectory});
}

void TerminalView::terminate()
{
    m_session.terminate();
}

void TerminalView::resetTerminal()
{
    m_session.reset();
}

// Pending damage is discarded because everything is repainted. Line numbers and scroll position
// from before the reset mean nothing on the new screen, so the selection and offset go with them.
void TerminalView::screenReset()
{
    m_session.screen().takeDamage();
    m_seenDroppedLines = 0;
    m_scrollOffset = 0;
    m_selection.reset();
    update();
}

void TerminalView::send(const QString& text)
{
    // Typing while scrolled back returns to the live bottom, where the answer will appear.
    scrollTo(0);
    m_session.screen().sendText(text);
}

void TerminalView::pasteText(const QString& text)
{
    // Returning before scrollTo leaves a scrolled view in place when there is nothing to paste.
    if (text.isEmpty())
        return;
    scrollTo(0);
    m_session.screen().paste(text);
}

// ---- Appearance ----------------------------------------------------------------------

void TerminalView::setTerminalFont(const QFont& font)
{
    m_font = font;
    m_font.setKerning(false);
    m_font.setStyleHint(QFont::Monospace);
    // Terminal text is laid out by the grid, not by a shaper.
    m_font.setStyleStrategy(QFont::PreferNoShaping);
    // Bit 0 of the index is bold and bit 1 italic, so face 3 is both; faceFor builds the same
    // index. Cached glyph numbers belong to one font and must be cleared with it.
    for (size_t index = 0; index < m_faces.size(); ++index) {
        Face& face = m_faces[index];
        face.font = m_font;
        face.font.setBold(index & 1);
        face.font.setItalic(index & 2);
        face.raw = QRawFont::fromFont(face.font);
        face.glyphs.clear();
    }
    const QFontMetricsF metrics(m_font);
    // One advance serves for all columns and may be fractional. The height is rounded up, so 17.3
    // becomes 18 and rows begin on whole pixels.
    m_cellWidth = metrics.horizontalAdvance(QLatin1Char('M'));
    m_cellHeight = std::ceil(metrics.lineSpacing());
    m_ascent = metrics.ascent();
    m_lineWidth = std::max<qreal>(1, metrics.lineWidth());
    m_underlineOffset = std::max<qreal>(1, metrics.underlinePos());
    m_strikeOffset = metrics.strikeOutPos();
    // updateGrid returns without repainting when rows and columns come out the same, hence the
    // update that follows.
    updateGrid();
    update();
}

void TerminalView::setAnsiColors(const std::array<QColor, 16>& colors)
{
    m_ansi = colors;
    update();
}

void TerminalView::setForegroundColor(const QColor& color)
{
    m_foreground = color;
    update();
}

void TerminalView::setBackgroundColor(const QColor& color)
{
    m_background = color;
    update();
}

void TerminalView::setCursorColor(const QColor& color)
{
    m_cursorColor = color;
    updateCursor();
}

void TerminalView::setSelectionColor(const QColor& color)
{
    m_selectionColor = color;
    update();
}

QSize TerminalView::sizeHint() const
{
    return QSize(int(std::ceil(80 * m_cellWidth)), int(std::ceil(24 * m_cellHeight)));
}

// ---- Screen updates --------------------------------------------------------------------

void TerminalView::outputArrived()
{
    const TerminalScreen& terminal = screen();
    const TerminalDamage damage = m_session.screen().takeDamage();
    if (terminal.droppedLines() != m_seenDroppedLines) {
        m_seenDroppedLines = terminal.droppedLines();
        if (m_selection && std::min(m_selection->anchor, m_selection->extent).line < m_seenDroppedLines)
            m_selection.reset();
    }
    if (damage.everything)
        m_selection.reset();
    if (m_scrollOffset > 0) {
        // The view stays on the lines the person scrolled back to.
        m_scrollOffset = std::min(m_scrollOffset + damage.scrolledIntoHistory, terminal.historyCount());
        update();
        return;
    }
    // Lines moving into history shift all the rows, so repainting the damaged ones would not do.
    // The cursor row is noted here because updateCursor is skipped, and it must know next time
    // which row to wipe.
    if (damage.everything || damage.scrolledIntoHistory) {
        update();
        m_lastCursorRow = terminal.cursor().row;
        return;
    }
    // A negative first row means that no row's content changed.
    if (damage.firstRow >= 0)
        updateRows(damage.firstRow, damage.endRow);
    if (damage.cursorMoved)
        updateCursor();
}

void TerminalView::updateGrid()
{
    // At least one cell, even for a widget with no size yet. At 8 pixels a cell, 805 pixels give
    // 100 columns and a strip of 5 pixels that shows background.
    const int columns = std::max(1, int(width() / m_cellWidth));
    const int rows = std::max(1, int(height() / m_cellHeight));
    // Cleared before the early return, or each paint would work the grid out again.
    m_gridStale = false;
    if (columns == screen().columns() && rows == screen().rows())
        return;
    // A view scrolled back stays on the line at its top, wherever the new width puts it.
    int top = lineIndexAt(0);
    // For a scrolled view `top` goes in as the old index of its first line and comes back as the
    // new one. The offset follows from it: with 500 history lines and `top` at 460 it is 40.
    m_session.resize(rows, columns, m_scrollOffset > 0 ? &top : nullptr);
    m_session.screen().takeDamage();
    // A new layout can move text to other lines and columns, so the old ends would enclose
    // different text.
    m_selection.reset();
    m_scrollOffset = m_scrollOffset > 0 ? std::clamp(screen().historyCount() - top, 0, screen().historyCount()) : 0;
    update();
}

// Rounded outwards, so a pixel row that is partly covered is repainted as well.
void TerminalView::updateRows(int firstRow, int endRow)
{
    const int top = int(std::floor(firstRow * m_cellHeight));
    const int bottom = int(std::ceil(endRow * m_cellHeight));
    update(QRect(0, top, width(), bottom - top));
}

// Repaints the row the cursor left, to wipe it there, and the row it is on now. They are often the
// same, and then one update is enough.
void TerminalView::updateCursor()
{
    const int row = screen().cursor().row;
    if (m_lastCursorRow >= 0 && m_lastCursorRow != row)
        updateRows(m_lastCursorRow, m_lastCursorRow + 1);
    updateRows(row, row + 1);
    m_lastCursorRow = row;
}

int TerminalView::lineIndexAt(int row) const
{
    return screen().lineCount() - screen().rows() - m_scrollOffset + row;
}

// Takes any offset and limits it to the history there is, so callers add and subtract freely. 0 is
// the live bottom.
void TerminalView::scrollTo(int offset)
{
    offset = std::clamp(offset, 0, screen().historyCount());
    if (offset == m_scrollOffset)
        return;
    m_scrollOffset = offset;
    update();
}

// ---- Painting -----------------------------------------------------------------------------

namespace {

// Faint text: its colour halfway to the background it stands on.
QRgb halfway(QRgb color, QRgb background)
{
    // Per channel, 200 on 50 becomes 125; the text keeps its own alpha.
    return qRgba((qRed(color) + qRed(background)) / 2, (qGreen(color) + qGreen(background)) / 2,
                 (qBlue(color) + qBlue(background)) / 2, qAlpha(color));
}

// A cell's character with its combining marks, as text.
QString cellText(const TerminalCell& cell)
{
    QString text;
    text.append(QChar::fromUcs4(cell.character));
    for (int index = 0; index < cell.markCount(); ++index)
        text.append(QChar::fromUcs4(cell.mark(index)));
    return text;
}

// Draws a character and its marks within its cell: shaped as the font
// places marks, and a mark whose ink that leaves outside the cell (a font
// that does not place it, or a fallback face) centred over the cell instead.
void drawCluster(QPainter& painter, const QFont& font, const QString& text, qreal left, qreal width, qreal baseline)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    // The layout counts from the top of its line, with the baseline one ascent below; this shift
    // puts that baseline on the row's own.
    const qreal rise = baseline - line.ascent();
    // Declared outside both loops: the first glyph of the first run is the base character, which
    // is never moved, while later runs may hold marks alone.
    bool first = true;
    for (QGlyphRun run : layout.glyphRuns()) {
        const QRawFont raw = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        QList<QPointF> positions = run.positions();
        for (qsizetype index = 0; index < glyphs.size(); ++index) {
            QPointF& at = positions[index];
            at += QPointF(left, rise);
            if (std::exchange(first, false))
                continue;
            const QRectF ink = raw.boundingRect(glyphs[index]).translated(at);
            // Half a pixel of overhang is accepted. In a cell 8 wide at 80, ink from 70 to 76 has
            // its centre at 73 and moves right by 11, to 84.
            if (ink.left() < left - 0.5 || ink.right() > left + width + 0.5)
                at.rx() += left + width / 2 - ink.center().x();
        }
        run.setPositions(positions);
        painter.drawGlyphRun(QPointF(), run);
    }
}

} // namespace

QColor TerminalView::resolve(const TerminalColor& color, const QColor& fallback) const
{
    switch (color.kind()) {
    case TerminalColor::Kind::standard:
        return fallback;
    case TerminalColor::Kind::indexed:
        // The first 16 follow setAnsiColors; the others are the same under any theme.
        return color.index() < 16 ? m_ansi[color.index()] : xtermColor(color.index());
    case TerminalColor::Kind::rgb:
        return QColor(color.red(), color.green(), color.blue());
    }
    return fallback;
}

TerminalView::Face& TerminalView::faceFor(uint16_t attributes)
{
    return m_faces[(attributes & TerminalCell::bold ? 1 : 0) | (attributes & TerminalCell::italic ? 2 : 0)];
}

// Gives 0 for a character the face lacks, which drawRow takes as the sign to use font fallback.
// That answer is cached too, so a missing character is looked up once per face.
quint32 TerminalView::glyphFor(Face& face, char32_t character)
{
    auto it = face.glyphs.find(character);
    if (it == face.glyphs.end()) {
        QString text;
        text.append(QChar::fromUcs4(character));
        const QList<quint32> indexes = face.raw.isValid() ? face.raw.glyphIndexesForString(text) : QList<quint32> {};
        it = face.glyphs.insert(character, indexes.size() == 1 ? indexes.first() : 0);
    }
    return *it;
}

void TerminalView::paintEvent(QPaintEvent* event)
{
    // Done before anything is measured, since the row count and the scroll offset may both change.
    if (m_gridStale)
        updateGrid();
    QPainter painter(this);
    painter.fillRect(event->rect(), m_background);
    // Only rows touching the exposed area are drawn: at 18 pixels a row, pixels 40 to 75 cover
    // rows 2 to 4.
    const int firstRow = std::max(0, int(event->rect().top() / m_cellHeight));
    const int lastRow = std::min(screen().rows() - 1, int(event->rect().bottom() / m_cellHeight));
    for (int row = firstRow; row <= lastRow; ++row)
        drawRow(painter, row);
    // Last, because a block cursor covers the character and draws it again on top.
    drawCursor(painter);
}

void TerminalView::drawRow(QPainter& painter, int row)
{
    const TerminalScreen& terminal = screen();
    const int index = lineIndexAt(row);
    if (index < 0 || index >= terminal.lineCount())
        return;
    const TerminalLine line = terminal.line(index);
    const qint64 lineNumber = terminal.droppedLines() + index;
    // A line may hold fewer cells than the screen has columns; what lies beyond keeps the
    // background paintEvent filled in.
    const int columns = std::min(int(line.cells.size()), terminal.columns());
    const qreal top = row * m_cellHeight;

    // Worked out once per row, as selecting by word reads lines again to find the word's ends.
    std::optional<std::pair<Spot, Spot>> selected;
    if (m_selection)
        selected = selectionRange();
    // Each cell's colours, resolved once for both passes.
    std::vector<std::pair<QRgb, QRgb>> colors(size_t(std::max(columns, 0)));
    const QRgb defaultBackground = m_background.rgba();
    for (int column = 0; column < columns; ++column) {
        const TerminalCell& cell = line.cells[size_t(column)];
        QRgb foreground = resolve(cell.foreground, m_foreground).rgba();
        QRgb background = resolve(cell.background, m_background).rgba();
        // A reversed cell on a screen that is itself reversed comes out normal, so the swap
        // happens when exactly one of the two is set.
        if (cell.has(TerminalCell::reverse) != terminal.reverseVideo())
            std::swap(foreground, background);
        // After the swap, so the text fades towards the background it really has, and before the
        // selection colour, which therefore leaves the text's colour alone.
        if (cell.has(TerminalCell::dim))
            foreground = halfway(foreground, background);
        // The second spot is excluded, which is why selectionRange puts it one past the last
        // selected cell.
        if (selected && Spot {lineNumber, column} >= selected->first && Spot {lineNumber, column} < selected->second)
            background = m_selectionColor.rgba();
        colors[size_t(column)] = {foreground, background};
    }

    // Backgrounds first, in runs of one colour.
    int fillStart = 0;
    QRgb fillColor = defaultBackground;
    // Goes one step past the last column so that a run reaching the edge is filled too. With 5
    // columns and red in 2 to 4, the step at 5 fills three cells from 2.
    for (int column = 0; column <= columns; ++column) {
        const QRgb color = column < columns ? colors[size_t(column)].second : defaultBackground;
        if (column < columns && color == fillColor)
            continue;
        // paintEvent has already laid the default background.
        if (fillColor != defaultBackground)
            painter.fillRect(QRectF(fillStart * m_cellWidth, top, (column - fillStart) * m_cellWidth, m_cellHeight),
                             QColor::fromRgba(fillColor));
        fillStart = column;
        fillColor = color;
    }

    // Then the text: each glyph placed on its cell, in runs of one face and
    // colour; a character the font lacks, or one with combining marks the
    // font has no composed form of, is drawn alone through font fallback.
    const qreal baseline = top + m_ascent;
    Face* runFace = nullptr;
    QRgb runColor = 0;
    QList<quint32> glyphs;
    QList<QPointF> positions;
    // Draws the glyphs gathered so far as one run. It has to be called before a cell is drawn by
    // other means, to keep the cells in order, and before the face or colour changes. The check
    // for an empty list also covers a runFace that is still null.
    const auto flush = [&] {
        if (glyphs.isEmpty())
            return;
        QGlyphRun run;
        run.setRawFont(runFace->raw);
        run.setGlyphIndexes(glyphs);
        run.setPositions(positions);
        painter.setPen(QColor::fromRgba(runColor));
        painter.drawGlyphRun(QPointF(), run);
        glyphs.clear();
        positions.clear();
    };
    for (int column = 0; column < columns; ++column) {
        const TerminalCell& cell = line.cells[size_t(column)];
        // The second column of a wide character; its first column draws for both.
        if (cell.has(TerminalCell::wideTail))
            continue;
        const QRgb color = colors[size_t(column)].first;
        const qreal left = column * m_cellWidth;
        // Handled before blank and concealed cells are skipped, so an underlined space still shows
        // its line.
        if (cell.attributes & (TerminalCell::underline | TerminalCell::doubleUnderline | TerminalCell::strike)) {
            const qreal width = m_cellWidth * (cell.has(TerminalCell::wide) ? 2 : 1);
            if (cell.attributes & (TerminalCell::underline | TerminalCell::doubleUnderline))
                painter.fillRect(QRectF(left, baseline + m_underlineOffset, width, m_lineWidth), QColor::fromRgba(color));
            // The second stroke starts two line widths below the first, leaving a gap of one.
            if (cell.has(TerminalCell::underline) && cell.has(TerminalCell::doubleUnderline))
                painter.fillRect(QRectF(left, baseline + m_underlineOffset + 2 * m_lineWidth, width, m_lineWidth),
                                 QColor::fromRgba(color));
            if (cell.has(TerminalCell::strike))
                painter.fillRect(QRectF(left, baseline - m_strikeOffset, width, m_lineWidth), QColor::fromRgba(color));
        }
        if ((cell.character == 0 || cell.character == U' ') && !cell.marks)
            continue;
        if (cell.has(TerminalCell::conceal))
            continue;
        Face& face = faceFor(cell.attributes);
        if (cell.has(TerminalCell::squeezed)) {
            // A wide character in one column: its first half shows.
            flush();
            // The clip and pen are for this cell alone; without the restore the clip would hide
            // the rest of the row.
            painter.save();
            painter.setClipRect(QRectF(left, top, m_cellWidth, m_cellHeight));
            painter.setPen(QColor::fromRgba(color));
            painter.setFont(face.font);
            painter.drawText(QPointF(left, baseline), cellText(cell));
            painter.restore();
            continue;
        }
        char32_t character = cell.character;
        // A letter with a mark is one character where the font has it composed.
        if (cell.marks) {
            // An e with a combining acute accent composes to the single character é and can join a
            // run. A pair without a composed form stays two characters long and is drawn alone
            // below.
            const QList<uint> composed = cellText(cell).normalized(QString::NormalizationForm_C).toUcs4();
            if (composed.size() == 1 && glyphFor(face, composed.first()))
                character = composed.first();
        }
        const quint32 glyph = glyphFor(face, character);
        // The character still equals the cell's own when composing failed, and its marks would be
        // lost in a plain glyph run.
        if (glyph == 0 || (character == cell.character && cell.marks)) {
            flush();
            painter.setPen(QColor::fromRgba(color));
            if (cell.marks) {
                drawCluster(painter, face.font, cellText(cell), left,
                            m_cellWidth * (cell.has(TerminalCell::wide) ? 2 : 1), baseline);
            } else {
                painter.setFont(face.font);
                painter.drawText(QPointF(left, baseline), cellText(cell));
            }
            continue;
        }
        if (!glyphs.isEmpty() && (&face != runFace || color != runColor))
            flush();
        runFace = &face;
        runColor = color;
        glyphs.append(glyph);
        positions.append(QPointF(left, baseline));
    }
    // The last run has no later cell to push it out.
    flush();
}

void TerminalView::drawCursor(QPainter& painter)
{
    const TerminalScreen& terminal = screen();
    const TerminalScreen::Cursor& cursor = terminal.cursor();
    // Scrolling back moves the live screen down the widget: with an offset of 10, a cursor on row
    // 20 falls on 30 and is not drawn in a view of 24 rows.
    const int row = cursor.row + m_scrollOffset;
    if (!cursor.visible || row >= terminal.rows())
        return;
    const TerminalLine& line = terminal.screenLine(cursor.row);
    // On a wide character the cursor spans both columns. The bounds check matters because a line
    // can have fewer cells than the cursor's column.
    const bool onWide = cursor.column < int(line.cells.size()) && line.cells[size_t(cursor.column)].has(TerminalCell::wide);
    const QRectF cell(cursor.column * m_cellWidth, row * m_cellHeight, m_cellWidth * (onWide ? 2 : 1), m_cellHeight);
    // Without the focus the cursor is an outline, whatever its shape. The half-pixel inset keeps
    // the stroke inside the cell.
    if (!hasFocus()) {
        painter.setPen(m_cursorColor);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(cell.adjusted(0.5, 0.5, -0.5, -0.5));
        return;
    }
    switch (cursor.shape) {
    case TerminalScreen::CursorShape::underline:
        painter.fillRect(QRectF(cell.left(), cell.bottom() - 2, cell.width(), 2), m_cursorColor);
        return;
    case TerminalScreen::CursorShape::bar:
        painter.fillRect(QRectF(cell.left(), cell.top(), 2, cell.height()), m_cursorColor);
        return;
    case TerminalScreen::CursorShape::block:
        break;
    }
    painter.fillRect(cell, m_cursorColor);
    if (cursor.column < int(line.cells.size())) {
        const TerminalCell& under = line.cells[size_t(cursor.column)];
        // The block has covered the character, so it is drawn again in the background colour. A
        // concealed one stays hidden under the cursor as well.
        if (under.character && !under.has(TerminalCell::wideTail) && !under.has(TerminalCell::conceal)) {
            painter.setPen(m_background);
            drawCluster(painter, faceFor(under.attributes).font, cellText(under), cell.left(), cell.width(),
                        cell.top() + m_ascent);
        }
    }
}

void TerminalView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A drag resizes many times a frame, and a new width lays the whole
    // scrollback out again: a shown view does it once, when next drawn.
    if (isVisible()) {
        m_gridStale = true;
        update();
    } else {
        // A hidden view gets no paint event to do the work later, so the program is told of its
        // new size at once.
        updateGrid();
    }
}

// ---- Keyboard --------------------------------------------------------------------------------

bool TerminalView::event(QEvent* event)
{
    // The keys a shell reads belong to the program; the application's own
    // combinations reach it (TerminalKeys).
    if (event->type() == QEvent::ShortcutOverride && TerminalKeys::keeps(static_cast<QKeyEvent*>(event)->keyCombination())) {
        // Accepting the override makes Qt deliver the press as an ordinary key event instead of
        // matching it against shortcuts.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

// Lets Ctrl+Shift and a letter run the window's command for Ctrl and that letter, which the
// terminal keeps for itself: Ctrl+Shift+T triggers the action bound to Ctrl+T. The first enabled
// match wins, and false means the key is still to be handled.
bool TerminalView::runWindowCommand(const QKeyEvent& event)
{
    if (event.modifiers() != (Qt::ControlModifier | Qt::ShiftModifier) || event.key() < Qt::Key_A
        || event.key() > Qt::Key_Z)
        return false;
    const QKeySequence plain(QKeyCombination(Qt::ControlModifier, Qt::Key(event.key())));
    for (QAction* action : window()->findChildren<QAction*>())
        if (action->isEnabled() && action->shortcuts().contains(plain)) {
            action->trigger();
            return true;
        }
    return false;
}

// Tries the readings of a key in a fixed order: window command, scrollback, named key, Control
// character, text. Named keys come before text because Return, Tab and Escape also carry text,
// which would otherwise be sent without their modifiers.
void TerminalView::keyPressEvent(QKeyEvent* event)
{
    if (runWindowCommand(*event))
        return;
    const int modifiers = terminalModifiers(event->modifiers());
    TerminalScreen& terminal = m_session.screen();
    // Shift with Page Up and Page Down moves through the scrollback.
    if (modifiers == TerminalScreen::shift && (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown)) {
        // One line less than the screen, so a line of context remains: 24 rows move by 23.
        const int page = std::max(1, terminal.rows() - 1);
        scrollTo(m_scrollOffset + (event->key() == Qt::Key_PageUp ? page : -page));
        return;
    }
    if (const auto key = terminalKey(event->key())) {
        scrollTo(0);
        // Qt reports Shift+Tab as Backtab, which terminalKey maps to plain tab; Shift is put back
        // so the program can tell them apart.
        const int withShift = event->key() == Qt::Key_Backtab ? modifiers | TerminalScreen::shift : modifiers;
        terminal.sendKey(*key, withShift);
        return;
    }
    if (modifiers & TerminalScreen::control) {
        if (const auto character = controlCharacter(event->key())) {
            scrollTo(0);
            terminal.sendCharacter(*character, modifiers);
            return;
        }
    }
    const QString text = event->text();
    // Pressing a modifier alone ends here, before scrollTo, so reaching for Shift does not lose
    // the place in the scrollback.
    if (text.isEmpty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    scrollTo(0);
    if (modifiers & TerminalScreen::alt) {
        // Shift is already in the text, as 'A' instead of 'a', so it is not passed a second time.
        for (const char32_t character : text.toUcs4())
            terminal.sendCharacter(character, modifiers & ~TerminalScreen::shift);
        return;
    }
    terminal.sendText(text);
}

void TerminalView::inputMethodEvent(QInputMethodEvent* event)
{
    // Composition events also arrive without finished text; just the committed part goes to the
    // program.
    if (!event->commitString().isEmpty())
        send(event->commitString());
    event->accept();
}

QVariant TerminalView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // Tells the input method where to place its window. The row is moved by the offset as in
    // drawCursor.
    if (query == Qt::ImCursorRectangle) {
        const TerminalScreen::Cursor& cursor = screen().cursor();
        return QRectF(cursor.column * m_cellWidth, (cursor.row + m_scrollOffset) * m_cellHeight, m_cellWidth,
                      m_cellHeight)
            .toRect();
    }
    if (query == Qt::ImFont)
        return m_font;
    return QWidget::inputMethodQuery(query);
}

bool TerminalView::focusNextPrevChild(bool)
{
    return false; // Tab is for the program
}

void TerminalView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // The screen is told as well as the widget, and the cursor is repainted because it changes
    // between filled and outlined.
    m_session.screen().focusChanged(true);
    updateCursor();
}

void TerminalView::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    m_session.screen().focusChanged(false);
    updateCursor();
}

// ---- Mouse and selection -----------------------------------------------------------------------

QPoint TerminalView::cellAt(const QPointF& position) const
{
    // A pointer outside the widget, as in a drag, counts as the nearest edge cell: at 8 pixels a
    // cell and 100 columns, x = 812 gives column 99.
    return {std::clamp(int(std::floor(position.x() / m_cellWidth)), 0, screen().columns() - 1),
            std::clamp(int(std::floor(position.y() / m_cellHeight)), 0, screen().rows() - 1)};
}

TerminalView::Spot TerminalView::spotAt(const QPointF& position) const
{
    const QPoint cell = cellAt(position);
    // Counting dropped lines keeps the number fixed to its text: when the oldest line goes, the
    // index falls by one and the dropped count grows by one.
    return {screen().droppedLines() + lineIndexAt(cell.y()), cell.x()};
}

// Needs a selection to exist. Puts the two ends in order, so dragging backwards works, then widens
// them to the unit; the returned end column is one past the last cell.
std::pair<TerminalView::Spot, TerminalView::Spot> TerminalView::selectionRange() const
{
    Spot start = std::min(m_selection->anchor, m_selection->extent);
    Spot end = std::max(m_selection->anchor, m_selection->extent);
    const TerminalScreen& terminal = screen();
    const auto lineAt = [&](const Spot& spot) -> std::optional<TerminalLine> {
        const qint64 index = spot.line - terminal.droppedLines();
        if (index < 0 || index >= terminal.lineCount())
            return std::nullopt;
        return terminal.line(int(index));
    };
    switch (m_selection->unit) {
    case SelectionUnit::character:
        ++end.column; // through the cell under the pointer
        break;
    case SelectionUnit::word: {
        const auto character = [](const std::optional<TerminalLine>& line, int column) {
            return line && column >= 0 && column < int(line->cells.size())
                ? line->cells[size_t(column)].character
                : char32_t(0);
        };
        const std::optional<TerminalLine> first = lineAt(start);
        const std::optional<TerminalLine> last = lineAt(end);
        // A separator under the pointer is not widened and is selected alone. In "ls foo.txt", a
        // double click on column 5 goes from 3 to 9, and the end becomes 10.
        if (isWordCharacter(character(first, start.column))) {
            while (start.column > 0 && isWordCharacter(character(first, start.column - 1)))
                --start.column;
        }
        // The two ends grow separately, so dragging on after a double click takes whole words at
        // both.
        if (isWordCharacter(character(last, end.column))) {
            while (isWordCharacter(character(last, end.column + 1)))
                ++end.column;
        }
        ++end.column;
        break;
    }
    case SelectionUnit::line:
        start.column = 0;
        // Past the end of any row, so the row's length need not be known here.
        end.column = INT32_MAX;
        break;
    }
    return {start, end};
}

QString TerminalView::selectedText() const
{
    if (!m_selection)
        return {};
    const auto [start, end] = selectionRange();
    const TerminalScreen& terminal = screen();
    QString text;
    for (qint64 number = start.line; number <= end.line; ++number) {
        const qint64 index = number - terminal.droppedLines();
        if (index < 0 || index >= terminal.lineCount())
            continue;
        const int from = number == start.line ? start.column : 0;
        const int to = number == end.line ? end.column : INT32_MAX;
        QString part = TerminalScreen::lineText(terminal.line(int(index)), from, to);
        // The next line continues this one when the text merely wrapped. The two are then joined
        // without a newline and the spaces at the wrap are kept; elsewhere trailing spaces are
        // padding and are cut.
        const bool runsOn
            = number < end.line && index + 1 < terminal.lineCount() && terminal.line(int(index) + 1).continued;
        if (!runsOn) {
            qsizetype length = part.size();
            while (length > 0 && part.at(length - 1) == QLatin1Char(' '))
                --length;
            part.truncate(length);
        }
        text += part;
        if (number < end.line && !runsOn)
            text += QLatin1Char('\n');
    }
    // Blank rows at the end of a selection are not part of what was written.
    while (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

void TerminalView::clearSelection()
{
    if (m_selection) {
        m_selection.reset();
        update();
    }
}

void TerminalView::selectAll()
{
    const TerminalScreen& terminal = screen();
    // The line unit makes the columns irrelevant; the range runs from the oldest line kept to the
    // last row of the screen.
    m_selection = Selection {{terminal.droppedLines(), 0},
                             {terminal.droppedLines() + terminal.lineCount() - 1, 0},
                             SelectionUnit::line};
    update();
}

void TerminalView::copy()
{
    // With nothing selected the clipboard keeps what it had.
    if (const QString text = selectedText(); !text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void TerminalView::paste()
{
    pasteText(QApplication::clipboard()->text());
}

void TerminalView::extendSelection(const QPointF& position)
{
    if (!m_selection)
        return;
    // Dragging past the top or bottom edge scrolls.
    if (position.y() < 0)
        scrollTo(m_scrollOffset + 1);
    else if (position.y() > height())
        scrollTo(m_scrollOffset - 1);
    // Read after scrolling, so it names the line now at the edge. Each move event beyond the edge
    // scrolls one line.
    const Spot extent = spotAt(position);
    if (extent != m_selection->extent) {
        m_selection->extent = extent;
        update();
    }
}

void TerminalView::finishSelection()
{
    m_selecting = false;
    QClipboard* clipboard = QApplication::clipboard();
    // Where the platform has a separate selection clipboard, as X11 does, selecting is enough for
    // a middle click to paste.
    if (clipboard->supportsSelection() && hasSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

bool TerminalView::forwardsMouse(const QMouseEvent* event) const
{
    // Holding Shift keeps the mouse for selecting even while the program has asked for it.
    return screen().mouseMode() != TerminalScreen::MouseMode::none && !(event->modifiers() & Qt::ShiftModifier);
}

void TerminalView::forwardMouseButton(const QMouseEvent* event, bool pressed)
{
    const int button = event->button() == Qt::LeftButton ? 1 : event->button() == Qt::MiddleButton ? 2 : 3;
    const int modifiers = terminalModifiers(event->modifiers());
    const QPoint cell = cellAt(event->position());
    // mouseButton carries no position, so the move has to come first to say where the click is.
    m_session.screen().mouseMove(cell.y(), cell.x(), modifiers);
    m_session.screen().mouseButton(button, pressed, modifiers);
}

void TerminalView::mousePressEvent(QMouseEvent* event)
{
    if (forwardsMouse(event)) {
        forwardMouseButton(event, true);
        return;
    }
    if (event->button() == Qt::MiddleButton) {
        if (QApplication::clipboard()->supportsSelection())
            pasteText(QApplication::clipboard()->text(QClipboard::Selection));
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const Spot spot = spotAt(event->position());
    // A third click soon after a double click takes the whole line.
    const bool tripleClick
        = m_lastDoubleClick.isValid() && m_lastDoubleClick.elapsed() < QApplication::doubleClickInterval();
    // Cleared on any left press handled here, so a fourth quick click starts a plain selection
    // again.
    m_lastDoubleClick.invalidate();
    if (event->modifiers() & Qt::ShiftModifier && m_selection && !tripleClick) {
        // The anchor and unit stay, so Shift and a click after a double click still extend by
        // words.
        m_selection->extent = spot;
    } else {
        m_selection = Selection {spot, spot, tripleClick ? SelectionUnit::line : SelectionUnit::character};
    }
    m_selecting = true;
    update();
}

void TerminalView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends this event in place of the second press, so a program following the mouse would
    // miss that press if it were not passed on.
    if (forwardsMouse(event) || event->button() != Qt::LeftButton) {
        mousePressEvent(event);
        return;
    }
    const Spot spot = spotAt(event->position());
    m_selection = Selection {spot, spot, SelectionUnit::word};
    m_selecting = true;
    m_lastDoubleClick.start();
    update();
}

void TerminalView::mouseMoveEvent(QMouseEvent* event)
{
    // A drag that began as a selection stays one until the button is released, even if Shift is
    // let go on the way. The release below follows the same rule.
    if (forwardsMouse(event) && !m_selecting) {
        const QPoint cell = cellAt(event->position());
        m_session.screen().mouseMove(cell.y(), cell.x(), terminalModifiers(event->modifiers()));
        return;
    }
    if (m_selecting && (event->buttons() & Qt::LeftButton))
        extendSelection(event->position());
}

void TerminalView::mouseReleaseEvent(QMouseEvent* event)
{
    if (forwardsMouse(event) && !m_selecting) {
        forwardMouseButton(event, false);
        return;
    }
    if (event->button() != Qt::LeftButton || !m_selecting)
        return;
    // A click without a drag selects nothing.
    if (m_selection && m_selection->unit == SelectionUnit::character && m_selection->anchor == m_selection->extent)
        clearSelection();
    // Reached after a plain click too: it ends the drag, and with the selection cleared the
    // clipboard is left alone.
    finishSelection();
}

void TerminalView::wheelEvent(QWheelEvent* event)
{
    // Qt counts 120 for one notch of an ordinary wheel; a smaller step comes to 0 and does
    // nothing.
    const int notches = event->angleDelta().y() / 120;
    if (notches == 0)
        return;
    const TerminalScreen& terminal = screen();
    if (terminal.mouseMode() != TerminalScreen::MouseMode::none && !(event->modifiers() & Qt::ShiftModifier)) {
        // Terminals report the wheel as buttons 4 (up) and 5 (down), here one press per notch with
        // no release.
        const int modifiers = terminalModifiers(event->modifiers());
        for (int step = 0; step < std::abs(notches); ++step)
            m_session.screen().mouseButton(notches > 0 ? 4 : 5, true, modifiers);
    } else if (terminal.alternateScreen()) {
        // Full-screen programs without mouse reporting scroll by cursor keys.
        for (int step = 0; step < std::abs(notches) * wheelLinesPerNotch; ++step)
            m_session.screen().sendKey(notches > 0 ? TerminalScreen::Key::up : TerminalScreen::Key::down);
    } else {
        // Turning up is positive and goes back in history: two notches add 6 lines, within
        // scrollTo's limits.
        scrollTo(m_scrollOffset + notches * wheelLinesPerNotch);
    }
    event->accept();
}

} // namespace mirovanti
