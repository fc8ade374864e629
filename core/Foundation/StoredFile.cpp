/*
 * Reads and replaces whole files so that a failure leaves the earlier content in place. Writing
 * fills a temporary file in the target's folder and renames it over the target as the last step.
 * The readers open without blocking and share readOpened, which checks type and size on the open
 * descriptor; they differ in how much of a failure they pass on. A store that reads content it
 * cannot use moves the file away with setAsideUnreadable before it writes a new one.
 */
#include "core/Foundation/StoredFile.h"

#include "core/System/SystemError.h"
#include "core/System/UniqueFd.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirovanti {

QString unreadableAsidePath(const QString& path)
{
    const QString stamped = path + QStringLiteral(".unreadable-")
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // A file damaged again within the same second must not find the first
    // one's name taken: the rename would fail and leave it where it lies.
    QString aside = stamped;
    // The plain stamped name counts as the first, so the second file within one second ends in
    // "-2" and the third in "-3".
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = stamped + QLatin1Char('-') + QString::number(n);
    return aside;
}

QString setAsideUnreadable(const QString& path, const QString& what,
                           const std::function<bool(const QString& from, const QString& to)>& rename)
{
    const QString aside = unreadableAsidePath(path);
    // On failure the damaged file still lies at `path`; the empty result is how a caller learns
    // that writing there would destroy it.
    if (!(rename ? rename(path, aside) : QFile::rename(path, aside))) {
        qWarning("Mirovanti: cannot read %s at %s and cannot move it aside", qPrintable(what), qPrintable(path));
        return {};
    }
    qWarning("Mirovanti: cannot read %s; kept it as %s and started fresh", qPrintable(what), qPrintable(aside));
    return aside;
}

namespace {

// "a.json" gives ".", "/a.json" gives "/" and "/var/a.json" gives "/var".
QByteArray parentFolder(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

// A hidden, unique name beside the target.
QByteArray temporaryNameFor(const QByteArray& target)
{
    const QByteArray folder = parentFolder(target);
    const QByteArray name = target.mid(target.lastIndexOf('/') + 1);
    const QByteArray unique = QUuid::createUuid().toRfc4122().toHex();
    // "/data/a.json" becomes "/data/.a.json." and 32 hex digits. It must share the target's folder
    // because rename cannot cross file systems.
    return (folder == "/" ? folder : folder + '/') + '.' + name + '.' + unique;
}

// Takes the error as a value because building the message may change errno. The throw unwinds the
// writer, which closes the descriptor and removes a named temporary file.
[[noreturn]] void fail(const QString& path, int error)
{
    throw SystemError(QStringLiteral("Could not write %1: %2").arg(path, systemErrorText(error)), error);
}

} // namespace

bool writeFileAtomically(const QString& path, const QByteArray& bytes, std::optional<int> permissions,
                         const std::function<bool()>& beforeReplacing)
{
    const QByteArray target = QFile::encodeName(path);
    QByteArray temporaryName; // set while a named temporary file exists
    // Set up before any file exists, so each later throw and the refusal by `beforeReplacing`
    // clean up alike. An empty name means there is nothing to remove.
    auto removeTemporary = qScopeGuard([&] {
        if (!temporaryName.isEmpty())
            ::unlink(temporaryName.constData());
    });
    // An unnamed file leaves nothing behind if the program dies mid-write.
    UniqueFd fd(::open(parentFolder(target).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (!fd.valid()) {
        // These three errors say that unnamed files are not supported here; others, such as a
        // missing folder or no permission, would strike the named file too and are reported at
        // once.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            fail(path, errno);
        // This file system has no unnamed files.
        temporaryName = temporaryNameFor(target);
        // O_EXCL refuses a name that already exists, even as a link, so the bytes can only go to a
        // file this call has made.
        fd.reset(::open(temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!fd.valid()) {
            const int error = errno;
            // Nothing was created, so the name is given up; otherwise the guard could delete a
            // file that belongs to someone else.
            temporaryName.clear();
            fail(path, error);
        }
    }
    struct stat created {}, existing {};
    if (::fstat(fd.get(), &created) < 0)
        fail(path, errno);
    // With a umask of 022 this gives 0644. It holds only when no permissions were passed and there
    // is no file to replace.
    mode_t mode = created.st_mode & 07777; // what the umask leaves for a new file
    if (permissions)
        mode = mode_t(*permissions);
    else if (::stat(target.constData(), &existing) == 0)
        mode = existing.st_mode & 07777;
    // Must come before the first byte is written, as the file may have been created readable by
    // others.
    if (::fchmod(fd.get(), 0600) < 0)
        fail(path, errno);
    for (qsizetype written = 0; written < bytes.size();) {
        const ssize_t count = ::write(fd.get(), bytes.constData() + written, size_t(bytes.size() - written));
        if (count < 0 && errno != EINTR)
            fail(path, errno);
        // A write may take only part: after 60 of 100 bytes the next round offers the other 40. An
        // interrupted write counts as 0 and is tried again.
        written += std::max<ssize_t>(count, 0);
    }
    // The final mode waits until the content is complete, and the flush comes before the rename so
    // that a crash cannot leave the target's name on data that never reached the disk.
    if (::fchmod(fd.get(), mode) < 0 || ::fdatasync(fd.get()) < 0)
        fail(path, errno);
    if (temporaryName.isEmpty()) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd.get());
        const QByteArray name = temporaryNameFor(target);
        // linkat cannot replace an existing file, so the unnamed file first gets a temporary name.
        // The /proc entry is itself a link, and AT_SYMLINK_FOLLOW makes the call link the open
        // file behind it.
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) < 0)
            fail(path, errno);
        temporaryName = name;
    }
    // Asked once the new content is on disk, leaving only the rename between the answer and the
    // replacement.
    if (beforeReplacing && !beforeReplacing())
        return false;
    if (::rename(temporaryName.constData(), target.constData()) < 0)
        fail(path, errno);
    // The rename used up the temporary name, so the guard has nothing left to remove.
    temporaryName.clear();
    return true;
}

