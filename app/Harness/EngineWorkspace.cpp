/*
 * Wraps the shared git worktree steps for an engine's private checkout, and takes such a checkout
 * down without losing work. A workspace folder holds the checkout, its workspace.json record and
 * perhaps a leftover patch, while saved files go to an "artifacts" folder beside it. Removal runs
 * in a strict order: refuse links, save patches and secrets, let git drop the worktree, then
 * delete the folder. A failure while saving throws before the checkout is touched, so the removal
 * can be tried again.
 */
#include "app/Harness/EngineWorkspace.h"

#include "core/Foundation/StoredFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace mirovanti {

namespace {

QString workspaceUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// A folder reached through a symbolic link anywhere along its path.
bool reachedThroughLink(const QString& path)
{
    const QFileInfo info(path);
    // A dangling link does not exist for Qt but is still a link, so both are asked; only a path
    // with nothing there passes as unlinked.
    if (!info.exists() && !info.isSymLink())
        return false;
    // The canonical path resolves links in parent folders too: /a/link/b pointing into /a/real/b
    // differs from its own cleaned path and is caught.
    return info.isSymLink() || info.canonicalFilePath() != QDir::cleanPath(info.absoluteFilePath());
}

void removeFolder(const QString& folder)
{
    if (QFileInfo::exists(folder) && !QDir(folder).removeRecursively())
        throw EngineWorkspace::Failure(QStringLiteral("Could not delete %1.").arg(folder));
}

void makeFolder(const QString& folder)
{
    if (!QDir().mkpath(folder))
        throw EngineWorkspace::Failure(QStringLiteral("Could not create the folder %1.").arg(folder));
}

QByteArray readWorkspaceFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EngineWorkspace::Failure(QStringLiteral("Could not read %1: %2").arg(path, file.errorString()));
    return file.readAll();
}

EngineWorkspace readRecord(const QString& file)
{
    return JsonDecoder(parseJson(readWorkspaceFile(file))).decode<EngineWorkspace>();
}

QString removalStamp()
{
    // Colons are replaced to suit file names, so 10:20:30Z becomes 10-20-30Z, and the id keeps two
    // removals in the same second apart.
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate).replace(QLatin1Char(':'), QLatin1Char('-'))
        + QLatin1Char('-') + workspaceUuid();
}

} // namespace

WorktreeSteps& EngineWorkspace::steps()
{
    static WorktreeSteps shared(QStringLiteral("/usr/bin/git"), {});
    return shared;
}

EngineWorkspace EngineWorkspace::fromJson(const JsonDecoder& decoder)
{
    return {Worktree::fromJson(decoder)};
}

QByteArray EngineWorkspace::git(const QStringList& arguments, const QString& folder,
                                const QMap<QString, QString>& environment)
{
    return steps().git(arguments, folder, environment);
}

QStringList EngineWorkspace::ignoredSecrets(const QString& folder)
{
    return steps().ignoredSecrets(folder);
}

QStringList EngineWorkspace::registeredWorktrees(const QByteArray& listing)
{
    QStringList paths;
    // Keeps only the path lines of git's NUL-separated porcelain listing; the prefix is 9
    // characters, so "worktree /a/b" gives /a/b.
    for (const QString& line : WorktreeSteps::nulSeparated(listing))
        if (line.startsWith(QLatin1String("worktree ")))
            paths << line.mid(9);
    return paths;
}

EngineWorkspace EngineWorkspace::prepare(const QString& projectPath, const QString& directory)
{
    return {steps().prepare(projectPath, directory)};
}

EngineWorkspace EngineWorkspace::prepare(const QString& projectPath, const QString& directory, const QString& commit)
{
    return {steps().prepare(projectPath, directory, commit)};
}

EngineWorkspace::Changes EngineWorkspace::changes() const
{
    return steps().changes(*this);
}

EngineWorkspace EngineWorkspace::integrate() const
{
    return {steps().integrate(*this)};
}

