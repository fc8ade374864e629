#include "Harness/TranscriptArchiveFile.h"

#include "System/SystemError.h"
#include "System/UniqueFd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirovanti::TranscriptArchiveFile {

namespace {

constexpr qint64 archiveChunk = 0x10000;

std::shared_ptr<std::mutex> archiveFileMutex(const QString& path)
{
    static std::mutex tableLock;
    static auto* table = new QHash<QString, std::weak_ptr<std::mutex>>;
    std::lock_guard guard(tableLock);
    std::shared_ptr<std::mutex> mutex = table->value(path).lock();
    if (!mutex) {
        mutex = std::make_shared<std::mutex>();
        table->insert(path, mutex);
    }
    return mutex;
}

[[noreturn]] void failReading(const QString& path, int error)
{
    throw SystemError(QStringLiteral("Could not read %1: %2").arg(path, systemErrorText(error)), error);
}

[[noreturn]] void failWriting(const QString& path, int error)
{
    throw SystemError(QStringLiteral("Could not write %1: %2").arg(path, systemErrorText(error)), error);
}

// Reads exactly `length` bytes at `offset`; a short read means the file
// changed underneath and fails like a read error.
QByteArray readArchiveRange(int fd, const QString& path, qint64 offset, qint64 length)
{
    QByteArray bytes(length, Qt::Uninitialized);
    qint64 done = 0;
    while (done < length) {
        const ssize_t count = ::pread(fd, bytes.data() + done, size_t(length - done), off_t(offset + done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            failReading(path, errno);
        if (count == 0)
            failReading(path, EIO);
        done += count;
    }
    return bytes;
}

// The length of the file up to and including its last line feed.
qint64 completeLength(int fd, const QString& path, qint64 size)
{
    if (size == 0 || readArchiveRange(fd, path, size - 1, 1) == "\n")
        return size;
    for (qint64 end = size; end > 0;) {
        const qint64 start = std::max<qint64>(0, end - archiveChunk);
        const QByteArray piece = readArchiveRange(fd, path, start, end - start);
        const qsizetype feed = piece.lastIndexOf('\n');
        if (feed >= 0)
            return start + feed + 1;
        end = start;
    }
    return 0;
}

} // namespace

Lock::Lock(const QString& path)
    : m_mutex(archiveFileMutex(path))
    , m_guard(*m_mutex)
{
}

namespace detail {

void reverseLines(const QString& path, const std::function<bool(const QByteArray& line)>& visit)
{
    UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        if (errno == ENOENT)
            return;
        failReading(path, errno);
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) < 0)
        failReading(path, errno);
    // Bytes after the last line feed are a torn write, never a row.
    qint64 end = completeLength(fd.get(), path, info.st_size);
    QByteArray carry; // the later part of a line that began in an earlier piece
    while (end > 0) {
        const qint64 start = std::max<qint64>(0, end - archiveChunk);
        const QByteArray piece = readArchiveRange(fd.get(), path, start, end - start);
        qsizetype lineEnd = piece.size();
        for (qsizetype i = piece.size() - 1; i >= 0; --i) {
            if (piece[i] != '\n')
                continue;
            QByteArray line = piece.mid(i + 1, lineEnd - i - 1);
            if (!carry.isEmpty()) {
                line += carry;
                carry.clear();
            }
            lineEnd = i;
            if (!line.isEmpty() && !visit(line))
                return;
        }
        carry.prepend(piece.left(lineEnd));
        end = start;
    }
    if (!carry.isEmpty())
        visit(carry);
}

void appendLines(const QString& path, const std::vector<QByteArray>& lines)
{
    const QString folder = QFileInfo(path).absolutePath();
    errno = 0;
    if (!QDir().mkpath(folder))
        failWriting(folder, errno ? errno : EACCES);
    UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!fd.valid())
        failWriting(path, errno);
    struct stat info {};
    if (::fstat(fd.get(), &info) < 0)
        failWriting(path, errno);
    // A torn last line is cut away, so it never blocks what follows.
    const qint64 rollback = completeLength(fd.get(), path, info.st_size);
    if (rollback != info.st_size && ::ftruncate(fd.get(), off_t(rollback)) < 0)
        failWriting(path, errno);
    QByteArray bytes;
    for (const QByteArray& line : lines) {
        bytes += line;
        bytes += '\n';
    }
    const auto undo = [&](int error) {
        (void)::ftruncate(fd.get(), off_t(rollback));
        failWriting(path, error);
    };
    for (qint64 written = 0; written < bytes.size();) {
        const ssize_t count = ::pwrite(fd.get(), bytes.constData() + written, size_t(bytes.size() - written),
                                       off_t(rollback + written));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            undo(count < 0 ? errno : EIO);
        written += count;
    }
    if (::fdatasync(fd.get()) < 0)
        undo(errno);
}

} // namespace detail

} // namespace mirovanti::TranscriptArchiveFile
