#pragma once

// The isolated workspace of a worker thread: a detached git worktree of the
// project's repository, made from a snapshot of the project exactly as the
// person sees it (the last commit, uncommitted edits and untracked files git
// does not ignore) or at a hand-off commit, without touching the person's index, files, branches or
// stash. The worker edits only the worktree; integration applies its changes
// to the parent checkout, and removal keeps what was never integrated as a
// recovery patch. Blocking git and file work: run it off the main thread.

#include "core/Workspace/WorktreeFailure.h"
#include "core/Workspace/WorktreeSteps.h"

#include <optional>

namespace mirovanti {

// The record is the core library's Worktree; the steps are shared with its
// WorktreeService, this face running git at /usr/bin/git.
struct EngineWorkspace : Worktree {
    using Failure = WorktreeFailure;
    using Changes = WorktreeChanges;

    static EngineWorkspace fromJson(const JsonDecoder& decoder);

    // The workspace of `directory`: the recorded one, or a new one made from
    // the project's current state; a new one is refused while the checkout is
    // in the middle of a merge, rebase, cherry-pick or revert. Throws Failure
    // or the file error.
    static EngineWorkspace prepare(const QString& projectPath, const QString& directory);
    // The workspace recorded in `directory`, none without a record; throws
    // Failure when the record names another project or its checkout is gone.
    static std::optional<EngineWorkspace> recorded(const QString& projectPath, const QString& directory);
    // A new workspace checked out at a hand-off commit (40 lower-case hex
    // digits); refuses a folder that already has one.
    static EngineWorkspace prepare(const QString& projectPath, const QString& directory, const QString& commit);
    // The merge, rebase, cherry-pick or revert the checkout of `folder` is in
    // the middle of, or its unresolved conflicts; none too when `folder` is no git checkout, which
    // preparing a workspace then reports.
    static std::optional<GitOperation> operationInProgress(const QString& folder);
    // What the worker changed since the baseline.
    Changes changes() const;
    // Applies the changes to the parent checkout when git says they apply;
    // the returned workspace has its baseline moved on and recorded. Refuses a
    // checkout in the middle of a merge, rebase, cherry-pick or revert.
    EngineWorkspace integrate() const;
    // Removes the workspace folder: a leftover "changes.patch", the
    // unintegrated changes and ignored secret files are kept first in the
    // artifacts folder beside it. The location of the unintegrated patch,
    // when one was written. Refuses a folder reached through a link. Once
    // the checkout is gone (also when a later step failed), the retrieval
    // caches of the checkout and of the project folder inside it go too.
    static std::optional<QString> remove(const QString& directory);

    // git with hooks and the file-system monitor off, in `folder`, without
    // the program's own GIT_ variables; its standard output. Throws Failure
    // with git's message (or "git <first argument> failed (<code>).").
    static QByteArray git(const QStringList& arguments, const QString& folder,
                          const QMap<QString, QString>& environment = {}, WorktreeSteps::Limits limits = {});
    // The ignored files under `folder` that look like secrets, relative.
    static QStringList ignoredSecrets(const QString& folder, WorktreeSteps::Limits limits = {});
    // How this face runs git; tests change it.
    static WorktreeSteps& steps();
};

} // namespace mirovanti
