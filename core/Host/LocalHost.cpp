#include "core/Host/LocalHost.h"

#include "core/Host/HostFutures.h"
#include "core/Foundation/StoredFile.h"
#include "core/Host/LocalWatch.h"
#include "core/System/SystemError.h"
#include "core/System/Trash.h"
#include "core/System/UniqueFd.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace mirovanti {

namespace {

QByteArray systemPath(const QString& path)
{
    return QFile::encodeName(path);
}

// The error rule of every file operation: a failure names the operation's
// path (a move's source) when it is about a missing, existing or forbidden
// item, and is a transport error with the system's reason otherwise.
[[noreturn]] void throwFileError(int error, const QString& path)
{
    switch (error) {
    case ENOENT:
        throw HostError::notFound(path);
    case EEXIST:
        throw HostError::alreadyExists(path);
    case EACCES:
    case EPERM:
        throw HostError::permissionDenied(path);
    default:
        throw HostError::transport(QStringLiteral("%1: %2").arg(path, systemErrorText(error)));
    }
}

// A step opened without following links failed: a link there is named as
// such (ELOOP, or ENOTDIR for a link to a file where a folder was wanted).
[[noreturn]] void throwLinkOrFileError(int error, int folder, const QByteArray& name, const QString& path)
{
    struct stat info;
    if ((error == ELOOP || error == ENOTDIR) && fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISLNK(info.st_mode))
        throw HostError::linkInProject(path);
    throwFileError(error, path);
}

QByteArray parentOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray() : slash == 0 ? QByteArray("/") : path.left(slash);
}

qint64 modifiedMsecs(const struct stat& info)
{
    return qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
}

// The attributes of the item itself: a symbolic link is not followed. A
// relative path is taken from the open folder `folder`.
std::optional<HostFileAttributes> attributesOf(const QByteArray& path, int* error, int folder = AT_FDCWD)
{
    struct stat info;
    if (fstatat(folder, path.constData(), &info, AT_SYMLINK_NOFOLLOW) < 0) {
        *error = errno;
        return std::nullopt;
    }
    HostFileAttributes attributes;
    attributes.kind = S_ISREG(info.st_mode) ? HostFileKind::File
        : S_ISDIR(info.st_mode)             ? HostFileKind::Directory
        : S_ISLNK(info.st_mode)             ? HostFileKind::Symlink
                                            : HostFileKind::Other;
    attributes.size = qint64(info.st_size);
    attributes.modified = QDateTime::fromMSecsSinceEpoch(modifiedMsecs(info), Qt::UTC);
    attributes.posixPermissions = quint16(info.st_mode & 07777);
    if (attributes.kind == HostFileKind::Symlink) {
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        const ssize_t length = readlinkat(folder, path.constData(), target.data(), size_t(target.size()));
        if (length >= 0)
            attributes.symlinkTarget = QFile::decodeName(target.left(length));
    }
    return attributes;
}

// Reads up to `limit` bytes, from `offset` or (offset < 0) from where the
// descriptor stands, stopping early at the end of the file.
QByteArray readUpTo(int fd, qint64 offset, qint64 limit, qint64 expected, const QString& path)
{
    QByteArray bytes;
    bytes.reserve(qsizetype(std::clamp<qint64>(expected, 0, limit)));
    qint64 total = 0;
    while (total < limit) {
        // What the size promises, and room to see the end (or a file that grew).
        const qint64 want = std::min<qint64>(limit - total, std::max<qint64>(expected - total, 0) + 64 * 1024);
        const qsizetype start = bytes.size();
        bytes.resize(start + qsizetype(want));
        const ssize_t count = offset < 0 ? read(fd, bytes.data() + start, size_t(want))
                                         : pread(fd, bytes.data() + start, size_t(want), offset + total);
        if (count < 0 && errno == EINTR) {
            bytes.resize(start);
            continue;
        }
        if (count < 0)
            throwFileError(errno, path);
        bytes.resize(start + count);
        if (count == 0)
            break;
        total += count;
    }
    return bytes;
}

