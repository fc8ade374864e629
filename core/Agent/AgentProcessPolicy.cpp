#include "core/Agent/AgentProcessPolicy.h"

#include "core/Agent/ShellEnvironment.h"
#include "core/Brisenta/BrisentaAgent.h"
#include "core/Foundation/Json.h"
#include "core/Models/AppPaths.h"
#include "core/Remote/PhoneLog.h"
#include "core/System/ProcessTable.h"

#include <algorithm>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace mirovanti::AgentProcessPolicy {

namespace {

// Agents are started and stopped on the main thread only. Each group leader
// with the keeper it runs under, when it has one.
QHash<Identity, std::optional<Identity>>& ownedGroups()
{
    static QHash<Identity, std::optional<Identity>> owned;
    return owned;
}

Identity identityOf(const ProcessInfo& info)
{
    return {info.pid, info.startSeconds, info.startMicroseconds};
}

QString pidList(const std::vector<Identity>& identities)
{
    QStringList pids;
    for (const Identity& identity : identities)
        pids << QString::number(identity.pid);
    return pids.join(QLatin1Char(','));
}

std::vector<Identity> stillRunning(const std::vector<Identity>& identities)
{
    std::vector<Identity> out;
    for (const Identity& identity : identities)
        if (identity.alive())
            out.push_back(identity);
    return out;
}

// SIGKILL, after the grace, to whatever of the list still runs; off the
// caller's thread, with nothing but the list it was given.
void escalateAfterGrace(const std::vector<Identity>& identities, double graceSeconds)
{
    std::thread([identities, graceSeconds] {
        std::this_thread::sleep_for(std::chrono::duration<double>(graceSeconds));
        const std::vector<Identity> left = stillRunning(identities);
        if (left.empty())
            return;
        PhoneLog::lifecycle(QStringLiteral("escalate"),
                            QStringLiteral("reason=termination-grace-expired pids=") + pidList(left));
        for (const Identity& identity : left)
            identity.signal(SIGKILL);
    }).detach();
}

} // namespace

std::optional<Identity> Identity::of(qint32 pid)
{
    if (pid <= 0)
        return std::nullopt;
    const auto info = ProcessTable::info(pid);
    return info ? std::optional(identityOf(*info)) : std::nullopt;
}

bool Identity::alive() const
{
    // A zombie has ended: only its parent's wait is missing, no signal reaches it.
    const auto info = pid > 0 ? ProcessTable::info(pid) : std::nullopt;
    return info && info->state != 'Z' && identityOf(*info) == *this;
}

void Identity::signal(int number) const
{
    if (alive())
        ::kill(pid, number);
}

PreparedLaunch prepared(const QString& executable, const QStringList& arguments, const Environment& environment,
                        const std::optional<QString>& toolDirectory)
{
    const QString heavyBin = AppPaths::support(QStringLiteral("agent/heavy-bin"));
    BrisentaAgent::environmentHooks().installBuildTools(heavyBin);
    const QString base = environment.contains(QStringLiteral("PATH")) ? environment.value(QStringLiteral("PATH"))
                                                                      : ShellEnvironment::path();
    QStringList parts = base.split(QLatin1Char(':')); // empty parts are kept
    if (toolDirectory && !toolDirectory->isEmpty()) {
        parts.removeAll(*toolDirectory);
        parts.prepend(heavyBin);
        parts.prepend(*toolDirectory);
    } else {
        parts.prepend(heavyBin);
    }
    Environment env = environment;
    env.insert(QStringLiteral("PATH"), parts.join(QLatin1Char(':')));
    env.insert(QStringLiteral("MIROVANTI_AGENT_PROCESS"), QStringLiteral("1"));
    // The launch path only exists for a launcher program; ours sets the
    // group and priority in the child itself, so nothing reads it.
    env.remove(QStringLiteral("MIROVANTI_LAUNCH_PATH"));
    env.remove(QStringLiteral("MIROVANTI_BUILD_OWNER"));
    return {executable, arguments, env};
}

