#include "core/Session/HeadlessSession.h"

#include "core/Brisenta/BrisentaAgent.h"
#include "core/Session/SessionCore.h"
#include "core/Session/TurnEndSteps.h"

#include <QTimer>

// What the owner of a headless session steers it with from outside: stop the
// running turn, answer questions, close or suspend it, settle uncertain turns.

namespace mirovanti {

void HeadlessSession::interrupt()
{
    if (m_isClosed)
        return;
    const std::optional<EngineTurn> active = m_journal ? m_journal->active() : std::nullopt;
    if (!active && !m_isBusy)
        return;
    m_stopRequested = true;
    setEnginePhase(SessionEnginePhase::interrupting);
    if (!m_processID || (active && active->state == EngineTurn::State::preparing)) {
        finishTurn(EngineTurn::State::cancelled);
        return;
    }
    BrisentaAgent::shared().interrupt(*m_processID);
    const QUuid process = *m_processID;
    const std::optional<QUuid> turn = active ? std::optional(active->id) : std::nullopt;
    QTimer::singleShot(interruptGrace, this, [this, process, turn] {
        const std::optional<EngineTurn> now = m_journal ? m_journal->active() : std::nullopt;
        if (m_isClosed || !m_isBusy || m_processID != process || (now ? std::optional(now->id) : std::nullopt) != turn)
            return;
        appendItem(HarnessItem({.id = uuidText(QUuid::createUuid()), .kind = HarnessItem::Kind::note,
                                .text = TurnEndSteps::stopNote()}));
        retireProcess();
        core().closeUserQuestions(std::nullopt);
        finishTurn(EngineTurn::State::cancelled);
    });
}

bool HeadlessSession::answerQuestion(const QString& id, const UserQuestionRequest::Answers& answers)
{
    const auto pending = [&] {
        return std::find_if(m_userQuestions.begin(), m_userQuestions.end(),
                            [&](const UserQuestionRequest& question) { return question.id == id; });
    };
    if (m_isClosed || pending() == m_userQuestions.end() || !pending()->accepts(answers))
        return false;
    core().answerQuestion(id, answers);
    if (pending() != m_userQuestions.end())
        return false;
    persistSession();
    return true;
}

void HeadlessSession::close()
{
    if (m_isClosed)
        return;
    m_isClosed = true;
    m_stopRequested = true;
    retireProcess();
    core().closeUserQuestions(std::nullopt);
    if (m_journal) {
        try {
            m_journal->cancelPending();
        } catch (const std::exception& error) {
            engineFailure(error);
        }
        if (m_journal->active())
            finishTurn(EngineTurn::State::cancelled);
    }
    setBusy(false);
    setEnginePhase(SessionEnginePhase::idle);
    persistSession();
    notify(Change::closed);
}

void HeadlessSession::suspend()
{
    if (m_isClosed)
        return;
    // Nothing could finish a turn whose process is gone: it ends uncertain,
    // for the owner to resolve.
    if (m_journal && m_journal->active())
        finishTurn(EngineTurn::State::uncertain);
    retireProcess();
    setBusy(false);
    setEnginePhase(m_journal && !m_journal->uncertain().empty() ? SessionEnginePhase::failed
                                                                 : SessionEnginePhase::idle);
    persistSession();
}

bool HeadlessSession::resolveUncertainTurn(const QUuid& id, bool retry)
{
    if (m_isClosed || !m_journal)
        return false;
    const std::vector<EngineTurn> uncertain = m_journal->uncertain();
    const auto turn = std::find_if(uncertain.begin(), uncertain.end(), [&](const EngineTurn& t) { return t.id == id; });
    if (turn == uncertain.end())
        return false;
    try {
        m_journal->transition(id, EngineTurn::State::cancelled);
        if (retry)
            m_journal->enqueue(turn->prompt, turn->attachments, turn->fromPeer, turn->resume, std::nullopt,
                               turn->requiresFullAccess.value_or(false));
    } catch (const std::exception& error) {
        engineFailure(error);
        drainTurns();
        return true;
    }
    persistSession();
    notify(Change::state);
    drainTurns();
    return true;
}

bool HeadlessSession::cancelQueuedTurn(const QUuid& id)
{
    if (m_isClosed || !m_journal)
        return false;
    try {
        if (!m_journal->cancelPending(id))
            return false;
    } catch (const std::exception& error) {
        engineFailure(error);
        return false;
    }
    persistSession();
    notify(Change::state);
    return true;
}

} // namespace mirovanti
