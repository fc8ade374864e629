#include "Tasks/ProjectDirectory.h"

#include "Tasks/HostFileCalls.h"

#include <QSet>
#include <map>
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

QString child(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

QString resolveWith(const QString& root, const HostFileCalls& calls)
{
    const QString current = child(root, currentName);
    const QString legacy = child(root, legacyName);
    const auto migration = rootMigrationLock(calls.host(), root);
    const std::lock_guard guard(*migration);

    if (!calls.present(legacy))
        return current;
    if (calls.present(current)) {
        if (firstLegacyNotice(root))
            qWarning("Project metadata: using %s; leaving legacy %s untouched", qUtf8Printable(current),
                     qUtf8Printable(legacy));
        return current;
    }
    try {
        calls.move(legacy, current);
        return current;
    } catch (const std::exception& error) {
        // Another process may have moved it first: then its result is ours.
        try {
            calls.stat(current);
            return current;
        } catch (...) {
        }
        qWarning("Project metadata migration failed for %s: %s", qUtf8Printable(root), error.what());
        return legacy;
    }
}

QString resolve(const QString& root, BlockingProjectHost& host)
{
    return resolveWith(root, HostFileCalls(host));
}

QFuture<QString> resolveAsync(const QString& root, std::shared_ptr<ProjectHost> host)
{
    return TaskBoardWork::run([root, host] { return resolveWith(root, HostFileCalls(*host)); });
}

QString peek(const QString& root, ProjectHost& host)
{
    const QString current = child(root, currentName);
    const QString legacy = child(root, legacyName);
    if (host.existence(legacy).kind == HostExistence::Kind::Missing)
        return current;
    return host.existence(current).kind == HostExistence::Kind::Missing ? legacy : current;
}

QFuture<bool> exists(const QString& path, std::shared_ptr<ProjectHost> host)
{
    return TaskBoardWork::run([path, host] { return HostFileCalls(*host).present(path); });
}

} // namespace mirovanti::ProjectDirectory
