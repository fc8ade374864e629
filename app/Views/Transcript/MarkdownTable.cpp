/*
 * Shows a parsed Markdown table as one custom-painted widget that scrolls sideways. The
 * constructor turns the header and the shown body rows into cells, measureCells() finds their
 * ideal sizes, and fitTo() places them in unscrolled grid coordinates for a given viewport width.
 * Painting and link lookup both apply m_offset to get between those coordinates and the widget's
 * own. Resizing, scrolling and hovering end in stateChanged(), which picks the targets of three
 * opacity animations whose ticks repaint the widget. Measuring has to come before fitting, and
 * fitting before the offset is clamped, because each step reads what the one before it stored.
 */
#include "app/Views/Transcript/MarkdownTable.h"

#include "app/Models/ReadingEmphasisSetting.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/Transcript/MarkdownContent.h"

#include <QDesktopServices>
#include <QEasingCurve>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <cmath>

namespace mirovanti {

MarkdownTable::MarkdownTable(const MarkdownBlocks::Table& table, qreal size, const QColor& tint, QWidget* parent)
    : QWidget(parent),
      m_table(table),
      m_size(size),
      m_tint(tint),
      m_padding(table.header.size() < 5 ? 9 : 6),
      m_columnCount(table.header.size()),
      m_leadingFade(new QVariantAnimation(this)),
      m_trailingFade(new QVariantAnimation(this)),
      m_bar(new QVariantAnimation(this))
{
    setMouseTracking(true);
    // Rows past the limit get no cells and do not widen the grid; they count only towards the note
    // below it.
    const qsizetype shown = std::min<qsizetype>(table.rows.size(), maxRows);
    for (qsizetype i = 0; i < shown; ++i)
        m_columnCount = std::max(m_columnCount, table.rows[i].size());
    m_rows.push_back(makeRow(table.header, true));
    for (qsizetype i = 0; i < shown; ++i) {
        // Short rows are filled up to the header's length: with four headers, a row of two texts
        // gets two empty cells. Longer rows keep their extra cells, which m_columnCount already
        // allows for.
        QStringList cells = table.rows[i];
        while (cells.size() < table.header.size())
            cells.append(QString());
        m_rows.push_back(makeRow(cells, false));
    }
    measureCells();
    // animateTo() compares a new target with the end value, so each animation needs a defined end
    // of 0 before the first state change.
    for (QVariantAnimation* animation : {m_leadingFade, m_trailingFade, m_bar}) {
        animation->setStartValue(0.0);
        animation->setEndValue(0.0);
        connect(animation, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    }
    connect(&ReadingEmphasisSetting::shared(), &ReadingEmphasisSetting::changed, this, &MarkdownTable::restyleCells);
}

// Defined here, where MarkdownContent is a complete type; the header only forward-declares it, and
// the cells' unique_ptr needs the full type to delete it.
MarkdownTable::~MarkdownTable() = default;

MarkdownTable::Row MarkdownTable::makeRow(const QStringList& texts, bool header)
{
    Row row;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        auto content = std::make_unique<MarkdownContent>(this);
        content->setStyle({.size = m_size - 0.5,
                           .weight = header ? QFont::DemiBold : QFont::Normal,
                           .tint = m_tint,
                           .textLevel = header ? LabelLevel::primary : LabelLevel::secondary});
        content->setText(texts[i]);
        // Columns beyond the table's alignment list fall back to leading.
        const auto alignment = i < m_table.columns.size() ? m_table.columns[i] : MarkdownBlocks::Column::leading;
        row.cells.push_back({std::move(content), i, alignment, {}});
    }
    return row;
}

// Each cell at its ideal size: columns take their widest cell, rows their tallest.
void MarkdownTable::measureCells()
{
    // Starting at the padding alone gives a column of empty cells some width. Every cell's column
    // index must be below m_columnCount, since it indexes this vector unchecked.
    m_columnWidths.assign(size_t(m_columnCount), 2.0 * m_padding);
    m_gridHeight = 0;
    for (size_t r = 0; r < m_rows.size(); ++r) {
        Row& row = m_rows[r];
        // The 10 is 5 above and 5 below the text, matching the y + 5 at which fitTo() places a
        // cell.
        row.height = 10;
        for (Cell& cell : row.cells) {
            cell.size = cell.content->sizeThatFits(std::nullopt);
            // Rounded up so the text is never given less than it measured: 41.3 wide with a
            // padding of 9 makes a column of 42 + 18 = 60.
            m_columnWidths[cell.column] = std::max(m_columnWidths[cell.column], std::ceil(cell.size.width()) + 2 * m_padding);
            row.height = std::max(row.height, std::ceil(cell.size.height()) + 10);
        }
        // One pixel is kept for the separator between rows, none after the last: three rows of 28
        // make 86.
        m_gridHeight += row.height + (r + 1 < m_rows.size() ? 1 : 0);
    }
    m_naturalWidth = 0;
    for (const qreal width : m_columnWidths)
        m_naturalWidth += width;
}

// Lays the grid out at least as wide as the table, the room beyond the ideal
// width spread over the columns.
void MarkdownTable::fitTo(qreal viewport)
{
    // A viewport of 400 over a natural width of 300 with four columns gives each 25 more. A
    // viewport narrower than the table gives 0, so columns never shrink and the grid overflows
    // instead.
    const qreal extra = m_columnCount > 0 ? std::max<qreal>(0, viewport - m_naturalWidth) / qreal(m_columnCount) : 0;
    std::vector<qreal> columnX;
    qreal x = 0;
    for (qsizetype column = 0; column < m_columnCount; ++column) {
        columnX.push_back(x);
        x += m_columnWidths[column] + extra;
    }
    // The closing edge lets the last column read columnX[column + 1] like the others.
    columnX.push_back(x);
    qreal y = 0;
    for (size_t r = 0; r < m_rows.size(); ++r) {
        Row& row = m_rows[r];
        row.top = y;
        for (Cell& cell : row.cells) {
            const qreal left = columnX[cell.column] + m_padding;
            // The room includes the column's share of the extra width, so centred and trailing
            // cells move as the table widens.
            const qreal room = columnX[cell.column + 1] - m_padding - left;
            qreal cellX = left;
            if (cell.alignment == MarkdownBlocks::Column::center)
                cellX += (room - cell.size.width()) / 2;
            else if (cell.alignment == MarkdownBlocks::Column::trailing)
                cellX += room - cell.size.width();
            cell.content->place(QRectF(cellX, y + 5, cell.size.width(), cell.size.height()));
        }
        y += row.height + (r + 1 < m_rows.size() ? 1 : 0);
    }
    m_contentWidth = std::max(x, viewport);
    m_viewportWidth = viewport;
}

qreal MarkdownTable::leadingFade() const
{
    return m_leadingFade->currentValue().toReal();
}

qreal MarkdownTable::trailingFade() const
{
    return m_trailingFade->currentValue().toReal();
}

qreal MarkdownTable::barOpacity() const
{
    return m_bar->currentValue().toReal();
}

// With content 800, viewport 400 and offset 200, the ratio is 0.5, the thumb 200 - 12 = 188 and
// its centre 200, so it starts at 106. At offset 0 it starts at 6, and at the far end, 400, it
// stops 6 short of the right edge.
QRectF MarkdownTable::barRect() const
{
    const qreal c = m_contentWidth, v = m_viewportWidth, o = m_offset;
    const qreal ratio = v / std::max<qreal>(c, 1);
    const qreal travel = std::max<qreal>(v - ratio * v, 0);
    const qreal progress = c <= v ? 0 : std::clamp(o / (c - v), 0.0, 1.0);
    const qreal thumb = std::max<qreal>(ratio * v - 12, 24);
    const qreal centre = v / 2 + travel * progress - travel / 2;
    return {centre - thumb / 2, m_gridHeight - 3 - 3, thumb, 3};
}

int MarkdownTable::shownRowCount() const
{
    return int(std::min<qsizetype>(m_table.rows.size(), maxRows));
}

QString MarkdownTable::moreNote() const
{
    const qsizetype more = m_table.rows.size() - maxRows;
    return more > 0 ? QStringLiteral("\u2026 %1 more rows").arg(more) : QString();
}

void MarkdownTable::scrollTo(qreal offset)
{
    // The offset is kept in whole pixels and within the hidden width; the upper limit is 0 when
    // everything fits. An unchanged result returns early, without a repaint.
    const qreal clamped = std::clamp(std::round(offset), 0.0, std::max<qreal>(0, m_contentWidth - m_viewportWidth));
    if (clamped == m_offset)
        return;
    m_offset = clamped;
    stateChanged();
}

int MarkdownTable::noteHeight() const
{
    // The 8 is the room around the note's line; paintEvent() centres the text in this strip. The
    // font must match the one set there.
    return moreNote().isEmpty() ? 0 : int(std::ceil(QFontMetricsF(systemFont(m_size - 1.5)).height())) + 8;
}

// The width does not matter: cells are measured without a width limit, and a narrow view scrolls
// rather than wraps.
int MarkdownTable::heightForWidth(int) const
{
    return int(std::ceil(m_gridHeight)) + noteHeight();
}

QSize MarkdownTable::sizeHint() const
{
    return {int(std::ceil(m_naturalWidth)), heightForWidth(0)};
}

void MarkdownTable::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // fitTo() refreshes the content and viewport widths that the clamp below reads. Widening the
    // view can shrink the hidden part, so an old offset may now be too large.
    fitTo(width());
    m_offset = std::clamp(m_offset, 0.0, std::max<qreal>(0, m_contentWidth - m_viewportWidth));
    stateChanged();
}

