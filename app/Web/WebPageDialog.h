#pragma once

// The sheets a page's script asks for: alert, confirm and prompt, window-modal
// over the tab's window, with the page's texts shown as plain text.

#include <QString>
#include <optional>

class QWidget;

namespace mirovanti {

namespace WebPageDialog {

enum class Kind { alert, confirm, prompt };

// Blocks (in a nested event loop) until the sheet ends. The answer: for
// confirm and prompt, whether "OK" ended it, with the field's text for a
// prompt; none when cancelled.
std::optional<QString> ask(QWidget* window, Kind kind, const QString& host, const QString& message,
                           const QString& defaultText = {});

} // namespace WebPageDialog

} // namespace mirovanti
