/*
 * Copies dropped or pasted items into one private folder under names not yet in use, and clears
 * old ones out. stage() takes a free name from uniqueURL(), copies the item there and removes
 * whatever was made if the copy fails. needsStaging() tells which paths call for this by comparing
 * path text, and prune() judges entries by their modification time, which stage() sets to now.
 */
#include "app/Terminal/DropInbox.h"

#include "core/Foundation/SupportFiles.h"
#include "core/Models/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <sys/stat.h>

namespace mirovanti::DropInbox {

namespace {

// Copies are the owner's alone: files 0600, folders 0700.
bool copyItem(const QString& source, const QString& destination)
{
    const QFileInfo info(source);
    // Only a real folder is walked below; a link to one is not, so links that form a loop cannot
    // keep the recursion going.
    if (!info.isDir() || info.isSymLink())
        return QFile::copy(source, destination)
            && (info.isSymLink() || QFile::setPermissions(destination, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // mkdir fails when the name exists, so a copy is not merged into an older folder; chmod sets
    // the mode whatever the umask left.
    if (!QDir().mkdir(destination) || ::chmod(QFile::encodeName(destination).constData(), 0700) != 0)
        return false;
    const QDir folder(source);
    for (const QString& name : folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (!copyItem(folder.filePath(name), destination + QLatin1Char('/') + name))
            return false;
    }
    return true;
}

// An item of that name exists, a dangling link included.
bool isTaken(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

void removeItem(const QString& path)
{
    // A link to a folder is removed as a link; removing recursively through it would empty the
    // folder it points to.
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

} // namespace

QString directory()
{
    // Private: what lands here was meant for one chat or terminal only.
    const QString folder = AppPaths::support(QStringLiteral("drops"));
    makePrivateFolder(folder);
    return folder;
}

QString uniqueURL(const QString& name, const QDateTime& now)
{
    const QString folder = directory();
    const QString stamp = now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString fileName = name.section(QLatin1Char('/'), -1);
    // The extension follows the last dot, unless that dot starts or ends the name.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // shot.png splits into shot and .png, a.tar.gz into a.tar and .gz; .bashrc and notes. have no
    // extension and stay whole.
    const bool hasExtension = dot > 0 && dot < fileName.size() - 1;
    QString base = hasExtension ? fileName.left(dot) : fileName;
    const QString extension = hasExtension ? QLatin1Char('.') + fileName.mid(dot + 1) : QString();
    if (base.isEmpty())
        base = QStringLiteral("drop");
    QString candidate = base + QLatin1Char('-') + stamp + extension;
    // A second shot.png within the same second becomes shot-STAMP-2.png. The name is only looked
    // up, not reserved.
    for (int counter = 2; isTaken(folder + QLatin1Char('/') + candidate); ++counter)
        candidate = base + QLatin1Char('-') + stamp + QLatin1Char('-') + QString::number(counter) + extension;
    return folder + QLatin1Char('/') + candidate;
}

std::optional<QString> stage(const QString& path)
{
    const QString destination = uniqueURL(QFileInfo(path).fileName());
    if (!copyItem(path, destination)) {
        removeItem(destination); // no half copy stays behind
        return std::nullopt;
    }
    ::utimensat(AT_FDCWD, QFile::encodeName(destination).constData(), nullptr, 0);
    return destination;
}

bool needsStaging(const QString& path)
{
    // Cleaning resolves .. as text, so /tmp/../home/x is judged as /home/x. Links are not
    // resolved, hence both spellings of /var/folders below.
    const QString standardized = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // Already staged: the inbox may itself lie under a temporary folder.
    if (standardized.startsWith(QDir::cleanPath(directory()) + QLatin1Char('/')))
        return false;
    const QString temporary = QDir::cleanPath(QDir::tempPath()) + QLatin1Char('/');
    return standardized.contains(QLatin1String("/TemporaryItems/"))
        || standardized.contains(QLatin1String("/.TemporaryItems/"))
        || standardized.startsWith(QLatin1String("/var/folders/"))
        || standardized.startsWith(QLatin1String("/private/var/folders/")) || standardized.startsWith(temporary);
}

void prune(int days, const QDateTime& now)
{
    // qint64 keeps the product from overflowing an int; 7 days give 604800 seconds.
    const QDateTime cutoff = now.addSecs(-qint64(days) * 86400);
    const auto entries
        = supportFolderEntries(directory(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // Only top-level entries are looked at, so a folder goes or stays whole by its own time;
        // one without a valid time stays.
        const QDateTime modified = entry.lastModified();
        if (modified.isValid() && modified < cutoff)
            removeItem(entry.absoluteFilePath());
    }
}

} // namespace mirovanti::DropInbox
