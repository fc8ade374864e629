/*
 * Finds compiler processes that descend from a given process and moves them to Linux's idle
 * scheduling class. snapshot() reads the process table into plain entries, selection() picks pids
 * from those entries without touching the system, and lowerToBackground() acts on one pid.
 * Processes may start or exit between these steps, so a selected pid reflects the moment of the
 * snapshot.
 */
#include "core/Agent/AgentCompilerSweep.h"

#include "core/Foundation/SupportFiles.h"
#include "core/System/ProcessTable.h"

#include <QDir>
#include <QHash>
#include <sched.h>

namespace mirovanti::AgentCompilerSweep {

const QSet<QString>& compilers()
{
    static const QSet<QString> names = {
        QStringLiteral("swift-frontend"), QStringLiteral("swiftc"),  QStringLiteral("clang"),
        QStringLiteral("clang++"),        QStringLiteral("cc1"),     QStringLiteral("cc1plus"),
        QStringLiteral("ld"),             QStringLiteral("ld64"),    QStringLiteral("ld-prime"),
        QStringLiteral("rustc"),          QStringLiteral("compile"), QStringLiteral("javac"),
        QStringLiteral("kotlinc"),        QStringLiteral("esbuild"), QStringLiteral("ibtool"),
        QStringLiteral("actool"),
    };
    return names;
}

std::vector<Entry> snapshot()
{
    std::vector<Entry> entries;
    for (const qint32 pid : ProcessTable::pids()) {
        if (pid < 2)
            continue;
        // A process can exit after its pid was listed; without info it is left out.
        if (const auto info = ProcessTable::info(pid))
            entries.push_back({info->pid, info->parentPid, info->niceness, info->command});
    }
    return entries;
}

std::vector<qint32> selection(const std::vector<Entry>& entries, qint32 app)
{
    QHash<qint32, qint32> parents;
    for (const Entry& entry : entries)
        if (!parents.contains(entry.pid)) // a repeated pid keeps its first entry
            parents.insert(entry.pid, entry.parent);
    std::vector<qint32> selected;
    for (const Entry& entry : entries) {
        if (entry.nice < 10 || !compilers().contains(entry.name))
            continue;
        qint32 current = entry.parent;
        // The walk starts at the parent and tests for app before the lookup, so app itself need
        // not be among the entries. With app 500, a compiler whose parent is 700, itself a child
        // of 500, matches on the second step. The limit also ends a walk through parent links that
        // form a circle.
        for (int step = 0; step < 64; ++step) {
            if (current == app) {
                selected.push_back(entry.pid);
                break;
            }
            const auto parent = parents.constFind(current);
            if (current <= 1 || parent == parents.cend())
                break;
            current = *parent;
        }
    }
    return selected;
}

void lowerToBackground(qint32 pid)
{
    // SCHED_IDLE accepts only priority 0, which the empty braces give.
    const sched_param none {};
    const QStringList threads = supportFolderNames(QStringLiteral("/proc/%1/task").arg(pid), QDir::Dirs | QDir::NoDotAndDotDot);
    // Linux schedules each thread by itself, so setting the process id alone would change just its
    // main thread.
    for (const QString& thread : threads)
        ::sched_setscheduler(thread.toInt(), SCHED_IDLE, &none);
}

} // namespace mirovanti::AgentCompilerSweep
