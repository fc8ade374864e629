#pragma once

class QString;
class QWidget;

namespace mirovanti {

// What the content column shows when the search lists no pane.
QWidget* settingsNoResultsPage(const QString& search);

} // namespace mirovanti
