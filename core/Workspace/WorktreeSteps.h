#pragma once

// The steps of an isolated workspace that the app's EngineWorkspace and the
// core's WorktreeService share: the git runner, the snapshot through a private
// index, preparation, changes and integration. Each face keeps one instance
// that says how it starts git. Every step blocks while git runs.

#include "core/Workspace/Worktree.h"

#include <QMap>
#include <functional>

namespace mirovanti {

class WorktreeSteps {
public:
    using FileWriter = std::function<void(const QString& path, const QByteArray& bytes)>;

    // git is started as `program` with `leading` before its own arguments
    // ("/usr/bin/git"; or "/usr/bin/env" and "git"). Tests put another here.
    QString program;
    QStringList leading;
    // Writes the record and the patch atomically; tests make it fail.
    FileWriter writeFile;

    WorktreeSteps(QString program, QStringList leading);

    // git with hooks and the file-system monitor off, in `folder`, without
    // the program's own GIT_ variables; its standard output alone. Throws
    // WorktreeFailure with standard error then standard output, or
    // "git <first argument> failed (<code>).".
    QByteArray git(const QStringList& arguments, const QString& folder,
                   const QMap<QString, QString>& environment = {}) const;
    // The ignored files under `folder` that look like secrets (.env*, *.pem,
    // *.key), relative, in git's order.
    QStringList ignoredSecrets(const QString& folder) const;
    // The arguments of that listing, for a removal that runs it in its own context.
    static QStringList secretListing();

    // The workspace of `directory`: the recorded one, or a new one from a
    // snapshot of the project's current state. When the record cannot be
    // written the new worktree goes again.
    Worktree prepare(const QString& projectPath, const QString& directory) const;
    // A new workspace checked out at `commit` (40 lower-case hex digits).
    Worktree prepare(const QString& projectPath, const QString& directory, const QString& commit) const;
    WorktreeChanges changes(const Worktree& worktree) const;
    // Applies the changes to the parent checkout and records the new baseline.
    Worktree integrate(const Worktree& worktree) const;

    static QString text(const QByteArray& output);
    static QStringList nulSeparated(const QByteArray& output);
    static QString resolvedPath(const QString& path);

private:
    QString snapshot(const QString& folder, const QString& indexFolder) const;
    void writeRecord(const Worktree& worktree) const;
};

} // namespace mirovanti