// Turns offset, widths and hover into animation targets of 0 or 1. Differences of up to one pixel
// count as nothing hidden, so rounding does not bring up a fade or the indicator.
void MarkdownTable::stateChanged()
{
    animateTo(m_trailingFade, overflowsRight() ? 1 : 0, 120);
    animateTo(m_leadingFade, m_offset > 1 ? 1 : 0, 120);
    animateTo(m_bar, m_hovering && m_contentWidth > m_viewportWidth + 1 ? 1 : 0, 150);
    update();
}

void MarkdownTable::animateTo(QVariantAnimation* animation, qreal target, int milliseconds)
{
    // Compared with the target and not the current value, so repeated calls while a fade runs, as
    // during scrolling, do not restart it.
    if (animation->endValue().toReal() == target)
        return;
    // Read before the end points change, so a reversal goes on from what is shown: leaving at an
    // opacity of 0.6 fades from 0.6 to 0.
    const qreal current = animation->currentValue().toReal();
    animation->stop();
    animation->setStartValue(current);
    animation->setEndValue(target);
    // Nothing shows yet: take the state at once instead of fading in.
    animation->setDuration(isVisible() ? milliseconds : 0);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->start();
}

std::optional<QUrl> MarkdownTable::linkAt(const QPointF& point) const
{
    // Cells are placed in unscrolled coordinates: a pointer at x 30 with an offset of 200 looks up
    // x 230.
    const QPointF inGrid = point + QPointF(m_offset, 0);
    for (const Row& row : m_rows)
        for (const Cell& cell : row.cells)
            if (const auto url = cell.content->linkAt(inGrid))
                return url;
    return std::nullopt;
}

