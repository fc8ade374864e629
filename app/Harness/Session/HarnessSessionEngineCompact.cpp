// Compacting the engine's own context: natively (a "/compact" turn for
// Claude Code and agy, the app-server for Codex), else by handing the
// conversation to a fresh engine session that opens with a summary.

#include "app/Harness/Session/HarnessSession.h"

#include "core/Agent/ProjectMCPTokens.h"
#include "core/Agent/ShellEnvironment.h"
#include "core/Brisenta/ExecutableLookup.h"
#include "core/Engines/CodexCompact.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Harness/CompactionThreshold.h"
#include "core/Host/LocalHost.h"
#include "app/Models/EngineProfiles.h"
#include "core/Session/SessionCore.h"
#include "core/Sessions/SessionArchive.h"
#include "core/Sessions/SessionHandoffSummary.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QPromise>
#include <QRegularExpression>
#include <QTimer>

namespace mirovanti {

namespace {

using Outcome = EngineCompactOutcome;

// Shrinks the context an engine holds, and replaces the engine session when its own command does
// not work. compactEngineContext admits one run per conversation, chooses the route and ends the
// run through a single promise. The turn and app-server routes report an outcome back to it:
// compacted gets a note, unavailable ends the run, and failed goes on to the handoff if the
// session is open and idle. The handoff stops the process and waits for the archive before it
// seeds the fresh session.
enum class EngineCompactSupport { claudeTurn, agyTurn, appServer, none };

// The command is what the engine receives; the tagged text is what its transcript row holds
// afterwards. The app-server route sends no turn and appends the tagged row itself.
const QString compactCommand = QStringLiteral("/compact");
const QString compactRequestText = QStringLiteral("<compact-request>/compact</compact-request>");

QFuture<Outcome> readyCompactOutcome(Outcome::Kind kind, const QString& text = {})
{
    return QtFuture::makeReadyFuture(Outcome {kind, text});
}

QString compactSupportName(EngineCompactSupport support)
{
    switch (support) {
    case EngineCompactSupport::claudeTurn: return productName(HarnessProvider::claude);
    case EngineCompactSupport::agyTurn: return productName(HarnessProvider::gemini);
    case EngineCompactSupport::appServer: return productName(HarnessProvider::codex);
    case EngineCompactSupport::none: break;
    }
    return {};
}

// Whether agy's system messages in these rows say it compacted (or
// compressed) its context; a reply that merely mentions the word does not count.
bool agyShowsCompaction(const std::vector<HarnessItem>& rows, std::size_t from)
{
    // Matches whole words such as "compacted", "Compressing" or "compaction". The bare "compact"
    // does not match, so an echo of the command is no proof that it worked.
    static const QRegularExpression shown(QStringLiteral("\\b(compact|compress)(ed|ing|ion)\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    for (std::size_t i = from; i < rows.size(); ++i)
        if (rows[i].kind() == HarnessItem::Kind::note && rows[i].id().startsWith(QLatin1String("gemini-"))
            && shown.match(rows[i].text()).hasMatch())
            return true;
    return false;
}

} // namespace

// One set for the whole process, keyed by conversation id and kept outside the session, so that an
// entry can be removed after its session is gone.
QSet<QUuid>& HarnessSession::engineCompactInFlight()
{
    static QSet<QUuid> inFlight;
    return inFlight;
}

// Refusals come before the id enters the in-flight set, so they have nothing to undo. Without a
// strategy, the stored setting decides between the native route and the handoff.
QFuture<EngineCompactOutcome> HarnessSession::compactEngineContext(std::optional<EngineCompactStrategy> strategy)
{
    if (remoteLink || isStrandedRemote())
        return readyCompactOutcome(Outcome::Kind::unavailable, QStringLiteral("Remote sessions compact on their host."));
    if (isClosed)
        return readyCompactOutcome(Outcome::Kind::unavailable, QStringLiteral("This conversation is closed."));
    if (m_isBusy || !m_queuedTurns.empty() || m_integrating || switchingProfile)
        return readyCompactOutcome(Outcome::Kind::unavailable, QStringLiteral("Wait for the current turn to finish."));
    if (!cliID(provider()))
        return readyCompactOutcome(Outcome::Kind::unavailable, QStringLiteral("Nothing to compact yet."));
    if (engineCompactInFlight().contains(id))
        return readyCompactOutcome(Outcome::Kind::unavailable, QStringLiteral("Already compacting."));
    // From here on only finish takes the id out again. A return added below that bypasses it would
    // make each later call answer "Already compacting."
    engineCompactInFlight().insert(id);

    EngineCompactSupport support = EngineCompactSupport::none;
    switch (provider()) {
    case HarnessProvider::claude: support = EngineCompactSupport::claudeTurn; break;
    case HarnessProvider::codex: support = EngineCompactSupport::appServer; break;
    case HarnessProvider::gemini: support = EngineCompactSupport::agyTurn; break;
    }
    const bool native =
        strategy ? *strategy == EngineCompactStrategy::native : CompactionThreshold::nativeEngineCompaction();

    const QUuid conversation = id;
    auto promise = std::make_shared<QPromise<Outcome>>();
    promise->start();
    const auto finish = [conversation, promise](const Outcome& outcome) {
        engineCompactInFlight().remove(conversation);
        promise->addResult(outcome);
        promise->finish();
    };
    // Continuations run on the application object, so a conversation that
    // goes away meanwhile still ends the call and leaves the in-flight set.
    QObject* context = QCoreApplication::instance();
    QPointer<HarnessSession> self(this);
    // Serves both as the chosen route and as the fallback after a native failure. Its outcome goes
    // straight to finish, because compactThroughHandoff writes its own note.
    const auto handOff = [self, finish, context] {
        if (!self) {
            finish({Outcome::Kind::failed, QStringLiteral("This conversation is closed.")});
            return;
        }
        self->compactThroughHandoff().then(context, finish);
    };
    if (!native) {
        handOff();
        return promise->future();
    }
    QFuture<Outcome> attempt = support == EngineCompactSupport::appServer
        ? compactThroughAppServer()
        : compactThroughTurn(support == EngineCompactSupport::claudeTurn);
    attempt.then(context, [self, support, finish, handOff](const Outcome& outcome) {
        switch (outcome.kind) {
        // The engine has no session to compact, so there is nothing for a handoff to replace
        // either.
        case Outcome::Kind::unavailable:
            finish(outcome);
            return;
        case Outcome::Kind::failed:
            // A turn that started meanwhile, or a closed conversation, keeps
            // its engine session; the failure is the answer.
            if (!self || self->m_isBusy || self->isClosed)
                finish(outcome);
            else
                handOff();
            return;
        case Outcome::Kind::compacted:
            if (self)
                self->appendEngineCompactNote(compactSupportName(support) + QStringLiteral(" compacted its context"));
            finish(outcome);
            return;
        }
    });
    return promise->future();
}

// Sends the command as a turn and judges by what follows whether the engine really compacted. The
// changed signal records phases and the worker report, the wait ends on an idle session or the
// time limit, and the last step turns the evidence into an outcome. The flag selects the session
// id that must exist and the kind of proof that counts.
QFuture<EngineCompactOutcome> HarnessSession::compactThroughTurn(bool claude)
{
    if (!(claude ? m_claudeSessionID : m_geminiThreadID))
        return readyCompactOutcome(Outcome::Kind::unavailable, QStringLiteral("Nothing to compact yet."));
    // Rows before this index belong to earlier turns. The relabelling and the search for agy's
    // notes both begin here, so an old compaction note cannot pass for a new one.
    const std::size_t start = m_items.size();

    // What the turn showed while it ran, and its end. The wait resumes once,
    // on the turn's report or on the time limit, whichever comes first.
    struct Watch {
        SessionEnginePhase phase = SessionEnginePhase::idle;
        bool reachedCompacting = false;
        bool returnedToRunning = false;
        std::optional<QUuid> turnID;
        std::optional<EngineWorkerReport> report;
        bool resumed = false;
        QMetaObject::Connection connection;
        QPromise<std::optional<EngineWorkerReport>> ended;
    };
    auto watch = std::make_shared<Watch>();
    watch->phase = m_enginePhase;
    watch->ended.start();
    const auto resume = [watch](std::optional<EngineWorkerReport> report) {
        if (std::exchange(watch->resumed, true))
            return;
        QObject::disconnect(watch->connection);
        watch->ended.addResult(std::move(report));
        watch->ended.finish();
    };
    // Connected before the command is sent, so phase changes during the send are seen too. For
    // example, running, compacting, running sets both flags, while running, compacting, idle sets
    // only the first and does not count as a compaction. Signals that leave the phase unchanged
    // are skipped.
    watch->connection = connect(this, &HarnessSession::changed, this, [this, watch, resume] {
        if (m_enginePhase != watch->phase) {
            watch->phase = m_enginePhase;
            if (m_enginePhase == SessionEnginePhase::compacting)
                watch->reachedCompacting = true;
            else if (m_enginePhase == SessionEnginePhase::running && watch->reachedCompacting)
                watch->returnedToRunning = true;
        }
        // Reports of other turns are ignored. The matching one is copied, because the wait may
        // last beyond this signal.
        if (watch->turnID && m_latestWorkerReport && m_latestWorkerReport->turnID == *watch->turnID)
            watch->report = *m_latestWorkerReport;
        // The report is published before the turn has wound down; the wait
        // ends once the conversation is idle again.
        if (watch->report && !m_isBusy)
            resume(watch->report);
    });

    send(compactCommand, true, false);
    // The command either starts at once or waits in the queue. compactEngineContext has already
    // refused a busy session or a filled queue, so the last queued turn is taken to be this one.
    if (const auto active = activeTurn())
        watch->turnID = active->id;
    else if (!m_queuedTurns.empty())
        watch->turnID = m_queuedTurns.back().id;
    relabelCompactRequest(start);
    if (!watch->turnID) {
        QObject::disconnect(watch->connection);
        return readyCompactOutcome(Outcome::Kind::failed,
                                   m_startupError.value_or(QStringLiteral("The compact request could not be queued.")));
    }
    // A missing report becomes a failed outcome. compactEngineContext then hands off if the
    // session is idle, but leaves a turn that is still running alone.
    QTimer::singleShot(compactTurnLimit, this, [resume] { resume(std::nullopt); });

    const QUuid turnID = *watch->turnID;
    QPointer<HarnessSession> self(this);
    return watch->ended.future().then(
        QCoreApplication::instance(), [self, watch, claude, start, turnID](const std::optional<EngineWorkerReport>& report) {
            if (!self)
                return Outcome {Outcome::Kind::failed, QStringLiteral("This conversation is closed.")};
            // A question inferred from the compaction turn's reply is no question to the person.
            std::vector<UserQuestionRequest> questions = self->m_userQuestions;
            const QString inferred = QStringLiteral("text-") + uuidText(turnID);
            if (std::erase_if(questions, [&](const UserQuestionRequest& q) { return q.id == inferred; }) > 0)
                self->setUserQuestions(std::move(questions));
            self->activityClock.lastActivity = QDateTime::currentDateTimeUtc();
            if (!report)
                return Outcome {Outcome::Kind::failed, QStringLiteral("The engine did not finish compacting in time.")};
            switch (report->status) {
            case EngineWorkerReport::Status::failed:
                return Outcome {Outcome::Kind::failed, report->summary.isEmpty()
                                                           ? QStringLiteral("The engine could not compact.")
                                                           : report->summary};
            case EngineWorkerReport::Status::cancelled:
                return Outcome {Outcome::Kind::failed, QStringLiteral("Compaction was stopped.")};
            // The end of the turn proves nothing by itself, so completed and blocked both go on to
            // the evidence check below.
            case EngineWorkerReport::Status::completed:
            case EngineWorkerReport::Status::blocked: break;
            }
            // Claude must have entered the compacting phase and come back to running; agy must
            // have written a matching system note. Otherwise the command was answered like any
            // message, and the failure lets the caller hand off.
            if (claude ? watch->reachedCompacting && watch->returnedToRunning
                       : agyShowsCompaction(self->m_items, start))
                return Outcome {Outcome::Kind::compacted, {}};
            return Outcome {Outcome::Kind::failed,
                            productName(claude ? HarnessProvider::claude : HarnessProvider::gemini)
                                + QStringLiteral(" did not compact — the command reached it as an ordinary message.")};
        });
}

// Runs Codex's compaction outside any turn, against the stored thread id. Because no turn drives
// the phase, this method sets it to compacting itself, and each return after that has to pass
// through restorePhase.
QFuture<EngineCompactOutcome> HarnessSession::compactThroughAppServer()
{
    if (!m_codexThreadID)
        return readyCompactOutcome(Outcome::Kind::unavailable, QStringLiteral("Nothing to compact yet."));
    core().append(HarnessItem(QStringLiteral("compact-request-") + uuidText(QUuid::createUuid()),
                              HarnessItem::Kind::context, compactRequestText));
    const SessionEnginePhase before = m_enginePhase;
    setEnginePhase(SessionEnginePhase::compacting);
    QPointer<HarnessSession> self(this);
    // Puts the phase back only if it still reads compacting, so a change made meanwhile wins. A
    // busy session goes to running, a former failed becomes idle, and any other phase returns as
    // it was. The outcome passes through unchanged, which lets this sit at the end of a chain.
    const auto restorePhase = [self, before](const Outcome& outcome) {
        if (self && self->m_enginePhase == SessionEnginePhase::compacting)
            self->setEnginePhase(self->m_isBusy                            ? SessionEnginePhase::running
                                 : before == SessionEnginePhase::failed ? SessionEnginePhase::idle
                                                                          : before);
        return outcome;
    };

    // A configured command takes precedence over the lookup of "codex".
    const std::optional<QString> executable =
        codexCommand ? codexCommand : ExecutableLookup::which(QStringLiteral("codex"), std::nullopt, QDir::homePath());
    if (!executable)
        return readyCompactOutcome(Outcome::Kind::failed, QStringLiteral("Codex is not installed."))
            .then(restorePhase);
    Environment environment = processEnvironment();
    CodexProfiles::shared().apply(launchProfileID(HarnessProvider::codex), environment);
    ProjectMCPTokens::shared().apply(environment, projectID);
    // Set after the profile and the project tokens, so this PATH replaces whatever value was there
    // before.
    environment.insert(QStringLiteral("PATH"), ShellEnvironment::pathForThisThread());
    const QString version = QCoreApplication::applicationVersion();
    return receivedBy(QCoreApplication::instance(),
                      CodexCompact::run(*executable, environment, *m_codexThreadID, workingPath(),
                                        version.isEmpty() ? QStringLiteral("0") : version, std::chrono::seconds(120),
                                        LocalHost::shared()))
        .then(QCoreApplication::instance(), [restorePhase](const CodexCompact::Outcome& result) {
            switch (result.kind) {
            case CodexCompact::Outcome::Kind::compacted: return restorePhase({Outcome::Kind::compacted, {}});
            case CodexCompact::Outcome::Kind::timedOut:
                return restorePhase({Outcome::Kind::failed, QStringLiteral("Codex did not finish compacting in time.")});
            case CodexCompact::Outcome::Kind::failed: break;
            }
            return restorePhase({Outcome::Kind::failed, result.message});
        });
}

// Moves the conversation to a fresh engine session in a fixed order: build the summary, stop the
// process, save and archive, check for a storage error, then seed and add the note. The session
// may go away between steps, so each continuation checks it again.
QFuture<EngineCompactOutcome> HarnessSession::compactThroughHandoff()
{
    const HarnessProvider engine = provider();
    // Built before the process is stopped and held by value, so the later steps do not depend on
    // what the session contains by then.
    const QString summary =
        SessionHandoffSummary::compaction(fullTranscript(), title(), engine, SessionHandoffSummary::byteLimit);
    QPointer<HarnessSession> self(this);
    QObject* context = QCoreApplication::instance();
    return processesExited({stop(false)})
        .then(context,
              [self] {
                  if (!self)
                      return QtFuture::makeReadyFuture();
                  self->persistSession();
                  // The record and its transcript copy, so the full history stays with the project.
                  self->archiveSession(true);
                  // Returns a future inside a future, and unwrap flattens it. Without that, the
                  // next step would look for a storage error while the writes were still under
                  // way.
                  return SessionArchive::store(self->projectID, self->projectPath).waitForWrites();
              })
        .unwrap()
        .then(context, [self, summary, engine] {
            if (!self)
                return Outcome {Outcome::Kind::failed, QStringLiteral("This conversation is closed.")};
            // Checked before seeding: if the history could not be saved, the call fails and no
            // fresh session is opened over it.
            if (const auto error = SessionArchive::store(self->projectID, self->projectPath).storageError())
                return Outcome {Outcome::Kind::failed, QStringLiteral("Could not save the conversation: ") + *error};
            self->seedFreshSession(summary);
            self->appendEngineCompactNote(SessionHandoffSummary::compactionNote(engine));
            return Outcome {Outcome::Kind::compacted, {}};
        });
}

void HarnessSession::appendEngineCompactNote(const QString& text)
{
    // Counts notes whose id begins with "compact-", so with two of them present the new id begins
    // "compact-3-". The app-server's request rows share the prefix but are context rows and are
    // left out. The random suffix keeps ids distinct even if a number comes up twice.
    const auto numbered = std::count_if(m_items.begin(), m_items.end(), [](const HarnessItem& row) {
        return row.kind() == HarnessItem::Kind::note && row.id().startsWith(QLatin1String("compact-"));
    });
    core().append(HarnessItem(QStringLiteral("compact-%1-%2").arg(numbered + 1).arg(uuidText(QUuid::createUuid())),
                              HarnessItem::Kind::note, text));
    persistSession();
}

// Changes the first context row from the given index on whose trimmed text is the bare command,
// and does nothing if there is none. The edit is made on a copy and handed to setItems as a whole.
// The number of rows stays the same, so the start index kept by compactThroughTurn remains valid.
void HarnessSession::relabelCompactRequest(std::size_t from)
{
    for (std::size_t i = from; i < m_items.size(); ++i)
        if (m_items[i].kind() == HarnessItem::Kind::context && m_items[i].text().trimmed() == compactCommand) {
            std::vector<HarnessItem> rows = m_items;
            rows[i].setText(compactRequestText);
            setItems(std::move(rows));
            return;
        }
}

} // namespace mirovanti
