/*
 * Hands a project's folder to a terminal and a path to the file manager, both programs outside
 * this one. The terminal is looked up on the search path and started directly. The file manager is
 * asked over the session bus, and xdg-open is started on the parent folder only when that call
 * returns an error.
 */
#include "Views/AppActions.h"

#include "Models/Project.h"
#include "System/ChildProcess.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

namespace mirovanti::AppActions {

namespace {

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
    options.newProcessGroup = true;
    // A failed start arrives as an exception; it ends here as a warning, since one caller is a
    // reply handler run from the event loop.
    try {
        ChildProcess::start(options);
    } catch (const ChildProcessError& error) {
        qWarning("Mirovanti: cannot start %s: %s", qUtf8Printable(name), error.what());
    }
}

} // namespace

void openInTerminalApp(const Project& project)
{
    startDesktopProgram(QStringLiteral("x-terminal-emulator"), {}, project.path);
}

void revealInFileManager(const QString& path)
{
    QDBusMessage request = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // The interface takes URIs, not plain paths.
    request << QStringList {QUrl::fromLocalFile(path).toString()} << QString();
    // The call does not block. The watcher has no parent, so the handler deletes it, on success as
    // well as on error.
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(request));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [watcher, path] {
        watcher->deleteLater();
        if (!watcher->isError())
            return;
        // For /a/b.txt this is /a: the fallback opens the folder without selecting the item.
        const QString folder = QFileInfo(path).absolutePath();
        startDesktopProgram(QStringLiteral("xdg-open"), {folder}, folder);
    });
}

} // namespace mirovanti::AppActions