void MarkdownTable::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    stateChanged();
    QWidget::enterEvent(event);
}

void MarkdownTable::leaveEvent(QEvent* event)
{
    m_hovering = false;
    stateChanged();
    QWidget::leaveEvent(event);
}

void MarkdownTable::mouseMoveEvent(QMouseEvent* event)
{
    if (linkAt(event->position()))
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(event);
}

void MarkdownTable::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        if (const auto url = linkAt(event->position())) {
            QDesktopServices::openUrl(*url);
            return;
        }
    }
    QWidget::mouseReleaseEvent(event);
}

void MarkdownTable::wheelEvent(QWheelEvent* event)
{
    // Sideways only; vertical turns go on to the transcript.
    const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() / 4 : event->pixelDelta();
    // A real sideways delta wins; otherwise Shift turns a vertical one sideways. A usual wheel
    // notch of 120 angle units, divided by 4, moves 30 pixels.
    const int sideways = delta.x() != 0 ? delta.x() : (event->modifiers() & Qt::ShiftModifier ? delta.y() : 0);
    if (sideways == 0 || m_contentWidth <= m_viewportWidth) {
        // An ignored wheel event is passed on to the parent widget.
        event->ignore();
        return;
    }
    // A positive delta moves the content right, which lowers the offset: 100 becomes 70 for a
    // delta of 30.
    scrollTo(m_offset - sideways);
    event->accept();
}

