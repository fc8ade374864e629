#pragma once

// The compilers and linkers that agents started under this app, found so that
// an overloaded machine can push them to the lowest scheduling class.

#include <QSet>
#include <QString>
#include <vector>

namespace mirovanti::AgentCompilerSweep {

struct Entry {
    qint32 pid = 0;
    qint32 parent = 0;
    qint32 nice = 0;
    QString name; // the kernel's short name of the program
    bool operator==(const Entry&) const = default;
};

// Matched exactly: a version-suffixed name is not among them.
const QSet<QString>& compilers();

// Every readable process from pid 2 on, in the process table's order.
std::vector<Entry> snapshot();
// The compilers at niceness 10 or more (agents run at 10, their builds at 15;
// the person's own builds at 0 never qualify) whose ancestry reaches `app`
// within 64 generations, in entry order.
std::vector<qint32> selection(const std::vector<Entry>& entries, qint32 app);
// Moves every thread of the process to the idle scheduling class (which the
// kernel also gives idle I/O); failures are ignored and nothing restores it.
void lowerToBackground(qint32 pid);

} // namespace mirovanti::AgentCompilerSweep
