/*
 * Turns a path relative to the design root into a real location and performs the file operations
 * there. The operations start at confine, which resolves root and target through symbolic links
 * and throws unless the target lies strictly below the root. Those that touch the file then let
 * openDesignParent walk from the real root to the target's folder and act on the last component
 * relative to that descriptor, so a later change of the path's text meaning cannot redirect them.
 * Failures are thrown, except in exists, which turns an Error into false.
 */
#include "core/Design/DesignFiles.h"

#include "core/Foundation/StoredFile.h"
#include "core/System/SystemError.h"
#include "core/System/UniqueFd.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace mirovanti {

namespace {

// An empty list gives "/", so a root of "/" survives being split into components and joined again.
QString joinedDesignPath(const QStringList& components)
{
    return QLatin1Char('/') + components.join(QLatin1Char('/'));
}

// The real components of an absolute path that may not exist yet: the
// canonical path of its nearest existing ancestor, then the missing rest. A
// dangling link is followed to where it points, at most 16 deep.
std::optional<QStringList> resolvedDesignPath(const QString& path, int depth)
{
    // Each followed link adds one to the depth, so a loop of links ends here with no result
    // instead of recursing forever.
    if (depth > 15 || !path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    QString current = QDir::cleanPath(path);
    QStringList missing;
    struct stat entry;
    // lstat sees a dangling link as an existing entry, so the climb stops at the link itself. With
    // only /a existing, /a/b/c ends with current "/a" and missing [b, c].
    while (::lstat(QFile::encodeName(current).constData(), &entry) != 0) {
        if (current == QLatin1String("/"))
            return std::nullopt;
        const qsizetype slash = current.lastIndexOf(QLatin1Char('/'));
        missing.prepend(current.mid(slash + 1));
        // A slash at index 0 means the parent is the root folder; left(0) would give an empty
        // path.
        current = slash == 0 ? QStringLiteral("/") : current.left(slash);
    }
    const QByteArray encoded = QFile::encodeName(current);
    if (char* real = ::realpath(encoded.constData(), nullptr)) {
        QStringList components = QFile::decodeName(real).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        // realpath allocated the buffer because it was given null, so it is released with free
        // once the components are copied out.
        std::free(real);
        return components + missing;
    }
    // A dangling link or a loop of links.
    char destination[PATH_MAX];
    const ssize_t length = ::readlink(encoded.constData(), destination, sizeof destination);
    // readlink reports no overflow: a completely filled buffer may hold a cut-off target, so it is
    // refused. It also adds no terminator, hence the explicit length below.
    if (length < 0 || length == sizeof destination)
        return std::nullopt;
    const QString target = QFile::decodeName(QByteArray(destination, length));
    QString joined;
    if (target.startsWith(QLatin1Char('/'))) {
        joined = target;
    } else {
        // A relative target counts from the folder that really holds the link, so that folder is
        // resolved first. For a link in /r pointing to ../x/new, the joined /r/../x/new is cleaned
        // to /x/new by the next call.
        const std::optional<QStringList> parent = resolvedDesignPath(QFileInfo(current).path(), depth + 1);
        if (!parent)
            return std::nullopt;
        joined = joinedDesignPath(*parent) + QLatin1Char('/') + target;
    }
    // The components below the link did not exist, but they still belong to the path and go after
    // the link's target.
    if (!missing.isEmpty())
        joined += QLatin1Char('/') + missing.join(QLatin1Char('/'));
    return resolvedDesignPath(joined, depth + 1);
}

// The error number comes in by value, so building the message cannot change it.
[[noreturn]] void throwDesignFileError(const QString& path, int error)
{
    // A link met on the way down was swapped in after the check.
    if (error == ELOOP)
        throw DesignFiles::Failure::outsideRoot(path);
    throw SystemError(path + QStringLiteral(": ") + systemErrorText(error), error);
}

// The real parent folder of the target, reached from the real root one
// component at a time without following a link; missing folders are made
// on the way when `create` is set.
UniqueFd openDesignParent(const QString& realRoot, const QStringList& inner, const QString& path, bool create)
{
    const QByteArray rootName = QFile::encodeName(realRoot);
    // The root itself is trusted: a new design's folders are made as they are named.
    if (create && !QDir().mkpath(realRoot))
        throwDesignFileError(path, errno);
    UniqueFd folder(::open(rootName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0)
        throwDesignFileError(path, errno);
    // Stops before the last component, which the caller handles itself. For [pages, a.html] the
    // result is the descriptor of pages; for [a.html] it is the root.
    for (qsizetype index = 0; index + 1 < inner.size(); ++index) {
        const QByteArray name = QFile::encodeName(inner[index]);
        // Reads folder by reference, so after each round the same lambda opens relative to the
        // folder just reached.
        const auto step = [&] { return ::openat(folder.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); };
        int next = step();
        if (next < 0 && errno == ENOENT && create) {
            // EEXIST is accepted because someone else may have made the folder since the failed
            // open. The second step then opens whatever is there, still without following a link.
            if (::mkdirat(folder.get(), name.constData(), 0777) != 0 && errno != EEXIST)
                throwDesignFileError(path, errno);
            next = step();
        }
        if (next < 0)
            throwDesignFileError(path, errno);
        folder = UniqueFd(next);
    }
    return folder;
}

} // namespace

DesignFiles::Failure DesignFiles::Failure::invalidPath(const QString& path)
{
    return {Kind::invalidPath, path, QStringLiteral("Invalid design file path: ") + path};
}

DesignFiles::Failure DesignFiles::Failure::outsideRoot(const QString& path)
{
    return {Kind::outsideRoot, path, QStringLiteral("Path outside the design folder: ") + path};
}

DesignFiles::Failure DesignFiles::Failure::link(const QString& path)
{
    // The kind is outsideRoot, and equality compares kind and path alone, so this equals
    // outsideRoot(path); throughLink() tells the two apart.
    Failure failure(Kind::outsideRoot, path, path + QStringLiteral(" is a link; links are not followed."));
    failure.m_link = true;
    return failure;
}

namespace {

// Whether a step of `components` below `root` is a link.
bool linkOnTheWay(const QString& root, const QStringList& components)
{
    // A root of "/" becomes empty so that the first step reads "/a" and not "//a".
    QString step = root == QLatin1String("/") ? QString() : root;
    for (const QString& component : components) {
        step += QLatin1Char('/') + component;
        struct stat info;
        // Below a missing component there is nothing left to inspect, so the search ends.
        if (::lstat(QFile::encodeName(step).constData(), &info) != 0)
            return false;
        if (S_ISLNK(info.st_mode))
            return true;
    }
    return false;
}

} // namespace

DesignFiles::Confined DesignFiles::confine(const QString& path) const
{
    // A null character would cut the path short once it is passed to the system as a C string.
    if (path.isEmpty() || path.contains(QChar(0)) || path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('~')))
        throw Failure::invalidPath(path);
    // Empty and "." parts are dropped, so "a//./b/" means a/b. A ".." is refused rather than
    // collapsed, even where it would stay inside the root.
    QStringList components = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    components.removeAll(QStringLiteral("."));
    if (components.isEmpty() || components.contains(QStringLiteral("..")))
        throw Failure::invalidPath(path);
    const QString root = QDir(m_root).absolutePath();
    Confined out;
    out.named = (root == QLatin1String("/") ? QString() : root) + QLatin1Char('/') + components.join(QLatin1Char('/'));
    const std::optional<QStringList> realRoot = resolvedDesignPath(root, 0);
    const std::optional<QStringList> target = resolvedDesignPath(out.named, 0);
    // Compares whole components, so /w/design-old is not below /w/design. The size test comes
    // first: it refuses the root itself and guarantees std::equal enough target components to
    // read.
    if (!realRoot || !target || target->size() <= realRoot->size()
        || !std::equal(realRoot->begin(), realRoot->end(), target->begin()))
        throw linkOnTheWay(root, components) ? Failure::link(path) : Failure::outsideRoot(path);
    out.realRoot = joinedDesignPath(*realRoot);
    // With root [w, d] and target [w, d, a, b] this is [a, b]. It has at least one component,
    // which the callers' inner.last() relies on. It names the real location, so through a link
    // inside the root the operations act on the link's target.
    out.inner = target->mid(realRoot->size());
    return out;
}

QString DesignFiles::url(const QString& path) const
{
    return confine(path).named;
}

bool DesignFiles::exists(const QString& path) const
{
    try {
        const Confined confined = confine(path);
        const UniqueFd parent = openDesignParent(confined.realRoot, confined.inner, path, false);
        struct stat entry;
        // Any kind of entry counts, folders included; a link put here after confine is reported as
        // itself, not followed.
        return ::fstatat(parent.get(), QFile::encodeName(confined.inner.last()).constData(), &entry, AT_SYMLINK_NOFOLLOW) == 0;
    } catch (const Error&) {
        return false;
    }
}

QByteArray DesignFiles::read(const QString& path) const
{
    const Confined confined = confine(path);
    const UniqueFd parent = openDesignParent(confined.realRoot, confined.inner, path, false);
    // Opened without waiting, so a FIFO or a device never holds the reader.
    const UniqueFd file(::openat(parent.get(), QFile::encodeName(confined.inner.last()).constData(),
                                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0)
        throwDesignFileError(path, errno);
    struct stat info;
    // Asks the open descriptor, not the path, so the type checked belongs to the very file that is
    // read below.
    if (::fstat(file.get(), &info) < 0)
        throwDesignFileError(path, errno);
    if (!S_ISREG(info.st_mode))
        throw Error(path + QStringLiteral(" is not a regular file."));
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            throwDesignFileError(path, errno);
        if (count == 0)
            return bytes;
        // Counts the bytes actually read, so a file that grows meanwhile is also stopped. Exactly
        // 64,000,000 bytes still pass; one more throws.
        if (bytes.size() + count > readLimit)
            throw Error(QStringLiteral("%1 is larger than %2 MB.").arg(path, QString::number(readLimit / 1'000'000)));
        bytes.append(buffer, count);
    }
}

QString DesignFiles::readText(const QString& path) const
{
    const std::optional<QString> text = decodeUtf8(read(path));
    if (!text)
        throw Error(path + QStringLiteral(" is not UTF-8 text."));
    return *text;
}

void DesignFiles::write(const QByteArray& bytes, const QString& path) const
{
    const Confined confined = confine(path);
    const UniqueFd parent = openDesignParent(confined.realRoot, confined.inner, path, true);
    const QByteArray name = QFile::encodeName(confined.inner.last());
    // Hidden, so that folder listings never take it for a design file.
    const QByteArray temporary = '.' + name + ".tmp-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    const UniqueFd file(
        ::openat(parent.get(), temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (file.get() < 0)
        throwDesignFileError(path, errno);
    // Removes the temporary file, then throws, so code after a call to fail does not run. The
    // error is passed by value because unlinkat may change errno.
    const auto fail = [&](int error) {
        ::unlinkat(parent.get(), temporary.constData(), 0);
        throwDesignFileError(path, error);
    };
    struct stat replaced;
    // Carries the permissions of the replaced file over to its successor; a new file keeps 0666
    // less the umask.
    if (::fstatat(parent.get(), name.constData(), &replaced, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(replaced.st_mode))
        ::fchmod(file.get(), replaced.st_mode & 07777);
    // A write may take fewer bytes than offered, so the loop continues from the count done so far.
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t count = ::write(file.get(), bytes.constData() + done, size_t(bytes.size() - done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            fail(errno);
        done += count;
    }
    // The contents are flushed before the rename, so that a crash does not leave the name pointing
    // at data not yet stored.
    if (::fsync(file.get()) != 0)
        fail(errno);
    if (::renameat(parent.get(), temporary.constData(), parent.get(), name.constData()) != 0)
        fail(errno);
}

void DesignFiles::writeText(const QString& text, const QString& path) const
{
    write(text.toUtf8(), path);
}

void DesignFiles::create(const QByteArray& bytes, const QString& path) const
{
    const Confined confined = confine(path);
    const UniqueFd parent = openDesignParent(confined.realRoot, confined.inner, path, true);
    const QByteArray name = QFile::encodeName(confined.inner.last());
    // O_EXCL makes the check for an existing file and the creation one step, so of two
    // simultaneous creators one fails with EEXIST. Writing goes straight to the final name,
    // without write's temporary file.
    const UniqueFd file(::openat(parent.get(), name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (file.get() < 0)
        throwDesignFileError(path, errno);
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t count = ::write(file.get(), bytes.constData() + done, size_t(bytes.size() - done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            // Kept before unlinkat, which may overwrite errno while removing the partial file.
            const int error = errno;
            ::unlinkat(parent.get(), name.constData(), 0);
            throwDesignFileError(path, error);
        }
        done += count;
    }
}

void DesignFiles::remove(const QString& path) const
{
    const Confined confined = confine(path);
    const UniqueFd parent = openDesignParent(confined.realRoot, confined.inner, path, false);
    const QByteArray name = QFile::encodeName(confined.inner.last());
    if (::unlinkat(parent.get(), name.constData(), 0) == 0)
        return;
    // Systems differ in the error for unlinking a folder, so both lead to a second try as a
    // folder, which succeeds just for an empty one. If that fails too, its errno is the one
    // reported.
    if ((errno == EISDIR || errno == EPERM) && ::unlinkat(parent.get(), name.constData(), AT_REMOVEDIR) == 0)
        return;
    throwDesignFileError(path, errno);
}

} // namespace mirovanti
