#pragma once

// The last full read of each tasks folder of this machine, kept for as long
// as a watch on the folder (FolderChanges) has seen nothing that could change
// the board, so a board read again and again costs no listing and no look at
// its files. Only board files count: entries named "*.json" that do not begin
// with a dot ("plan.json" and the task files), and the folder itself; the
// lock file and the temporary files of atomic writes do not. A writer that
// holds the board's lock hands over the read that its writes made; that is
// kept only when the folder's changes since its read are exactly those
// writes, so another writer's change in between is never hidden.

#include "Tasks/TaskRecord.h"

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
        // Passed to wrote() by a writer that starts from this read.
        quint64 mark = 0;
    };

    static TaskFolderCache& shared();

    // The read kept for the folder, when nothing has changed the board since.
    std::optional<Kept> find(const QString& folder);
    // Called before a full read of the folder: watches it from now on, when
    // it can be watched. The mark to pass to keep(); none when it cannot.
    std::optional<quint64> begin(const QString& folder);
    // Keeps a full read made since begin() answered the mark, unless the
    // board changed meanwhile.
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
        quint64 mark = 0;
    };

    std::mutex m_lock;
    std::map<QString, Slot> m_slots;
    quint64 m_lastMark = 0;
};

} // namespace mirovanti
