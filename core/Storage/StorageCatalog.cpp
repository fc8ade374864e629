#include "core/Storage/StorageCatalog.h"

#include "core/Models/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>

namespace mirovanti::StorageCatalog {

namespace {

bool isInside(const QString& path, const QString& tree)
{
    return path == tree || path.startsWith(tree + QLatin1Char('/'));
}

// The person's keys and the app's own folders, which lie in the home folder
// as a rule, under whichever path the home is reached by.
bool isProtectedInHome(const QString& path, const QString& home, const QStringList& appFolders)
{
    const QString keys[] = {
        home + QStringLiteral("/.ssh"), home + QStringLiteral("/.gnupg"), home + QStringLiteral("/.pki"),
        home + QStringLiteral("/.local/share/keyrings"),
    };
    for (const QString& tree : keys)
        if (isInside(path, tree))
            return true;
    return std::any_of(appFolders.begin(), appFolders.end(),
                       [&](const QString& folder) { return isInside(path, folder); });
}

bool isProtectedCleaned(const QString& path, const QString& home, const QStringList& appFolders)
{
    if (!path.startsWith(QLatin1Char('/')))
        return true;
    const QString exact[] = {
        QStringLiteral("/"), QStringLiteral("/home"), QStringLiteral("/opt"), QStringLiteral("/media"),
        QStringLiteral("/mnt"), QStringLiteral("/tmp"), home, home + QStringLiteral("/.config"),
        home + QStringLiteral("/.local"), home + QStringLiteral("/.local/share"), home + QStringLiteral("/.cache"),
    };
    for (const QString& folder : exact)
        if (path == folder)
            return true;
    // The home folder may itself lie in a system tree (a home under /var):
    // what is in it follows the home's rules alone.
    if (home != QLatin1String("/") && isInside(path, home))
        return isProtectedInHome(path, home, appFolders);
    if (isInside(path, QStringLiteral("/usr/local")))
        return false;
    const QString trees[] = {
        QStringLiteral("/bin"), QStringLiteral("/sbin"), QStringLiteral("/lib"), QStringLiteral("/lib32"),
        QStringLiteral("/lib64"), QStringLiteral("/libx32"), QStringLiteral("/usr"), QStringLiteral("/etc"),
        QStringLiteral("/var"), QStringLiteral("/boot"), QStringLiteral("/root"), QStringLiteral("/srv"),
        QStringLiteral("/snap"), QStringLiteral("/proc"), QStringLiteral("/sys"), QStringLiteral("/dev"),
        QStringLiteral("/run"),
    };
    for (const QString& tree : trees)
        if (isInside(path, tree))
            return true;
    return isProtectedInHome(path, home, appFolders);
}

// The path with the links of its existing parent folders resolved: a link
// inside the home folder may lead into a protected tree.
QString withParentLinksResolved(const QString& path)
{
    QString parent = QFileInfo(path).path();
    QString rest = QFileInfo(path).fileName();
    while (parent != QLatin1String("/") && !QFileInfo::exists(parent)) {
        rest = QFileInfo(parent).fileName() + QLatin1Char('/') + rest;
        parent = QFileInfo(parent).path();
    }
    const QString resolved = QFileInfo(parent).canonicalFilePath();
    if (resolved.isEmpty())
        return path;
    return QDir::cleanPath(resolved + QLatin1Char('/') + rest);
}

// A folder as its links lead, its own last link included.
QString resolvedFolder(const QString& folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? withParentLinksResolved(folder) : canonical;
}

} // namespace

QString homeFolder()
{
    return QDir::cleanPath(QDir::homePath());
}

QString cleanedPath(const QString& path, const QString& home)
{
    QString expanded = path;
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        expanded = home + path.mid(1);
    if (expanded.isEmpty())
        return expanded;
    return QDir::cleanPath(expanded);
}

bool isProtected(const QString& path, const QString& home)
{
    const QString cleaned = cleanedPath(path, home);
    const QStringList appFolders = {
        QDir::cleanPath(AppPaths::support()),
        QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QLatin1Char('/')
                        + AppPaths::supportName),
    };
    if (isProtectedCleaned(cleaned, home, appFolders))
        return true;
    // Tested again as the links lead, the home's and the app's folders too.
    QStringList resolvedAppFolders;
    for (const QString& folder : appFolders)
        resolvedAppFolders << resolvedFolder(folder);
    return isProtectedCleaned(withParentLinksResolved(cleaned), resolvedFolder(home), resolvedAppFolders);
}

QString displayPath(const QString& path, const QString& home)
{
    if (path.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

} // namespace mirovanti::StorageCatalog
