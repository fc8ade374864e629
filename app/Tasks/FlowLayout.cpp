/*
 * Lays out children left to right and starts a new line when the next one would cross the right
 * edge; measuring and placing apply the same test, so both break at the same children when the
 * bounds are as wide as the measured width.
 */
#include "app/Tasks/FlowLayout.h"

#include <algorithm>
#include <limits>

namespace mirovanti {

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
    // Two children 40 and 50 wide, 20 high, spacing 10, width 90: 50 + 50 crosses 90, so y becomes
    // 30 and the height 50.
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

} // namespace mirovanti
