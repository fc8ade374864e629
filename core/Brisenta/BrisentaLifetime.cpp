// Interrupts, kills, idle release and the stop of everything at quit.
#include "core/Brisenta/BrisentaAgent.h"

#include "core/Brisenta/BrisentaError.h"
#include "core/Brisenta/BrisentaSession.h"
#include "core/Brisenta/FoundationEngineLauncher.h"
#include "core/Remote/PhoneLog.h"
#include "core/System/ChildProcess.h"

#include <csignal>

namespace mirovanti {

namespace {

using Identity = AgentProcessPolicy::Identity;

// Still the same process, or gone (its group may have outlived it).
bool isCurrent(const Identity& identity)
{
    // The system can give a pid to a new process after the old one ends. Such a stranger has
    // another identity and yields false, so callers do not stop its tree.
    const auto now = Identity::of(identity.pid);
    return !now || *now == identity;
}

} // namespace

void BrisentaAgent::sweep(const Identity& identity) const
{
    if (isCurrent(identity))
        AgentProcessPolicy::terminate(AgentProcessPolicy::tree(identity.pid, true), terminationGrace);
}

void BrisentaAgent::interrupt(const QUuid& sessionID)
{
    PhoneLog::lifecycle(QStringLiteral("cli-interrupt"), QStringLiteral("session=") + uuidText(sessionID));
    const auto target = session(sessionID);
    if (!target)
        return;
    if (!target->isClaude()) {
        // Set before the signal, so that the mark is already there when the process ends.
        target->interrupted = true;
        const qint32 pid = target->handle ? target->handle->pid().value_or(0) : 0;
        PhoneLog::lifecycle(QStringLiteral("terminate"),
                            QStringLiteral("session=%1 pid=%2 reason=interrupt").arg(uuidText(sessionID)).arg(pid));
        if (target->handle)
            target->handle->signal(SIGTERM);
        return;
    }
    // This kind of session gets no signal here: its open questions are cancelled, then the
    // interrupt goes out as a control request.
    cancelQuestions(sessionID);
    control(sessionID, {{"subtype", "interrupt"}}, std::nullopt, true, nullptr);
}

QPointer<ChildProcess> BrisentaAgent::kill(const QUuid& sessionID, bool idle)
{
    PhoneLog::lifecycle(QStringLiteral("kill"), QStringLiteral("session=%1 idle=%2")
                                                    .arg(uuidText(sessionID), idle ? QStringLiteral("true")
                                                                                   : QStringLiteral("false")));
    // This comes before the lookup because a session released as idle is no longer in m_sessions,
    // while the groups it left running may still need to be stopped.
    if (!idle)
        for (const Identity& identity : m_retiredGroups.take(sessionID))
            sweep(identity);
    // Taken out first, so that a callback below that looks the session up finds none; `ended`
    // keeps the object alive until the end.
    const auto ended = m_sessions.take(sessionID);
    if (!ended)
        return nullptr;
    // An idle release leaves some processes running, so their groups are remembered for a later
    // full kill or for quit.
    if (idle)
        m_retiredGroups[sessionID].unite(ended->processGroups);

    // The replies are moved out before they are called, so a callback that touches controlReplies
    // cannot disturb the loop. Each waiter gets an error instead of waiting for an answer that
    // cannot come.
    const auto waiting = std::exchange(ended->controlReplies, {});
    ended->pendingTurns.clear();
    const auto error = std::make_exception_ptr(BrisentaError(QStringLiteral("The agent session ended.")));
    for (const ControlReply& reply : waiting)
        reply({Json(), error});

    QPointer<ChildProcess> process;
    if (const auto handle = ended->handle) {
        const std::optional<qint32> pid = handle->pid();
        // Only this kind of handle has a child process to give back; with another kind the caller
        // gets null, as for an unknown session.
        if (auto* standard = dynamic_cast<FoundationEngineProcess*>(handle.get())) {
            process = standard->process();
            standard->detach(sessionID);
        }
        if (idle) {
            // The engine and its MCP servers; builds and servers it left stay.
            if (pid)
                AgentProcessPolicy::terminate(AgentProcessPolicy::idleTree(*pid), terminationGrace);
        } else {
            handle->terminate();
            // The handle has just ended its own process, so that group is passed over. When there
            // is no pid, the comparison holds for every group and all are swept.
            for (const Identity& identity : std::as_const(ended->processGroups))
                if (identity.pid != pid)
                    sweep(identity);
        }
    } else if (!idle) {
        // With no engine left to stop, groups it started may still be alive.
        for (const Identity& identity : std::as_const(ended->processGroups))
            sweep(identity);
    }
    // The session is out of the table, so this is the last it hears.
    deliver(ended, QString::fromUtf8(dumpJson({{"type", "_closed"}})));
    return process;
}

bool BrisentaAgent::canReleaseIdle(const QUuid& sessionID) const
{
    const auto target = session(sessionID);
    if (!target || !target->pendingTurns.empty() || !target->questions.isEmpty())
        return false;
    // One waiting reply outside idleReleasableControls is enough to keep the session.
    for (auto it = target->controlReplies.cbegin(); it != target->controlReplies.cend(); ++it)
        if (!target->idleReleasableControls.contains(it.key()))
            return false;
    const auto& handle = target->handle;
    const std::optional<qint32> pid = handle && handle->isRunning() ? handle->pid() : std::nullopt;
    // With no running process, a release can interrupt nothing.
    if (!pid)
        return true;
    const auto idleTree = AgentProcessPolicy::idleTree(*pid);
    const QSet<Identity> releasable(idleTree.cbegin(), idleTree.cend());
    // Looks for work that is more than the idle engine: if the full tree holds 100, 101 and 102
    // but the idle tree only 100 and 101, process 102 blocks the release.
    for (const Identity& identity : AgentProcessPolicy::tree(*pid, true))
        if (!releasable.contains(identity))
            return false;
    return true;
}

std::vector<Identity> BrisentaAgent::terminateAll()
{
    std::vector<Identity> found;
    auto collect = [&](const QSet<Identity>& identities) {
        for (const Identity& identity : identities) {
            if (!isCurrent(identity))
                continue;
            const auto members = AgentProcessPolicy::tree(identity.pid, true);
            found.insert(found.end(), members.begin(), members.end());
        }
    };
    // The trees are read before the kills, which empty both tables and end the parents through
    // which children are found. A process can appear twice in the result.
    for (const auto& identities : std::as_const(m_retiredGroups))
        collect(identities);
    for (const auto& held : std::as_const(m_sessions))
        collect(held->processGroups);

    // kill changes both tables, so the ids are copied first; the set makes an id held in both
    // count once.
    QSet<QUuid> ids;
    for (auto it = m_sessions.cbegin(); it != m_sessions.cend(); ++it)
        ids.insert(it.key());
    for (auto it = m_retiredGroups.cbegin(); it != m_retiredGroups.cend(); ++it)
        ids.insert(it.key());
    for (const QUuid& id : ids)
        kill(id, false);
    return found;
}

void BrisentaAgent::terminateAllBeforeQuit()
{
    std::vector<Identity> stopping = terminateAll();
    const auto launched = AgentProcessPolicy::terminateAll();
    // Joined, so that one call deals with the survivors of both stops.
    stopping.insert(stopping.end(), launched.begin(), launched.end());
    AgentProcessPolicy::killSurvivorsAfter(stopping, 5.0);
}

bool BrisentaAgent::isRunning(const QUuid& sessionID) const
{
    const auto target = session(sessionID);
    return target && target->handle && target->handle->isRunning();
}

void BrisentaAgent::replaceReceiver(const QUuid& sessionID, Receiver onEvent)
{
    // For an unknown or already killed session the new receiver is dropped.
    if (const auto target = session(sessionID))
        target->onEvent = std::move(onEvent);
}

} // namespace mirovanti
