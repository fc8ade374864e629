#include "Terminal/DropInbox.h"

#include "Models/AppPaths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace mirovanti::DropInbox {

QString directory()
{
    const QString folder = QDir::cleanPath(AppPaths::support(QStringLiteral("drops"), true));
    if (!QFileInfo::exists(folder))
        QDir().mkpath(folder);
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    return folder;
}

QString uniqueURL(const QString& name)
{
    const QString folder = directory();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot starts a hidden name, not an extension.
    const bool hasExtension = dot > 0 && dot < name.size() - 1;
    QString stem = hasExtension ? name.left(dot) : name;
    if (stem.isEmpty())
        stem = QStringLiteral("drop");
    const QString extension = hasExtension ? QLatin1Char('.') + name.mid(dot + 1) : QString();
    QString candidate = stem + QLatin1Char('-') + stamp + extension;
    for (int n = 2; QFileInfo::exists(folder + QLatin1Char('/') + candidate); ++n)
        candidate = stem + QLatin1Char('-') + stamp + QLatin1Char('-') + QString::number(n) + extension;
    return folder + QLatin1Char('/') + candidate;
}

QString stage(const QString& path)
{
    const QString destination = uniqueURL(QFileInfo(path).fileName());
    if (!QFile::copy(path, destination))
        return {};
    QFile::setPermissions(destination, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return destination;
}

bool needsStaging(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    if (clean.startsWith(directory() + QLatin1Char('/')))
        return false; // already kept here
    const QString temporary = QDir::cleanPath(QDir::tempPath()) + QLatin1Char('/');
    return clean.contains(QLatin1String("/TemporaryItems/")) || clean.contains(QLatin1String("/.TemporaryItems/"))
        || clean.startsWith(QLatin1String("/var/folders/")) || clean.startsWith(QLatin1String("/private/var/folders/"))
        || clean.startsWith(temporary);
}

void prune(int days)
{
    const QDateTime cutoff = QDateTime::currentDateTime().addSecs(-qint64(days) * 86400);
    QDir folder(directory());
    const QFileInfoList entries
        = folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QDateTime modified = entry.lastModified();
        if (!modified.isValid() || modified >= cutoff)
            continue;
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
}

} // namespace mirovanti::DropInbox
