/*
 * Moves an item into a trash folder on its own volume by a rename, leaving a record of its origin.
 * The order matters: the folders are made, the record file claims a free name, its text is
 * written, and only then does the item move. A failure at any step throws, and a record already
 * claimed is removed if its writing or the move fails.
 */
#include "core/System/Trash.h"

#include "core/System/SystemError.h"
#include "core/System/UniqueFd.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirovanti {

namespace {

[[noreturn]] void fail(int error, const QString& path)
{
    throw SystemError(QStringLiteral("%1: %2").arg(path, systemErrorText(error)), error);
}

// Uses lstat, so a link is judged by the volume it lies on, not by its target's.
dev_t deviceOf(const QByteArray& path)
{
    struct stat info;
    if (lstat(path.constData(), &info) < 0)
        fail(errno, QFile::decodeName(path));
    return info.st_dev;
}

QByteArray parentOf(const QByteArray& path)
{
    // A slash at index 0 means the parent is the root: "/a" gives "/", while "/a/b" gives "/a".
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

// The top folder of the volume the folder is on.
QByteArray volumeTop(QByteArray folder)
{
    const dev_t device = deviceOf(folder);
    while (folder != "/" && deviceOf(parentOf(folder)) == device)
        folder = parentOf(folder);
    return folder;
}

void makeFolder(const QByteArray& path)
{
    if (mkdir(path.constData(), 0700) < 0 && errno != EEXIST)
        fail(errno, QFile::decodeName(path));
}

} // namespace

QString Trash::moveToTrash(const QString& path)
{
    // Cleaning drops a trailing slash, without which the name taken after the last slash would be
    // empty. Links are not resolved.
    const QByteArray item = QFile::encodeName(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    const QByteArray folder = parentOf(item);
    const dev_t device = deviceOf(item);

    // The home trash when the item is on the home volume, otherwise the
    // volume's own trash, so the move never has to copy.
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // The folder must exist before its device is asked for below, as deviceOf throws on a missing
    // path.
    QDir().mkpath(dataHome);
    QByteArray trash = QFile::encodeName(dataHome) + "/Trash";
    QByteArray recordedPath = item; // absolute for the home trash
    if (deviceOf(QFile::encodeName(dataHome)) != device) {
        const QByteArray top = volumeTop(folder);
        trash = (top == "/" ? QByteArray() : top) + "/.Trash-" + QByteArray::number(getuid());
        // With the top at /mnt/usb, /mnt/usb/docs/a.txt is recorded as docs/a.txt. A top of "/"
        // has no further slash to skip, hence the 1.
        recordedPath = item.mid(top == "/" ? 1 : top.size() + 1); // relative to the volume's top
    }
    makeFolder(trash);
    makeFolder(trash + "/files");
    makeFolder(trash + "/info");

    // The record is created first and exclusively: it reserves the name.
    const QByteArray name = item.mid(item.lastIndexOf('/') + 1);
    QByteArray trashedName = name;
    UniqueFd record;
    for (int attempt = 2;; ++attempt) {
        record.reset(open((trash + "/info/" + trashedName + ".trashinfo").constData(),
            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (record.valid())
            break;
        if (errno != EEXIST)
            fail(errno, path);
        // A taken name gets a number from 2 up: a.txt, then a.txt.2, then a.txt.3.
        trashedName = name + '.' + QByteArray::number(attempt);
    }
    const QByteArray recordPath = trash + "/info/" + trashedName + ".trashinfo";
    const QByteArray text = "[Trash Info]\nPath=" + QUrl::toPercentEncoding(QString::fromLocal8Bit(recordedPath), "/")
        + "\nDeletionDate=" + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toLatin1()
        + "\n";
    if (::write(record.get(), text.constData(), size_t(text.size())) != text.size()) {
        // Kept before unlink, which may overwrite errno.
        const int error = errno;
        unlink(recordPath.constData());
        fail(error, path);
    }
    const QByteArray destination = trash + "/files/" + trashedName;
    if (rename(item.constData(), destination.constData()) < 0) {
        const int error = errno;
        unlink(recordPath.constData());
        fail(error, path);
    }
    return QFile::decodeName(destination);
}

} // namespace mirovanti
