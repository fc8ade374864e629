/*
 * Places two widgets one above the other by hand, without a QLayout. A swap of the slots and a
 * resize both end in the same placing step, which works out the two frames anew from the stored
 * slots, the spacer flag and the current size, so no earlier geometry is carried over. The column
 * deletes a widget it stops holding, so a caller must not keep a pointer to one it has replaced.
 */
#include "app/Views/SessionPane/HarnessPanelColumn.h"

#include "app/Views/SessionPane/PanelCard.h"

#include <algorithm>
#include <limits>

namespace mirovanti {

HarnessPanelColumn::HarnessPanelColumn(QMargins padding, QWidget* parent)
    : QWidget(parent)
    , m_padding(padding)
{
}

void HarnessPanelColumn::setSlots(Slot top, bool spacer, Slot bottom)
{
    // A widget handed in again, even for the other slot, is kept: deleting it here would leave the
    // new slot pointing at freed memory.
    for (QWidget* old : {m_top.widget, m_bottom.widget})
        if (old && old != top.widget && old != bottom.widget)
            delete old;
    m_top = top;
    m_bottom = bottom;
    m_spacer = spacer;
    for (QWidget* widget : {m_top.widget, m_bottom.widget})
        if (widget) {
            // Changing the parent hides a widget, so it has to be shown again afterwards.
            widget->setParent(this);
            widget->show();
        }
    place();
}

void HarnessPanelColumn::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void HarnessPanelColumn::place()
{
    const QRect inner = rect().marginsRemoved(m_padding);
    const bool both = m_top.kind != Slot::Kind::none && m_bottom.kind != Slot::Kind::none;
    const int height = inner.height();
    const int half = (height - spacing) / 2;
    const int pileHeight = PanelCard::side;

    // Piles first; the panels share what is left, within their caps; the
    // flexible space, when there is one, takes the rest.
    int available = height - (both ? spacing : 0);
    int topHeight = 0;
    int bottomHeight = 0;
    const auto cap = [&](const Slot& slot) {
        return slot.halfHeight ? half : std::numeric_limits<int>::max();
    };
    if (m_top.kind == Slot::Kind::pile)
        available -= (topHeight = pileHeight);
    if (m_bottom.kind == Slot::Kind::pile)
        available -= (bottomHeight = pileHeight);
    available = std::max(0, available);
    const bool topPanel = m_top.kind == Slot::Kind::panel;
    const bool bottomPanel = m_bottom.kind == Slot::Kind::panel;
    if (topPanel && bottomPanel) {
        // The capped one first, the other gets what remains (half each when both are free).
        if (m_top.halfHeight == m_bottom.halfHeight) {
            // With an inner height of 409, available is 401 and half is 200: two free panels get
            // 200 and 201, two capped ones get 200 each and leave one more pixel between them.
            topHeight = std::min(cap(m_top), available / 2);
            bottomHeight = std::min(cap(m_bottom), available - available / 2);
        } else if (m_top.halfHeight) {
            topHeight = std::min(cap(m_top), available);
            bottomHeight = available - topHeight;
        } else {
            bottomHeight = std::min(cap(m_bottom), available);
            topHeight = available - bottomHeight;
        }
    } else if (topPanel) {
        topHeight = std::min(cap(m_top), available);
    } else if (bottomPanel) {
        bottomHeight = std::min(cap(m_bottom), available);
    }
    // Without flexible space a half-high panel still ends at the other slot.
    if (!m_spacer && topPanel && !bottomPanel)
        topHeight = available;

    const auto put = [&](const Slot& slot, int y, int slotHeight) {
        if (!slot.widget)
            return;
        QRect frame(inner.left(), y, inner.width(), slotHeight);
        if (slot.kind == Slot::Kind::pile)
            frame.adjust(-PanelCard::margin, -PanelCard::margin, PanelCard::margin, PanelCard::margin);
        slot.widget->setGeometry(frame);
    };
    put(m_top, inner.top(), topHeight);
    // QRect's bottom is the last pixel row inside it, so one is added to reach the edge that the
    // slot's height is measured up from.
    put(m_bottom, inner.bottom() + 1 - bottomHeight, bottomHeight);
}

} // namespace mirovanti
