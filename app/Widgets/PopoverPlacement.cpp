/*
 * Finds the global area open to a popover and clamps a frame's corner into it.
 */
#include "app/Widgets/PopoverPlacement.h"

#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace mirovanti {

QRect popoverRoom(const QWidget& anchor)
{
    const QWidget* window = anchor.window();
    QRect room(window->mapToGlobal(QPoint(0, 0)), window->size());
    if (const QScreen* screen = anchor.screen())
        room &= screen->availableGeometry();
    return room;
}

QPoint keptInside(const QRect& frame, const QRect& room)
{
    // The inner max keeps the upper bound from dropping below the lower one, which std::clamp
    // forbids. In a room from 0 to 99, a frame 30 wide stops at 70, one 150 wide at 0.
    const int x = std::clamp(frame.x(), room.left(), std::max(room.left(), room.right() + 1 - frame.width()));
    const int y = std::clamp(frame.y(), room.top(), std::max(room.top(), room.bottom() + 1 - frame.height()));
    return { x, y };
}

} // namespace mirovanti
