#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace mirovanti {

// What is known of one worktree of a repository: the listing's own lines,
// then what a leftover-worktree scan learns of it.
struct WorktreeFacts {
    QString path;   // as git lists it
    QString branch; // the full ref name; empty for a detached HEAD
    QString head;
    bool prunable = false;
    bool locked = false;
    bool bare = false;
    bool primary = false;
    bool protected_ = false;
    bool clean = false;
    bool merged = false;
    bool upstreamDeleted = false;
    bool commitsOnRemote = false;
    bool hasIgnoredSecrets = false;
};

// The worktrees of `git worktree list --porcelain -z`, in git's order, with
// the listing's lines filled in. A last block without its closing empty
// piece still counts; lines before the first worktree are ignored.
QList<WorktreeFacts> parseWorktreeListing(const QByteArray& listing);

} // namespace mirovanti
