#pragma once

class QApplication;

namespace mirovanti {

// After a message box closes, the window it was shown over takes the keyboard
// back (the main window for a box over none): left without an active window,
// the app's shortcuts (Ctrl+Q) would wait for a click first. Installed once on
// the application.
void returnKeyboardAfterAlerts(QApplication& app);

} // namespace mirovanti
