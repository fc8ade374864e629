// Removal of an isolated workspace: nothing of the worker's work is deleted
// before it is saved in the artifacts folder beside the workspace folder.

#include "core/Workspace/WorktreeSteps.h"

#include "core/Foundation/StoredFile.h"
#include "core/Host/HostFiles.h"
#include "core/Host/LocalHost.h"
#include "core/Models/AppPaths.h"
#include "core/Workspace/WorktreeFailure.h"
#include "core/Workspace/WorktreeListing.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirovanti {

namespace {

QString removalUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// The time in the internet form with its ":" made "-", then a new UUID.
QString removalStamp()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate).replace(QLatin1Char(':'), QLatin1Char('-'))
        + QLatin1Char('-') + removalUuid();
}

// `exists` follows links and so misses one whose target is gone; the second test finds it.
bool removalItemExists(const QString& path)
{
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

// A folder that is already gone counts as deleted, so repeating a removal does not fail here.
void deleteRemovalFolder(const QString& folder)
{
    if (removalItemExists(folder) && !QDir(folder).removeRecursively())
        throw WorktreeFailure(QStringLiteral("Could not delete %1.").arg(folder));
}

void makeRemovalFolder(const QString& folder)
{
    if (!QDir().mkpath(folder))
        throw WorktreeFailure(QStringLiteral("Could not create the folder %1.").arg(folder));
}

QByteArray readRemovalFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw WorktreeFailure(QStringLiteral("Could not read %1: %2").arg(path, file.errorString()));
    return file.readAll();
}

[[noreturn]] void secretFailure(const QString& what, const QString& path, int error)
{
    throw WorktreeFailure(QStringLiteral("Could not %1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(error))));
}

// Closes its descriptor on each way out of the scope, a throw included. It must not be copied,
// since both copies would close the same number.
struct SecretDescriptor {
    int fd = -1;
    ~SecretDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Copies one ignored secret of the checkout into `target` without following
// a link anywhere below the checkout: a regular file becomes a 0600 copy, a
// link is saved as a link, anything else (a folder reached through a link, a
// pipe, a socket) is left out. So a planted link neither copies an outside
// file nor stops the removal.
void keepSecret(const QString& checkout, const QString& relative, const QString& target)
{
    const QString source = checkout + QLatin1Char('/') + relative;
    SecretDescriptor folder;
    // The checkout itself is opened without O_NOFOLLOW; the ban on links starts with the parts
    // below it.
    folder.fd = ::open(QFile::encodeName(checkout).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder.fd < 0)
        secretFailure(QStringLiteral("read"), checkout, errno);
    const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return;
    // Goes down one folder at a time, each opened relative to the one already held: for "a/b/key"
    // it opens "a", then "b", and leaves "key" for the steps below. Opening the whole path at once
    // would apply O_NOFOLLOW to its last part only.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const int next = ::openat(folder.fd, QFile::encodeName(parts.at(i)).constData(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // These two errors mean that the part is a link or no folder, so the secret is left out
        // quietly. Other errors throw, which stops the removal before anything is deleted.
        if (next < 0 && (errno == ELOOP || errno == ENOTDIR))
            return;
        if (next < 0)
            secretFailure(QStringLiteral("read"), source, errno);
        ::close(folder.fd);
        // The previous folder was closed by hand just above, as the destructor sees only the last
        // descriptor.
        folder.fd = next;
    }
    const QByteArray name = QFile::encodeName(parts.last());
    struct stat item {};
    if (::fstatat(folder.fd, name.constData(), &item, AT_SYMLINK_NOFOLLOW) < 0)
        secretFailure(QStringLiteral("read"), source, errno);
    if (S_ISLNK(item.st_mode)) {
        // Some file systems report a link's size as 0, hence the minimum of 255. The call adds no
        // terminator and returns the length, to which the buffer is then cut.
        QByteArray link(qMax<qsizetype>(item.st_size, 255) + 1, '\0');
        const ssize_t length = ::readlinkat(folder.fd, name.constData(), link.data(), link.size());
        if (length < 0)
            secretFailure(QStringLiteral("read"), source, errno);
        link.truncate(length);
        if (!makePrivateFolder(QFileInfo(target).path()))
            secretFailure(QStringLiteral("create the folder"), QFileInfo(target).path(), errno);
        // Fails if the target exists; the caller's stamp holds a new UUID, so each removal writes
        // into a folder of its own.
        if (::symlink(link.constData(), QFile::encodeName(target).constData()) < 0)
            secretFailure(QStringLiteral("write"), target, errno);
        return;
    }
    if (!S_ISREG(item.st_mode))
        return;
    SecretDescriptor file;
    // The item may have been replaced since `fstatat`. O_NOFOLLOW makes the open fail on a link,
    // O_NONBLOCK keeps it from waiting for a pipe's writer, and the `fstat` below looks at what
    // was really opened.
    file.fd = ::openat(folder.fd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file.fd < 0 || ::fstat(file.fd, &item) < 0)
        secretFailure(QStringLiteral("read"), source, errno);
    if (!S_ISREG(item.st_mode))
        return; // swapped for something else since it was looked at
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(file.fd, buffer, sizeof buffer);
        // A signal interrupted the read before any byte arrived, so it is tried again.
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            secretFailure(QStringLiteral("read"), source, errno);
        if (count == 0)
            break;
        bytes.append(buffer, count);
    }
    // The folder is made only once there is something to write, so skipped items leave no empty
    // folders.
    if (!makePrivateFolder(QFileInfo(target).path()))
        secretFailure(QStringLiteral("create the folder"), QFileInfo(target).path(), errno);
    writeFileAtomically(target, bytes, 0600);
}

} // namespace

