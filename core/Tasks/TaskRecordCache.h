#pragma once

// Task files of this machine already decoded in this process, by path. A
// listed file whose size and modification time are still those it had when
// it was read is not read or decoded again, so a board of many tasks is
// re-read at the cost of its listing. A file changed less than a second
// before it was read is not kept: a rewrite within the clock's granularity
// could otherwise hide behind an unchanged stamp.

#include "core/Host/HostValues.h"
#include "core/Tasks/TaskRecord.h"

#include <QHash>
#include <mutex>
#include <optional>

namespace mirovanti {

class TaskRecordCache {
public:
    struct Entry {
        TaskRecord record;
        // The file's bytes are exactly what the record encodes to.
        bool canonical = false;
    };

    static TaskRecordCache& shared();

    // The record of the file at the path when its listed attributes are those it was kept with.
    std::optional<Entry> find(const QString& path, const HostFileAttributes& listed);
    // Keeps the record read from the file at `readAt`, unless the file was changed too shortly before.
    void keep(const QString& path, const HostFileAttributes& listed, const TaskRecord& record, const QDateTime& readAt);

private:
    struct Slot {
        qint64 size = 0;
        QDateTime modified;
        Entry entry;
    };

    std::mutex m_lock;
    QHash<QString, Slot> m_slots;
};

} // namespace mirovanti
