// Turn end, resume settlement and failure notes, stop, interrupt and idle release.

#include "app/Harness/Session/HarnessSession.h"

#include "app/Harness/Session/FileClaims.h"
#include "core/Brisenta/BrisentaAgent.h"
#include "core/Harness/HarnessText.h"
#include "core/Harness/QuestionOptions.h"
#include "app/Harness/Session/RemoteSessionLink.h"
#include "core/Remote/PhoneLog.h"
#include "app/Remote/PhonePush.h"
#include "core/Session/SessionCore.h"
#include "core/Session/TurnEndSteps.h"
#include "core/System/ChildProcess.h"
#include "app/Web/BrowserAgentActivity.h"

#include <QTimer>

namespace mirovanti {

namespace {

// closeOpenQuestions() passes over questions whose id starts with this, so they stay open when the
// engine process closes.
const QString agyQuotaPrefix = QStringLiteral("agy-quota-");

} // namespace

// ---- Turn end -----------------------------------------------------------------------------

void HarnessSession::finishTurn(EngineTurn::State state)
{
    // The early exits come in order: steering not settled yet, a session that could not be
    // resumed, a turn end already under way. Past them the record is taken, the journal moved and
    // the worker report built, before finalizeTurn() or, for an isolated workspace,
    // listWorktreeChanges() takes over.
    const auto active = activeTurn();
    if (provider() == HarnessProvider::claude && active) {
        bool settled = false;
        try {
            // A false result leaves the turn open: only the queue is refreshed and nothing below
            // runs. A requested stop settles as cancelled, whatever state was passed in.
            settled = m_journal->settleSteering(active->id, m_stopRequested ? EngineTurn::State::cancelled : state);
        } catch (const std::exception& error) {
            // Reported, and the turn still ends: the conversation never stays busy.
            engineFailure(QString::fromUtf8(error.what()));
            settled = true;
        }
        if (!settled) {
            refreshQueue();
            return;
        }
    }
    if (state == EngineTurn::State::failed && m_resumeMissing && !m_stopRequested && active
        && profileState.nativeRetry && profileState.nativeRetry->provider == provider()) {
        // Cleared before the call, because settleResume() can come back here with a failed turn
        // and has to get past this branch.
        m_resumeMissing = false;
        settleResume(SessionResumeOutcome::historyLost(), provider(), false);
        return;
    }
    // Rows of this turn, read afresh after every note.
    const auto turnRows = [this] {
        // The start index is capped at the number of rows: with a start of 12 and 9 rows left the
        // result is empty, where the bare index would point past the end. The rows are copied, so
        // they stay valid while notes are appended.
        return std::vector<HarnessItem>(m_items.begin() + std::min<std::size_t>(m_turnStartIndex, m_items.size()),
                                        m_items.end());
    };
    // Only for an end, not for the four states of a turn still on its way. Output is enough to
    // drop the native retry, but the summary stays until a turn completes, so it is still there
    // after one that failed halfway.
    if (!switchingProfile && state != EngineTurn::State::queued && state != EngineTurn::State::preparing
        && state != EngineTurn::State::sent && state != EngineTurn::State::acknowledged) {
        if (state == EngineTurn::State::completed || SessionProfileSwitch::hasOutput(turnRows())) {
            profileState.nativeRetry.reset();
            if (state == EngineTurn::State::completed)
                profileState.pendingSummary.reset();
        }
        persistSession();
    }
    PhoneLog::lifecycle(QStringLiteral("turn-finished"),
                        QStringLiteral("conversation=%1 process=%2 turn=%3 state=%4 stopRequested=%5")
                            .arg(uuidText(id), m_processID ? uuidText(*m_processID) : QStringLiteral("-"),
                                 active ? uuidText(active->id) : QStringLiteral("-"), toString(state),
                                 m_stopRequested ? QStringLiteral("true") : QStringLiteral("false")));
    if (m_completing)
        return;
    // Set until finalizeTurn() or stop() clears it, so a second end that arrives meanwhile goes no
    // further than the check above.
    m_completing = true;
    settleDesignTurnGuard(DesignTurnWrites(m_turnRecord, turnRows()));
    if (state == EngineTurn::State::failed && provider() == HarnessProvider::gemini
        && failureKind == SessionFailureKind::Kind::rateLimited && !m_stopRequested)
        offerAgyQuotaRetry();
    if (m_turnTiming) {
        m_turnTiming->mark(QStringLiteral("turn_terminal"), {{"state", toString(state)}});
        m_turnTiming.reset();
    }
    // Taking the record leaves an empty one for the next turn. It has to come after
    // settleDesignTurnGuard(), whose argument still reads m_turnRecord.
    const EngineTurnRecord record = std::exchange(m_turnRecord, EngineTurnRecord {});
    if (!active) {
        finalizeTurn(state);
        return;
    }
    // A requested stop overrides the state passed in: a failed end after an interrupt goes into
    // the journal as cancelled. finalizeTurn() still gets the original state and looks at
    // m_stopRequested itself.
    const EngineTurn::State outcome = m_stopRequested ? EngineTurn::State::cancelled : state;
    try {
        m_journal->transition(active->id, outcome);
    } catch (const std::exception& error) {
        engineFailure(QString::fromUtf8(error.what()));
        finalizeTurn(state);
        return;
    }
    // One muted note, whatever the turn had said; the stop of a command that
    // did not listen, or the quit, has told it already.
    const bool told = !m_items.empty() && m_items.back().kind() == HarnessItem::Kind::note && !m_items.back().isError()
        && (m_items.back().text() == TurnEndSteps::stopNote() || m_items.back().text() == TurnEndSteps::cutOffNote());
    if (outcome == EngineTurn::State::cancelled) {
        // A stop that ended the engine leaves its running calls without a result: they read as stopped.
        for (std::size_t index = m_turnStartIndex; index < m_items.size(); ++index)
            if (m_items[index].kind() == HarnessItem::Kind::tool
                && m_items[index].status() == HarnessItem::Status::pending)
                updateItem(index, [](HarnessItem& row) {
                    row.setStatus(HarnessItem::Status::ok);
                    row.setIsError(false);
                    row.setResult(TurnEndSteps::stoppedToolResult(row.result()));
                });
        if (!told)
            appendNote(TurnEndSteps::stoppedNote(), false);
    }
    QString finalResponse;
    // Without a final response in the record, the turn's last assistant row serves as one, found
    // from the end. A turn that said nothing leaves it empty.
    if (record.finalResponse) {
        finalResponse = *record.finalResponse;
    } else {
        const auto rows = turnRows();
        for (auto row = rows.rbegin(); row != rows.rend(); ++row)
            if (row->kind() == HarnessItem::Kind::assistant) {
                finalResponse = row->text();
                break;
            }
    }
    // Only a resume whose result is still open is judged. acknowledgeTurn() records a resumed
    // session as restored, so a failure after that is not blamed on the resume.
    if (outcome == EngineTurn::State::failed && resumeAttempted && !lastResumeOutcome) {
        QStringList parts;
        for (const QString& part : {finalResponse, failureReason(turnRows(), m_startupError)})
            if (!part.isEmpty())
                parts << part;
        const auto classified = SessionResumeOutcome::classify(provider(), parts.join(QLatin1Char('\n')));
        if (classified && std::holds_alternative<SessionResumeOutcome::Unavailable>(classified->value)) {
            lastResumeOutcome = SessionResumeOutcome::unavailable(parts.join(QLatin1Char('\n')));
            const auto rows = turnRows();
            if (std::none_of(rows.begin(), rows.end(), [](const HarnessItem& row) {
                    return row.kind() == HarnessItem::Kind::note && row.isError();
                }))
                appendNote(TurnEndSteps::unreachableNote(provider()), true);
        }
    }
    const auto rows = turnRows();
    const QStringList changedFiles = TurnEndSteps::changedFiles(record, rows);
    // A shared workspace adds up its files over the turns. With a.cpp and b.cpp from before and
    // b.cpp and c.cpp from this turn, the list and the report hold all three names once; in any
    // other mode the report has only this turn's files.
    if (m_workspaceMode == WorkerWorkspaceMode::shared)
        m_workspaceChangedFiles = TurnEndSteps::sortedUnique(m_workspaceChangedFiles + changedFiles);
    EngineWorkerReport report;
    report.turnID = active->id;
    report.threadID = id;
    report.unresolvedQuestion = question(rows);
    // The quit stopped it: the turn waits to be sent again, it did not fail.
    report.status = isQuitting() ? EngineWorkerReport::Status::cancelled
                                 : TurnEndSteps::reportStatus(outcome, report.unresolvedQuestion.has_value());
    report.fullResponse = finalResponse;
    const QString summarySource = finalResponse.isEmpty() && report.status == EngineWorkerReport::Status::failed
        ? failureReason(rows, m_startupError)
        : finalResponse;
    report.summary = text::leadingCharacters(summarySource, 1000);
    report.changedFiles =
        TurnEndSteps::sortedUnique(m_workspaceMode == WorkerWorkspaceMode::shared ? m_workspaceChangedFiles : changedFiles);
    report.checks = TurnEndSteps::checks(record, rows);
    if (m_isolatedWorkspace)
        report.workspace = m_isolatedWorkspace->path;
    m_latestWorkerReport = report;
    // A question found in the reply's text joins the open questions, unless one of those already
    // takes its answer as a turn.
    if (provider() != HarnessProvider::claude && outcome == EngineTurn::State::completed
        && report.unresolvedQuestion && !QuestionOptions::isSmallTalk(*report.unresolvedQuestion)
        && std::none_of(m_userQuestions.begin(), m_userQuestions.end(),
                        [](const UserQuestionRequest& q) { return q.answersAsTurn; })) {
        std::vector<UserQuestionRequest> questions = m_userQuestions;
        questions.push_back(UserQuestionRequest::fromTextQuestion(*report.unresolvedQuestion, finalResponse,
                                                                  TurnEndSteps::textQuestionID(active->id)));
        setUserQuestions(std::move(questions));
        activityClock.lastActivity = QDateTime::currentDateTimeUtc();
    }
    Q_EMIT changed();
    if (m_isolatedWorkspace)
        listWorktreeChanges(state);
    else
        finalizeTurn(state);
}

void HarnessSession::finalizeTurn(EngineTurn::State state)
{
    m_workspaceTurnFinished = true;
    persistSession();
    m_finishingID.reset();
    cancelRetrieval();
    m_contextPacket.reset();
    // A turn the person stopped ends as the CLI says, as an error; it did not fail.
    const bool failed = !m_stopRequested && (state == EngineTurn::State::failed || state == EngineTurn::State::uncertain);
    setEnginePhase(failed ? SessionEnginePhase::failed : SessionEnginePhase::idle);
    setBusy(false);
    PhonePush::shared().ended(id, state == EngineTurn::State::cancelled || m_stopRequested, failed);
    refreshQueue();
    // Cleared before the queue is drained, and the drain waits for the event loop: stop() still
    // has work to do after finishTurn() returns, and the next turn must not start in the middle of
    // it.
    m_completing = false;
    QTimer::singleShot(0, this, [this] { drainTurns(); });
}

void HarnessSession::acknowledgeTurn(const std::optional<QUuid>& turnID)
{
    if (!m_journal)
        return;
    try {
        // The id may belong to a steering message and not to the active turn. Such a message is
        // acknowledged by itself and the method returns, so its parent and the resume outcome stay
        // untouched.
        if (turnID)
            for (const EngineTurn& turn : m_journal->turns())
                if (turn.id == *turnID && turn.steeringParent) {
                    if (turn.state == EngineTurn::State::sent)
                        m_journal->transition(turn.id, EngineTurn::State::acknowledged);
                    return;
                }
        const auto active = m_journal->active();
        if (!active || (turnID && *turnID != active->id) || active->state != EngineTurn::State::sent)
            return;
        if (resumeAttempted && !lastResumeOutcome)
            lastResumeOutcome = SessionResumeOutcome::restored();
        m_journal->transition(active->id, EngineTurn::State::acknowledged);
    } catch (const std::exception& error) {
        engineFailure(QString::fromUtf8(error.what()));
    }
}

void HarnessSession::wrote(const QString& path)
{
    if (path.isEmpty())
        return;
    FileClaims::claim(path, *this);
    m_turnRecord.changed(path);
}

void HarnessSession::ran(const HarnessItem& item)
{
    // A pending call has no outcome yet, so only finished Bash calls count as checks for the
    // worker report.
    if (item.kind() == HarnessItem::Kind::tool && item.name() == QLatin1String("Bash")
        && item.status() != HarnessItem::Status::pending)
        m_turnRecord.checked(item.id(), item.argumentSummary(), item.status() == HarnessItem::Status::ok);
}

// ---- Resume settlement and failure notes ----------------------------------------------------

void HarnessSession::clearSessionID(HarnessProvider engine)
{
    switch (engine) {
    case HarnessProvider::claude:
        setClaudeSessionID(std::nullopt);
        break;
    case HarnessProvider::codex:
        setCodexThreadID(std::nullopt);
        break;
    case HarnessProvider::gemini:
        setGeminiThreadID(std::nullopt);
        m_geminiResuming.reset();
        break;
    }
}

void HarnessSession::settleResume(const SessionResumeOutcome& outcome, HarnessProvider engine, bool continuing)
{
    // The outcome is kept in every case, but only a lost history needs more. retryProfileHandoff()
    // is asked only then, and true from it ends the matter here.
    lastResumeOutcome = outcome;
    if (!std::holds_alternative<SessionResumeOutcome::HistoryLost>(outcome.value) || retryProfileHandoff(engine))
        return;
    if (profileState.nativeRetry && profileState.nativeRetry->provider == engine) {
        // Taken out of the profile state first, so the finishTurn() below does not find the same
        // retry again. With no turn running, the summary is kept for the next one and the session
        // id is dropped; with one running, the turn fails and the person is asked to look at it.
        const SessionProfileSwitch::NativeRetry retry = *std::exchange(profileState.nativeRetry, std::nullopt);
        if (!activeTurn()) {
            profileState.pendingSummary = retry.summary;
            clearSessionID(engine);
            appendNote(SessionProfileSwitch::Outcome::withSummary(retry.summary).note(retry.profileName), false);
            setBusy(false);
            persistSession();
        } else {
            appendNote(QStringLiteral("Could not continue this session. Review this turn before sending again."), true);
            finishTurn(EngineTurn::State::failed);
        }
        return;
    }
    appendNote(historyLostNote(engine), false);
    if (continuing || engine == HarnessProvider::gemini)
        return;
    if (engine == HarnessProvider::claude) {
        setClaudeSessionID(std::nullopt);
    } else {
        setCodexThreadID(std::nullopt);
        persistSession();
        renewProcessGeneration();
        if (const auto old = std::exchange(m_processID, std::nullopt))
            BrisentaAgent::shared().kill(*old, false);
    }
    // Without a turn the session just becomes free. A turn in state sent was not acknowledged, so
    // the journal is told of the rejected resume and the queue is drained again; a turn in any
    // other state ends as uncertain.
    const auto active = activeTurn();
    if (!active) {
        setBusy(false);
    } else if (active->state != EngineTurn::State::sent) {
        finishTurn(EngineTurn::State::uncertain);
    } else {
        try {
            m_journal->rejectedResume(active->id);
        } catch (const std::exception& error) {
            engineFailure(QString::fromUtf8(error.what()));
            finishTurn(EngineTurn::State::failed);
            return;
        }
        setBusy(false);
        refreshQueue();
        QTimer::singleShot(0, this, [this] { drainTurns(); });
    }
}

bool HarnessSession::codexResumeLost(const std::optional<QString>& message)
{
    if (provider() != HarnessProvider::codex || !m_codexThreadID)
        return false;
    // A resume already known to be missing needs no reading of the message. True means the loss
    // went to settleResume(); false leaves the failure to the caller.
    if (!m_resumeMissing) {
        const auto outcome = SessionResumeOutcome::classify(HarnessProvider::codex, message.value_or(QString()));
        if (!outcome || !std::holds_alternative<SessionResumeOutcome::HistoryLost>(outcome->value))
            return false;
    }
    m_resumeMissing = false;
    settleResume(SessionResumeOutcome::historyLost(), HarnessProvider::codex, false);
    return true;
}

QString HarnessSession::failureNote(const QString& message, std::optional<qint64> code)
{
    return TurnEndSteps::failureNote(message, code, failureKind);
}

void HarnessSession::closeOpenQuestions()
{
    // Loops over a copy, because closing a question may change m_userQuestions.
    for (const UserQuestionRequest& question : std::vector(m_userQuestions))
        if (!question.id.startsWith(agyQuotaPrefix))
            core().closeUserQuestions(question.id);
}

void HarnessSession::engineProcessClosed()
{
    if (m_processID)
        retiredProcessIDs.insert(*m_processID);
    closeOpenQuestions();
    m_processID.reset();
    renewProcessGeneration();
    engineContext().reset();
    publishLive(projectID);
    if (m_resumeMissing) {
        m_resumeMissing = false;
        settleResume(SessionResumeOutcome::historyLost(), provider(), false);
        return;
    }
    // The process went away with the turn still open, so its result is unknown. finalizeTurn()
    // counts uncertain as a failure unless a stop was requested.
    if (activeTurn())
        finishTurn(EngineTurn::State::uncertain);
    else
        setBusy(false);
}

void HarnessSession::seedFreshSession(const QString& summary)
{
    // Drops this provider's transcript path and session id and leaves the summary for the next
    // turn; the paths of other providers stay. The save comes last so that it takes in all of
    // these changes.
    const QString key = toString(provider());
    if (profileState.transcriptPaths)
        profileState.transcriptPaths->remove(key);
    clearSessionID(provider());
    profileState.pendingSummary = summary;
    profileState.nativeRetry.reset();
    persistSession();
}

// ---- Stop, interrupt and idle release -------------------------------------------------------

QPointer<ChildProcess> HarnessSession::stop(bool cancellingQueued)
{
    cancelAgyQuotaRetry();
    if (remoteLink) {
        remoteLink->stop(*this);
        return nullptr;
    }
    // A browser command waiting for the person's approval ends with the turn.
    if (browserActivity)
        browserActivity->declineAll();
    m_discoveryGeneration = QUuid::createUuid();
    logLifecycle(QStringLiteral("stop"));
    cancelPrewarm();
    closeOpenQuestions();
    renewProcessGeneration();
    m_finishingID.reset();
    // A turn end may still be waiting for finalizeTurn(). With the flag left set, the finishTurn()
    // below would return at its check and the turn would not be closed.
    m_completing = false;
    cancelRetrieval();
    QPointer<ChildProcess> stopped;
    BrisentaAgent& broker = BrisentaAgent::shared();
    if (const auto old = std::exchange(m_processID, std::nullopt))
        stopped = broker.kill(*old, false);
    for (const QUuid& retired : std::exchange(retiredProcessIDs, {}))
        broker.kill(retired, false);
    // Done before finishTurn(), because finalizeTurn() schedules the next drain and the pending
    // turns have to be cancelled by then. interrupt() passes false and so leaves the queue alone.
    if (cancellingQueued) {
        m_turnTimings.clear();
        if (m_journal) {
            try {
                m_journal->cancelPending();
            } catch (const std::exception& error) {
                // The stop goes on; the person is told the queue was not cleared.
                engineFailure(QString::fromUtf8(error.what()));
            }
        }
    }
    if (activeTurn()) {
        m_stopRequested = true;
        finishTurn(EngineTurn::State::cancelled);
    } else {
        setBusy(false);
        setEnginePhase(SessionEnginePhase::idle);
    }
    refreshQueue();
    if (isBrowserAgent())
        persistSession();
    publishLive(projectID);
    return stopped;
}

void HarnessSession::interrupt()
{
    if (remoteLink) {
        remoteLink->stop(*this);
        return;
    }
    if (browserActivity)
        browserActivity->declineAll();
    logLifecycle(QStringLiteral("interrupt"));
    closeOpenQuestions();
    const auto active = activeTurn();
    if (!m_processID) {
        if (active) {
            m_stopRequested = true;
            finishTurn(EngineTurn::State::cancelled);
        }
        return;
    }
    BrisentaAgent::shared().interrupt(*m_processID);
    const QUuid process = *m_processID;
    const std::optional<QUuid> turn = active ? std::optional(active->id) : std::nullopt;
    m_stopRequested = true;
    setEnginePhase(SessionEnginePhase::interrupting);
    QTimer::singleShot(interruptGrace, this, [this, process, turn] {
        const auto now = activeTurn();
        // stop() follows only if the session is still busy with the same process and turn. A turn
        // that ended within the grace period, or a next one begun in the same process, is left
        // alone.
        if (!m_isBusy || m_processID != process || (now ? std::optional(now->id) : std::nullopt) != turn)
            return;
        // The note goes before stop(): finishTurn() then finds it as the last row and adds no
        // second one.
        appendNote(TurnEndSteps::stopNote(), false);
        stop(false);
    });
}

bool HarnessSession::reclaimIdleProcess(const QDateTime& now)
{
    // Running work or a waiting question keeps the process. The limit is 900,000 ms, or 15
    // minutes: a session finished at 10:00:00 is refused at 10:14:59 and may be released from
    // 10:15:00. m_processID is tested before it is dereferenced, so the last two conditions cannot
    // change places.
    if (remoteLink || isClosed || m_isBusy || m_completing || m_integrating || activeTurn()
        || !m_queuedTurns.empty() || m_question || !m_userQuestions.empty() || !finishedAt
        || finishedAt->msecsTo(now) < 900 * 1000 || !m_processID
        || !BrisentaAgent::shared().canReleaseIdle(*m_processID))
        return false;
    renewProcessGeneration();
    const QUuid old = *std::exchange(m_processID, std::nullopt);
    Q_EMIT changed();
    // Kept among the retired ids, so a later stop() also kills under this one. The engine's
    // session id is not touched here, and the next turn can resume from it.
    retiredProcessIDs.insert(old);
    BrisentaAgent::shared().kill(old, true);
    qInfo("Mirovanti: released idle agent %s; next turn resumes", qPrintable(uuidText(id)));
    return true;
}

} // namespace mirovanti
