#pragma once

class QWidget;

namespace mirovanti {

// What the floating windows ask of the X server and its window manager. Each does
// nothing outside an X11 session.
namespace X11Desktop {

// A compositing manager owns the screen's selection: translucent windows blend.
bool compositorRuns();
// Keeps the window on every virtual desktop (set before it is shown and asked again while shown).
void joinAllDesktops(QWidget& window);

} // namespace X11Desktop
} // namespace mirovanti
