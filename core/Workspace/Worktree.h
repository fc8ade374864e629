#pragma once

#include "core/Foundation/Json.h"

#include <QStringList>

namespace mirovanti {

// The record of a worker's isolated worktree, stored as "workspace.json" in
// its workspace folder; the app's workspaces and the core service read and
// write the same file.
struct Worktree {
    QString path;        // the checkout: "checkout" in the workspace folder
    QString repository;  // the repository's top level, the integration target
    QString projectPath; // the project folder, links resolved
    QString baseline;    // the snapshot or hand-off commit, then the last integrated tree
    QString record;      // "workspace.json" in the workspace folder

    Json toJson() const;
    static Worktree fromJson(const JsonDecoder& decoder);
    friend bool operator==(const Worktree&, const Worktree&) = default;

    // The folder in the worktree that stands for the project folder.
    QString workingPath() const;
};

// What a worker changed since its baseline.
struct WorktreeChanges {
    QByteArray patch;
    QStringList files; // relative to the repository's top level, in git's order
    QString tree;
};

} // namespace mirovanti
