#pragma once

class QDialog;

namespace mirovanti {

// The hand-off's dialogs belong to the window the person works in: made as children of the active window,
// they are window-modal and centred over it; with no active window they are centred on the screen.
void placeHandoffDialog(QDialog& dialog);

} // namespace mirovanti
