/*
 * Draws one Markdown table in three layers: a grid widget holding the cells, a scroll area that
 * moves it sideways, and an overlay with the edge fades, scroll indicator, row note and border.
 * The grid measures its cells at their ideal size, and resizeEvent() has it spread spare width and
 * place them. Resizing, scrolling and hovering lead to measured(), which moves the grid's clip and
 * sets the targets of three opacity animations; the overlay reads their current values when it
 * paints. Cells must be measured before fitTo(), and fitTo() must run before the content width is
 * read.
 */
#include "Views/MarkdownTable.h"

#include "Shell/SystemStyle.h"
#include "Views/MarkdownContent.h"

#include <QPaintEvent>
#include <QDesktopServices>
#include <QEasingCurve>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>
#include <cmath>

namespace mirovanti {

// The grid of cells inside the scrolling area. Cells are Markdown content
// drawn by the grid, each at its ideal size, so columns take their widest cell.
class MarkdownTableGrid final : public QWidget {
public:
    MarkdownTableGrid(const MarkdownBlocks::Table& table, qreal size, const QColor& tint, QWidget* parent)
        : QWidget(parent), m_columnCount(table.header.size())
    {
        // Without tracking, moves arrive only while a button is held, and the cursor would not
        // change over links.
        setMouseTracking(true);
        m_rows.push_back(makeRow(table.header, table.columns, size, tint, true));
        const qsizetype shown = std::min<qsizetype>(table.rows.size(), MarkdownTable::maxRows);
        // The column count covers the longest row shown, not just the header; rows past the limit
        // add no columns.
        for (qsizetype i = 0; i < shown; ++i)
            m_columnCount = std::max(m_columnCount, table.rows[i].size());
        for (qsizetype i = 0; i < shown; ++i) {
            QStringList cells = table.rows[i];
            // Short rows are filled up to the header's length with empty cells. A longer row keeps
            // its extra cells, which get columns of their own.
            while (cells.size() < table.header.size())
                cells.append(QString());
            m_rows.push_back(makeRow(cells, table.columns, size, tint, false));
        }
        // Tables with five or more header columns get tighter cells. This must be set before
        // measureCells(), which adds the padding to the column widths.
        m_padding = table.header.size() < 5 ? 9 : 6;
        measureCells();
    }

    qreal naturalWidth() const { return m_naturalWidth; }
    qreal gridHeight() const { return m_height; }

    // Spreads the room beyond the ideal width over the columns.
    void fitTo(qreal viewport)
    {
        // A viewport of 420 with a natural width of 300 and 3 columns gives each column 40 more. A
        // viewport narrower than the natural width gives 0, so the columns keep their widths and
        // the grid overflows.
        const qreal extra = m_columnCount > 0 ? std::max<qreal>(0, viewport - m_naturalWidth) / qreal(m_columnCount) : 0;
        qreal x = 0;
        m_columnX.clear();
        for (qsizetype column = 0; column < m_columnCount; ++column) {
            m_columnX.push_back(x);
            x += m_columnWidths[column] + extra;
        }
        // One entry more than there are columns: the right edge of the last one, so
        // m_columnX[cell.column + 1] below exists for the last column too.
        m_columnX.push_back(x);
        qreal y = 0;
        for (size_t r = 0; r < m_rows.size(); ++r) {
            Row& row = m_rows[r];
            row.top = y;
            for (Cell& cell : row.cells) {
                const qreal left = m_columnX[cell.column] + m_padding;
                const qreal room = m_columnX[cell.column + 1] - m_padding - left;
                qreal x = left;
                if (cell.alignment == MarkdownBlocks::Column::center)
                    x += (room - cell.size.width()) / 2;
                else if (cell.alignment == MarkdownBlocks::Column::trailing)
                    x += room - cell.size.width();
                cell.content->place(QRectF(x, y + 5, cell.size.width(), cell.size.height()));
            }
            y += row.height + (r + 1 < m_rows.size() ? 1 : 0);
        }
        resize(int(std::ceil(x)), int(std::ceil(m_height)));
        update();
    }

