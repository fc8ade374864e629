#include "Views/AppActions.h"

#include "Editor/EditorDocument.h"
#include "Editor/EditorRegistry.h"
#include "Models/Project.h"
#include "Shell/AppWindows.h"
#include "Store/ProjectStore.h"
#include "System/ChildProcess.h"
#include "Views/FolderPanel.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>

namespace mirovanti::AppActions {

namespace {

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
    const QString terminal = QStandardPaths::findExecutable(QStringLiteral("x-terminal-emulator"));
    if (terminal.isEmpty())
        return;
    ChildProcess::Options options;
    options.executable = terminal;
    options.environment = ChildProcess::currentEnvironment();
    options.workingDirectory = project.path;
    options.newProcessGroup = true;
    try {
        ChildProcess::start(options)->detach();
    } catch (const std::exception&) {
        // Not reported: the terminal simply does not appear.
    }
}

void revealInFileManager(const QString& path)
{
    QDBusMessage show = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    show << QStringList {QUrl::fromLocalFile(path).toString()} << QString();
    // Without a file manager on the bus, the folder that holds the item opens.
    auto* answer = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(show, 3000));
    QObject::connect(answer, &QDBusPendingCallWatcher::finished, answer, [answer, path] {
        answer->deleteLater();
        if (answer->isError())
            QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).path()));
    });
}

namespace {

UnsavedAnswer askAboutUnsavedDocuments(const QStringList& names)
{
    QMessageBox box(AppWindows::shared().mainWindow());
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(QStringLiteral("Mirovanti"));
    box.setText(names.size() == 1
                    ? QStringLiteral("Do you want to save the changes you made to “%1”?").arg(names.front())
                    : QStringLiteral("Do you want to save the changes you made to %1 files?").arg(names.size()));
    box.setInformativeText(QStringLiteral("Your changes will be lost if you don’t save them."));
    QPushButton* save = box.addButton(QStringLiteral("Save"), QMessageBox::AcceptRole);
    QPushButton* dontSave = box.addButton(QStringLiteral("Don’t Save"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(save);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == save)
        return UnsavedAnswer::save;
    return box.clickedButton() == dontSave ? UnsavedAnswer::dontSave : UnsavedAnswer::cancel;
}

} // namespace

std::function<UnsavedAnswer(const QStringList& names)>& unsavedQuestion()
{
    static std::function<UnsavedAnswer(const QStringList&)> question = askAboutUnsavedDocuments;
    return question;
}

bool settleUnsavedDocuments(const QStringList& paths)
{
    std::vector<EditorDocument*> dirty;
    QStringList names;
    for (const QString& path : paths)
        if (EditorDocument* document = EditorRegistry::shared().document(path); document && document->isDirty()) {
            dirty.push_back(document);
            names << QFileInfo(path).fileName();
        }
    if (dirty.empty())
        return true;
    switch (unsavedQuestion()(names)) {
    case UnsavedAnswer::cancel: return false;
    case UnsavedAnswer::dontSave:
        for (EditorDocument* document : dirty)
            document->reloadFromDisk();
        return true;
    case UnsavedAnswer::save: break;
    }
    bool saved = true;
    for (EditorDocument* document : dirty)
        saved = document->save() && saved;
    return saved;
}

} // namespace mirovanti::AppActions