void writeAll(int fd, const QByteArray& data, const QString& path)
{
    qsizetype written = 0;
    while (written < data.size()) {
        const ssize_t count = ::write(fd, data.constData() + written, size_t(data.size() - written));
        if (count < 0 && errno != EINTR)
            throwFileError(errno, path);
        written += std::max<ssize_t>(count, 0);
    }
}

void writeAtomically(
    const QByteArray& target, const QByteArray& data, std::optional<quint16> permissions, const QString& path)
{
    try {
        writeFileAtomically(QFile::decodeName(target), data,
                            permissions ? std::optional<int>(*permissions) : std::nullopt);
    } catch (const SystemError& e) {
        throwFileError(e.systemError(), path);
    }
}

// The folder at `relative` below the open folder `base`, reached in one call
// that follows no link and never leaves `base`; invalid where the kernel has
// no such call, or where the way has a link or a missing folder.
UniqueFd openFolderBeneath(int base, const QByteArray& relative)
{
    open_how how {};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
    return UniqueFd(int(syscall(SYS_openat2, base, relative.constData(), &how, sizeof how)));
}

// The folder `target` lies in below `base`, opened with every folder on the
// way below `base` taken without following a link (and made when missing
// with `create`); `name` gets the last step.
UniqueFd openParentWithoutFollowing(
    const QByteArray& base, const QByteArray& target, QByteArray* name, const QString& path, bool create = false)
{
    if (!target.startsWith(base + '/'))
        throwFileError(EINVAL, path);
    const QList<QByteArray> steps = target.mid(base.size() + 1).split('/');
    const auto openBase = [&] { return open(base.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); };
    UniqueFd folder(openBase());
    // The root is the project's own folder, as the person chose it: a write that makes folders makes it too.
    if (!folder.valid() && errno == ENOENT && create && QDir().mkpath(QFile::decodeName(base)))
        folder.reset(openBase());
    if (!folder.valid())
        throwFileError(errno, path);
    QByteArrayList way;
    for (qsizetype index = 0; index + 1 < steps.size(); ++index) {
        if (steps[index] == "..")
            throwFileError(EINVAL, path);
        if (!steps[index].isEmpty() && steps[index] != ".")
            way.append(steps[index]);
    }
    // The whole way at once; a link, a missing folder to make or an older
    // kernel take the walk below, which names the link or makes the folder.
    if (!way.isEmpty()) {
        if (UniqueFd beneath = openFolderBeneath(folder.get(), way.join('/')); beneath.valid()) {
            *name = steps.last();
            if (name->isEmpty() || *name == "." || *name == "..")
                throwFileError(EINVAL, path);
            return beneath;
        }
    }
    for (qsizetype index = 0; index + 1 < steps.size(); ++index) {
        if (steps[index].isEmpty() || steps[index] == ".")
            continue;
        const auto step = [&] {
            return openat(folder.get(), steps[index].constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        };
        UniqueFd next(step());
        if (!next.valid() && errno == ENOENT && create) {
            if (mkdirat(folder.get(), steps[index].constData(), 0777) < 0 && errno != EEXIST)
                throwFileError(errno, path);
            next.reset(step());
        }
        if (!next.valid())
            throwLinkOrFileError(errno, folder.get(), steps[index], path);
        folder = std::move(next);
    }
    *name = steps.last();
    if (name->isEmpty() || *name == "." || *name == "..")
        throwFileError(EINVAL, path);
    return folder;
}

// Opens the entry `name` of the open folder `folder` for reading without
// waiting (a FIFO with no writer, a device) and keeps it only when it is a
// regular file.
UniqueFd openRegularFile(int folder, const QByteArray& name, int flags, const QString& path)
{
    UniqueFd fd(openat(folder, name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | flags));
    if (!fd.valid() && (flags & O_NOFOLLOW))
        throwLinkOrFileError(errno, folder, name, path);
    if (!fd.valid())
        throwFileError(errno, path);
    struct stat info;
    if (fstat(fd.get(), &info) < 0)
        throwFileError(errno, path);
    if (!S_ISREG(info.st_mode))
        throw HostError::notRegularFile(path);
    return fd;
}

QByteArray readOpenFile(int fd, std::optional<HostByteRange> range, const QString& path)
{
    struct stat info;
    const qint64 size = fstat(fd, &info) == 0 ? qint64(info.st_size) : 0;
    if (range)
        return readUpTo(fd, range->lower, range->upper - range->lower, size - range->lower, path);
    return readUpTo(fd, -1, LLONG_MAX, size, path);
}

void checkRange(std::optional<HostByteRange> range, const QString& path)
{
    if (range && (range->lower < 0 || range->upper < range->lower))
        throw HostError::transport(QStringLiteral("%1: the byte range %2..<%3 is not valid.")
                                       .arg(path, QString::number(range->lower), QString::number(range->upper)));
}

// Writes the file below `base` without following a link on the way or at
// its last step; the bytes go to a file made exclusively in the last folder
// and renamed within it, which replaces a link there rather than its target.
void writeWithoutFollowing(const QByteArray& base, const QByteArray& target, const QByteArray& data,
                           const HostWriteMode& mode, const QString& path)
{
    QByteArray name;
    const UniqueFd folder = openParentWithoutFollowing(base, target, &name, path, mode.createIntermediateDirectories);
    struct stat existing;
    const bool exists = fstatat(folder.get(), name.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && S_ISLNK(existing.st_mode))
        throw HostError::linkInProject(path);
    if (mode.ifUnmodifiedSince && exists && modifiedMsecs(existing) > mode.ifUnmodifiedSince->toMSecsSinceEpoch())
        throw HostError::modifiedSince(path);
    const QByteArray temporary = '.' + name + ".tmp-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    const UniqueFd file(openat(folder.get(), temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!file.valid())
        throwFileError(errno, path);
    try {
        writeAll(file.get(), data, path);
        const std::optional<mode_t> permissions = mode.posixPermissions ? std::optional<mode_t>(*mode.posixPermissions)
            : exists && S_ISREG(existing.st_mode)                     ? std::optional<mode_t>(existing.st_mode & 07777)
                                                                      : std::nullopt;
        if ((permissions && fchmod(file.get(), *permissions) < 0) || fsync(file.get()) < 0
            || renameat(folder.get(), temporary.constData(), folder.get(), name.constData()) < 0)
            throwFileError(errno, path);
    } catch (...) {
        unlinkat(folder.get(), temporary.constData(), 0);
        throw;
    }
}

// Creates the folder and its missing ancestors; an existing folder is fine.
void makePath(const QByteArray& folder, const QString& path)
{
    if (folder.isEmpty() || mkdir(folder.constData(), 0777) == 0)
        return;
    int error = errno;
    if (error == ENOENT) {
        makePath(parentOf(folder), path);
        if (mkdir(folder.constData(), 0777) == 0)
            return;
        error = errno;
    }
    struct stat info;
    if (error == EEXIST && ::stat(folder.constData(), &info) == 0 && S_ISDIR(info.st_mode))
        return;
    throwFileError(error, path);
}

// Removes the entry `name` of the open folder `parent` and, for a folder,
// everything inside it. Links are removed, never followed, even when an
// entry is swapped for one meanwhile.
void removeTree(int parent, const char* name, const QString& path)
{
    const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOTDIR && errno != ELOOP)
            throwFileError(errno, path);
        if (unlinkat(parent, name, 0) < 0 && errno != ENOENT)
            throwFileError(errno, path);
        return;
    }
    DIR* folder = fdopendir(fd);
    if (!folder) {
        ::close(fd);
        throwFileError(errno, path);
    }
    const auto closeFolder = qScopeGuard([folder] { closedir(folder); });
    while (const dirent* entry = readdir(folder)) {
        if (qstrcmp(entry->d_name, ".") == 0 || qstrcmp(entry->d_name, "..") == 0)
            continue;
        if (entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN)
            removeTree(fd, entry->d_name, path);
        else if (unlinkat(fd, entry->d_name, 0) < 0 && errno != ENOENT)
            throwFileError(errno, path);
    }
    if (unlinkat(parent, name, AT_REMOVEDIR) < 0 && errno != ENOENT)
        throwFileError(errno, path);
}