std::optional<QString> EngineWorkspace::remove(const QString& directory)
{
    // A dangling link counts as present here, so it reaches the refusal below instead of passing
    // as already removed.
    if (!QFileInfo::exists(directory) && !QFileInfo(directory).isSymLink())
        return std::nullopt;
    const QString checkout = directory + QStringLiteral("/checkout");
    if (reachedThroughLink(directory) || reachedThroughLink(checkout))
        throw Failure(QStringLiteral("Workspace cleanup refused a symbolic link: ") + directory);
    // Beside the workspace folder, not in it: /w/A saves to /w/artifacts, which outlives the
    // deletion of /w/A.
    const QString artifacts = QFileInfo(directory).path() + QStringLiteral("/artifacts");
    const QString leftover = directory + QStringLiteral("/changes.patch");
    // Copied out before anything is deleted, under a fresh name so that an earlier recovery is not
    // overwritten.
    if (QFileInfo::exists(leftover)) {
        makeFolder(artifacts);
        writeFileAtomically(artifacts + QStringLiteral("/recovered-") + workspaceUuid() + QStringLiteral(".patch"),
                            readWorkspaceFile(leftover));
    }
    // Without a checkout there is no worktree to back up, and the record is not needed.
    if (!QFileInfo::exists(checkout)) {
        removeFolder(directory);
        return std::nullopt;
    }
    const QString recordFile = directory + QStringLiteral("/workspace.json");
    EngineWorkspace workspace = readRecord(recordFile);
    // The record's own locations are replaced by those derived from the directory, so the removal
    // stays inside the folder that was checked for links.
    workspace.path = checkout;
    workspace.record = recordFile;
    const std::optional<QString> kept = workspace.removeWorktree();
    // Reached only when the worktree is gone; a throw above leaves the folder in place.
    removeFolder(directory);
    return kept;
}