void WorktreeSteps::refuseLinks(const QString& directory)
{
    const QString folder = QDir::cleanPath(QFileInfo(directory).absoluteFilePath());
    // Empty when the support folder does not exist; the walk then goes on to the root.
    const QString support = QFileInfo(AppPaths::support()).canonicalFilePath();
    // The checkout lies below the workspace folder, where the upward walk would not meet it.
    bool linked = QFileInfo(folder + QStringLiteral("/checkout")).isSymLink();
    // Up from the workspace folder to the support folder, however that is
    // reached; a folder elsewhere is checked all the way up.
    for (QString step = folder; !linked;) {
        const QFileInfo info(step);
        // Compared before the link test, so the support folder may itself be a link.
        if (!support.isEmpty() && info.canonicalFilePath() == support)
            break;
        linked = info.isSymLink();
        const QString parent = info.path();
        // The root is its own parent, which ends the walk.
        if (parent == step)
            break;
        step = parent;
    }
    if (linked)
        throw WorktreeFailure(QStringLiteral("Workspace cleanup refused a symbolic link: ") + directory);
}

QStringList WorktreeSteps::registeredPaths(const QByteArray& listing)
{
    QStringList paths;
    for (const WorktreeFacts& entry : parseWorktreeListing(listing))
        paths << entry.path;
    return paths;
}

// Removes a workspace known only by its folder: it refuses links, copies a leftover patch out,
// rebuilds the record and lets the other overload save the work and remove the checkout. The
// folder is deleted last, so a throw on the way leaves it in place for another try.
std::optional<QString> WorktreeSteps::remove(const QString& directory) const
{
    if (!removalItemExists(directory))
        return std::nullopt;
    refuseLinks(directory);
    const QString checkout = directory + QStringLiteral("/checkout");
    const QString artifacts = QFileInfo(directory).path() + QStringLiteral("/artifacts");
    const QString leftover = directory + QStringLiteral("/changes.patch");
    std::optional<QString> recovered;
    // The leftover lies in the folder about to be deleted, so it is copied to the artifacts first.
    if (QFileInfo::exists(leftover)) {
        makeRemovalFolder(artifacts);
        recovered = artifacts + QStringLiteral("/recovered-") + removalUuid() + QStringLiteral(".patch");
        writeFileAtomically(*recovered, readRemovalFile(leftover));
    }
    if (!removalItemExists(checkout)) {
        deleteRemovalFolder(directory);
        return std::nullopt;
    }
    const QString recordFile = directory + QStringLiteral("/workspace.json");
    Worktree worktree;
    try {
        worktree = JsonDecoder(parseJson(readRemovalFile(recordFile))).decode<Worktree>();
    } catch (const std::exception&) {
        // Without a record the checkout still says what it started from.
        worktree.baseline = text(step({QStringLiteral("rev-parse"), QStringLiteral("HEAD")}, checkout));
    }
    // Both paths come from the folder given, whatever the record says, so a stale record cannot
    // direct the removal to another checkout.
    worktree.path = checkout;
    worktree.record = recordFile;
    const std::optional<QString> kept = remove(worktree);
    // A failed integration's patch is the unintegrated one: one copy is kept.
    if (recovered && kept && readRemovalFile(*recovered) == readRemovalFile(*kept))
        QFile::remove(*recovered);
    deleteRemovalFolder(directory);
    return kept;
}