// Removes the item `name` of the open folder: a file or a link itself, or a folder with all it holds.
void removeItemAt(int folder, const QByteArray& name, const QString& path)
{
    struct stat info;
    if (fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) < 0)
        throwFileError(errno, path);
    if (!S_ISDIR(info.st_mode)) {
        if (unlinkat(folder, name.constData(), 0) < 0)
            throwFileError(errno, path);
        return;
    }
    removeTree(folder, name.constData(), path);
}

} // namespace

LocalHost& LocalHost::shared()
{
    static LocalHost host;
    return host;
}

std::shared_ptr<ProjectHost> LocalHost::sharedHost()
{
    return std::shared_ptr<ProjectHost>(&shared(), [](ProjectHost*) {});
}

QFuture<HostInfo> LocalHost::info()
{
    utsname system {};
    uname(&system);
    const QByteArray machine(system.machine, qsizetype(qstrnlen(system.machine, sizeof system.machine)));
    return QtFuture::makeReadyFuture(HostInfo(
        id(), QStringLiteral("This Computer"), QStringLiteral("Linux"), QString::fromUtf8(machine), QDir::homePath()));
}

// ---- Files ------------------------------------------------------------------------

QByteArray LocalHost::readFileBlocking(const QString& path, std::optional<HostByteRange> range)
{
    checkRange(range, path);
    const UniqueFd fd = openRegularFile(AT_FDCWD, systemPath(path), 0, path);
    return readOpenFile(fd.get(), range, path);
}