    // New measurements leave the cells at their old places, so the caller must follow this with
    // fitTo().
    void restyle()
    {
        for (Row& row : m_rows)
            for (Cell& cell : row.cells)
                cell.content->restyle();
        measureCells();
    }

    // The grid window shown through the viewport, for clipping to the frame.
    void setVisibleWindow(const QRectF& window) { m_window = window; }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        // The window moves with the scroll offset, so the rounded corners stay at the frame's
        // edges and not at the ends of a wide grid.
        clip.addRoundedRect(m_window, 6, 6);
        painter.setClipPath(clip);
        const QColor primary = labelColor(LabelLevel::primary, palette());
        const qreal width = this->width();
        if (!m_rows.empty())
            painter.fillRect(QRectF(0, 0, width, m_rows.front().height), withOpacity(primary, 0.05));
        const QColor separator = withOpacity(primary, 0.2);
        // Each line fills the 1-pixel gap that fitTo() leaves below a row; the last row has no gap
        // and no line.
        for (size_t r = 0; r + 1 < m_rows.size(); ++r) {
            const qreal y = m_rows[r].top + m_rows[r].height;
            painter.fillRect(QRectF(0, y, width, 1), withOpacity(separator, r == 0 ? 0.6 : 0.25));
        }
        for (const Row& row : m_rows)
            for (const Cell& cell : row.cells)
                cell.content->paint(painter, event->rect());
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (linkAt(event->position()))
            setCursor(Qt::PointingHandCursor);
        else
            unsetCursor();
        QWidget::mouseMoveEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            if (const auto url = linkAt(event->position()))
                QDesktopServices::openUrl(*url);
        QWidget::mouseReleaseEvent(event);
    }

private:
    struct Cell {
        std::unique_ptr<MarkdownContent> content;
        qsizetype column;
        MarkdownBlocks::Column alignment;
        QSizeF size;
    };
    struct Row {
        std::vector<Cell> cells;
        qreal top = 0;
        qreal height = 0;
    };

    Row makeRow(const QStringList& texts, const QList<MarkdownBlocks::Column>& columns, qreal size, const QColor& tint,
                bool header)
    {
        Row row;
        for (qsizetype i = 0; i < texts.size(); ++i) {
            auto content = std::make_unique<MarkdownContent>(this);
            content->setStyle({.size = size - 0.5,
                               .weight = header ? QFont::DemiBold : QFont::Normal,
                               .tint = tint,
                               .textLevel = header ? LabelLevel::primary : LabelLevel::secondary});
            content->setText(texts[i]);
            // Cells beyond the listed column alignments are leading.
            const auto alignment = i < columns.size() ? columns[i] : MarkdownBlocks::Column::leading;
            row.cells.push_back({std::move(content), i, alignment, {}});
        }
        return row;
    }

    // Takes the widest cell of each column and the tallest of each row. With a padding of 9, a
    // cell 61.3 wide and 17.2 high asks for a column of 62 + 18 = 80 and a row of 18 + 10 = 28.
    // Three such rows and the two lines between them make a grid height of 86.
    void measureCells()
    {
        m_columnWidths.assign(size_t(m_columnCount), 2.0 * m_padding);
        m_height = 0;
        for (size_t r = 0; r < m_rows.size(); ++r) {
            Row& row = m_rows[r];
            row.height = 10;
            for (Cell& cell : row.cells) {
                cell.size = cell.content->sizeThatFits(std::nullopt);
                m_columnWidths[cell.column] = std::max(m_columnWidths[cell.column], std::ceil(cell.size.width()) + 2 * m_padding);
                row.height = std::max(row.height, std::ceil(cell.size.height()) + 10);
            }
            m_height += row.height + (r + 1 < m_rows.size() ? 1 : 0);
        }
        m_naturalWidth = 0;
        for (const qreal width : m_columnWidths)
            m_naturalWidth += width;
    }

    std::optional<QUrl> linkAt(const QPointF& point) const
    {
        for (const Row& row : m_rows)
            for (const Cell& cell : row.cells)
                if (const auto url = cell.content->linkAt(point))
                    return url;
        return std::nullopt;
    }

