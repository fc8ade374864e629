#pragma once

// The isolated workspace of a worker thread: a detached git worktree of the
// project's repository, made from a snapshot of the project exactly as the
// person sees it (the last commit, uncommitted edits and untracked files git
// does not ignore), without touching the person's index, files, branches or
// stash. The worker edits only the worktree; integration applies its changes
// to the parent checkout, and removal keeps what was never integrated as a
// recovery patch. Blocking git and file work: run it off the main thread.

#include "core/Foundation/Error.h"
#include "core/Foundation/Json.h"

#include <QMap>
#include <QStringList>
#include <optional>

namespace mirovanti {

struct EngineWorkspace {
    // An error of the workspace or of git, its message the sentence shown.
    struct Failure : Error {
        explicit Failure(const QString& message) : Error(message) {}
    };

    struct Changes {
        QByteArray patch;
        QStringList files; // relative to the repository's top level, in git's order
        QString tree;
    };

    QString path;        // the checkout: "checkout" in the workspace folder
    QString repository;  // the repository's top level, the integration target
    QString projectPath; // the project folder, links resolved
    QString baseline;    // the snapshot commit, then the last integrated tree
    QString record;      // "workspace.json" in the workspace folder

    Json toJson() const;
    static EngineWorkspace fromJson(const JsonDecoder& decoder);
    friend bool operator==(const EngineWorkspace&, const EngineWorkspace&) = default;

    // The workspace of `directory`: the recorded one, or a new one made from
    // the project's current state. Throws Failure or the file error.
    static EngineWorkspace prepare(const QString& projectPath, const QString& directory);
    // The folder in the worktree that stands for the project folder.
    QString workingPath() const;
    // What the worker changed since the baseline.
    Changes changes() const;
    // Applies the changes to the parent checkout when git says they apply;
    // the returned workspace has its baseline moved on and recorded.
    EngineWorkspace integrate() const;
    // Removes the workspace folder: a leftover "changes.patch", the
    // unintegrated changes and ignored secret files are kept first in the
    // artifacts folder beside it. The location of the unintegrated patch,
    // when one was written. Refuses a folder reached through a link.
    static std::optional<QString> remove(const QString& directory);

    // git with hooks and the file-system monitor off, in `folder`, without
    // the program's own GIT_ variables; its standard output. Throws Failure
    // with git's message (or "git <first argument> failed (<code>).").
    static QByteArray git(const QStringList& arguments, const QString& folder,
                          const QMap<QString, QString>& environment = {});
    // The worktree paths of `git worktree list --porcelain -z`.
    static QStringList registeredWorktrees(const QByteArray& listing);

private:
    std::optional<QString> removeWorktree() const;
    QStringList backupGitContext() const;
};

} // namespace mirovanti