namespace {

// The record of an earlier run is read before this run writes its own.
bool& earlierRunsEnded()
{
    static bool ended = false;
    return ended;
}

QString groupRecordPath()
{
    return AppPaths::support(QStringLiteral("agent/groups.json"));
}

Json identityRecord(const Identity& identity)
{
    return {{"pid", identity.pid}, {"started", identity.started}, {"microseconds", identity.microseconds}};
}

Identity identityFrom(const Json& entry)
{
    return {entry.at("pid").get<qint32>(), entry.at("started").get<qint64>(), entry.at("microseconds").get<qint64>()};
}

Json groupRecord(const QHash<Identity, std::optional<Identity>>& groups)
{
    Json list = Json::array();
    for (auto group = groups.begin(); group != groups.end(); ++group) {
        Json entry = identityRecord(group.key());
        if (group.value())
            entry["keeper"] = identityRecord(*group.value());
        list.push_back(std::move(entry));
    }
    return list;
}

// Written on each start of an agent, so a run that ends by a crash leaves it
// behind; without a flush to disk: the groups are gone with the machine. A
// group stays while its leader or its keeper runs.
void writeGroupRecord()
{
    QHash<Identity, std::optional<Identity>> live;
    for (auto group = ownedGroups().begin(); group != ownedGroups().end(); ++group)
        if (group.key().alive() || (group.value() && group.value()->alive()))
            live.insert(group.key(), group.value());
    ownedGroups() = live;
    const QString path = groupRecordPath();
    QDir().mkpath(QFileInfo(path).path());
    const QString written = path + QStringLiteral(".new");
    QFile file(written);
    const bool saved = file.open(QIODevice::WriteOnly) && file.write(dumpJson(groupRecord(live))) >= 0 && file.flush();
    file.close();
    if (!saved || std::rename(QFile::encodeName(written).constData(), QFile::encodeName(path).constData()) != 0)
        qWarning("Mirovanti: cannot record the agents' process groups in %s", qPrintable(path));
}

struct RecordedGroup {
    Identity leader;
    std::optional<Identity> keeper;
};

std::vector<RecordedGroup> recordedGroups()
{
    QFile file(groupRecordPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    std::vector<RecordedGroup> groups;
    try {
        const Json list = parseJson(file.readAll());
        for (const Json& entry : list)
            groups.push_back({identityFrom(entry),
                              entry.contains("keeper") ? std::optional(identityFrom(entry.at("keeper"))) : std::nullopt});
    } catch (const std::exception&) {
        qWarning("Mirovanti: cannot read the record of an earlier run's agent groups");
    }
    return groups;
}

bool startedNoEarlier(const ProcessInfo& info, const Identity& leader)
{
    return info.startSeconds > leader.started
        || (info.startSeconds == leader.started && info.startMicroseconds >= leader.microseconds);
}

} // namespace

void remember(qint32 pid, qint32 keeper)
{
    if (const auto identity = Identity::of(pid)) {
        ownedGroups().insert(*identity, keeper > 0 ? Identity::of(keeper) : std::nullopt);
        if (earlierRunsEnded())
            writeGroupRecord();
    }
}

void endEarlierRuns()
{
    std::vector<Identity> groups;
    std::vector<qint32> ended;
    for (const RecordedGroup& recorded : recordedGroups()) {
        // A keeper that still runs under its recorded start time holds every
        // descendant the group left, whatever session each made: they end
        // with it. One that is gone leaves the group to be found by its id.
        if (recorded.keeper && recorded.keeper->alive()) {
            for (const Identity& member : tree(recorded.keeper->pid, false)) {
                member.signal(SIGKILL);
                ended.push_back(member.pid);
            }
        } else {
            groups.push_back(recorded.leader);
        }
    }
    if (!groups.empty()) {
        const quint32 uid = ::getuid();
        for (const qint32 id : ProcessTable::pids()) {
            const auto info = ProcessTable::info(id);
            if (!info || info->state == 'Z' || info->ownerUid != uid || id == ::getpid())
                continue;
            for (const Identity& group : groups) {
                if (info->groupId != group.pid)
                    continue;
                // The leader alive under its own start time, or gone (no
                // process, no zombie, takes the id of a living group) and
                // this member came after it.
                const auto leader = ProcessTable::info(group.pid);
                const bool ours = leader ? identityOf(*leader) == group : startedNoEarlier(*info, group);
                if (ours) {
                    ::kill(id, SIGKILL);
                    ended.push_back(id);
                }
            }
        }
    }
    if (!ended.empty()) {
        QStringList pids;
        for (const qint32 pid : ended)
            pids << QString::number(pid);
        PhoneLog::lifecycle(QStringLiteral("end-earlier-run"), QStringLiteral("pids=") + pids.join(QLatin1Char(',')));
    }
    earlierRunsEnded() = true;
    writeGroupRecord();
}

std::vector<Identity> tree(qint32 pid, bool includeGroup)
{
    struct Record {
        qint32 pid, parent, group;
    };
    std::vector<Record> records;
    for (const qint32 id : ProcessTable::pids()) {
        if (id < 2)
            continue;
        // A zombie is already dead and cannot be signalled; where nothing
        // reaps orphans it would otherwise stay in the tree for good.
        if (const auto info = ProcessTable::info(id); info && info->state != 'Z')
            records.push_back({info->pid, info->parentPid, info->groupId});
    }
    QSet<qint32> members = {pid};
    if (includeGroup)
        for (const Record& record : records)
            if (record.group == pid)
                members.insert(record.pid);
    for (qsizetype before = -1; before != members.size();) {
        before = members.size();
        for (const Record& record : records)
            if (members.contains(record.parent))
                members.insert(record.pid);
    }
    std::vector<Identity> out;
    for (const Record& record : records)
        if (members.contains(record.pid))
            if (const auto identity = Identity::of(record.pid))
                out.push_back(*identity);
    return out;
}

std::optional<ProcessInfo> leftRunningIn(const QString& folder)
{
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty())
        return std::nullopt;
    QHash<qint32, ProcessInfo> table;
    for (const qint32 id : ProcessTable::pids())
        if (const auto info = ProcessTable::info(id); info && info->state != 'Z' && info->ownerUid == ::getuid())
            table.insert(id, *info);
    const qint32 self = ::getpid();
    for (const ProcessInfo& info : std::as_const(table)) {
        const auto working = ProcessTable::workingFolder(info.pid);
        if (!working || (*working != root && !working->startsWith(root + QLatin1Char('/'))))
            continue;
        bool ours = false;
        for (qint32 at = info.pid, steps = 0; at > 1 && !ours && steps < table.size(); ++steps) {
            ours = at == self;
            at = table.value(at).parentPid;
        }
        if (!ours)
            return info;
    }
    return std::nullopt;
}

