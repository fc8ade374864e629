/*
 * Lays widgets out like words in a paragraph. Two free functions do the arithmetic: flowMeasure
 * gives the space needed and flowPlace the corners. Both must break lines by the same rule, or the
 * height reported to the parent would not fit the placement. The layout feeds them the size hints
 * of its non-empty items, so hidden widgets take no room.
 */
#include "app/Widgets/FlowRow.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mirovanti {

// With children 50x10, 50x20 and 50x10, spacing 10 and width 120, the second spans 60 to 110. The
// third would end at 170, so it drops to y = 20 + 10 = 30 and the height is 40. Without a width
// nothing wraps, and the result is 180 wide, the gap after the last child included.
QSizeF flowMeasure(const std::vector<QSizeF>& sizes, qreal spacing, std::optional<qreal> width)
{
    const qreal available = width.value_or(std::numeric_limits<qreal>::infinity());
    qreal x = 0, y = 0, lineHeight = 0;
    for (const QSizeF& size : sizes) {
        // The first child of a line stays on it, however wide.
        if (x > 0 && x + size.width() > available) {
            y += lineHeight + spacing;
            x = 0;
            lineHeight = 0;
        }
        x += size.width() + spacing;
        lineHeight = std::max(lineHeight, size.height());
    }
    return { width.value_or(x), y + lineHeight };
}

std::vector<QPointF> flowPlace(const std::vector<QSizeF>& sizes, qreal spacing, const QRectF& bounds)
{
    std::vector<QPointF> corners;
    corners.reserve(sizes.size());
    qreal x = bounds.left(), y = bounds.top(), lineHeight = 0;
    for (const QSizeF& size : sizes) {
        if (x > bounds.left() && x + size.width() > bounds.right()) {
            x = bounds.left();
            y += lineHeight + spacing;
            lineHeight = 0;
        }
        corners.emplace_back(x, y);
        lineHeight = std::max(lineHeight, size.height());
        x += size.width() + spacing;
    }
    return corners;
}


FlowRow::FlowRow(qreal spacing, QWidget* parent)
    : QLayout(parent)
    , m_spacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowRow::~FlowRow()
{
    // QLayout leaves its items to the subclass to delete. Deleting an item does not delete the
    // widget it holds.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowRow::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

QLayoutItem* FlowRow::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

std::vector<QSizeF> FlowRow::idealSizes() const
{
    std::vector<QSizeF> sizes;
    for (QLayoutItem* item : m_items)
        if (!item->isEmpty())
            sizes.emplace_back(item->sizeHint());
    return sizes;
}

int FlowRow::heightForWidth(int width) const
{
    return int(std::ceil(flowMeasure(idealSizes(), m_spacing, qreal(width)).height()));
}

QSize FlowRow::sizeHint() const
{
    const QSizeF size = flowMeasure(idealSizes(), m_spacing, std::nullopt);
    return { int(std::ceil(size.width())), int(std::ceil(size.height())) };
}

// A child wider than the row overflows it rather than forcing it wider.
QSize FlowRow::minimumSize() const
{
    return { 0, 0 };
}

void FlowRow::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const std::vector<QSizeF> sizes = idealSizes();
    const std::vector<QPointF> corners = flowPlace(sizes, m_spacing, QRectF(rect));
    // Advances only on non-empty items, in step with idealSizes, which skips the empty ones;
    // otherwise children would get each other's corners.
    size_t index = 0;
    for (QLayoutItem* item : m_items)
        if (!item->isEmpty()) {
            // A child wider than the row gets the row's width, never more.
            const QSize size(std::min(int(std::ceil(sizes[index].width())), rect.width()), int(sizes[index].height()));
            item->setGeometry(QRect(corners[index].toPoint(), size));
            ++index;
        }
}

} // namespace mirovanti
