#pragma once

#include <QString>
#include <QUuid>
#include <optional>

class QAction;
class QMenu;
class QMenuBar;

namespace mirovanti {

class ProjectStore;
struct Project;

// Actions several views need that act on the application as a whole.
namespace AppActions {

// The first item titled exactly so, depth first in menu order.
QAction* menuItem(const QMenuBar& menuBar, const QString& title);
QAction* menuItem(const QMenu& menu, const QString& title);
// Brings the app forward and triggers the menu's "Claude Accounts…".
void openClaudeAccounts();
// Asks for one or more folders and adds each as a project in the area; false
// when the person cancelled.
bool openExistingProjectFolder(ProjectStore& store, const std::optional<QUuid>& areaID);
// Opens the desktop's terminal in the project's folder.
void openInTerminalApp(const Project& project);
// Shows the item selected in the desktop's file manager, else opens its folder.
void revealInFileManager(const QString& path);

} // namespace AppActions
} // namespace mirovanti
