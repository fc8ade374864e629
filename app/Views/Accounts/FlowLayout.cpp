/*
 * Arranges child items left to right in wrapping rows. sizeFor runs the row rules without moving
 * anything, and setGeometry runs the same rules again to place the items, so the two must change
 * together or the reported height stops matching the rows. Items in m_items belong to the layout
 * until takeAt hands one back; the destructor deletes the rest.
 */
#include "app/Views/Accounts/FlowLayout.h"

#include <QWidget>
#include <algorithm>

namespace mirovanti {

FlowLayout::FlowLayout(int spacing, QWidget* parent)
    : QLayout(parent)
    , m_gap(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    for (QLayoutItem* item : m_items)
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    m_items.push_back(item);
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < count() ? m_items[size_t(index)] : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= count())
        return nullptr;
    QLayoutItem* item = m_items[size_t(index)];
    m_items.erase(m_items.begin() + index);
    return item;
}

QSize FlowLayout::sizeFor(std::optional<int> width) const
{
    int x = 0, y = 0, rowHeight = 0;
    for (const QLayoutItem* item : m_items) {
        const QSize ideal = item->sizeHint();
        // x already holds the gap: children 40 and 30 wide with a gap of 5 stay on one row at
        // width 75, since 45 + 30 does not exceed it.
        if (x > 0 && width && x + ideal.width() > *width) {
            y += rowHeight + m_gap;
            x = 0;
            rowHeight = 0;
        }
        x += ideal.width() + m_gap;
        rowHeight = std::max(rowHeight, ideal.height());
    }
    return {width.value_or(x), y + rowHeight};
}

QSize FlowLayout::minimumSize() const
{
    // Any width will do: what does not fit wraps, and a lone wide child overflows.
    return {0, 0};
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    int x = rect.left(), y = rect.top(), rowHeight = 0;
    for (QLayoutItem* item : m_items) {
        const QSize ideal = item->sizeHint();
        // QRect::right() is left + width - 1, so the 1 restores the true edge.
        if (x > rect.left() && x + ideal.width() > rect.right() + 1) {
            x = rect.left();
            y += rowHeight + m_gap;
            rowHeight = 0;
        }
        item->setGeometry(QRect(QPoint(x, y), ideal));
        rowHeight = std::max(rowHeight, ideal.height());
        x += ideal.width() + m_gap;
    }
}

} // namespace mirovanti
