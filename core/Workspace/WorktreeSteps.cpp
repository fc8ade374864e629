/*
 * Gives a worker its own checkout of a project and brings the edits back, by running git as a
 * child process. A snapshot turns the working files, uncommitted ones included, into a tree
 * through a throwaway index. Preparation wraps that tree in a commit, or takes a given commit,
 * checks it out as a detached worktree and records it in workspace.json. Changes are the
 * difference between the recorded baseline and a fresh snapshot of the checkout. Integration
 * applies that patch to the project and only then moves the recorded baseline forward.
 */
#include "core/Workspace/WorktreeSteps.h"

#include "core/Foundation/SupportFiles.h"
#include "core/Git/GitOperation.h"
#include "core/Host/HostFiles.h"
#include "core/Host/LocalHost.h"
#include "core/Workspace/WorktreeFailure.h"
#include "core/Workspace/WorktreeListing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>

namespace mirovanti {

namespace {

const QString workspaceMissingSentence =
    QStringLiteral("The isolated workspace is missing. Recover its changes before starting this agent again.");
const QString noRepositoryText = QStringLiteral("Helper agents need a Git repository with a commit so their edits "
                                                "can be isolated. This project was not changed.");

// Output that is parsed or applied must not follow the person's git
// configuration (colour, prefixes, text conversion, whitespace fixing).
const QStringList plainDiff = {QStringLiteral("diff"), QStringLiteral("--no-color"), QStringLiteral("--no-textconv"),
                               QStringLiteral("--src-prefix=a/"), QStringLiteral("--dst-prefix=b/")};
const QString plainApplyOption = QStringLiteral("--whitespace=nowarn");

void makeWorkspaceFolder(const QString& folder)
{
    if (!makeSupportFolder(folder))
        throw WorktreeFailure(QStringLiteral("Could not create the folder %1.").arg(folder));
}

// A record that cannot be decoded, or that points git at a folder that is no
// checkout of this worker, goes aside: nothing is run where it says.
[[noreturn]] void refuseRecord(const QString& file)
{
    // An empty result means the file could not be moved, so the message then names the place where
    // it still lies.
    const QString aside = setAsideUnreadable(file, QStringLiteral("an isolated workspace record"));
    throw WorktreeFailure(aside.isEmpty()
                              ? QStringLiteral("The record of this thread's isolated workspace at %1 cannot be read.")
                                    .arg(file)
                              : QStringLiteral("The record of this thread's isolated workspace could not be read; "
                                               "it was set aside as %1.")
                                    .arg(aside));
}

Worktree readStoredRecord(const QString& file)
{
    const StoredRead stored = readStoredFile(file);
    // The file can vanish between the caller's existence check and this read. A record that cannot
    // be opened stays where it is; only one that opens but does not decode is set aside below.
    if (!stored.bytes)
        throw WorktreeFailure(QStringLiteral("Could not read %1: %2")
                                  .arg(file, stored.unopenable ? stored.why : QStringLiteral("it is missing")));
    try {
        return JsonDecoder(parseJson(*stored.bytes)).decode<Worktree>();
    } catch (const std::exception&) {
        refuseRecord(file);
    }
}

// Compares both spellings of the path, because git may list a checkout with symbolic links
// resolved while the caller still holds the path that goes through the link.
bool listsPath(const QList<WorktreeFacts>& listed, const QString& path)
{
    return std::any_of(listed.begin(), listed.end(), [&](const WorktreeFacts& entry) {
        return entry.path == QDir::cleanPath(path) || entry.path == WorktreeSteps::resolvedPath(path);
    });
}

} // namespace

WorktreeSteps::WorktreeSteps(QString program, QStringList leading)
    : program(std::move(program))
    , leading(std::move(leading))
    , writeFile([](const QString& path, const QByteArray& bytes) { writeSupportFile(path, bytes); })
{
}

QByteArray WorktreeSteps::step(const QStringList& arguments, const QString& folder,
                               const QMap<QString, QString>& environment) const
{
    return git(arguments, folder, environment, stepLimits);
}

QByteArray WorktreeSteps::git(const QStringList& arguments, const QString& folder,
                              const QMap<QString, QString>& environment, Limits limits) const
{
    // The -c options must stand before the subcommand, where they override the repository's own
    // configuration for this run alone. With /dev/null as the hooks folder git finds no hook to
    // start, for instance post-checkout during worktree add.
    const QStringList full = QStringList {QStringLiteral("-c"), QStringLiteral("core.hooksPath=/dev/null"),
                                          QStringLiteral("-c"), QStringLiteral("core.fsmonitor=false")}
        + arguments;
    HostProcessSpec spec = LocalHost::gitSpec(full, folder, environment);
    // Replaces the program and arguments that gitSpec chose, but keeps the rest of its spec. With
    // "/usr/bin/env" and "git" the run becomes: /usr/bin/env git -c core.hooksPath=/dev/null -c
    // core.fsmonitor=false read-tree HEAD.
    spec.executable = program;
    spec.arguments = leading + full;
    spec.timeout = limits.time;
    spec.outputLimit = limits.output;
    HostProcessResult result;
    // Host errors become WorktreeFailure, so the handlers further down that catch only that type
    // also see a git that could not be run to its end.
    try {
        result = LocalHost::shared().runBlocking(spec);
    } catch (const std::exception& error) {
        throw WorktreeFailure(QString::fromUtf8(error.what()));
    }
    // The reason is tested as well as the code, so a git that ended in some way other than a
    // normal exit does not pass as a success.
    if (result.status.reason == HostExitStatus::Reason::Exit && result.status.code == 0)
        return result.stdout;
    // Standard error apart from the output, so a warning never ends up in a patch.
    QString message = QString::fromUtf8(result.stderr + result.stdout).trimmed();
    if (message.isEmpty())
        message = QStringLiteral("git %1 failed (%2).").arg(arguments.value(0)).arg(result.status.code);
    throw WorktreeFailure(message);
}

QStringList WorktreeSteps::secretListing()
{
    return {QStringLiteral("ls-files"),         QStringLiteral("--others"), QStringLiteral("--ignored"),
            QStringLiteral("--exclude-standard"), QStringLiteral("-z"),       QStringLiteral("--"),
            QStringLiteral(":(glob)**/.env*"),  QStringLiteral(":(glob)**/*.pem"), QStringLiteral(":(glob)**/*.key")};
}

QStringList WorktreeSteps::ignoredSecrets(const QString& folder, Limits limits) const
{
    QStringList files = nulSeparated(git(secretListing(), folder, {}, limits));
    // ls-files prints a nested repository as a folder name with a trailing slash, which is no file
    // to keep.
    files.removeIf([](const QString& file) { return file.endsWith(QLatin1Char('/')); });
    return files;
}

QString WorktreeSteps::missingWorkspaceText()
{
    return workspaceMissingSentence;
}

QString WorktreeSteps::text(const QByteArray& output)
{
    return QString::fromUtf8(output).trimmed();
}

QStringList WorktreeSteps::nulSeparated(const QByteArray& output)
{
    // With -z git ends each name with a NUL and does not quote it, so names with spaces or line
    // breaks survive. The last NUL would add an empty entry: "a\0b\0" must give two names, not
    // three.
    return QString::fromUtf8(output).split(QChar(u'\0'), Qt::SkipEmptyParts);
}

QString WorktreeSteps::resolvedPath(const QString& path)
{
    // canonicalFilePath is empty for a path that does not exist. The cleaned absolute path stands
    // in then, so a missing checkout can still be compared.
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : resolved;
}

QString WorktreeSteps::snapshot(const QString& folder, const QString& indexFolder) const
{
    // The index has a name of its own for each snapshot, so two at once do not share one. Through
    // GIT_INDEX_FILE git works on this file, and what the person has staged in the real index
    // stays as it was.
    const QString index = indexFolder + QStringLiteral("/index-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QMap<QString, QString> environment = {{QStringLiteral("GIT_INDEX_FILE"), index}};
    try {
        // HEAD must be loaded before the add. In an empty index a tracked file that also matches
        // an ignore rule would count as untracked, be skipped by add, and look deleted in the
        // tree.
        step({QStringLiteral("read-tree"), QStringLiteral("HEAD")}, folder, environment);
        step({QStringLiteral("add"), QStringLiteral("-A"), QStringLiteral("--"), QStringLiteral(".")}, folder,
            environment);
        const QString tree = text(step({QStringLiteral("write-tree")}, folder, environment));
        QFile::remove(index);
        return tree;
    } catch (...) {
        QFile::remove(index);
        throw;
    }
}

void WorktreeSteps::writeRecord(const Worktree& worktree) const
{
    writeFile(worktree.record, dumpJson(worktree.toJson()));
}

std::optional<Worktree> WorktreeSteps::recorded(const QString& projectPath, const QString& directory) const
{
    const QString recordFile = directory + QStringLiteral("/workspace.json");
    if (!QFileInfo::exists(recordFile))
        return std::nullopt;
    const Worktree stored = readStoredRecord(recordFile);
    // The stored side needs no resolving, since both preparations write the project path already
    // resolved. Changing what they store would make this comparison fail for projects reached
    // through a link.
    if (resolvedPath(projectPath) != stored.projectPath)
        throw WorktreeFailure(workspaceMissingSentence);
    // The integration target is the project's own repository, and the
    // checkout is this worker's own or one git lists for that repository.
    QString repository;
    try {
        repository = text(step({QStringLiteral("rev-parse"), QStringLiteral("--show-toplevel")}, stored.projectPath));
    } catch (const WorktreeFailure&) {
        throw WorktreeFailure(workspaceMissingSentence);
    }
    if (resolvedPath(stored.repository) != resolvedPath(repository))
        refuseRecord(recordFile);
    const QString ownCheckout = directory + QStringLiteral("/checkout");
    // The two cheap comparisons come first; git's worktree list is read only when neither matches.
    if (resolvedPath(stored.path) != resolvedPath(ownCheckout) && QDir::cleanPath(stored.path) != ownCheckout
        && !listsPath(listing(repository), stored.path))
        refuseRecord(recordFile);
    // A linked worktree has a .git file at its top. This test comes last, so a record pointing
    // somewhere foreign is set aside, while one whose checkout is merely gone stays in place.
    if (!QFileInfo::exists(stored.path + QStringLiteral("/.git")))
        throw WorktreeFailure(workspaceMissingSentence);
    return stored;
}

QList<WorktreeFacts> WorktreeSteps::listing(const QString& repository) const
{
    return parseWorktreeListing(step(
        {QStringLiteral("worktree"), QStringLiteral("list"), QStringLiteral("--porcelain"), QStringLiteral("-z")},
        repository));
}

// Makes room for a new worktree when git still lists one at this checkout. A finished checkout
// goes through remove, which keeps its changes; a half-made one is deleted outright; one whose
// folder is gone loses only its list entry.
void WorktreeSteps::clearStranded(const QString& repository, const QString& directory) const
{
    const QString checkout = directory + QStringLiteral("/checkout");
    const QList<WorktreeFacts> listed = listing(repository);
    const auto entry = std::find_if(listed.begin(), listed.end(), [&](const WorktreeFacts& facts) {
        return facts.path == QDir::cleanPath(checkout) || facts.path == resolvedPath(checkout);
    });
    if (entry == listed.end())
        return;
    // git keeps a worktree locked until `worktree add` has checked it out:
    // one still locked holds nothing of the worker's.
    if (!entry->locked && !entry->head.isEmpty() && QFileInfo::exists(checkout + QStringLiteral("/.git"))) {
        // No record gives the real baseline, so the HEAD that git lists serves as one and edits
        // are measured from there. The project path is left empty because it is not known here.
        remove(Worktree {checkout, repository, QString(), entry->head, directory + QStringLiteral("/workspace.json")});
        return;
    }
    if (QFileInfo::exists(checkout)) {
        // git wants --force once for a checkout with changes and a second time for a locked one.
        step({QStringLiteral("worktree"), QStringLiteral("remove"), QStringLiteral("--force"), QStringLiteral("--force"),
             checkout},
            repository);
        return;
    }
    // With the folder gone only git's entry is left, and worktree add would refuse a path that is
    // still registered.
    step({QStringLiteral("worktree"), QStringLiteral("prune")}, repository);
}

std::optional<GitOperation> WorktreeSteps::operationInProgress(const QString& folder) const
{
    // Asked of git rather than built from the folder, because in a linked worktree .git is a file
    // and the operation's markers lie in that worktree's own git folder.
    const QString gitFolder = text(step({QStringLiteral("rev-parse"), QStringLiteral("--absolute-git-dir")}, folder));
    // The git folder's names, listed as the checkout's files are.
    QStringList names;
    // When the folder cannot be listed the names stay empty, and the check for unmerged entries
    // below still decides.
    try {
        for (const HostFileEntry& entry : HostFiles(LocalHost::shared(), folder).list(gitFolder))
            names.append(entry.name);
    } catch (const HostError&) {
    }
    if (const std::optional<GitOperation> operation = gitOperationInProgress(names))
        return operation;
    // A conflicted stash pop, squash merge or checkout -m leaves no marker, only unmerged entries.
    if (!step({QStringLiteral("ls-files"), QStringLiteral("--unmerged"), QStringLiteral("-z")}, folder).isEmpty())
        return GitOperation::conflicts;
    return std::nullopt;
}

void WorktreeSteps::refuseOperationInProgress(const QString& folder) const
{
    if (const auto operation = operationInProgress(folder))
        throw WorktreeFailure(*operation);
}

Worktree WorktreeSteps::prepare(const QString& projectPath, const QString& directory) const
{
    if (const std::optional<Worktree> stored = recorded(projectPath, directory))
        return *stored;
    const QString recordFile = directory + QStringLiteral("/workspace.json");
    const QString project = resolvedPath(projectPath);
    QString repository;
    try {
        repository = text(step({QStringLiteral("rev-parse"), QStringLiteral("--show-toplevel")}, project));
    } catch (const WorktreeFailure&) {
        throw WorktreeFailure(noRepositoryText);
    }
    // A snapshot mid-merge would hand the worker conflict markers as ordinary content.
    refuseOperationInProgress(repository);
    // The first write comes only after the refusals above, so a refused start leaves no folder
    // behind.
    makeWorkspaceFolder(directory);
    clearStranded(repository, directory);
    const QString tree = snapshot(repository, directory);
    const QString head = text(step({QStringLiteral("rev-parse"), QStringLiteral("HEAD")}, repository));
    // worktree add checks out a commit, not a bare tree. commit-tree makes one without moving a
    // branch, and the identity given here lets it work where the person has set none. Edits that
    // were uncommitted in the project become part of this baseline, so they do not come back later
    // as the worker's changes.
    const QString commit = text(step({QStringLiteral("-c"), QStringLiteral("user.name=Mirovanti"), QStringLiteral("-c"),
                                     QStringLiteral("user.email=workspace@mirovanti.invalid"),
                                     QStringLiteral("commit-tree"), tree, QStringLiteral("-p"), head,
                                     QStringLiteral("-m"), QStringLiteral("Mirovanti isolated workspace snapshot")},
                                    repository));
    const QString checkout = directory + QStringLiteral("/checkout");
    // Detached, so no branch is created in the project's repository. The worktree's HEAD also
    // keeps the snapshot commit reachable, which no branch does.
    step({QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("--detach"), checkout, commit}, repository);
    const Worktree worktree {checkout, repository, project, commit, recordFile};
    try {
        writeRecord(worktree);
    } catch (...) {
        // Without its record the worktree would block the next preparation.
        try {
            step({QStringLiteral("worktree"), QStringLiteral("remove"), QStringLiteral("--force"), checkout}, repository);
        } catch (const WorktreeFailure&) {
        }
        // Rethrows the error from writing the record, even when the cleanup has failed too.
        throw;
    }
    return worktree;
}

// Starts from a given commit instead of a snapshot, so uncommitted edits in the project are not
// carried over. An existing record is refused here, where the other preparation would return it.
Worktree WorktreeSteps::prepare(const QString& projectPath, const QString& directory, const QString& commit) const
{
    // \z, not $: a trailing line break is refused too.
    static const QRegularExpression commitForm(QStringLiteral("\\A[a-f0-9]{40}\\z"));
    // Only a full object name passes: "main", "HEAD~1" or an argument starting with a dash is
    // refused before git sees it.
    if (!commitForm.match(commit).hasMatch())
        throw WorktreeFailure(QStringLiteral("Invalid hand-off commit."));
    const QString recordFile = directory + QStringLiteral("/workspace.json");
    if (QFileInfo::exists(recordFile))
        throw WorktreeFailure(QStringLiteral("This thread already has a workspace."));
    const QString project = resolvedPath(projectPath);
    const QString repository = text(step({QStringLiteral("rev-parse"), QStringLiteral("--show-toplevel")}, project));
    refuseOperationInProgress(repository);
    makeWorkspaceFolder(directory);
    clearStranded(repository, directory);
    // A full object name alone is echoed by rev-parse even if no such object exists. The ^{commit}
    // suffix makes git look it up, follow a tag to its commit, and fail for a file or a tree.
    const QString resolved =
        text(step({QStringLiteral("rev-parse"), commit + QStringLiteral("^{commit}")}, repository));
    const QString checkout = directory + QStringLiteral("/checkout");
    step({QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("--detach"), checkout, resolved},
        repository);
    const Worktree worktree {checkout, repository, project, resolved, recordFile};
    try {
        writeRecord(worktree);
    } catch (...) {
        try {
            // Without --force, git refuses to remove a checkout that holds changes. That failure
            // is dropped so the caller gets the writer's error.
            step({QStringLiteral("worktree"), QStringLiteral("remove"), checkout}, repository);
        } catch (const WorktreeFailure&) {
        }
        throw;
    }
    return worktree;
}

WorktreeChanges WorktreeSteps::changes(const Worktree& worktree) const
{
    // The temporary index goes beside the record, outside the checkout, so the snapshot does not
    // pick it up as a new file.
    const QString tree = snapshot(worktree.path, QFileInfo(worktree.record).path());
    // The baseline is a commit after preparation and a tree after an integration; diff takes
    // either. Commits the worker made are covered too, since only the end states are compared.
    // --binary makes the patch carry binary content that apply can restore.
    const QByteArray patch = step(plainDiff
                                     + QStringList {QStringLiteral("--binary"), QStringLiteral("--no-ext-diff"),
                                                    worktree.baseline, tree, QStringLiteral("--")},
                                 worktree.path);
    // Without rename detection a move from a.txt to b.txt lists both names, so the old path is not
    // lost from the list.
    const QStringList files = nulSeparated(step(plainDiff
                                                   + QStringList {QStringLiteral("--name-only"),
                                                                  QStringLiteral("--no-renames"), QStringLiteral("-z"),
                                                                  worktree.baseline, tree, QStringLiteral("--")},
                                               worktree.path));
    return {patch, files, tree};
}

Worktree WorktreeSteps::integrate(const Worktree& worktree) const
{
    // Applied in the middle of a merge or rebase, the worker's changes would
    // stand mixed with the operation's own in one working tree.
    refuseOperationInProgress(worktree.repository);
    const WorktreeChanges changed = changes(worktree);
    if (changed.patch.isEmpty())
        return worktree;
    const QString patchFile = QFileInfo(worktree.record).path() + QStringLiteral("/changes.patch");
    // Written before the project is touched: apply reads it from here, and it stays on disk if a
    // later step fails.
    writeFile(patchFile, changed.patch);
    Worktree integrated = worktree;
    // The next integration starts from the tree that was just patched. With baseline C and tree T1
    // this patch is C to T1, and the next is T1 to T2, so nothing is applied twice.
    integrated.baseline = changed.tree;
    try {
        step({QStringLiteral("apply"), QStringLiteral("--check"), plainApplyOption, patchFile}, worktree.repository);
    } catch (const WorktreeFailure&) {
        // An earlier integration may have applied this patch and then failed
        // to record it: the parent has it already, only the record lags.
        bool alreadyApplied = false;
        // The reverse patch fits only where the result of the patch is already present, and
        // --check tests that without changing a file.
        try {
            step({QStringLiteral("apply"), QStringLiteral("--check"), QStringLiteral("--reverse"), plainApplyOption,
                 patchFile},
                worktree.repository);
            alreadyApplied = true;
        } catch (const WorktreeFailure&) {
        }
        // The rethrow passes on the first failure, which says why the patch does not fit, and not
        // the one from the reverse test.
        if (!alreadyApplied)
            throw;
        writeRecord(integrated);
        return integrated;
    }
    // Applying comes before recording. If the baseline moved first and the apply then failed, the
    // next diff would leave these changes out. Without --index only the project's working files
    // change, and its staged content stays as it was.
    step({QStringLiteral("apply"), plainApplyOption, patchFile}, worktree.repository);
    writeRecord(integrated);
    return integrated;
}

} // namespace mirovanti
