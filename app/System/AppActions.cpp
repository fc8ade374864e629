/*
 * Carries out requests that reach past one view: triggering menu items, starting desktop programs,
 * showing files and closing editor tabs. Showing a file first asks the file manager over D-Bus; if
 * that call ends in an error, openFolder tries xdg-open, and an alert appears if this fails too.
 * Closing a tab goes from closeEditorTab through settleUnsavedDocuments, which asks the
 * replaceable question and runs its callback once the edits are dropped or written. The file
 * manager, xdg-open and the saves answer through the event loop, so these functions may return
 * before the outcome is known.
 */
#include "app/System/AppActions.h"

#include "app/Editor/EditorDocument.h"
#include "app/Editor/EditorRegistry.h"
#include "app/Models/Project.h"
#include "app/Widgets/Alerts.h"
#include "app/Widgets/AppWindows.h"
#include "app/Store/ProjectStore.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Host/HostFutures.h"
#include "core/System/ChildProcess.h"
#include "app/Widgets/FolderPanel.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>
#include <memory>

namespace mirovanti::AppActions {

namespace {

// Titles are compared whole, so a mnemonic's & or a trailing … has to be in the text asked for. An
// item is tested before its submenu, and a submenu is searched to the bottom before the next
// sibling.
QAction* searchMenuActions(const QList<QAction*>& actions, const QString& title)
{
    for (QAction* action : actions) {
        if (action->text() == title)
            return action;
        if (QMenu* submenu = action->menu())
            if (QAction* found = searchMenuActions(submenu->actions(), title))
                return found;
    }
    return nullptr;
}

// Starts a desktop program and lets it run on its own; the folder is its
// working directory or its one argument, never part of a command line.
void startDesktopProgram(const QString& name, const QStringList& arguments, const QString& folder)
{
    const QString executable = QStandardPaths::findExecutable(name);
    if (executable.isEmpty()) {
        qWarning("Mirovanti: %s is not on the search path", qUtf8Printable(name));
        return;
    }
    ChildProcess::Options options;
    options.executable = executable;
    options.arguments = arguments;
    options.environment = ChildProcess::currentEnvironment();
    options.workingDirectory = folder;
    // In a process group of its own the program is not hit by signals sent to the app's group,
    // such as Ctrl+C in the terminal the app was started from.
    options.newProcessGroup = true;
    options.lifetime = ChildProcess::Lifetime::Detached;
    try {
        ChildProcess::start(options);
    } catch (const ChildProcessError& error) {
        qWarning("Mirovanti: cannot start %s: %s", qUtf8Printable(name), error.what());
    }
}

} // namespace

QAction* menuItem(const QMenuBar& menuBar, const QString& title)
{
    return searchMenuActions(menuBar.actions(), title);
}

QAction* menuItem(const QMenu& menu, const QString& title)
{
    return searchMenuActions(menu.actions(), title);
}

void openClaudeAccounts()
{
    QMainWindow* window = AppWindows::shared().mainWindow();
    if (!window)
        return;
    AppWindows::activate(*window);
    if (QAction* item = menuItem(*window->menuBar(), QStringLiteral("Claude Accounts…")))
        item->trigger();
}

bool openExistingProjectFolder(ProjectStore& store, const std::optional<QUuid>& areaID)
{
    // Tested first, so a read-only store never brings up the panel.
    if (store.isReadOnly())
        return false;
    const auto folders = FolderPanel::choose(
        {QDir::homePath(), QStringLiteral("Add"), QStringLiteral("Choose one or more project folders"), true});
    if (!folders)
        return false;
    for (const QString& folder : *folders)
        store.addProject(folder, std::nullopt, areaID);
    return true;
}

void openInTerminalApp(const Project& project)
{
    startDesktopProgram(QStringLiteral("x-terminal-emulator"), {}, project.path);
}

namespace {

// Asks the desktop's file manager to show the items; `fallBack` when none answers.
void askFileManager(const QString& member, const QStringList& paths, std::function<void()> fallBack)
{
    // ShowItems and ShowFolders take the same arguments, a list of URIs and then a startup id, so
    // only the member differs; the two values streamed in below must keep that order.
    QDBusMessage request = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), member);
    QStringList uris;
    for (const QString& path : paths)
        uris << QUrl::fromLocalFile(path).toString();
    request << uris << QString();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        fallBack();
        return;
    }
    // A file manager answers at once; one being started by the bus gets a few seconds, not the bus's 25.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(request, 5000));
    // The watcher has no parent and frees itself here, by deleteLater because it is still emitting
    // the signal. A missing service, a refused call and the 5000 ms limit all arrive as an error,
    // so the fallback runs at most once.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [watcher, fallBack] {
        watcher->deleteLater();
        if (watcher->isError())
            fallBack();
    });
}

} // namespace

void revealInFileManager(const QString& path)
{
    // Naming QStringList picks the list overload; passing the bare path would call this function
    // again without end.
    revealInFileManager(QStringList {path});
}

void revealInFileManager(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    // No file manager on the bus: a folder opens itself, a file the folder it is in.
    askFileManager(QStringLiteral("ShowItems"), paths, [path = paths.first()] {
        // Looked at only when the fallback runs: /tmp/a/b.txt opens /tmp/a, and so does a path
        // that is gone by then, as it is no directory any more.
        const QFileInfo item(path);
        openFolder(item.isDir() ? item.absoluteFilePath() : item.absolutePath());
    });
}

void showFolder(const QString& folder)
{
    askFileManager(QStringLiteral("ShowFolders"), {folder}, [folder] { openFolder(folder); });
}

