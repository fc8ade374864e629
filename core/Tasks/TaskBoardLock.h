#pragma once

// The lock that writers of one board take around a read-modify-write, so the
// app and a tasks server process never interleave their writes. On this
// machine it is an advisory lock (flock) on "<tasks folder>/.lock", which
// every process of the program honours; for a board on a server it
// serialises the writers of this process only.

#include "core/System/UniqueFd.h"

#include <QString>
#include <memory>
#include <mutex>

namespace mirovanti {

class HostFiles;

class TaskBoardLock {
public:
    enum class Need {
        // Writing: a lock that cannot be had fails with a HostError.
        required,
        // Reading: a board the user may not write is read without one.
        ifPossible,
    };

    // Blocks until the lock is held; the tasks folder must exist.
    TaskBoardLock(HostFiles& files, const QString& tasksFolder, Need need);
    ~TaskBoardLock();
    TaskBoardLock(const TaskBoardLock&) = delete;
    TaskBoardLock& operator=(const TaskBoardLock&) = delete;

    static inline const QString fileName = QStringLiteral(".lock");

    // Whether every process of the program is kept out (the flock on this
    // machine), not only this one's other writers.
    bool excludesOtherProcesses() const { return m_file.valid(); }

private:
    UniqueFd m_file;
    std::shared_ptr<std::mutex> m_mutex;
};

} // namespace mirovanti
