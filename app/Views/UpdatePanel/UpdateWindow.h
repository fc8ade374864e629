#pragma once

#include <functional>

class QWidget;

namespace mirovanti {

// The single floating update panel.
namespace UpdateWindow {

// Shows the panel at the bottom right of the active screen, fading in, or
// raises the one already shown.
void present();
// Fades the panel out; nothing when none is shown.
void close();
// The panel on screen, if any.
QWidget* panel();
// What "Relaunch" does: the application quits for the update.
void setRelaunch(std::function<void()> relaunch);
void relaunch();

} // namespace UpdateWindow
} // namespace mirovanti
