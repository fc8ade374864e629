#pragma once

#include "core/Foundation/Environment.h"
#include "core/System/ProcessTable.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace mirovanti {

// How agent processes are launched (a process group of their own, lower
// priority, the tool folders first on PATH) and stopped: always by identity,
// a process id together with its start time, so that an id the system has
// meanwhile given to another program is never signalled.
namespace AgentProcessPolicy {

struct Identity {
    qint32 pid = 0;
    qint64 started = 0;      // start time, whole seconds since 1970
    qint64 microseconds = 0; // within that second

    bool operator==(const Identity&) const = default;

    // None when the process cannot be read.
    static std::optional<Identity> of(qint32 pid);
    // The process with this id still runs (no zombie) and has this start time.
    bool alive() const;
    // Sends the signal only while the identity still matches.
    void signal(int signal) const;
};

inline size_t qHash(const Identity& identity, size_t seed = 0)
{
    return qHashMulti(seed, identity.pid, identity.started, identity.microseconds);
}

struct PreparedLaunch {
    QString executable;
    QStringList arguments;
    Environment environment;
    bool operator==(const PreparedLaunch&) const = default;
};

// The agent's launch with the tool folder and the heavy-build folder first on
// PATH and the agent markers set. Asks the environment hooks to install the
// build tools on every call.
PreparedLaunch prepared(const QString& executable, const QStringList& arguments, const Environment& environment,
                        const std::optional<QString>& toolDirectory);

// The agent runs as the leader of a new process group, ten steps nicer.
inline constexpr int agentNicenessIncrement = 10;

// Adds the process, with the keeper it runs under (0: none), to the ones
// stopped at quit, and, once the earlier runs' groups are ended, to the record
// of this run's agent groups in the support folder.
void remember(qint32 pid, qint32 keeper = 0);
// Kills what every group the record of an earlier run names left running: all
// that is below its keeper, when that still runs with its recorded start time;
// else the leader with its recorded start time, or once it is gone the
// members of its group that started after it. Nothing else. Once, at the
// application's start, before any turn is sent; the record then holds this
// run's groups.
void endEarlierRuns();

// A process of this user that works in the folder or below it and that this
// run did not start (no descendant of the program): one an earlier run left.
std::optional<ProcessInfo> leftRunningIn(const QString& folder);

// The process, its descendants and, with `includeGroup`, the members of the
// group it leads and their descendants.
std::vector<Identity> tree(qint32 pid, bool includeGroup);
// An engine's whole tree, each process once: the leader's tree and group while
// its id still names it, and what its keeper holds (the keeper itself left out).
std::vector<Identity> engineTree(const Identity& leader, const std::optional<Identity>& keeper);
// The agent and the trees of the MCP servers below it: what an idle release stops.
std::vector<Identity> idleTree(qint32 pid);
// Whether a command line marks an MCP server.
bool isMCPServer(const QStringList& arguments);

// SIGTERM now to every identity that still matches, SIGKILL after the grace
// to the survivors, from a background thread; returns at once.
void terminate(const std::vector<Identity>& identities, double graceSeconds);
// SIGHUP and then SIGTERM now to every identity that still matches, SIGKILL
// after the grace to the survivors, from a background thread; returns at once.
void hangUp(const std::vector<Identity>& identities, double graceSeconds);
// SIGTERM to the whole process group that `leader` leads, SIGKILL after 5 s
// to what is left of its tree; nothing unless the identity matches a group
// leader.
void terminateGroup(const Identity& leader);
// Terminates the trees of every remembered process; returns what it signalled.
std::vector<Identity> terminateAll();
// Blocks until every identity has ended or the grace has passed, then sends
// SIGKILL to what still runs: the end of the quit, when no event loop runs.
void killSurvivorsAfter(const std::vector<Identity>& identities, double graceSeconds);

} // namespace AgentProcessPolicy
} // namespace mirovanti
