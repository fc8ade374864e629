#pragma once

class QLayout;

namespace mirovanti {

// Empties a layout, nested layouts too. The widgets leave at once but are
// deleted later: one of them may be the button whose click caused this.
void clearLayout(QLayout* layout);

} // namespace mirovanti
