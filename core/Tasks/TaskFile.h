#pragma once

// A project's task board on its host: "tasks/plan.json" and one file per
// task in the project's metadata folder, or, from older versions, the single
// "tasks.json" beside it. Reading repairs task identifiers that two files
// share; writing reconciles with what is on disk, rewriting only files whose
// bytes change. Writers of one board take its lock (TaskBoardLock), and a
// writer removes only task files it read and that still hold what it read,
// so the app and a tasks server never delete each other's tasks.
//
// The blocking operations need a host on this machine (a BlockingProjectHost)
// and run on the calling thread. The asynchronous ones take any host and work
// on the host layer's waiting pool (withHostFiles), this machine's board too;
// both finish with the same results or errors.

#include "core/Host/ProjectHost.h"
#include "core/Tasks/TaskBoardMerge.h"
#include "core/Tasks/TaskModel.h"
#include "core/Tasks/TaskRecord.h"

#include <QFuture>
#include <QMap>
#include <functional>
#include <memory>
#include <unordered_map>

namespace mirovanti {

// Task files read from disk by task identifier (its composed form, TaskText::key).
using TaskRecordsByID = std::unordered_map<QString, TaskRecord>;

class TaskFile {
public:
    // The board's place inside a project, for messages to people.
    static inline const QString relativePath = QStringLiteral(".mirovanti/tasks/");
    // The modification date of every board file by its path relative to the
    // metadata folder ("tasks.json", "tasks/<entry>"); an entry the host
    // gives no date for has year 1. Equal snapshots mean nothing changed.
    using Snapshot = QMap<QString, QDateTime>;
    using Edit = std::function<void(TaskPlan&)>;

    // The board of the project folder `root` on the host (this machine
    // when none is given).
    explicit TaskFile(QString root, std::shared_ptr<ProjectHost> host = {});

    const QString& root() const { return m_root; }
    const std::shared_ptr<ProjectHost>& host() const { return m_host; }
    // Whether the blocking operations may be called.
    bool isBlocking() const;

    // The metadata folder: resolved (a legacy folder may be moved) on this
    // machine, the host's quick answer elsewhere.
    QString directoryPath() const;
    QString tasksDirectoryPath() const;
    // What to show in the file manager: the tasks folder, or "tasks.json"
    // when the folder is missing; none when neither is there.
    QFuture<std::optional<QString>> revealPath() const;

    // The board. No board at all is an empty one; a task file that does not
    // decode fails with TaskFileError naming it.
    TaskPlan read() const;
    QFuture<TaskPlan> readAsync() const;

    // Stores the plan and returns it as stored: a task identifier repeated on
    // the board is kept by its first task and the others get fresh ones. A
    // "tasks.json" left beside the folder is kept as "tasks.json.bak".
    TaskPlan write(const TaskPlan& plan) const;
    QFuture<TaskPlan> writeAsync(const TaskPlan& plan) const;
    // Stores an edit: `plan` is `base`, the board it was made from, after the
    // edit. Only what the edit changed is written, carried onto the board as
    // it is on disk at the write (mergeBoardEdit), so what others changed
    // meanwhile stays; the result is the board as stored, with the
    // identifiers given anew and what was said of changes made on both sides.
    // On a server, whose other writers no lock of this machine holds back, a
    // file changed since the write read it is read again and merged anew.
    TaskBoardMerge writeEdit(const TaskPlan& plan, const TaskPlan& base) const;
    QFuture<TaskBoardMerge> writeEditAsync(const TaskPlan& plan, const TaskPlan& base) const;

    // Reads, edits and writes the board under its lock, and returns the board
    // as it now is; an edit that changes nothing writes nothing. The edit
    // runs again on the fresh board when another writer stores a board
    // first, so it should change nothing but the plan it is handed.
    TaskPlan update(const Edit& edit) const;
    QFuture<TaskPlan> updateAsync(Edit edit) const;

    // Never fails: what cannot be examined is left out.
    Snapshot snapshot() const;
    QFuture<Snapshot> snapshotAsync() const;

    // One rank per task of the phase, in its order: the longest run of tasks
    // whose files already stand in board order keep their ranks, the others
    // fit between them (or the phase is numbered 10, 20, 30, … afresh).
    static std::vector<qint64> ranks(const TaskPhase& phase, const TaskRecordsByID& existing);

private:
    BlockingProjectHost& blockingHost() const;

    QString m_root;
    std::shared_ptr<ProjectHost> m_host;
};

} // namespace mirovanti
