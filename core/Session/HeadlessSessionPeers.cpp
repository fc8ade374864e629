/*
 * Limits, queues and records messages between threads, with receive() as the entry that checks the
 * limit before it touches the journal.
 */
#include "core/Session/HeadlessSession.h"

#include "core/Session/TurnEndSteps.h"

// Messages from other threads of the project, and a worker's bookkeeping
// towards its opener.

namespace mirovanti {

// Needs a journal. Adds the non-queued peer turns since the last turn not from a peer to this
// sender's queued ones. For peer, person, peer, then one queued from A, the count is 2 for A and 1
// for B.
int HeadlessSession::peerTurnCount(const QUuid& sender) const
{
    const std::vector<EngineTurn>& turns = m_journal->turns();
    int count = 0;
    for (auto turn = turns.rbegin(); turn != turns.rend() && turn->fromPeer; ++turn)
        if (turn->state != EngineTurn::State::queued)
            ++count;
    for (const EngineTurn& turn : turns)
        if (turn.fromPeer && turn.state == EngineTurn::State::queued && turn.peerSender == sender)
            ++count;
    return count;
}

std::optional<QUuid> HeadlessSession::receive(const QString& from, const QUuid& sender, const QString& text)
{
    if (m_isClosed || !m_journal)
        return std::nullopt;
    if (peerTurnCount(sender) >= TurnEndSteps::peerLimit(m_config.kind))
        return std::nullopt;
    QUuid turn;
    try {
        // A sender's message still waiting is replaced by the newer one.
        turn = m_journal->enqueue(TurnEndSteps::threadMessage(from, sender, text), {}, true, std::nullopt, sender, false)
                   .id;
    } catch (const std::exception& error) {
        engineFailure(error);
        return std::nullopt;
    }
    persistSession();
    notify(Change::state);
    drainTurns();
    return turn;
}

void HeadlessSession::noteToldOpener()
{
    if (const std::optional<EngineTurn> active = m_journal ? m_journal->active() : std::nullopt)
        m_reportedToOpenerTurns.insert(active->id);
}

// Without a report the mark is cleared, so an earlier turn does not stay marked as integrated.
void HeadlessSession::noteIntegrated()
{
    m_integratedWorkerTurn = m_latestWorkerReport ? std::optional(m_latestWorkerReport->turnID) : std::nullopt;
}

} // namespace mirovanti