    qsizetype m_columnCount;
    qreal m_padding = 9;
    std::vector<Row> m_rows;
    std::vector<qreal> m_columnWidths;
    std::vector<qreal> m_columnX;
    qreal m_naturalWidth = 0;
    qreal m_height = 0;
    QRectF m_window;
};

// Fades, indicator and border over the table; it takes no pointer events.
class MarkdownTableOverlay final : public QWidget {
public:
    MarkdownTableOverlay(MarkdownTable* table, int gridHeight)
        : QWidget(table), m_table(table), m_gridHeight(gridHeight)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor surface = appSurface(palette());
        // Paints a 26-pixel band starting at left. With towardsLeft the surface colour is solid at
        // the band's left end and clear at its right; without it the other way round, so both
        // bands cover the table most at its outer edge.
        const auto fade = [&](qreal left, qreal opacity, bool towardsLeft) {
            if (opacity <= 0)
                return;
            QLinearGradient gradient(left, 0, left + 26, 0);
            gradient.setColorAt(towardsLeft ? 1 : 0, withOpacity(surface, 0));
            gradient.setColorAt(towardsLeft ? 0 : 1, surface);
            painter.setOpacity(opacity);
            painter.fillRect(QRectF(left, 0, 26, m_gridHeight), gradient);
            painter.setOpacity(1);
        };
        fade(0, m_table->leadingFade(), true);
        fade(width() - 26, m_table->trailingFade(), false);
        if (const qreal opacity = m_table->barOpacity(); opacity > 0) {
            painter.setOpacity(opacity);
            painter.setPen(Qt::NoPen);
            painter.setBrush(withOpacity(labelColor(LabelLevel::secondary, palette()), 0.65 * 0.55));
            const QRectF bar = m_table->barRect();
            painter.drawRoundedRect(bar, bar.height() / 2, bar.height() / 2);
            painter.setOpacity(1);
        }
        if (const QString note = m_table->moreNote(); !note.isEmpty()) {
            painter.setFont(systemFont(m_table->fontSize() - 1.5));
            painter.setPen(withOpacity(labelColor(LabelLevel::secondary, palette()), 0.65));
            painter.drawText(QRectF(9, m_gridHeight, width() - 18, height() - m_gridHeight),
                             Qt::AlignLeft | Qt::AlignVCenter, note);
        }
        painter.setPen(QPen(withOpacity(labelColor(LabelLevel::primary, palette()), 0.05), 1));
        painter.setBrush(Qt::NoBrush);
        // The half-pixel inset puts the 1-pixel pen on whole pixels, so the border is not cut off
        // at the widget's edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }

private:
    MarkdownTable* m_table;
    int m_gridHeight;
};

