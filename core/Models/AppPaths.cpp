/*
 * Works out the program's folders, logs and executable, and takes over data left under former
 * names. support settles the folder through resolveSupport, which moves a former folder to the new
 * name and leaves a link behind. Settings and web data are copied instead of moved, and what the
 * target already has is kept, so the first former identifier in the list wins. Each of these two
 * copies records a flag in Defaults after it ends, and a set flag skips it next time.
 */
#include "core/Models/AppPaths.h"

#include "core/Foundation/Defaults.h"
#include "core/Foundation/SupportFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace mirovanti::AppPaths {

namespace {

const QStringList legacyExecutables = {
    QStringLiteral("Brisenta.app/Contents/MacOS/Brisenta"),
    QStringLiteral("Brisenta.app/Contents/MacOS/Qelmar"),
    QStringLiteral("Qelmar.app/Contents/MacOS/Qelmar"),
};

const QString defaultsMigratedKey = QStringLiteral("mirovanti.defaultsMigrated");
const QString webDataMigratedKey = QStringLiteral("mirovanti.webDataMigrated");

// The identifier of the running build; the installed program is the product.
QString ownBundleID() { return bundleID(); }

// Reads the item's own attributes: a link to a folder is not a folder here.
bool isRealDirectory(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A link counts even when its target is gone, so nothing is created over it.
bool exists(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

QString errorText() { return QString::fromLocal8Bit(std::strerror(errno)); }

bool copyRecursively(const QString& source, const QString& destination)
{
    const QFileInfo info(source);
    // Tested before isDir, which follows links: a link is made again, not entered, so one that
    // points to a parent cannot recurse without end.
    if (info.isSymLink())
        return QFile::link(info.symLinkTarget(), destination);
    if (!info.isDir())
        return QFile::copy(source, destination);
    if (!makeSupportFolder(destination))
        return false;
    for (const QString& name : supportFolderNames(source, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (!copyRecursively(QDir(source).filePath(name), destination + QLatin1Char('/') + name))
            return false;
    return true;
}

void copyIfAbsent(const QString& source, const QString& destination)
{
    if (!exists(source) || exists(destination))
        return;
    // A failure is logged and not passed on, so the remaining copies go ahead.
    if (!makeSupportFolder(QFileInfo(destination).absolutePath()) || !copyRecursively(source, destination))
        qWarning("Mirovanti: could not copy %s to %s: %s", qPrintable(source), qPrintable(destination),
                 "the copy failed");
}

} // namespace

QString bundleID() { return QStringLiteral("dev.mirovanti.Mirovanti"); }

QString executable()
{
    // Set where the running program is not the application itself (its tests).
    if (const QString named = qEnvironmentVariable("MIROVANTI_EXECUTABLE"); !named.isEmpty())
        return named;
    // applicationFilePath needs an application object; before one exists, the /proc link names the
    // running file.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

bool isPackaged()
{
    return !QFileInfo::exists(QFileInfo(executable()).absolutePath() + QStringLiteral("/CMakeCache.txt"));
}

QStringList legacyBundleIDs()
{
    return {QStringLiteral("dev.mirovanti.Brisenta"), QStringLiteral("dev.qelmar.Planner"),
            QStringLiteral("dev.brisenta.Brisenta")};
}

QString resolveSupport(const QString& base, bool withMigration)
{
    const QString fresh = base + QLatin1Char('/') + supportName;
    if (!withMigration) {
        // Only looks: the first name that exists is used where it is, a former one included, and
        // nothing is renamed.
        for (const QString& name : QStringList {supportName} + legacySupportNames)
            if (exists(base + QLatin1Char('/') + name))
                return base + QLatin1Char('/') + name;
        makeSupportFolder(fresh);
        return fresh;
    }
    // With both former folders present, "Brisenta" is renamed to "Mirovanti"; then "Qelmar" finds
    // that name taken and stays where it is with a warning.
    for (const QString& name : legacySupportNames) {
        const QString old = base + QLatin1Char('/') + name;
        // Skips the link that an earlier run left under this name, so a second start has nothing
        // to move.
        if (!isRealDirectory(old))
            continue;
        if (exists(fresh)) {
            qWarning("Mirovanti: both %s and %s exist; leaving %s untouched", qPrintable(fresh), qPrintable(old),
                     qPrintable(name));
            continue;
        }
        if (::rename(QFile::encodeName(old).constData(), QFile::encodeName(fresh).constData()) == 0) {
            // The link target is relative, just the new name, so it still holds when the base
            // folder is moved. A failed link is only logged, as the data has already moved.
            if (::symlink(QFile::encodeName(supportName).constData(), QFile::encodeName(old).constData()) != 0)
                qWarning("Mirovanti: could not link %s to %s: %s", qPrintable(old), qPrintable(fresh),
                         qPrintable(errorText()));
            continue;
        }
        // Read at once, as the lstat calls below may overwrite errno.
        const QString reason = errorText();
        if (exists(fresh) && !isRealDirectory(old))
            continue; // another process moved it first
        qWarning("Mirovanti: could not move %s to %s: %s; staying on the old directory", qPrintable(old),
                 qPrintable(fresh), qPrintable(reason));
        // The data is still here, so the old folder stays in use instead of starting an empty one.
        return old;
    }
    if (!exists(fresh))
        makeSupportFolder(fresh);
    return fresh;
}

const QString& support()
{
    // A function-local static is initialised once, with concurrent callers waiting.
    static const QString folder
        = resolveSupport(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation), ownBundleID() == bundleID());
    return folder;
}

QString support(const QString& relative, bool isDirectory)
{
    QString path = support() + QLatin1Char('/') + relative;
    if (isDirectory && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

QString userLogsFolder()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // The XDG default when the variable is unset or empty.
    if (state.isEmpty())
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/log");
}

QString log(const QString& name)
{
    return userLogsFolder() + QStringLiteral("/Mirovanti-") + name + QStringLiteral(".log");
}

bool isLegacyExecutable(const QString& path)
{
    // The slash asks for a whole folder name: "/opt/Qelmar.app/Contents/MacOS/Qelmar" matches,
    // "/opt/MyQelmar.app/Contents/MacOS/Qelmar" does not.
    for (const QString& executable : legacyExecutables)
        if (path == executable || path.endsWith(QLatin1Char('/') + executable))
            return true;
    return false;
}

void copyLegacyDefaults(Defaults& target, const QStringList& legacyDomains, const QString& ownIdentifier)
{
    for (const QString& domain : legacyDomains) {
        if (domain == ownIdentifier || !Defaults::domainExists(domain))
            continue;
        const Defaults former(domain);
        // A key already in the target is kept, be it the user's own or one from an earlier domain.
        for (const QString& key : former.keys())
            if (!target.contains(key))
                target.setValue(key, former.value(key));
    }
}

void migrateDefaultsIfNeeded()
{
    Defaults& defaults = Defaults::standard();
    if (defaults.boolValue(defaultsMigratedKey))
        return;
    copyLegacyDefaults(defaults, legacyBundleIDs(), ownBundleID());
    // Set after the copy, so a run cut short starts over; keys it had already copied are then
    // skipped.
    defaults.setValue(defaultsMigratedKey, true);
    defaults.sync();
}

void copyLegacyWebData(const QString& library, const QStringList& sourceIDs, const QString& targetID)
{
    const QString webKit = library + QStringLiteral("/WebKit/");
    const QString storages = library + QStringLiteral("/HTTPStorages/");
    for (const QString& source : sourceIDs) {
        copyIfAbsent(webKit + source, webKit + targetID);
        copyIfAbsent(storages + source, storages + targetID);
        copyIfAbsent(storages + source + QStringLiteral(".binarycookies"),
                     storages + targetID + QStringLiteral(".binarycookies"));
        // The whole-folder copy above does nothing once the target folder exists, so stores of
        // later identifiers are added here one by one, each only under a name still free.
        const QString stores = webKit + source + QStringLiteral("/WebsiteDataStore");
        const QString targetStores = webKit + targetID + QStringLiteral("/WebsiteDataStore");
        for (const QString& entry : supportFolderNames(stores, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            copyIfAbsent(stores + QLatin1Char('/') + entry, targetStores + QLatin1Char('/') + entry);
    }
}

void migrateWebDataIfNeeded()
{
    if (ownBundleID() != bundleID())
        return;
    Defaults& defaults = Defaults::standard();
    if (defaults.boolValue(webDataMigratedKey))
        return;
    copyLegacyWebData(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation), legacyBundleIDs(),
                      bundleID());
    defaults.setValue(webDataMigratedKey, true);
    defaults.sync();
}

} // namespace mirovanti::AppPaths
