#pragma once

#include <QString>
#include <QStringList>
#include <QUuid>
#include <functional>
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
// Starts the desktop's terminal (`x-terminal-emulator` on the search path)
// in the project's folder. Nothing is reported when there is none.
void openInTerminalApp(const Project& project);
// Shows the file or folder selected in the desktop's file manager. When no
// file manager answers that request it opens the folder itself, or the one
// holding a file, through openFolder.
void revealInFileManager(const QString& path);
// Shows all the files selected in one file manager window; without a file
// manager, the folder of the first one opens.
void revealInFileManager(const QStringList& paths);
// Opens the folder itself in the desktop's file manager; when none answers,
// through openFolder.
void showFolder(const QString& folder);
// Opens the folder with the desktop's program for folders; an alert over the
// main window says so when there is none or it gives up.
void openFolder(const QString& folder);

enum class UnsavedAnswer { save, dontSave, cancel };
// Before documents with unsaved edits close: asks Save, Don't Save or Cancel
// and saves or drops the edits. `settled` runs, on `context`'s thread, once
// closing may go on: at once when nothing is unsaved or the edits are
// dropped, after every save has answered written. It never runs when the
// person cancels or a save fails (its document keeps its edits).
void settleUnsavedDocuments(
    const QString& hostID, const QStringList& paths, QObject* context, std::function<void()> settled);
// The question, given the files' names; replaceable by tests.
std::function<UnsavedAnswer(const QStringList& names)>& unsavedQuestion();
// Closes one of the project's editor tabs. A file with unsaved edits that no
// other project of its host lists is settled first; it stays open unless settled.
void closeEditorTab(ProjectStore& store, const QUuid& projectID, const QString& path);

} // namespace AppActions
} // namespace mirovanti