bool makePrivateFolder(const QString& path)
{
    const QByteArray target = QFile::encodeName(path);
    // Parents first, each made private as it is made.
    for (qsizetype slash = target.indexOf('/', 1); slash > 0; slash = target.indexOf('/', slash + 1))
        if (::mkdir(target.left(slash).constData(), 0700) < 0 && errno != EEXIST)
            return false;
    // The loop above stops before the last part: for "/a/b/c" it makes "/a" and "/a/b", and
    // "/a/b/c" is made here. Parents that already exist keep their mode.
    if (::mkdir(target.constData(), 0700) == 0)
        return true;
    struct stat info {};
    // errno is tested first because it still belongs to mkdir, and stat could overwrite it. An
    // existing 0755 folder is set to 0700; a regular file of that name gives false.
    return errno == EEXIST && ::stat(target.constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && ((info.st_mode & 07777) == 0700 || ::chmod(target.constData(), 0700) == 0);
}

namespace {

// The whole of a file opened for reading, unless it is no regular file or larger than `limit`.
StoredRead readOpened(const UniqueFd& fd, qint64 limit)
{
    const auto unopenable = [](const QString& why) { return StoredRead {.unopenable = true, .why = why}; };
    struct stat info {};
    // Asking the descriptor rather than the path ensures that the file checked is the file read,
    // even if the path is replaced meanwhile.
    if (::fstat(fd.get(), &info) < 0)
        return unopenable(systemErrorText(errno));
    if (!S_ISREG(info.st_mode))
        return unopenable(S_ISDIR(info.st_mode) ? QStringLiteral("it is a folder") : QStringLiteral("it is not a regular file"));
    const QString tooLarge = QStringLiteral("it is larger than %1 bytes").arg(limit);
    if (qint64(info.st_size) > limit)
        return unopenable(tooLarge);
    QByteArray bytes;
    bytes.reserve(qsizetype(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return unopenable(systemErrorText(errno));
        // The size seen earlier may be out of date if the file grows while it is read. With a
        // limit of 100, exactly 100 bytes pass, while 90 held and 11 more are refused.
        if (bytes.size() + count > limit)
            return unopenable(tooLarge);
        // An empty file ends here with bytes that are present but empty, unlike a missing one,
        // which has none.
        if (count == 0)
            return {.bytes = std::move(bytes)};
        bytes.append(buffer, count);
    }
}

// Without waiting: a FIFO or a device in the file's place never blocks.
constexpr int readFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

} // namespace

StoredRead readStoredFile(const QString& path, qint64 limit)
{
    const QByteArray name = QFile::encodeName(path);
    const UniqueFd fd(::open(name.constData(), readFlags));
    if (!fd.valid()) {
        const int error = errno;
        // Only a missing file means there is nothing yet (a folder on the
        // way that is not one holds none either); a link to nothing is there.
        struct stat info {};
        // open follows links and lstat does not: a link to nothing fails the first with ENOENT but
        // passes the second, and so is reported as unopenable.
        if ((error == ENOENT || error == ENOTDIR) && ::lstat(name.constData(), &info) < 0)
            return {};
        return {.unopenable = true, .why = systemErrorText(error)};
    }
    return readOpened(fd, limit);
}

std::optional<QByteArray> readRegularFile(const QString& path, qint64 limit, bool followLink)
{
    // O_NOFOLLOW concerns only the last part of the path; links among the parent folders are still
    // followed.
    const UniqueFd fd(::open(QFile::encodeName(path).constData(), readFlags | (followLink ? 0 : O_NOFOLLOW)));
    if (!fd.valid())
        return std::nullopt;
    return readOpened(fd, limit).bytes;
}

std::optional<QString> readUtf8File(const QString& path, qint64 limit)
{
    const std::optional<QByteArray> bytes = readRegularFile(path, limit);
    return bytes ? decodeUtf8(*bytes) : std::nullopt;
}

std::optional<QString> decodeUtf8(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end an error, instead of being kept for a next
    // call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() converts only when its result is turned into a QString, so the type must be spelt
    // out here for hasError() to see the outcome.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace mirovanti
