#pragma once

#include <QPoint>
#include <QRect>

class QWidget;

namespace mirovanti {

// Where a popover of the control may stand, in global coordinates: the
// control's window, within the usable part of its screen.
QRect popoverRoom(const QWidget& anchor);

// The top-left corner that brings the frame inside the room, shifting it as
// little as possible; a frame larger than the room keeps the room's top-left.
QPoint keptInside(const QRect& frame, const QRect& room);

} // namespace mirovanti
