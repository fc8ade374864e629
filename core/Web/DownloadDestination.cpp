/*
 * Works out where a download is written without touching the disk. The suggested name is cut down
 * to one path component, joined to the folder and offered to the caller's `isTaken`, with a number
 * added until a path is free. Nothing is reserved, so the answer is only as fresh as that check.
 */
#include "core/Web/DownloadDestination.h"

#include <QDir>
#include <QStandardPaths>

namespace mirovanti {

namespace {

QString safeDownloadName(const QString& suggested)
{
    // Takes what follows the last slash: "../a.txt" gives "a.txt", and "dir/" gives an empty name,
    // which becomes "download".
    QString name = suggested.section(QLatin1Char('/'), -1);
    name.remove(QChar(0));
    return name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ? QStringLiteral("download")
                                                                                          : name;
}

} // namespace

QString downloadDestination(const QString& folder, const QString& suggestedName,
                            const std::function<bool(const QString& path)>& isTaken)
{
    const QString name = safeDownloadName(suggestedName);
    const QString first = QDir(folder).filePath(name);
    if (!isTaken(first))
        return first;
    // A leading dot names a hidden file, not an extension.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // "a.tar.gz" becomes "a.tar 2.gz", and ".profile", with its dot at 0, becomes ".profile 2".
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot + 1) : QString();
    // There is no upper limit, so `isTaken` must return false at some point.
    for (int counter = 2;; ++counter) {
        QString candidate = base + QLatin1Char(' ') + QString::number(counter);
        if (!extension.isEmpty())
            candidate += QLatin1Char('.') + extension;
        const QString path = QDir(folder).filePath(candidate);
        if (!isTaken(path))
            return path;
    }
}

QString downloadsFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return folder.isEmpty() ? QDir::home().filePath(QStringLiteral("Downloads")) : folder;
}

} // namespace mirovanti