bool isMCPServer(const QStringList& arguments)
{
    for (const QString& word : arguments) {
        if (word.startsWith(QLatin1String("@modelcontextprotocol/")))
            return true;
        const QString name = word.section(QLatin1Char('/'), -1).toLower();
        if (name == QLatin1String("mcp") || name == QLatin1String("--mcp") || name == QLatin1String("--mcp-browser")
            || name == QLatin1String("--mcp-design") || name == QLatin1String("--mcp-server")
            || name.startsWith(QLatin1String("mcp-")) || name.endsWith(QLatin1String("-mcp"))
            || name.contains(QLatin1String("-mcp-")))
            return true;
    }
    return false;
}

std::vector<Identity> idleTree(qint32 pid)
{
    QSet<Identity> result;
    if (const auto self = Identity::of(pid))
        result.insert(*self);
    for (const Identity& member : tree(pid, false)) {
        if (member.pid == pid)
            continue;
        const auto arguments = ProcessTable::arguments(member.pid);
        if (!arguments || !isMCPServer(*arguments))
            continue;
        for (const Identity& below : tree(member.pid, false))
            result.insert(below);
    }
    return {result.cbegin(), result.cend()};
}

std::vector<Identity> engineTree(const Identity& leader, const std::optional<Identity>& keeper)
{
    const auto now = Identity::of(leader.pid);
    // A reused id names another program: leave it alone.
    std::vector<Identity> members = !now || *now == leader ? tree(leader.pid, true) : std::vector<Identity>();
    // What lost its parent below the engine is the keeper's now, whatever session it made; each
    // process once, as the keeper's tree also holds the engine's own.
    if (keeper && keeper->alive())
        for (const Identity& member : tree(keeper->pid, false))
            if (member != *keeper && std::find(members.begin(), members.end(), member) == members.end())
                members.push_back(member);
    return members;
}

void terminate(const std::vector<Identity>& identities, double graceSeconds)
{
    PhoneLog::lifecycle(QStringLiteral("terminate-tree"),
                        QStringLiteral("pids=%1 grace=%2").arg(pidList(identities), QString::number(graceSeconds, 'f', 1)));
    for (const Identity& identity : identities)
        identity.signal(SIGTERM);
    escalateAfterGrace(identities, graceSeconds);
}

void hangUp(const std::vector<Identity>& identities, double graceSeconds)
{
    PhoneLog::lifecycle(QStringLiteral("hang-up-tree"),
                        QStringLiteral("pids=%1 grace=%2").arg(pidList(identities), QString::number(graceSeconds, 'f', 1)));
    for (const Identity& identity : identities)
        identity.signal(SIGHUP);
    for (const Identity& identity : identities)
        identity.signal(SIGTERM);
    escalateAfterGrace(identities, graceSeconds);
}

void terminateGroup(const Identity& leader)
{
    // Only a group the identity's process leads: a job's wrapper made it so.
    if (!leader.alive() || ::getpgid(leader.pid) != leader.pid)
        return;
    const auto members = Identity::of(leader.pid) == leader ? tree(leader.pid, true) : std::vector<Identity>();
    if (!leader.alive())
        return;
    PhoneLog::lifecycle(QStringLiteral("terminate-group"), QStringLiteral("pgid=%1").arg(leader.pid));
    ::kill(-leader.pid, SIGTERM);
    escalateAfterGrace(members, 5.0);
}

void killSurvivorsAfter(const std::vector<Identity>& identities, double graceSeconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(graceSeconds);
    while (!stillRunning(identities).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (const Identity& identity : stillRunning(identities))
        identity.signal(SIGKILL);
}

std::vector<Identity> terminateAll()
{
    std::vector<Identity> all;
    for (auto owned = ownedGroups().begin(); owned != ownedGroups().end(); ++owned) {
        const std::vector<Identity> members = engineTree(owned.key(), owned.value());
        all.insert(all.end(), members.begin(), members.end());
    }
    ownedGroups().clear();
    terminate(all, 5.0);
    return all;
}

} // namespace mirovanti::AgentProcessPolicy
