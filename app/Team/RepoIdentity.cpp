/*
 * Derives a short id for a folder's repository from its origin remote, so that different spellings
 * of one remote give the same id. `id` asks git, `canonical` normalises the answer and `hash`
 * shortens it. As running git is slow, `resolve` does it on a worker thread and keeps the result
 * in a table shared by all threads, together with a stamp of the git config file. An entry is used
 * only while that stamp still matches, and `cached` answers from the table without ever running
 * git.
 */
#include "app/Team/RepoIdentity.h"

#include "core/Host/HostError.h"
#include "core/Host/HostFiles.h"
#include "core/Host/LocalHost.h"
#include "core/Workspace/WorktreeSteps.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QtConcurrent/QtConcurrentRun>

#include <sys/stat.h>

namespace mirovanti::RepoIdentity {

namespace {

// Both values are empty when a config path was found but could not be examined. That differs from
// having no Stamp at all, which means that no config path was found.
struct Stamp {
    std::optional<qint64> modifiedNs;
    std::optional<qint64> size;
    bool operator==(const Stamp&) const = default;
};

// An empty `id` is a result too: a folder without a usable origin is remembered as such, and git
// is not asked again until the stamp changes.
struct Entry {
    std::optional<QString> id;
    std::optional<Stamp> stamp;
};

QMutex& tableLock()
{
    static QMutex lock;
    return lock;
}

// Worker threads and callers share this table, so hold `tableLock` for every access, and copy an
// entry out before releasing it.
QHash<QString, Entry>& entries()
{
    static QHash<QString, Entry> table;
    return table;
}

// Gives "/r/app/", "/r/./app" and a relative path to the same folder one key. The cleaning works
// on the text alone, so a symbolic link keeps a key of its own.
QString folderKey(const QString& folder)
{
    return QDir::cleanPath(QDir::current().absoluteFilePath(folder));
}

QString withoutTrailingSlashes(QString text)
{
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

QString absoluteIn(const QString& base, const QString& path)
{
    return QDir::cleanPath(path.startsWith(QLatin1Char('/')) ? path : base + QLatin1Char('/') + path);
}

// A small file of git's pointers, read without following a link at its name
// nor waiting on a FIFO; none when it cannot be read so.
std::optional<QByteArray> gitPointerFile(const QString& folder, const QString& file)
{
    try {
        return HostFiles(LocalHost::shared(), folder).read(file, 65536);
    } catch (const HostError&) {
        return std::nullopt;
    }
}

// The config file of the common git directory a linked worktree's ".git" file names.
std::optional<QString> worktreeConfig(const QString& gitFile, const QString& folder)
{
    const std::optional<QByteArray> pointer = gitPointerFile(folder, gitFile);
    if (!pointer)
        return std::nullopt;
    const QStringList lines = QString::fromUtf8(*pointer).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const auto line = std::find_if(lines.begin(), lines.end(),
                                   [](const QString& l) { return l.startsWith(QLatin1String("gitdir:")); });
    if (line == lines.end())
        return std::nullopt;
    // Skips the seven characters of "gitdir:" and then the blanks around the path.
    QString named = line->mid(7);
    while (!named.isEmpty() && (named.front() == u' ' || named.front() == u'\t'))
        named.remove(0, 1);
    while (!named.isEmpty() && (named.back() == u' ' || named.back() == u'\t'))
        named.chop(1);
    const QString gitDir = absoluteIn(folder, named);
    QString common = gitDir;
    // In a linked worktree, a git directory "/r/.git/worktrees/w" with a commondir of "../.."
    // leads to "/r/.git", whose config holds the remotes. Without a commondir file the git
    // directory's own config is used.
    if (const std::optional<QByteArray> commondir = gitPointerFile(gitDir, gitDir + QStringLiteral("/commondir")))
        common = absoluteIn(gitDir, QString::fromUtf8(*commondir).trimmed());
    return common + QStringLiteral("/config");
}

std::optional<QString> configFile(const QString& key)
{
    QDir folder(key);
    // Climbs from the folder towards the root, so a subfolder finds its repository's config. The
    // nearest ".git" decides: when it is a file that cannot be followed, the search ends with none
    // and does not go on to an outer repository.
    for (;;) {
        const QFileInfo dotGit(folder.filePath(QStringLiteral(".git")));
        if (dotGit.isDir())
            return dotGit.filePath() + QStringLiteral("/config");
        if (dotGit.exists())
            return worktreeConfig(dotGit.filePath(), folder.path());
        if (!folder.cdUp())
            return std::nullopt;
    }
}

std::optional<Stamp> stampOf(const QString& key)
{
    const auto config = configFile(key);
    if (!config)
        return std::nullopt;
    struct stat status {};
    if (::stat(QFile::encodeName(*config).constData(), &status) != 0)
        return Stamp {};
    // Whole nanoseconds, so two edits within one second can still differ: 5 s and 20 ns give
    // 5000000020. The size is a second sign of change should the time stay the same.
    return Stamp {qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec, qint64(status.st_size)};
}

std::optional<Entry> lookup(const QString& key)
{
    std::optional<Entry> entry;
    {
        // The lock covers only the copy. Taking the stamp reads the disk, and other threads should
        // not wait for that.
        const QMutexLocker lock(&tableLock());
        const auto found = entries().constFind(key);
        if (found != entries().constEnd())
            entry = *found;
    }
    // Two missing stamps compare equal, so a folder outside any repository stays cached until a
    // ".git" appears in it or above it.
    if (!entry || stampOf(key) != entry->stamp)
        return std::nullopt;
    return entry;
}

} // namespace

WorktreeSteps& steps()
{
    static WorktreeSteps shared(QStringLiteral("/usr/bin/git"), {});
    return shared;
}

std::optional<QString> canonical(const QString& remote)
{
    const QString text = remote.trimmed();
    if (text.isEmpty() || text.contains(QLatin1Char('\n')))
        return std::nullopt;
    QString host;
    QString path;
    if (const qsizetype scheme = text.indexOf(QLatin1String("://")); scheme >= 0) {
        const QString rest = text.mid(scheme + 3);
        const qsizetype slash = rest.indexOf(QLatin1Char('/'));
        host = slash < 0 ? rest : rest.left(slash);
        path = slash < 0 ? QString() : rest.mid(slash);
    } else if (text.startsWith(QLatin1Char('/')) || text.startsWith(QLatin1Char('.'))) {
        path = text;
    } else {
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        // A colon marks a host only when no slash comes before it; "a/b:c" is a plain relative
        // path and has no identity.
        if (colon < 0 || text.left(colon).contains(QLatin1Char('/')))
            return std::nullopt;
        host = text.left(colon);
        path = text.mid(colon + 1);
    }
    // Login details before the last "@" are dropped, so people who reach one repository under
    // different users get the same id.
    if (const qsizetype at = host.lastIndexOf(QLatin1Char('@')); at >= 0)
        host = host.mid(at + 1);
    if (const qsizetype port = host.lastIndexOf(QLatin1Char(':')); port >= 0)
        host.truncate(port);
    path = withoutTrailingSlashes(path);
    // Slashes go before the suffix is tested, or "app.git/" would keep it, and again afterwards,
    // as "app/.git" leaves one behind.
    if (path.endsWith(QLatin1String(".git"), Qt::CaseInsensitive))
        path = withoutTrailingSlashes(path.chopped(4));
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    if (path.isEmpty())
        return std::nullopt;
    return (host.isEmpty() ? QStringLiteral("/") + path : host + QLatin1Char('/') + path).toLower();
}

// Keeps 24 hex digits, that is 96 bits of the digest. A change here or in `canonical` changes the
// ids, and copies with the old rule would no longer match.
QString hash(const QString& canonical)
{
    return QString::fromLatin1(QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex().left(24));
}

std::optional<QString> id(const QString& folder)
{
    QByteArray output;
    try {
        output = steps().git({QStringLiteral("remote"), QStringLiteral("get-url"), QStringLiteral("origin")}, folder);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // git ends its output with a line feed, which `canonical` trims before it refuses text of
    // several lines.
    const auto remote = canonical(QString::fromUtf8(output));
    return remote ? std::optional(hash(*remote)) : std::nullopt;
}

// None can mean an unknown folder, an outdated entry or a folder known to have no id; `resolve`
// settles which. It may still read the disk to check the stamp.
std::optional<QString> cached(const QString& folder, const std::optional<QString>& hostID)
{
    if (hostID)
        return std::nullopt;
    const auto entry = lookup(folderKey(folder));
    return entry ? entry->id : std::nullopt;
}

QFuture<std::optional<QString>> resolve(const QString& folder, const std::optional<QString>& hostID)
{
    if (hostID)
        return QtFuture::makeReadyFuture(std::optional<QString>());
    // Computed before the worker starts, so a relative folder is taken against the current
    // directory at the time of the call.
    const QString key = folderKey(folder);
    return QtConcurrent::run([key] {
        if (const auto entry = lookup(key))
            return entry->id;
        // Stamped before git runs, so an edit during the run reads as a change.
        const auto stamp = stampOf(key);
        const auto found = id(key);
        // Locked only after git has finished. Two calls for one folder may therefore both run git,
        // and the later insert replaces the earlier one.
        const QMutexLocker lock(&tableLock());
        entries().insert(key, Entry {found, stamp});
        return found;
    });
}

} // namespace mirovanti::RepoIdentity
