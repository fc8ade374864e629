#pragma once

class QDialog;
class QWidget;

namespace mirovanti {

// Shows a dialog as a card over the dimmed content of `window`, as the app's
// sheets are, rather than as a window of its own. Its keys stay a dialog's:
// Escape rejects, Return presses its default button. Its first field takes
// the focus (its default button when it has none), and the dimmed surface goes
// once the dialog finishes. The card paints its own ground (`paintPanelCard`).
void openAsCard(QDialog& dialog, QWidget& window);

} // namespace mirovanti