// Saves first, deletes second: the work becomes a patch against the baseline, ignored secrets are
// copied, and only then is git told to drop the checkout. Returns the patch's path, or nothing
// when the files match the baseline.
std::optional<QString> WorktreeSteps::remove(const Worktree& worktree) const
{
    const QString stamp = removalStamp();
    const QStringList context = backupGitContext(worktree);
    const QString folder = QFileInfo(worktree.record).path();
    const QString artifacts = QFileInfo(folder).path() + QStringLiteral("/artifacts");
    // A temporary index leaves the checkout's own staging area as it is. It lies beside the
    // checkout, not inside, so that `add -A` does not pick it up.
    const QString index = folder + QStringLiteral("/cleanup-index-") + removalUuid();
    const QMap<QString, QString> environment = {{QStringLiteral("GIT_INDEX_FILE"), index}};
    const auto backupGit = [&](const QStringList& arguments) {
        return step(context + arguments, worktree.path, environment);
    };
    std::optional<QString> kept;
    QString common;
    try {
        // The index starts as the baseline, and `add -A` then brings in edits, deletions and new
        // files that are not ignored. The comparison is with the baseline rather than HEAD, so the
        // worker's commits end up in the patch too.
        backupGit({QStringLiteral("read-tree"), worktree.baseline});
        backupGit({QStringLiteral("add"), QStringLiteral("-A"), QStringLiteral("--"), QStringLiteral(".")});
        const QString tree = text(backupGit({QStringLiteral("write-tree")}));
        // The options keep the user's git configuration from shaping the patch: fixed prefixes, no
        // colour, no external or text-converting diff tool. With `--binary`, changed binary files
        // are included in full.
        const QByteArray patch = backupGit(
            {QStringLiteral("diff"), QStringLiteral("--no-color"), QStringLiteral("--no-textconv"),
             QStringLiteral("--src-prefix=a/"), QStringLiteral("--dst-prefix=b/"), QStringLiteral("--binary"),
             QStringLiteral("--no-ext-diff"), worktree.baseline, tree, QStringLiteral("--")});
        if (!patch.isEmpty()) {
            makeRemovalFolder(artifacts);
            kept = artifacts + QStringLiteral("/unintegrated-") + stamp + QStringLiteral(".patch");
            writeFileAtomically(*kept, patch);
        }
        // Ignored files are missing from the patch, so they are copied one by one under the same
        // stamp. A name ending in "/" stands for a folder and is passed over.
        for (const QString& secret : nulSeparated(backupGit(secretListing())))
            if (!secret.endsWith(QLatin1Char('/')))
                keepSecret(worktree.path, secret,
                           artifacts + QStringLiteral("/ignored-secrets/") + stamp + QLatin1Char('/') + secret);
        // Asked while the checkout still exists; the removal below runs from this folder, because
        // its own target disappears.
        common = text(backupGit(
            {QStringLiteral("rev-parse"), QStringLiteral("--path-format=absolute"), QStringLiteral("--git-common-dir")}));
        QFile::remove(index);
    } catch (...) {
        // The temporary index goes on failure too, and the rethrow keeps the deletion below from
        // being reached.
        QFile::remove(index);
        throw;
    }
    try {
        // Without `--force` git refuses a checkout with modified or untracked files. A locked one
        // is refused even so, and is then still listed, so the error is passed on.
        step({QStringLiteral("worktree"), QStringLiteral("remove"), QStringLiteral("--force"), worktree.path}, common);
    } catch (const WorktreeFailure&) {
        const QStringList listed = registeredPaths(step(
            {QStringLiteral("worktree"), QStringLiteral("list"), QStringLiteral("--porcelain"), QStringLiteral("-z")},
            common));
        // git lists the path with links resolved.
        if (listed.contains(QDir::cleanPath(worktree.path)) || listed.contains(resolvedPath(worktree.path)))
            throw;
        // git no longer knows the worktree: its folder goes directly.
        deleteRemovalFolder(worktree.path);
    }
    // The record goes after the checkout, so a failed removal still has its baseline for the next
    // try.
    if (QFileInfo::exists(worktree.record) && !QFile::remove(worktree.record))
        throw WorktreeFailure(QStringLiteral("Could not delete %1.").arg(worktree.record));
    return kept;
}

// Gives the arguments to put before each backup command: none if git accepts the checkout as it
// is, otherwise an explicit git folder and work tree. This lets the work be saved even when git's
// own entry for the worktree is gone.
QStringList WorktreeSteps::backupGitContext(const Worktree& worktree) const
{
    try {
        step({QStringLiteral("rev-parse"), QStringLiteral("--git-dir")}, worktree.path);
        return {};
    } catch (const WorktreeFailure&) {
    }
    QString common;
    // The checkout's own file: a link or a FIFO planted in its place is no pointer to follow or wait on.
    std::optional<QString> content;
    try {
        content = decodeUtf8(HostFiles(LocalHost::shared(), worktree.path).read(worktree.path + QStringLiteral("/.git"), 65536));
    } catch (const HostError&) {
    }
    if (content) {
        if (content->startsWith(QLatin1String("gitdir: "))) {
            // A pointer to "/r/.git/worktrees/w" has the parent "/r/.git/worktrees" and so gives
            // "/r/.git". A relative pointer is resolved against the checkout; any other layout
            // leaves `common` empty.
            const QString admin = QDir::cleanPath(QDir(worktree.path).absoluteFilePath(content->mid(8).trimmed()));
            const QString parent = QFileInfo(admin).path();
            if (QFileInfo(parent).fileName() == QLatin1String("worktrees"))
                common = QFileInfo(parent).path();
        }
    }
    // Without a usable pointer, the recorded repository is asked instead.
    if (common.isEmpty())
        common = text(step(
            {QStringLiteral("rev-parse"), QStringLiteral("--path-format=absolute"), QStringLiteral("--git-common-dir")},
            worktree.repository));
    // With the shared git folder named, git would use the main checkout's index, so callers must
    // set GIT_INDEX_FILE for commands that touch the index, as `remove` does.
    return {QStringLiteral("--git-dir=") + common, QStringLiteral("--work-tree=") + worktree.path};
}

} // namespace mirovanti