MarkdownTable::MarkdownTable(const MarkdownBlocks::Table& table, qreal size, const QColor& tint, QWidget* parent)
    : QWidget(parent),
      m_table(table),
      m_size(size),
      m_tint(tint),
      m_scroll(new QScrollArea(this)),
      m_grid(new MarkdownTableGrid(table, size, tint, nullptr)),
      m_leadingFade(new QVariantAnimation(this)),
      m_trailingFade(new QVariantAnimation(this)),
      m_bar(new QVariantAnimation(this))
{
    m_scroll->setObjectName(QStringLiteral("tableScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The grid was made without a parent; the scroll area takes ownership of it here.
    m_scroll->setWidget(m_grid);
    // setWidget() turns this fill on, so it is turned off only after that call.
    m_grid->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_overlay = new MarkdownTableOverlay(this, int(std::ceil(m_grid->gridHeight())));
    for (QVariantAnimation* animation : {m_leadingFade, m_trailingFade, m_bar}) {
        animation->setStartValue(0.0);
        animation->setEndValue(0.0);
        connect(animation, &QVariantAnimation::valueChanged, m_overlay, qOverload<>(&QWidget::update));
    }
    connect(m_scroll->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        m_offset = value;
        measured();
    });
}

MarkdownTable::~MarkdownTable() = default;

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

// Places the thumb from content width, viewport width and offset. For 800, 400 and 200 the ratio
// is 0.5, the travel 200 and the thumb 188 wide, centred at 200. At offset 0 it spans 6 to 194 and
// at offset 400 it spans 206 to 394, so 6 pixels stay free at both ends. Content that fits has no
// travel, and the thumb is never narrower than 24.
QRectF MarkdownTable::barRect() const
{
    const qreal c = m_contentWidth, v = m_viewportWidth, o = m_offset;
    const qreal ratio = v / std::max<qreal>(c, 1);
    const qreal travel = std::max<qreal>(v - ratio * v, 0);
    const qreal progress = c <= v ? 0 : std::clamp(o / (c - v), 0.0, 1.0);
    const qreal thumb = std::max<qreal>(ratio * v - 12, 24);
    const qreal centre = v / 2 + travel * progress - travel / 2;
    const qreal bottom = m_grid->gridHeight() - 3;
    return {centre - thumb / 2, bottom - 3, thumb, 3};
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
    // The scroll bar clamps the value to its range, and its valueChanged signal then updates
    // m_offset.
    m_scroll->horizontalScrollBar()->setValue(int(std::round(offset)));
}

int MarkdownTable::noteHeight() const
{
    // The overlay draws the note in this same font size, so the two must change together.
    return moreNote().isEmpty() ? 0 : int(std::ceil(QFontMetricsF(systemFont(m_size - 1.5)).height())) + 8;
}

// The width does not matter: cells keep their ideal size, so a narrow table scrolls instead of
// growing taller.
int MarkdownTable::heightForWidth(int) const
{
    return int(std::ceil(m_grid->gridHeight())) + noteHeight();
}

QSize MarkdownTable::sizeHint() const
{
    return {int(std::ceil(m_grid->naturalWidth())), heightForWidth(0)};
}

void MarkdownTable::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int gridHeight = int(std::ceil(m_grid->gridHeight()));
    m_scroll->setGeometry(0, 0, width(), gridHeight);
    m_grid->fitTo(width());
    m_overlay->setGeometry(rect());
    m_overlay->raise();
    // Read after fitTo(), which sets the grid's width. A new scroll range can move the position
    // too, so the offset is taken from the bar again.
    m_contentWidth = m_grid->width();
    m_viewportWidth = width();
    m_offset = m_scroll->horizontalScrollBar()->value();
    measured();
}

void MarkdownTable::measured()
{
    m_grid->setVisibleWindow(QRectF(m_offset, 0, m_viewportWidth, m_grid->gridHeight()).adjusted(0, 0, 0, 0));
    animateTo(m_trailingFade, overflowsRight() ? 1 : 0, 120);
    animateTo(m_leadingFade, m_offset > 1 ? 1 : 0, 120);
    // The grid's width is rounded up to whole pixels, so a difference of up to one pixel does not
    // count as overflow.
    animateTo(m_bar, m_hovering && m_contentWidth > m_viewportWidth + 1 ? 1 : 0, 150);
    // Scrolling may just move pixels already drawn, but the rounded clip has moved over the grid,
    // so all of it is painted again.
    m_grid->update();
    m_overlay->update();
}

void MarkdownTable::animateTo(QVariantAnimation* animation, qreal target, int milliseconds)
{
    // Compares with the end value, not the current one, so repeated calls during a fade do not
    // restart it.
    if (animation->endValue().toReal() == target)
        return;
    // Taken before the start and end values change, so a fade turned back at 0.4 goes on from 0.4.
    const qreal current = animation->currentValue().toReal();
    animation->stop();
    animation->setStartValue(current);
    animation->setEndValue(target);
    animation->setDuration(milliseconds);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    // Nothing shows yet: take the state at once instead of fading in.
    if (!isVisible())
        animation->setDuration(0);
    animation->start();
}

void MarkdownTable::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    measured();
    QWidget::enterEvent(event);
}

void MarkdownTable::leaveEvent(QEvent* event)
{
    m_hovering = false;
    measured();
    QWidget::leaveEvent(event);
}

void MarkdownTable::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) {
        // This measures the cells again, and fitTo() then places them by their new sizes.
        m_grid->restyle();
        m_grid->fitTo(width());
    }
    QWidget::changeEvent(event);
}

} // namespace mirovanti
