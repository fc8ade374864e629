#pragma once

// The kernel's process table, read from /proc: the process ids, and per
// process its parent, group, priority, state, name, start time, CPU time,
// arguments and open files.

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace mirovanti {

struct ProcessInfo {
    qint32 pid = 0;
    qint32 parentPid = 0;
    qint32 groupId = 0;
    // The real user id of the process's owner.
    quint32 ownerUid = 0;
    int niceness = 0;
    char state = '?'; // R running, S sleeping, Z zombie, ... (proc(5))
    QString command; // the kernel's name of the program, at most 15 bytes
    // The start time, in seconds since 1970 and the microseconds within that
    // second; a process id reused by another program has another start time.
    qint64 startSeconds = 0;
    qint32 startMicroseconds = 0;
    // User plus system time the process itself used (not its children).
    quint64 cpuNanoseconds = 0;
};

class ProcessTable {
public:
    // Every process id, ascending.
    static std::vector<qint32> pids();
    // None when the process does not exist (any more) or cannot be read.
    static std::optional<ProcessInfo> info(qint32 pid);
    // The argument vector, the program's name first; none when unreadable.
    static std::optional<QStringList> arguments(qint32 pid);
    // The paths of the files the process holds open (sockets and pipes
    // included, as the kernel names them); empty when unreadable.
    static QStringList openFiles(qint32 pid);
    // The folder the process works in, as the kernel names it; none when unreadable.
    static std::optional<QString> workingFolder(qint32 pid);
};

} // namespace mirovanti