QByteArray LocalHost::readFileNoFollowBlocking(
    const QString& path, std::optional<HostByteRange> range, const QString& noFollowBelow)
{
    checkRange(range, path);
    QByteArray name;
    const UniqueFd folder = openParentWithoutFollowing(systemPath(noFollowBelow), systemPath(path), &name, path);
    const UniqueFd fd = openRegularFile(folder.get(), name, O_NOFOLLOW, path);
    return readOpenFile(fd.get(), range, path);
}

void LocalHost::writeFileBlocking(const QString& path, const QByteArray& data, const HostWriteMode& mode)
{
    QByteArray target = systemPath(path);
    if (mode.noFollowBelow) {
        writeWithoutFollowing(systemPath(*mode.noFollowBelow), target, data, mode, path);
        return;
    }
    // A link's target is never written, nor the link dropped for the file.
    struct stat linkInfo;
    if (lstat(target.constData(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode))
        throw HostError::linkNotFollowed(path);
    if (mode.createIntermediateDirectories)
        makePath(parentOf(target), path);
    if (mode.ifUnmodifiedSince) {
        // Compared at the precision of the dates that stat() hands out, so a
        // date read back from it is never "earlier" than the file.
        struct stat info;
        if (lstat(target.constData(), &info) == 0 && modifiedMsecs(info) > mode.ifUnmodifiedSince->toMSecsSinceEpoch())
            throw HostError::modifiedSince(path);
    }
    if (mode.atomic) {
        writeAtomically(target, data, mode.posixPermissions, path);
        return;
    }
    // A FIFO or a device is refused without waiting for its other end.
    const UniqueFd fd(open(target.constData(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666));
    if (!fd.valid() && errno == ELOOP)
        throw HostError::linkNotFollowed(path);
    if (!fd.valid() && errno == ENXIO)
        throw HostError::notRegularFile(path);
    if (!fd.valid())
        throwFileError(errno, path);
    struct stat opened;
    if (fstat(fd.get(), &opened) < 0)
        throwFileError(errno, path);
    if (!S_ISREG(opened.st_mode))
        throw HostError::notRegularFile(path);
    if (ftruncate(fd.get(), 0) < 0)
        throwFileError(errno, path);
    writeAll(fd.get(), data, path);
    if (mode.posixPermissions && fchmod(fd.get(), *mode.posixPermissions) < 0)
        throwFileError(errno, path);
}

namespace {

// The entries of an open folder, which this takes over.
std::vector<HostFileEntry> listOpenFolder(UniqueFd fd, const QString& path)
{
    DIR* folder = fdopendir(fd.get());
    if (!folder)
        throwFileError(errno, path);
    fd.release();
    const auto closeFolder = qScopeGuard([folder] { closedir(folder); });
    // Sorted by the bytes of the UTF-8 names, which is Unicode order, case first.
    std::vector<QByteArray> names;
    while (const dirent* entry = readdir(folder)) {
        if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    std::sort(names.begin(), names.end());

    const QString prefix = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
    std::vector<HostFileEntry> entries;
    entries.reserve(names.size());
    for (const QByteArray& name : names) {
        HostFileEntry entry;
        entry.name = QFile::decodeName(name);
        entry.path = prefix + entry.name;
        int error = 0;
        // An entry that vanished meanwhile, or cannot be examined, is left
        // out. Looked up from the open folder: no walk of the whole path.
        if (auto attributes = attributesOf(name, &error, dirfd(folder))) {
            entry.attributes = std::move(*attributes);
            entries.push_back(std::move(entry));
        }
    }
    return entries;
}

} // namespace

std::vector<HostFileEntry> LocalHost::listDirectoryBlocking(const QString& path)
{
    UniqueFd fd(open(systemPath(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        throwFileError(errno, path);
    return listOpenFolder(std::move(fd), path);
}

std::vector<HostFileEntry> LocalHost::listDirectoryNoFollowBlocking(const QString& path, const QString& noFollowBelow)
{
    const QByteArray base = systemPath(noFollowBelow);
    const QByteArray target = systemPath(path);
    if (target == base || target == base + '/')
        return listDirectoryBlocking(path);
    QByteArray name;
    const UniqueFd parent = openParentWithoutFollowing(base, target, &name, path);
    UniqueFd fd(openat(parent.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid())
        throwLinkOrFileError(errno, parent.get(), name, path);
    return listOpenFolder(std::move(fd), path);
}

HostFileAttributes LocalHost::statBlocking(const QString& path)
{
    int error = 0;
    auto attributes = attributesOf(systemPath(path), &error);
    if (!attributes)
        throwFileError(error, path);
    return *attributes;
}

void LocalHost::createDirectoryBlocking(const QString& path, bool recursive)
{
    if (recursive)
        makePath(systemPath(path), path);
    else if (mkdir(systemPath(path).constData(), 0777) < 0)
        throwFileError(errno, path);
}

void LocalHost::createDirectoryNoFollowBlocking(const QString& path, const QString& noFollowBelow, bool recursive)
{
    QByteArray name;
    const UniqueFd folder
        = openParentWithoutFollowing(systemPath(noFollowBelow), systemPath(path), &name, path, recursive);
    if (mkdirat(folder.get(), name.constData(), 0777) == 0)
        return;
    const int error = errno;
    struct stat info;
    if (recursive && error == EEXIST && fstatat(folder.get(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(info.st_mode))
            return;
        if (S_ISLNK(info.st_mode))
            throw HostError::linkInProject(path);
    }
    throwFileError(error, path);
}

void LocalHost::moveItemBlocking(const QString& from, const QString& to)
{
    // An existing destination is never replaced.
    if (renameat2(AT_FDCWD, systemPath(from).constData(), AT_FDCWD, systemPath(to).constData(), RENAME_NOREPLACE) < 0)
        throwFileError(errno, from);
}

void LocalHost::removeItemBlocking(const QString& path)
{
    removeItemAt(AT_FDCWD, systemPath(path), path);
}

void LocalHost::trashItemBlocking(const QString& path)
{
    try {
        Trash::moveToTrash(path);
    } catch (const SystemError& e) {
        throwFileError(e.systemError(), path);
    }
}

void LocalHost::moveItemNoFollowBlocking(const QString& from, const QString& to, const QString& noFollowBelow)
{
    const QByteArray base = systemPath(noFollowBelow);
    QByteArray fromName;
    QByteArray toName;
    const UniqueFd fromFolder = openParentWithoutFollowing(base, systemPath(from), &fromName, from);
    const UniqueFd toFolder = openParentWithoutFollowing(base, systemPath(to), &toName, to);
    if (renameat2(fromFolder.get(), fromName.constData(), toFolder.get(), toName.constData(), RENAME_NOREPLACE) < 0)
        throwFileError(errno, from);
}

void LocalHost::removeItemNoFollowBlocking(const QString& path, const QString& noFollowBelow)
{
    QByteArray name;
    const UniqueFd folder = openParentWithoutFollowing(systemPath(noFollowBelow), systemPath(path), &name, path);
    removeItemAt(folder.get(), name, path);
}

void LocalHost::trashItemNoFollowBlocking(const QString& path, const QString& noFollowBelow)
{
    // The trash moves by path: the way to the item is checked just before.
    QByteArray name;
    const UniqueFd folder = openParentWithoutFollowing(systemPath(noFollowBelow), systemPath(path), &name, path);
    struct stat info;
    if (fstatat(folder.get(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) < 0)
        throwFileError(errno, path);
    trashItemBlocking(path);
}

HostExistence LocalHost::existence(const QString& path)
{
    struct stat info;
    if (::stat(systemPath(path).constData(), &info) < 0)
        return HostExistence::missing();
    return HostExistence::exists(S_ISDIR(info.st_mode));
}

std::optional<HostFileAttributes> LocalHost::cachedAttributes(const QString& path)
{
    int error = 0;
    return attributesOf(systemPath(path), &error);
}

QFuture<QByteArray> LocalHost::readFile(const QString& path, std::optional<HostByteRange> range)
{
    return runOnPool([this, path, range] { return readFileBlocking(path, range); });
}

QFuture<void> LocalHost::writeFile(const QString& path, const QByteArray& data, const HostWriteMode& mode)
{
    return runOnPool([this, path, data, mode] { writeFileBlocking(path, data, mode); });
}

QFuture<std::vector<HostFileEntry>> LocalHost::listDirectory(const QString& path)
{
    return runOnPool([this, path] { return listDirectoryBlocking(path); });
}

QFuture<HostFileAttributes> LocalHost::stat(const QString& path)
{
    return runOnPool([this, path] { return statBlocking(path); });
}

QFuture<void> LocalHost::createDirectory(const QString& path, bool recursive)
{
    return runOnPool([this, path, recursive] { createDirectoryBlocking(path, recursive); });
}

QFuture<void> LocalHost::moveItem(const QString& from, const QString& to)
{
    return runOnPool([this, from, to] { moveItemBlocking(from, to); });
}

QFuture<void> LocalHost::removeItem(const QString& path)
{
    return runOnPool([this, path] { removeItemBlocking(path); });
}

QFuture<void> LocalHost::trashItem(const QString& path)
{
    return runOnPool([this, path] { trashItemBlocking(path); });
}

// ---- Watches and port forwards ---------------------------------------------------------

QFuture<std::shared_ptr<HostWatchSubscription>> LocalHost::watch(
    const QString& path, HostWatchEvents events, bool recursive)
{
    return runOnPool([path, events, recursive]() -> std::shared_ptr<HostWatchSubscription> {
        QStringList paths { path };
        // Every folder below, hidden ones too, linked folders watched but not entered;
        // folders made later are not added.
        if (recursive && QFileInfo(path).isDir()) {
            QDirIterator below(
                path, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
            while (below.hasNext())
                paths.append(below.next());
        }
        return LocalWatch::start(path, paths, events);
    });
}

QFuture<std::shared_ptr<HostPortForward>> LocalHost::forwardPort(int remotePort, std::optional<int> preferredLocalPort)
{
    if (preferredLocalPort && *preferredLocalPort != remotePort)
        return QtFuture::makeExceptionalFuture<std::shared_ptr<HostPortForward>>(
            std::make_exception_ptr(HostError::unsupported(QStringLiteral("LocalHost cannot remap ports"))));
    return QtFuture::makeReadyFuture(std::shared_ptr<HostPortForward>(std::make_shared<LocalPortForward>(remotePort)));
}

} // namespace mirovanti