// Saves what differs from the baseline and the ignored secrets, then removes the worktree and its
// record. The result is the path of the patch, or none when nothing differed; saved secrets alone
// do not give one.
std::optional<QString> EngineWorkspace::removeWorktree() const
{
    const QString stamp = removalStamp();
    const QStringList context = backupGitContext();
    const QString folder = QFileInfo(record).path();
    const QString artifacts = QFileInfo(folder).path() + QStringLiteral("/artifacts");
    const QString index = folder + QStringLiteral("/cleanup-index-") + workspaceUuid();
    // A throwaway index lets everything be staged without touching the checkout's own index.
    const QMap<QString, QString> environment = {{QStringLiteral("GIT_INDEX_FILE"), index}};
    const auto backupGit = [&](const QStringList& arguments) { return git(context + arguments, path, environment); };
    std::optional<QString> kept;
    QString common;
    try {
        // Starting from the baseline and adding the whole checkout gives one tree with committed,
        // staged, unstaged and untracked work. A commit made since the baseline and a new unstaged
        // file thus end up in the same patch.
        backupGit({QStringLiteral("read-tree"), baseline});
        backupGit({QStringLiteral("add"), QStringLiteral("-A"), QStringLiteral("--"), QStringLiteral(".")});
        const QString tree = WorktreeSteps::text(backupGit({QStringLiteral("write-tree")}));
        // The options keep the person's git settings out of the patch: fixed prefixes, no colour,
        // no external diff or text conversion, and binary content in full.
        const QByteArray patch = backupGit(
            {QStringLiteral("diff"), QStringLiteral("--no-color"), QStringLiteral("--no-textconv"),
             QStringLiteral("--src-prefix=a/"), QStringLiteral("--dst-prefix=b/"), QStringLiteral("--binary"),
             QStringLiteral("--no-ext-diff"), baseline, tree, QStringLiteral("--")});
        if (!patch.isEmpty()) {
            makeFolder(artifacts);
            kept = artifacts + QStringLiteral("/unintegrated-") + stamp + QStringLiteral(".patch");
            writeFileAtomically(*kept, patch);
        }
        // Ignored files are left out by "add -A", so the secrets among them are copied one by one.
        const QStringList secrets = WorktreeSteps::nulSeparated(backupGit(
WorktreeSteps::secretListing()));
        for (const QString& secret : secrets) {
            // A trailing slash marks a folder, which cannot be read as a file.
            if (secret.endsWith(QLatin1Char('/')))
                continue;
            const QString target = artifacts + QStringLiteral("/ignored-secrets/") + stamp + QLatin1Char('/') + secret;
            const QString targetFolder = QFileInfo(target).path();
            makeFolder(targetFolder);
            // Climbs from the file's folder up to "ignored-secrets" and makes each level
            // owner-only. For config/.env that is config, the stamp folder and "ignored-secrets";
            // the climb ends at "artifacts".
            for (QString made = targetFolder; made.startsWith(artifacts + QStringLiteral("/ignored-secrets"));
                 made = QFileInfo(made).path())
                QFile::setPermissions(made, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            writeFileAtomically(target, readWorkspaceFile(path + QLatin1Char('/') + secret), 0600);
        }
        // Asked while the checkout still exists, because the commands below need a folder to run
        // in that outlives it.
        common = WorktreeSteps::text(backupGit(
            {QStringLiteral("rev-parse"), QStringLiteral("--path-format=absolute"), QStringLiteral("--git-common-dir")}));
        QFile::remove(index);
    } catch (...) {
        QFile::remove(index);
        throw;
    }
    try {
        // Force is needed since git refuses to remove a worktree with changed or untracked files;
        // those were saved above.
        git({QStringLiteral("worktree"), QStringLiteral("remove"), QStringLiteral("--force"), path}, common);
    } catch (const Failure&) {
        const QStringList listed = registeredWorktrees(git(
            {QStringLiteral("worktree"), QStringLiteral("list"), QStringLiteral("--porcelain"), QStringLiteral("-z")},
            common));
        // Both spellings are compared because git may list the path with links resolved. If it is
        // still registered, the first failure goes on to the caller.
        if (listed.contains(QDir::cleanPath(path)) || listed.contains(WorktreeSteps::resolvedPath(path)))
            throw;
        // git no longer knows the worktree: its folder goes directly.
        removeFolder(path);
    }
    if (QFileInfo::exists(record) && !QFile::remove(record))
        throw Failure(QStringLiteral("Could not delete %1.").arg(record));
    return kept;
}

// Gives the options that let git work on the checkout. None are needed when git answers there;
// otherwise the worktree's link is broken and the repository's common folder is named outright.
QStringList EngineWorkspace::backupGitContext() const
{
    try {
        git({QStringLiteral("rev-parse"), QStringLiteral("--git-dir")}, path);
        return {};
    } catch (const Failure&) {
    }
    QString common;
    QFile link(path + QStringLiteral("/.git"));
    if (link.open(QIODevice::ReadOnly)) {
        const QString text = QString::fromUtf8(link.readAll());
        if (text.startsWith(QLatin1String("gitdir: "))) {
            // A relative link is resolved against the checkout. From "gitdir: /r/.git/worktrees/x"
            // the parent is "worktrees", so the common folder is /r/.git.
            const QString admin = QDir::cleanPath(QDir(path).absoluteFilePath(text.mid(8).trimmed()));
            const QString parent = QFileInfo(admin).path();
            if (QFileInfo(parent).fileName() == QLatin1String("worktrees"))
                common = QFileInfo(parent).path();
        }
    }
    // With no usable link file, the recorded repository is asked instead; if that fails too, the
    // removal stops before anything is deleted.
    if (common.isEmpty())
        common = WorktreeSteps::text(git(
            {QStringLiteral("rev-parse"), QStringLiteral("--path-format=absolute"), QStringLiteral("--git-common-dir")},
            repository));
    return {QStringLiteral("--git-dir=") + common, QStringLiteral("--work-tree=") + path};
}

} // namespace mirovanti