// New fonts can change every cell size, so the grid is measured and fitted again at the present
// width, then the offset is clamped to the new range. updateGeometry() tells the parent's layout
// that the height may differ.
void MarkdownTable::restyleCells()
{
    for (Row& row : m_rows)
        for (Cell& cell : row.cells)
            cell.content->restyle();
    measureCells();
    fitTo(width());
    m_offset = std::clamp(m_offset, 0.0, std::max<qreal>(0, m_contentWidth - m_viewportWidth));
    updateGeometry();
    update();
}

void MarkdownTable::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        restyleCells();
    QWidget::changeEvent(event);
}

void MarkdownTable::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& palette = this->palette();
    const QColor primary = labelColor(LabelLevel::primary, palette);
    // Inset by half a pixel so the one-pixel border falls on whole pixels inside the widget.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 6, 6);
    painter.setClipPath(clip);

    // The grid, moved by the scroll offset.
    painter.save();
    painter.translate(-m_offset, 0);
    // The dirty area is moved into grid coordinates, the ones the cells were placed in.
    const QRectF exposed = QRectF(event->rect()).translated(m_offset, 0);
    if (!m_rows.empty())
        painter.fillRect(QRectF(0, 0, m_contentWidth, m_rows.front().height), withOpacity(primary, 0.05));
    const QColor separator = withOpacity(primary, 0.2);
    // Each line fills the one-pixel gap that fitTo() left below a row; the last row has none. The
    // line under the header is stronger.
    for (size_t r = 0; r + 1 < m_rows.size(); ++r)
        painter.fillRect(QRectF(0, m_rows[r].top + m_rows[r].height, m_contentWidth, 1),
                         withOpacity(separator, r == 0 ? 0.6 : 0.25));
    for (const Row& row : m_rows)
        for (const Cell& cell : row.cells)
            cell.content->paint(painter, exposed);
    // Back to widget coordinates: the fades, indicator and note stay put while the grid scrolls.
    painter.restore();

    // Fades over the edges that hide columns, and the indicator.
    const QColor surface = appSurface(colorScheme(palette));
    const auto fade = [&](qreal left, qreal opacity, bool towardsLeft) {
        if (opacity <= 0)
            return;
        // The surface colour is solid at the outer edge and clear 26 pixels inwards, so text seems
        // to dissolve into the background. towardsLeft swaps the two ends.
        QLinearGradient gradient(left, 0, left + 26, 0);
        gradient.setColorAt(towardsLeft ? 1 : 0, withOpacity(surface, 0));
        gradient.setColorAt(towardsLeft ? 0 : 1, surface);
        painter.setOpacity(opacity);
        painter.fillRect(QRectF(left, 0, 26, m_gridHeight), gradient);
        painter.setOpacity(1);
    };
    fade(0, leadingFade(), true);
    fade(width() - 26, trailingFade(), false);
    if (const qreal opacity = barOpacity(); opacity > 0) {
        painter.setOpacity(opacity);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(labelColor(LabelLevel::secondary, palette), 0.65 * 0.55));
        const QRectF bar = barRect();
        painter.drawRoundedRect(bar, bar.height() / 2, bar.height() / 2);
        painter.setOpacity(1);
    }
    if (const QString note = moreNote(); !note.isEmpty()) {
        painter.setFont(systemFont(m_size - 1.5));
        painter.setPen(withOpacity(labelColor(LabelLevel::secondary, palette), 0.65));
        painter.drawText(QRectF(9, m_gridHeight, width() - 18, height() - m_gridHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         note);
    }
    // The border is drawn last and unclipped, so neither the fades nor the rounded clip cuts into
    // it.
    painter.setClipping(false);
    painter.setPen(QPen(withOpacity(primary, 0.05), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(frame, 6, 6);
}

} // namespace mirovanti
