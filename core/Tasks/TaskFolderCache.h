#pragma once

// The last read of each tasks folder of this machine, kept together with a
// watch on the folder (FolderChanges) that names the board entries changed
// since: a board read again and again costs no listing and no look at its
// files, and after a change only the entries it names are read again, however
// the change kept their sizes and times. Only board entries count: names
// "*.json" that do not begin with a dot ("plan.json" and the task files); the
// lock file and the temporary files of atomic writes do not. When the changes
// cannot be told (events lost, the folder moved or replaced) the read is
// dropped and the next one lists the folder. A writer that holds the board's
// lock hands over the read that its writes made; that is kept only when the
// folder's changes since its read are exactly those writes, so another
// writer's change in between is never hidden.

#include "core/Tasks/TaskRecord.h"

#include <QSet>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace mirovanti {

class FolderChanges;

// What a full read of a tasks folder found.
struct TaskFolderRead {
    // The header's bytes; none when there is no header.
    std::optional<QByteArray> headerBytes;
    PlanHeader header;
    // Every entry of the folder.
    QSet<QString> names;
    // The task files, in ascending name order.
    std::vector<TaskRecord> records;
    // The task files whose bytes are exactly what their record encodes to.
    QSet<QString> canonical;
    // The board they make.
    TaskPlan plan;
};

class TaskFolderCache {
public:
    struct Kept {
        std::shared_ptr<const TaskFolderRead> read;
        // The board entries changed since `read` was made, each once; empty
        // when it is the board as it is now.
        QStringList changed;
        // Passed to keep() with the read brought up to date, or to wrote() by
        // a writer that starts from an unchanged read.
        quint64 mark = 0;
    };

    static TaskFolderCache& shared();

    // The read kept for the folder and what changed since; none when there
    // is none, or the changes are unknown.
    std::optional<Kept> find(const QString& folder);
    // Called before a full read of the folder: watches it from now on, when
    // it can be watched. The mark to pass to keep(); none when it cannot.
    std::optional<quint64> begin(const QString& folder);
    // Keeps a read made since begin() or find() answered the mark: a full
    // one, or the kept one with its changed entries read again. Unless the
    // board changed meanwhile: then the next find() names those changes too.
    void keep(const QString& folder, quint64 mark, TaskFolderRead read);
    // A writer holding the board's lock started from the read kept as
    // `mark`, replaced the files `written` (atomically, each once) and
    // removed those `removed`; `read` is the folder as that left it. Kept
    // only when the folder's changes since are exactly those.
    void wrote(const QString& folder, quint64 mark, const QStringList& written, const QStringList& removed,
               TaskFolderRead read);

private:
    struct Slot {
        std::unique_ptr<FolderChanges> watch;
        std::shared_ptr<const TaskFolderRead> read;
        // Board entries changed since `read`.
        QStringList changed;
        quint64 mark = 0;
    };

    // Takes the watch's changes into the slot; false when they are unknown,
    // and then the slot is forgotten.
    bool noteChanges(Slot& slot);
    void forget(Slot& slot);

    std::mutex m_lock;
    std::map<QString, Slot> m_slots;
    quint64 m_lastMark = 0;
};

} // namespace mirovanti
