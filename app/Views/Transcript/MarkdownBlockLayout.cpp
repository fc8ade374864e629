/*
 * Stacks child blocks vertically and remembers each one's measured size, so that repeated sizing
 * and placing at one width measures a child only once. A new width, an invalidation or a changed
 * position in the list discards the remembered size.
 */
#include "app/Views/Transcript/MarkdownBlockLayout.h"

#include <cmath>

namespace mirovanti {

void MarkdownBlockLayout::setChildren(const std::vector<Child*>& children)
{
    std::vector<Slot> slots;
    slots.reserve(children.size());
    for (size_t i = 0; i < children.size(); ++i) {
        std::optional<QSizeF> kept;
        // Sizes are kept by position: going from A, B, C to A, X, B keeps only A's.
        if (i < m_slots.size() && m_slots[i].child == children[i])
            kept = m_slots[i].size;
        slots.push_back({children[i], kept});
    }
    m_slots = std::move(slots);
}

void MarkdownBlockLayout::invalidate(const Child* child)
{
    for (Slot& slot : m_slots)
        if (slot.child == child)
            slot.size.reset();
}

void MarkdownBlockLayout::invalidateAll()
{
    for (Slot& slot : m_slots)
        slot.size.reset();
}

void MarkdownBlockLayout::measure(std::optional<qreal> width)
{
    if (width && !std::isfinite(*width))
        width.reset();
    else if (width && *width < 0)
        width = 0.0;
    // The outer optional is empty until the first measurement, which sets that apart from having
    // measured without a width.
    if (!m_width || *m_width != width) {
        m_width.emplace(width); // plain assignment of an empty width would leave m_width empty
        invalidateAll();
    }
    for (Slot& slot : m_slots) {
        if (!slot.size) {
            slot.size = slot.child->measure(width);
            ++m_measureCount;
        }
    }
}

QSizeF MarkdownBlockLayout::sizeThatFits(std::optional<qreal> width)
{
    measure(width);
    qreal widest = 0, height = 0;
    for (const Slot& slot : m_slots) {
        widest = std::max(widest, slot.size->width());
        height += slot.size->height();
    }
    if (!m_slots.empty())
        height += m_spacing * qreal(m_slots.size() - 1);
    // Blocks 20 and 30 high with a spacing of 8 give 58. The width is the proposed one, or the
    // widest block's when none was given.
    return {m_width->value_or(widest), height};
}

void MarkdownBlockLayout::placeSubviews(const QRectF& bounds)
{
    measure(bounds.width());
    qreal y = bounds.top();
    for (const Slot& slot : m_slots) {
        slot.child->place(QRectF(bounds.left(), y, m_width->value_or(slot.size->width()), slot.size->height()));
        y += slot.size->height() + m_spacing;
    }
}

} // namespace mirovanti
