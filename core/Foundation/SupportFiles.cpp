/*
 * Writes, appends to, lists and reads files by path. Appending and reading in pieces share one
 * opener, which hands back a descriptor only for a regular file, and readSupportFilePart is built
 * on readSupportFileInPieces, so both reads follow the same rules. Atomic writes go on to
 * writeFileAtomically and listings to Qt's directory classes.
 */
#include "core/Foundation/SupportFiles.h"

#include "core/System/UniqueFd.h"

#include <QDirIterator>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirovanti {

bool writeSupportFile(const QString& path, const QByteArray& bytes, std::optional<int> permissions)
{
    return writeFileAtomically(path, bytes, permissions);
}

namespace {

// Opened without waiting, and kept only when it is a regular file.
UniqueFd openRegularSupportFile(const QString& path, int flags, int permissionsWhenMade = 0)
{
    // O_NONBLOCK keeps the open itself from hanging on a FIFO without a peer. The type is then
    // checked on the descriptor, which still means the same file if the path is replaced
    // meanwhile.
    UniqueFd fd(::open(QFile::encodeName(path).constData(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                       permissionsWhenMade));
    struct stat info {};
    if (fd.valid() && (::fstat(fd.get(), &info) < 0 || !S_ISREG(info.st_mode)))
        fd.reset();
    return fd;
}

} // namespace

bool appendSupportFile(const QString& path, const QByteArray& bytes, int permissionsWhenMade)
{
    const UniqueFd fd = openRegularSupportFile(path, O_WRONLY | O_APPEND | O_CREAT, permissionsWhenMade);
    if (!fd.valid())
        return false;
    // A write may take only part of the bytes, so the rest is offered again; EINTR adds nothing
    // and retries. Empty input still creates the file and answers true.
    for (qsizetype written = 0; written < bytes.size();) {
        const ssize_t count = ::write(fd.get(), bytes.constData() + written, size_t(bytes.size() - written));
        if (count < 0 && errno != EINTR)
            return false;
        written += count > 0 ? count : 0;
    }
    return true;
}

bool makeSupportFolder(const QString& path)
{
    return QDir().mkpath(path);
}

QStringList supportFolderNames(const QString& folder, QDir::Filters filters, const QStringList& nameFilters,
                               QDir::SortFlags sort)
{
    return QDir(folder).entryList(nameFilters, filters, sort);
}

QFileInfoList supportFolderEntries(const QString& folder, QDir::Filters filters, const QStringList& nameFilters,
                                   QDir::SortFlags sort)
{
    return QDir(folder).entryInfoList(nameFilters, filters, sort);
}

QFileInfoList supportEntriesBelow(const QString& folder, QDir::Filters filters)
{
    QFileInfoList entries;
    for (QDirIterator walk(folder, filters, QDirIterator::Subdirectories); walk.hasNext();) {
        walk.next();
        entries.append(walk.fileInfo());
    }
    return entries;
}

bool readSupportFileInPieces(const QString& path, qint64 offset, qint64 pieceSize,
                             const std::function<bool(const QByteArray& piece)>& take)
{
    const UniqueFd fd = openRegularSupportFile(path, O_RDONLY);
    if (!fd.valid() || offset < 0 || pieceSize < 1)
        return false;
    QByteArray piece(qsizetype(pieceSize), Qt::Uninitialized);
    for (off_t at = off_t(offset);;) {
        const ssize_t count = ::pread(fd.get(), piece.data(), size_t(pieceSize), at);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return false;
        // The end of the file and a refusal by take both count as success. Only the bytes just
        // read are passed on, since the rest of the buffer holds nothing meaningful.
        if (count == 0 || !take(piece.first(count)))
            return true;
        at += count;
    }
}

std::optional<QByteArray> readSupportFilePart(const QString& path, qint64 offset, qint64 limit)
{
    if (limit < 0)
        return std::nullopt;
    QByteArray bytes;
    const auto take = [&](const QByteArray& piece) {
        bytes.append(piece.first(std::min<qsizetype>(piece.size(), qsizetype(limit - bytes.size()))));
        return bytes.size() < limit;
    };
    // The piece size is at least 1, so a limit of 0 still opens the file: a missing one gives
    // none, a readable one empty bytes. With a limit of 100000, full pieces are 65536 bytes and
    // the second is cut to 34464.
    const bool read = readSupportFileInPieces(path, offset, std::clamp<qint64>(limit, 1, 65536), take);
    return read ? std::optional(bytes) : std::nullopt;
}

} // namespace mirovanti