void openFolder(const QString& folder)
{
    // Said over the window: a click that shows nothing must not look like a click that was missed.
    const auto unanswered = [folder] {
        QMessageBox* box = makeWarningAlert(QStringLiteral("No file manager answered"),
                                            QStringLiteral("“%1” couldn’t be shown.").arg(folder),
                                            AppWindows::shared().mainWindow());
        box->setTextFormat(Qt::PlainText);
        // open() returns at once, so the box has to delete itself when it is closed.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->addButton(QMessageBox::Ok);
        box->open();
    };
    const QString executable = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (executable.isEmpty()) {
        unanswered();
        return;
    }
    ChildProcess::Options options;
    options.executable = executable;
    options.arguments = {folder};
    options.environment = ChildProcess::currentEnvironment();
    options.workingDirectory = folder;
    options.newProcessGroup = true;
    options.lifetime = ChildProcess::Lifetime::Detached;
    std::unique_ptr<ChildProcess> child;
    try {
        child = ChildProcess::start(options);
    } catch (const ChildProcessError&) {
        unanswered();
        return;
    }
    // xdg-open exits non-zero when no program of the desktop takes the folder.
    ChildProcess* opener = child.release();
    // The handle was released from its unique_ptr because it has to outlive this call to report
    // the exit; this handler deletes it. Death by a signal counts as a failure too, whatever the
    // code says.
    QObject::connect(opener, &ChildProcess::finished, opener, [opener, unanswered](ChildProcess::ExitStatus status) {
        opener->deleteLater();
        if (status.signaled || status.code != 0)
            unanswered();
    });
}

namespace {

UnsavedAnswer askAboutUnsavedDocuments(const QStringList& names)
{
    // One name is quoted, several are only counted: a.txt and b.txt give “2 files”.
    std::unique_ptr<QMessageBox> box(makeWarningAlert(
        names.size() == 1 ? QStringLiteral("Do you want to save the changes you made to “%1”?").arg(names.front())
                          : QStringLiteral("Do you want to save the changes you made to %1 files?").arg(names.size()),
        QStringLiteral("Your changes will be lost if you don’t save them."), AppWindows::shared().mainWindow()));
    // A file's name is shown as it is, never as markup.
    box->setTextFormat(Qt::PlainText);
    QPushButton* save = box->addButton(QStringLiteral("Save"), QMessageBox::AcceptRole);
    QPushButton* dontSave = box->addButton(QStringLiteral("Don’t Save"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(save);
    // Esc and the box's close button count as Cancel.
    box->setEscapeButton(cancel);
    box->exec();
    if (box->clickedButton() == save)
        return UnsavedAnswer::save;
    return box->clickedButton() == dontSave ? UnsavedAnswer::dontSave : UnsavedAnswer::cancel;
}

} // namespace

std::function<UnsavedAnswer(const QStringList& names)>& unsavedQuestion()
{
    // One function object for the whole program, handed out by reference: assigning to the result
    // changes each later question.
    static std::function<UnsavedAnswer(const QStringList&)> question = askAboutUnsavedDocuments;
    return question;
}

void settleUnsavedDocuments(
    const QString& hostID, const QStringList& paths, QObject* context, std::function<void()> settled)
{
    std::vector<EditorDocument*> dirty;
    QStringList names;
    // Only paths with an open, changed document count. Both lists grow together, so the question
    // names the very documents acted on below.
    for (const QString& path : paths)
        if (EditorDocument* document = EditorRegistry::shared().find(hostID, path); document && document->isDirty()) {
            dirty.push_back(document);
            names << QFileInfo(path).fileName();
        }
    if (dirty.empty()) {
        settled();
        return;
    }
    switch (unsavedQuestion()(names)) {
    case UnsavedAnswer::cancel: return;
    case UnsavedAnswer::dontSave:
        for (EditorDocument* document : dirty)
            document->reloadFromDisk();
        settled();
        return;
    case UnsavedAnswer::save: break;
    }
    // A write's answer may land after this returns: closing waits for all of them.
    struct Answers {
        std::size_t left;
        bool failed = false;
        std::function<void()> settled;
    };
    // The count is full before the first save starts; counting up in the loop could let an early
    // answer reach zero while other saves are still to begin. With three documents answering true,
    // false, true, left goes 2, 1, 0 and failed stays true from the second on, so settled never
    // runs.
    auto answers = std::make_shared<Answers>(Answers {dirty.size(), false, std::move(settled)});
    for (EditorDocument* document : dirty)
        receivedBy(context, document->saveFinished()).then(context, [answers](QFuture<bool> saved) {
            bool written = false;
            // A write that throws counts as not written; the exception ends here so that the count
            // below still goes down.
            try {
                written = awaitHostResult(saved);
            } catch (const std::exception&) {
            }
            answers->failed = answers->failed || !written;
            if (--answers->left == 0 && !answers->failed)
                answers->settled();
        });
}

void closeEditorTab(ProjectStore& store, const QUuid& projectID, const QString& path)
{
    const std::optional<Project> project = store.project(projectID);
    if (!project)
        return;
    // A document another project lists stays open, edits and all, when this tab closes.
    const auto listsIt = [&](const Project& other) {
        // A path names a file only within its host, so the same path on another host does not
        // count. The id test leaves out the project whose tab closes.
        return other.id != projectID && other.hostID == project->hostID && other.editorFiles.contains(path);
    };
    const bool listedElsewhere
        = std::any_of(store.projects().begin(), store.projects().end(), listsIt) || listsIt(store.general());
    // Holds the store by reference and may run after this function has returned, which is why the
    // store is also the context below.
    const auto close = [&store, path, projectID] { store.closeEditorFile(path, projectID); };
    if (listedElsewhere)
        close();
    else
        settleUnsavedDocuments(EditorRegistry::hostID(*project), {path}, &store, close);
}

} // namespace mirovanti::AppActions
