/*
 * Takes messages in, hands them to the engine one by one and settles each result. send() puts a
 * message into m_journal and calls drainTurns(), which takes the next turn and begins it;
 * finishTurn() ends it through finishActiveTurn(), which schedules the next drain, so the queue
 * keeps itself going. m_isBusy and m_completing hold back a new turn while one is running or being
 * settled. Exceptions from queueing, taking or beginning a turn are reported through
 * engineFailure() rather than thrown to the caller.
 */
#include "core/Session/HeadlessSession.h"

#include "core/Harness/HarnessText.h"
#include "core/Harness/QuestionOptions.h"
#include "core/Session/SessionCore.h"
#include "core/Session/TurnEndSteps.h"
#include "core/Session/TurnLatency.h"
#include "core/Sessions/SessionTitle.h"

#include <QTimer>

// The turn queue of a headless session: messages become turns, one turn at a
// time is begun, and each turn is settled with its notes and report.

namespace mirovanti {

void HeadlessSession::send(const QString& text, bool fromPeer)
{
    send(text, {}, fromPeer, std::nullopt, std::nullopt, false);
}

void HeadlessSession::send(const QString& text, const std::vector<QUrl>& attachments, bool fromPeer,
                           const std::optional<QUuid>& clientTurnID, const std::optional<QString>& replyLanguage,
                           bool requiresFullAccess)
{
    if (m_isClosed || !m_journal)
        return;
    // A turn sent twice under one ID is queued once. The ID is remembered only after enqueue() has
    // succeeded, so a send that failed there can be repeated.
    if (clientTurnID && m_seenClientTurns.contains(*clientTurnID))
        return;
    const QString prompt = text.trimmed();
    if (prompt.isEmpty() && attachments.empty())
        return;
    if (replyLanguage)
        m_replyLanguage = replyLanguage;
    // Asked before enqueue(), because afterwards the new turn itself would count as the opening
    // request.
    const bool opened = hasOpeningRequest();
    try {
        m_journal->enqueue(prompt, attachments, fromPeer, std::nullopt, std::nullopt, requiresFullAccess);
    } catch (const std::exception& error) {
        engineFailure(error);
        return;
    }
    if (!fromPeer && !opened)
        beginAutomaticTitle(prompt);
    if (clientTurnID)
        m_seenClientTurns.insert(*clientTurnID);
    // The new message stands as the answer to questions answered as a turn, so these are dropped
    // and the others stay open.
    std::vector<UserQuestionRequest> open;
    for (const UserQuestionRequest& question : m_userQuestions)
        if (!question.answersAsTurn)
            open.push_back(question);
    setUserQuestions(std::move(open));
    persistSession();
    notify(Change::state);
    drainTurns();
}

// A prompt that gives no fallback title does not count, so the title waits for one that does.
bool HeadlessSession::hasOpeningRequest() const
{
    for (const EngineTurn& turn : m_journal->turns())
        if (!turn.fromPeer && SessionTitle::fallback(turn.prompt))
            return true;
    return std::any_of(m_items.begin(), m_items.end(), [](const HarnessItem& row) {
        return row.kind() == HarnessItem::Kind::user && SessionTitle::fallback(row.text());
    });
}

void HeadlessSession::scheduleDrain()
{
    // Runs from the event loop after the caller has returned; with this as context, it is dropped
    // if the session is destroyed first.
    QTimer::singleShot(0, this, [this] { drainTurns(); });
}

void HeadlessSession::drainTurns()
{
    if (m_isClosed || m_isBusy || m_completing || m_profileSwitching)
        return;
    if (m_isWedged) {
        m_isWedged = false;
        retireProcess();
    }
    if (!m_journal)
        return;
    std::optional<EngineTurn> turn;
    try {
        turn = m_journal->takeNext();
    } catch (const std::exception& error) {
        engineFailure(error);
        finishTurn(EngineTurn::State::failed);
        return;
    }
    if (!turn)
        return;
    // Cleared for each turn, or a stop meant for the last one would make finishTurn() record this
    // one as cancelled.
    m_stopRequested = false;
    if (!designGuard) {
        beginOrFail(*turn);
        return;
    }
    // A design turn starts once the work folder's state before it is known.
    beginDesignTurn(*turn);
}

void HeadlessSession::beginOrFail(const EngineTurn& turn)
{
    try {
        begin(turn);
    } catch (const std::exception& error) {
        engineFailure(error);
        finishTurn(EngineTurn::State::failed);
    }
}

std::vector<HarnessItem> HeadlessSession::turnRows() const
{
    // The clamp gives an empty list when the start lies past the end: a start of 8 with 5 rows
    // begins at 5.
    return std::vector<HarnessItem>(m_items.begin() + qsizetype(std::min(m_turnStartIndex, m_items.size())),
                                    m_items.end());
}

void HeadlessSession::finishTurn(EngineTurn::State state)
{
    if (m_completing)
        return;
    const std::optional<EngineTurn> active = m_journal ? m_journal->active() : std::nullopt;
    if (active) {
        finishActiveTurn(*active, m_stopRequested ? EngineTurn::State::cancelled : state);
        return;
    }
    if (!m_isBusy)
        return;
    m_turnRecord = {};
    m_turnTiming.reset();
    setEnginePhase(SessionEnginePhase::idle);
    setBusy(false);
    persistSession();
    scheduleDrain();
}

void HeadlessSession::finishActiveTurn(const EngineTurn& active, EngineTurn::State outcome)
{
    // Makes finishTurn() and drainTurns() return at once, should the calls below lead back to them
    // before the turn is settled.
    m_completing = true;
    const EngineTurnRecord record = m_turnRecord;
    settleDesignTurn(DesignTurnWrites(record, turnRows()));
    try {
        m_journal->transition(active.id, outcome);
    } catch (const std::exception& error) {
        m_completing = false;
        engineFailure(error);
        return;
    }
    // Only a completed turn uses up the handoff summary, and only if it was the one that carried
    // it; a failed or cancelled turn leaves it pending.
    if (outcome == EngineTurn::State::completed) {
        m_handoffRetry.reset();
        if (m_handoffCarrier == active.id)
            m_pendingHandoffSummary.reset();
    }
    m_handoffCarrier.reset();
    m_turnRecord = {};
    m_turnTiming.reset();

    if (outcome == EngineTurn::State::cancelled) {
        const std::vector<HarnessItem> rows = turnRows();
        if (std::any_of(rows.begin(), rows.end(), [](const HarnessItem& row) {
                return row.kind() == HarnessItem::Kind::assistant && !row.text().isEmpty();
            }))
            appendItem(HarnessItem({.id = uuidText(QUuid::createUuid()), .kind = HarnessItem::Kind::note,
                                    .text = TurnEndSteps::interruptedNote()}));
    }
    std::vector<HarnessItem> rows = turnRows();
    QString reply = record.finalResponse.value_or(QString());
    // An empty final response still counts as one; only a missing one falls back to the last
    // assistant row.
    if (!record.finalResponse)
        for (auto row = rows.rbegin(); row != rows.rend(); ++row)
            if (row->kind() == HarnessItem::Kind::assistant) {
                reply = row->text();
                break;
            }
    const QString reason = TurnEndSteps::failureReason(rows, m_startupError);
    // Tells a session that could not be resumed from other failures, as long as no resume outcome
    // is recorded yet. The note is added only if the turn has no error note already.
    if (outcome == EngineTurn::State::failed && m_resumeAttempted && !m_lastResumeOutcome) {
        const QString message = reply + QLatin1Char('\n') + reason;
        const auto classified = SessionResumeOutcome::classify(m_config.provider, message);
        if (classified && std::holds_alternative<SessionResumeOutcome::Unavailable>(classified->value)) {
            m_lastResumeOutcome = SessionResumeOutcome::unavailable(message);
            if (std::none_of(rows.begin(), rows.end(),
                             [](const HarnessItem& row) { return row.kind() == HarnessItem::Kind::note && row.isError(); }))
                appendItem(HarnessItem({.id = uuidText(QUuid::createUuid()), .kind = HarnessItem::Kind::note,
                                        .text = TurnEndSteps::unreachableNote(m_config.provider), .isError = true}));
            rows = turnRows();
        }
    }

    EngineWorkerReport report;
    report.turnID = active.id;
    report.threadID = m_config.id;
    report.unresolvedQuestion = TurnEndSteps::question(rows);
    report.status = TurnEndSteps::reportStatus(outcome, report.unresolvedQuestion.has_value());
    report.fullResponse = reply;
    // A reply of 2500 characters is kept whole in fullResponse and cut to its first 1000 here; a
    // failed turn without a reply gives the failure reason instead.
    report.summary = text::leadingCharacters(
        reply.isEmpty() && report.status == EngineWorkerReport::Status::failed ? reason : reply, 1000);
    report.changedFiles = TurnEndSteps::sortedUnique(TurnEndSteps::changedFiles(record, rows));
    report.checks = TurnEndSteps::checks(record, rows);
    if (m_config.parentID)
        report.workspace = m_config.workingPath;
    setLatestWorkerReport(report);

    // Turns a question left in the reply text into an open one, unless a question answered as a
    // turn is already waiting.
    if (m_config.provider != HarnessProvider::claude && outcome == EngineTurn::State::completed
        && report.unresolvedQuestion && !QuestionOptions::isSmallTalk(*report.unresolvedQuestion)
        && std::none_of(m_userQuestions.begin(), m_userQuestions.end(),
                        [](const UserQuestionRequest& question) { return question.answersAsTurn; })) {
        std::vector<UserQuestionRequest> questions = m_userQuestions;
        questions.push_back(UserQuestionRequest::fromTextQuestion(*report.unresolvedQuestion, reply,
                                                                  TurnEndSteps::textQuestionID(active.id)));
        setUserQuestions(std::move(questions));
    }
    const bool failed = outcome == EngineTurn::State::failed || outcome == EngineTurn::State::uncertain;
    setEnginePhase(failed ? SessionEnginePhase::failed : SessionEnginePhase::idle);
    // The busy state is cleared and a save attempted before m_completing falls, and the callback
    // comes after that, so a send() made from it can start a turn at once.
    setBusy(false);
    persistSession();
    m_completing = false;
    if (outcome != EngineTurn::State::cancelled && onWorkerReport)
        onWorkerReport(report);
    scheduleDrain();
}

} // namespace mirovanti
