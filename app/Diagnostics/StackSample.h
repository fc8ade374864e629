#pragma once

#include <QHash>
#include <QString>
#include <map>
#include <memory>
#include <vector>

namespace mirovanti {

// Turns repeated eu-stack snapshots of one process into a call-graph report
// that SampleReport reads: an analysis line with the interval aimed at, then
// per thread a header with the number of snapshots it was in and a tree of
// frames from the outermost in, each with the snapshots that passed through
// it. Frames of the program's own modules (its executable and the libraries
// named after it) read "(in <appName>)".
class StackSample {
public:
    StackSample(QString appName, qint64 pid, QString executable, int intervalMs);
    ~StackSample();

    // One output of `eu-stack -p <pid> -m -s -i`; false when it held no stack.
    bool add(const QString& output);
    int snapshots() const { return m_snapshots; }
    // The report; threads other than the main one are named from `threadNames`.
    QString report(const QHash<qint64, QString>& threadNames, double seconds) const;

private:
    struct Node;
    static void render(const Node& node, int depth, QString& out);
    QString imageName(const QString& module) const;

    QString m_appName;
    qint64 m_pid;
    QString m_executable;
    int m_intervalMs;
    int m_snapshots = 0;
    std::map<qint64, std::unique_ptr<Node>> m_threads; // by thread id
};

} // namespace mirovanti
