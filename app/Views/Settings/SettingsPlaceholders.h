#pragma once

class QString;
class QWidget;

namespace mirovanti {

// The page of a pane whose settings are not in the program yet.
QWidget* settingsPendingPage();
// What the content column shows when the search lists no pane.
QWidget* settingsNoResultsPage(const QString& search);

} // namespace mirovanti
