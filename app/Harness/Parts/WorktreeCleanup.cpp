/*
 * Finds worktrees that can be deleted and removes them one at a time. A scan lists the worktrees,
 * drops the protected ones, asks git for further facts about the rest and lets one classifying
 * step decide from those facts alone. Removal does not rely on the earlier result: it scans that
 * path again and goes on only if the candidate comes back identical.
 */
#include "app/Harness/Parts/WorktreeCleanup.h"

#include "app/Harness/Parts/EngineWorkspace.h"

#include <QFileInfo>

namespace mirovanti {

namespace {

const QString keptText = QStringLiteral("Worktree changed or is in use; kept ");

QString cleanupText(const QStringList& arguments, const QString& folder, WorktreeSteps::Limits limits)
{
    return WorktreeSteps::text(EngineWorkspace::git(arguments, folder, {}, limits));
}

// Whether git succeeds, for the commands whose failure is the answer.
bool cleanupSucceeds(const QStringList& arguments, const QString& folder, WorktreeSteps::Limits limits)
{
    try {
        EngineWorkspace::git(arguments, folder, {}, limits);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The facts beyond the listing of a worktree that is not prunable; false
// when one of them already rules it out.
bool learnCleanupFacts(WorktreeCleanup::Facts& facts, const QString& repository, const QString& defaultBranch,
                       WorktreeSteps::Limits limits)
{
    try {
        // A status that fails (or does not finish within its limit) leaves the worktree unoffered.
        if (!EngineWorkspace::git({QStringLiteral("status"), QStringLiteral("--porcelain"), QStringLiteral("-z"),
                                   QStringLiteral("--untracked-files=all"), QStringLiteral("--ignore-submodules=none")},
                                  facts.path, {}, limits)
                 .isEmpty())
            return false;
        // Empty porcelain output means no changes; the options make untracked files and submodule
        // changes count as well.
        facts.clean = true;
        // Ignored files do not appear in the status above, so they need their own look before the
        // folder may go.
        if (!EngineWorkspace::ignoredSecrets(facts.path, limits).isEmpty()) {
            facts.hasIgnoredSecrets = true;
            return false;
        }
    } catch (const std::exception&) {
        return false;
    }
    // Git succeeds here when the worktree's head is reachable from the default branch. A squash
    // merge creates a new commit, so such a branch is not found merged this way and depends on the
    // upstream facts below.
    if (!defaultBranch.isEmpty())
        facts.merged = cleanupSucceeds(
            {QStringLiteral("merge-base"), QStringLiteral("--is-ancestor"), facts.head, defaultBranch}, repository, limits);
    // Once merged, no more facts are needed, and a detached HEAD has no upstream to ask about.
    // True only means the facts can be classified, not that the worktree is offered.
    if (facts.merged || facts.branch.isEmpty())
        return true;
    QString upstream;
    try {
        upstream = cleanupText({QStringLiteral("for-each-ref"), QStringLiteral("--format=%(upstream)"), facts.branch},
                               repository, limits);
    } catch (const std::exception&) {
        return true;
    }
    // A branch may have no upstream or track a local branch; neither can count as a deleted remote
    // branch.
    if (!upstream.startsWith(QLatin1String("refs/remotes/")))
        return true;
    // The configured upstream name is still reported after its ref is gone, so the ref itself has
    // to be looked up.
    facts.upstreamDeleted
        = !cleanupSucceeds({QStringLiteral("show-ref"), QStringLiteral("--verify"), upstream}, repository, limits);
    try {
        // Asks for one commit reachable from the head but from no remote-tracking ref. No output
        // means every commit of the worktree is on a remote as last fetched; one line is enough to
        // disprove it.
        facts.commitsOnRemote = cleanupText({QStringLiteral("rev-list"), QStringLiteral("-1"), facts.head,
                                             QStringLiteral("--not"), QStringLiteral("--remotes")},
                                            repository, limits)
                                    .isEmpty();
    } catch (const std::exception&) {
    }
    return true;
}

} // namespace

QString WorktreeCleanup::toString(Reason reason)
{
    switch (reason) {
    case Reason::prunable:
        return QStringLiteral("Checkout is missing; Git registration is prunable");
    case Reason::merged:
        return QStringLiteral("Clean; already merged into the default branch");
    case Reason::remoteDeleted:
        return QStringLiteral("Clean; upstream deleted and commits exist on a remote");
    }
    return {};
}

// Matches the whole text exactly, so the texts must stay distinct, and a reworded one no longer
// recognises its old wording.
std::optional<WorktreeCleanup::Reason> WorktreeCleanup::reasonFrom(const QString& text)
{
    for (const Reason reason : {Reason::prunable, Reason::merged, Reason::remoteDeleted})
        if (toString(reason) == text)
            return reason;
    return std::nullopt;
}

QList<WorktreeCleanup::Facts> WorktreeCleanup::parse(const QByteArray& listing)
{
    return parseWorktreeListing(listing);
}

std::optional<WorktreeCleanup::Candidate> WorktreeCleanup::classify(const Facts& facts)
{
    std::optional<Reason> reason;
    // These exclusions come first, so they outweigh every reason to delete.
    if (facts.primary || facts.protected_ || facts.locked || facts.bare || facts.hasIgnoredSecrets)
        return std::nullopt;
    // Tested before cleanliness because a missing checkout has no status to read, so its clean
    // flag is never learned.
    if (facts.prunable)
        reason = Reason::prunable;
    else if (!facts.clean)
        return std::nullopt;
    else if (facts.merged)
        reason = Reason::merged;
    else if (facts.upstreamDeleted && facts.commitsOnRemote)
        reason = Reason::remoteDeleted;
    if (!reason)
        return std::nullopt;
    return Candidate {facts.path, facts.branch, facts.head, *reason};
}

QList<WorktreeCleanup::Candidate> WorktreeCleanup::scan(const QString& repository, const QSet<QString>& protectedPaths,
                                                        const std::optional<QString>& onlyPath, HostTimeLimit timeLimit)
{
    const WorktreeSteps::Limits limits {timeLimit};
    QList<Facts> entries = parse(EngineWorkspace::git(
        {QStringLiteral("worktree"), QStringLiteral("list"), QStringLiteral("--porcelain"), QStringLiteral("-z")},
        repository, {}, limits));
    QSet<QString> kept;
    for (const QString& path : protectedPaths)
        kept.insert(WorktreeSteps::resolvedPath(path));
    // Added separately because the repository folder may itself be a linked worktree and not the
    // first entry of the listing.
    kept.insert(WorktreeSteps::resolvedPath(repository));
    // Stays empty when origin has no recorded HEAD; then no worktree is found merged, and only the
    // prunable and deleted-upstream reasons remain.
    QString defaultBranch;
    try {
        defaultBranch = cleanupText({QStringLiteral("symbolic-ref"), QStringLiteral("refs/remotes/origin/HEAD")},
                                    repository, limits);
    } catch (const std::exception&) {
    }
    QList<Candidate> candidates;
    for (qsizetype position = 0; position < entries.size(); ++position) {
        Facts& facts = entries[position];
        if (onlyPath && *onlyPath != facts.path)
            continue;
        // Git lists the main worktree first, so the index must count all entries, including those
        // skipped by the path filter.
        facts.primary = position == 0;
        const QString normalised = WorktreeSteps::resolvedPath(facts.path);
        // The added slash keeps siblings apart: a kept "/w/a/sub" protects the worktree "/w/a",
        // while a kept "/w/ab" does not.
        facts.protected_ = std::any_of(kept.begin(), kept.end(), [&](const QString& path) {
            return path == normalised || path.startsWith(normalised + QLatin1Char('/'));
        });
        if (facts.protected_ || facts.primary || facts.locked || facts.bare)
            continue;
        if (facts.prunable) {
            const QFileInfo folder(facts.path);
            // Git's prunable mark is not enough when something is at the path. A link whose target
            // is missing does not count as existing, hence the second test.
            if (folder.exists() || folder.isSymLink())
                continue;
        } else if (!learnCleanupFacts(facts, repository, defaultBranch, limits)) {
            continue;
        }
        if (const std::optional<Candidate> candidate = classify(facts))
            candidates << *candidate;
    }
    return candidates;
}

void WorktreeCleanup::remove(const Candidate& candidate, const QString& repository, const QSet<QString>& protectedPaths)
{
    // Equality covers path, branch, head and reason, so a new commit or a different reason since
    // the earlier scan stops the removal.
    if (!scan(repository, protectedPaths, candidate.path).contains(candidate))
        throw EngineWorkspace::Failure(keptText + candidate.path);
    // Run without force, so git still makes its own check and can refuse a worktree that changed
    // after the scan.
    EngineWorkspace::git({QStringLiteral("worktree"), QStringLiteral("remove"), candidate.path}, repository);
}

} // namespace mirovanti
