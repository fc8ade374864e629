#include "core/Tasks/ProjectDirectory.h"

#include "core/Host/HostFiles.h"

#include <QSet>
#include <map>
#include <memory>
#include <mutex>

namespace mirovanti::ProjectDirectory {

namespace {

std::mutex& directoryStateMutex()
{
    static std::mutex mutex;
    return mutex;
}

// One lock per project root and host, so a root's legacy folder is moved by
// one resolution at a time in this process.
std::shared_ptr<std::mutex> rootMigrationLock(const ProjectHost& host, const QString& root)
{
    static std::map<QString, std::shared_ptr<std::mutex>> locks;
    const std::lock_guard guard(directoryStateMutex());
    auto& lock = locks[host.id() + QLatin1Char('\n') + root];
    if (!lock)
        lock = std::make_shared<std::mutex>();
    return lock;
}

// True the first time a root is met with both folders present.
bool firstLegacyNotice(const QString& root)
{
    static QSet<QString> reported;
    const std::lock_guard guard(directoryStateMutex());
    if (reported.contains(root))
        return false;
    reported.insert(root);
    return true;
}

} // namespace

QString child(const QString& folder, const QString& entry)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + entry : folder + QLatin1Char('/') + entry;
}

const QByteArray runtimeIgnoreText = QByteArrayLiteral(
    "# Written by Mirovanti: files that exist only while it runs.\n"
    "/tasks/.lock\n"
    // What an unfinished board write replaces, until the next reader puts it back.
    "/tasks/.journal\n"
    // Such a journal that could not be read, kept aside.
    "/tasks/.journal.unreadable-*\n"
    "/memory/**/.*.new-*\n"
    // An atomic write's temporary where the file system has no unnamed files.
    ".*.????????????????????????????????\n");

void ignoreRuntimeFiles(const QString& folder, HostFiles& files)
{
    const QString path = child(folder, QStringLiteral(".gitignore"));
    if (exists(path, files))
        return;
    try {
        files.write(path, runtimeIgnoreText);
    } catch (const std::exception& error) {
        qWarning("Project metadata: could not write %s: %s", qUtf8Printable(path), error.what());
    }
}

bool exists(const QString& path, HostFiles& files)
{
    try {
        files.stat(path);
        return true;
    } catch (const HostError& error) {
        return error.kind() != HostError::Kind::NotFound;
    } catch (...) {
        return true;
    }
}

QString resolve(const QString& root, HostFiles& files)
{
    const QString current = child(root, name);
    const QString legacy = child(root, legacyName);
    const auto migration = rootMigrationLock(files.host(), root);
    const std::lock_guard guard(*migration);

    if (!exists(legacy, files))
        return current;
    if (exists(current, files)) {
        if (firstLegacyNotice(root))
            qWarning("Project metadata: using %s; leaving legacy %s untouched", qUtf8Printable(current),
                     qUtf8Printable(legacy));
        return current;
    }
    try {
        files.move(legacy, current);
        return current;
    } catch (const std::exception& error) {
        // Another process may have moved it first: then its result is ours.
        try {
            files.stat(current);
            return current;
        } catch (...) {
        }
        qWarning("Project metadata migration failed for %s: %s", qUtf8Printable(root), error.what());
        return legacy;
    }
}

QString peek(const QString& root, ProjectHost& host)
{
    const QString current = child(root, name);
    const QString legacy = child(root, legacyName);
    if (host.existence(legacy).kind == HostExistence::Kind::Missing)
        return current;
    return host.existence(current).kind == HostExistence::Kind::Missing ? legacy : current;
}

} // namespace mirovanti::ProjectDirectory
