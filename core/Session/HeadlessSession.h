#pragma once

// One conversation with an engine CLI and no user interface: the same turn
// model as the application's conversations, kept in a session folder of its
// own (record.json, items.json, turns.json, archived.jsonl, context/).
// Observers learn of changes through `onChange`, synchronously and in the
// order of the assignments, and read the new state from the session.
// Main thread only.

#include "core/Brisenta/SpawnArgs.h"
#include "core/Design/DesignTurnGuard.h"
#include "core/Harness/EngineTurnQueue.h"
#include "core/Harness/EngineWorkerReport.h"
#include "core/Harness/ThreadOptions.h"
#include "core/Harness/TranscriptArchiveFile.h"
#include "core/Harness/TranscriptCompaction.h"
#include "core/Session/SessionCoreHost.h"
#include "core/Session/ThreadActivity.h"

#include <QMap>
#include <QObject>
#include <chrono>
#include <memory>

namespace mirovanti {

class SessionCore;
struct HeadlessRecord;

// A headless session's permission: it always runs with full access, whatever
// is given or assigned.
class BypassPermission {
public:
    BypassPermission() = default;
    BypassPermission(const std::optional<QString>&) {}
    BypassPermission& operator=(const std::optional<QString>&) { return *this; }

    static QString text() { return QStringLiteral("bypassPermissions"); }
    operator std::optional<QString>() const { return text(); }
    friend bool operator==(const BypassPermission&, const BypassPermission&) = default;
};

class HeadlessSession : public QObject, public SessionCoreHost {
public:
    // What the host decides about the conversation.
    struct Config {
        bool profileConnectors = false;
        QUuid id;
        QUuid projectID;
        std::optional<QUuid> designID;
        QStringList referenceDirs;
        // The opener, when this is a worker of another thread.
        std::optional<QUuid> parentID;
        std::optional<ThreadKind> kind;
        std::optional<QString> name;
        HarnessProvider provider = HarnessProvider::claude;
        std::optional<QString> effort;
        std::optional<QString> model;
        BypassPermission permission;
        QString projectPath;
        QString workingPath;
        // The session folder.
        QString storage;
        std::optional<QString> toolDirectory;
        std::optional<QString> systemPrompt;
        std::optional<QString> mcpConfig;
        QStringList codexMCPConfig;
        QMap<QString, QString> extraEnvironment;
        std::optional<QString> command;
        std::optional<QString> replyLanguage;
        std::optional<QString> profile;
        std::optional<QString> profileHome;
    };

    enum class Change { items, state, questions, report, closed };

    // The fallback when an engine session moved to another account cannot be resumed.
    struct HandoffRetry {
        QString summary;
        QString note;

        Json toJson() const;
        static HandoffRetry fromJson(const JsonDecoder& decoder);
        friend bool operator==(const HandoffRetry&, const HandoffRetry&) = default;
    };

    // What stays live after a restore, and what the archive then holds.
    struct LazyRestore {
        std::vector<HarnessItem> items;
        qint64 archivedRows = 0;
        std::optional<QString> lastID;
        qint64 counterFloor = 0;
    };

    using ArchivedPage = TranscriptArchiveFile::Page<HarnessItem>;

    // At most this many rows without parent, and this many estimated bytes,
    // stay live after a restore.
    static constexpr qint64 restoreRootRows = 100;
    static constexpr qint64 restoreBytes = 512 * 1024;

    // Restores from the folder, then saves it; throws when either fails.
    explicit HeadlessSession(Config config);
    ~HeadlessSession() override;

    std::function<void(Change)> onChange;
    TextCallback onOutputCallback;
    TextCallback onSessionChangedCallback;
    std::function<void(const EngineWorkerReport&)> onWorkerReport;
    std::function<void(const std::optional<DesignTurnDiff>&)> onDesignTurnDiff;

    const Config& config() const { return m_config; }
    QUuid id() const { return m_config.id; }
    const ThreadActivityClock& activityClock() const { return m_activityClock; }

    // The name given, else the automatic title, else the stored one while rows
    // are archived, else the first request's fallback, else "New session".
    QString title() const;
    // The engine identity of the current provider.
    std::optional<QString> cliID() const;
    std::vector<EngineTurn> queuedTurns() const;
    std::vector<EngineTurn> uncertainTurns() const;
    std::vector<EngineTurn> turns() const;
    EngineTurnQueue* journal() const { return m_journal.get(); }
    SessionCore& core();

    // ---- Options -------------------------------------------------------------
    // Blank names change nothing.
    void rename(const QString& name);
    void changeModel(const std::optional<QString>& model, const std::optional<QString>& effort);
    // The mode is not used: the session stays on full access.
    void changePermission(HarnessPermission mode);
    // Opens a closed session that holds no engine process.
    void reopen();
    // Takes over an engine session and its rows.
    void importSession(const std::optional<QString>& cliID, std::vector<HarnessItem> items);

    // ---- State -------------------------------------------------------------
    void setItems(std::vector<HarnessItem> items);
    const std::optional<EngineWorkerReport>& latestWorkerReport() const { return m_latestWorkerReport; }
    void setLatestWorkerReport(std::optional<EngineWorkerReport> report);
    const std::optional<DesignTurnDiff>& designTurnDiff() const { return m_designTurnDiff; }
    void setDesignTurnDiff(std::optional<DesignTurnDiff> diff);
    std::shared_ptr<DesignTurnGuard> designGuard;
    // Finishes once the last finished design turn has settled.
    QFuture<void> designTurnSettled() const;
    // Settles a design turn now; the future finishes when it has.
    QFuture<void> settleDesignTurnNow(const DesignTurnWrites& writes);
    // Takes the work folder's state before a turn.
    QFuture<void> captureDesignBefore();
    void dismissDesignTurnDiff();
    // Puts back the published diff's revertable files and the uncertain ones
    // named; the diff goes unless a newer one was published meanwhile.
    QFuture<void> revertDesignTurnDiff(const QSet<QString>& including);

    bool isClosed() const { return m_isClosed; }
    const std::optional<QString>& replyLanguage() const { return m_replyLanguage; }
    const std::optional<TranscriptCompaction>& compaction() const { return m_compaction; }
    qint64 archivedRows() const { return m_archivedRows; }
    const std::optional<QString>& archivedLastID() const { return m_archivedLastID; }
    const QDateTime& createdAt() const { return m_createdAt; }
    bool titleAttempted() const { return m_titleAttempted; }
    const std::optional<QString>& automaticTitle() const { return m_automaticTitle; }
    const std::optional<QString>& storedTitle() const { return m_storedTitle; }
    const QSet<QUuid>& seenClientTurns() const { return m_seenClientTurns; }
    const std::optional<QString>& pendingHandoffSummary() const { return m_pendingHandoffSummary; }
    const std::optional<HandoffRetry>& handoffRetry() const { return m_handoffRetry; }
    bool profileSwitching() const { return m_profileSwitching; }
    std::chrono::milliseconds interruptGrace {4000};
    // The automatic title waits this long after the first request; the
    // timer runs the wait (a single shot on the session when absent).
    std::chrono::milliseconds titleDelay {3000};
    std::function<void(std::chrono::milliseconds, std::function<void()>)> titleTimer;

    // ---- Peers ---------------------------------------------------------------
    // Queues a message of another thread in its envelope, replacing the
    // sender's message still waiting; none when refused (closed, or the
    // peer limit reached) or when the queue cannot be saved.
    std::optional<QUuid> receive(const QString& from, const QUuid& sender, const QString& text);
    // The current turn's outcome was told to the opener.
    void noteToldOpener();
    // The latest report's changes were integrated.
    void noteIntegrated();
    const QSet<QUuid>& reportedToOpenerTurns() const { return m_reportedToOpenerTurns; }
    const std::optional<QUuid>& integratedWorkerTurn() const { return m_integratedWorkerTurn; }

    // ---- Accounts ------------------------------------------------------------
    // The account-related state at one moment, to be given back to undo a switch.
    class ProfileState {
        friend class HeadlessSession;
        std::optional<QString> m_profile;
        std::optional<QString> m_profileHome;
        QMap<QString, QString> m_environment;
        std::optional<QString> m_cliID;
        std::optional<QString> m_summary;
        std::optional<HandoffRetry> m_retry;
        std::vector<HarnessItem> m_items;
    };
    // Stops the conversation for an account switch; the id of the engine
    // process that was running. Throws when the session cannot be saved.
    std::optional<QUuid> prepareProfileSwitch();
    void finishProfileSwitch(bool resumeQueue);
    ProfileState profileState() const;
    void restoreProfileState(const ProfileState& state);
    void recordProfile(const std::optional<QString>& profile, const QString& home);
    // The new account's environment; a summary starts a fresh engine session
    // that carries it; a retry needs both its summary and its note.
    void applyProfile(const QMap<QString, QString>& environment, const std::optional<QString>& summary,
                      const std::optional<QString>& note, const std::optional<QString>& retrySummary,
                      const std::optional<QString>& retryNote);
    // Starts the engine over with a summary of the conversation; false when
    // there is no engine context. Refused while a turn or a switch runs.
    bool compactEngineContext();

    // ---- Session folder ------------------------------------------------------
    // Writes items.json, then record.json, each atomically (0600, folder 0700).
    void saveSnapshot();
    QString recordPath() const;
    QString itemsPath() const;
    QString turnsPath() const;
    QString archivePath() const;

    // ---- Restore and archive -------------------------------------------------
    // Keeps the newest rows live and appends the older ones to the archive;
    // never fails: an archive that cannot be read or written keeps every row live.
    static LazyRestore lazyRestore(std::vector<HarnessItem> items, const QString& archive, qint64 archivedRows,
                                   const std::optional<QString>& archivedLastID);
    // Archived rows first; archive errors end the reading quietly.
    std::vector<HarnessItem> fullTranscript() const;
    // Up to `limit` archived rows older than `before`, oldest first.
    ArchivedPage readArchived(const std::optional<QString>& before, int limit) const;
    // The same; an archive error gives an empty page.
    ArchivedPage archivedPage(const std::optional<QString>& before, int limit) const;
    // Moves the rows before the compaction boundary to the archive; false when
    // there is too little to move or the session must not change now.
    bool compactTranscript(int keepRootRows);

    // Shows an error as the startup error, a failed phase and an error note.
    void engineFailure(const std::exception& error);

    // ---- Turns ---------------------------------------------------------------------
    // Queues a message as a turn and starts the queue; problems become engine failures.
    void send(const QString& text, const std::vector<QUrl>& attachments, bool fromPeer,
              const std::optional<QUuid>& clientTurnID, const std::optional<QString>& replyLanguage,
              bool requiresFullAccess);
    // Starts the next queued turn when the session can work on one.
    void drainTurns();
    // Starts a turn the queue handed over: its row, the engine process, the message.
    void begin(const EngineTurn& turn);
    SpawnArgs spawnArguments(const std::optional<QString>& resume = std::nullopt) const;
    // The prompt, and the list of its attachments.
    static QString transcript(const EngineTurn& turn);
    // Small enough to go to Claude inline.
    static bool fitsImageBlock(const QUrl& url);
    static constexpr qint64 inlineImageLimit = 3932160;
    // One output line of the engine process.
    void ingest(const QString& line);
    const std::optional<SessionResumeOutcome>& lastResumeOutcome() const { return m_lastResumeOutcome; }
    const std::optional<SessionFailureKind::Kind>& failureKind() const { return m_failureKind; }

    // ---- Owner controls ----------------------------------------------------------
    // Stops the running turn; cuts the process off after `interruptGrace`.
    void interrupt();
    bool answerQuestion(const QString& id, const UserQuestionRequest::Answers& answers);
    void close();
    // Releases the engine process; a turn still running ends uncertain.
    void suspend();
    // Cancels an uncertain turn and, when asked, queues a copy of it.
    bool resolveUncertainTurn(const QUuid& id, bool retry);
    bool cancelQueuedTurn(const QUuid& id);
    void resumeQueuedTurns() { drainTurns(); }

    // ---- SessionCoreHost ----------------------------------------------------------
    const std::vector<HarnessItem>& items() const override { return m_items; }
    void appendItem(HarnessItem item) override;
    void updateItem(std::size_t index, const std::function<void(HarnessItem&)>& change) override;
    void removeItem(std::size_t index) override;
    bool isBusy() const override { return m_isBusy; }
    void setBusy(bool busy) override;
    SessionEnginePhase enginePhase() const override { return m_enginePhase; }
    void setEnginePhase(SessionEnginePhase phase) override;
    std::optional<EngineRetry> engineRetry() const override { return m_engineRetry; }
    void setEngineRetry(std::optional<EngineRetry> retry) override;
    std::optional<QString> startupError() const override { return m_startupError; }
    void setStartupError(std::optional<QString> error) override;
    const std::vector<UserQuestionRequest>& userQuestions() const override { return m_userQuestions; }
    void setUserQuestions(std::vector<UserQuestionRequest> questions) override;
    int refusedByPermissions() const override { return m_refusedByPermissions; }
    void setRefusedByPermissions(int count) override { m_refusedByPermissions = count; }
    std::optional<BrisentaResultInfo> lastResult() const override { return m_lastResult; }
    void setLastResult(std::optional<BrisentaResultInfo> result) override { m_lastResult = std::move(result); }
    std::optional<QString> claudeSessionID() const override { return m_claudeSessionID; }
    void setClaudeSessionID(std::optional<QString> id) override;
    std::optional<QString> codexThreadID() const override { return m_codexThreadID; }
    void setCodexThreadID(std::optional<QString> id) override;
    std::optional<QString> geminiThreadID() const override { return m_geminiThreadID; }
    void setGeminiThreadID(std::optional<QString> id) override;
    std::optional<QString> geminiResuming() const override { return m_geminiResuming; }
    void setGeminiResuming(std::optional<QString> id) override;
    bool resumeMissing() const override { return m_resumeMissing; }
    void setResumeMissing(bool missing) override;
    QSet<QString>& permissionRefusalMessages() override { return m_permissionRefusalMessages; }
    QSet<QString>& terminalEventIDs() override { return m_terminalEventIDs; }
    EngineTurnRecord& turnRecord() override { return m_turnRecord; }
    bool isWedged() const override { return m_isWedged; }
    void setWedged(bool wedged) override { m_isWedged = wedged; }
    bool stopRequested() const override { return m_stopRequested; }
    void setStopRequested(bool requested) override { m_stopRequested = requested; }
    TurnLatency* turnTiming() override { return m_turnTiming.get(); }
    EngineContext& engineContext() override { return m_engineContext; }
    HarnessProvider provider() const override { return m_config.provider; }
    QString workingPath() const override { return m_config.workingPath; }
    std::optional<QUuid> processID() const override { return m_processID; }
    TextCallback onOutput() const override { return onOutputCallback; }
    TextCallback onSessionChanged() const override { return onSessionChangedCallback; }
    void finishTurn(EngineTurn::State state) override;
    // Saves; a failure becomes an engine failure instead of an error.
    void persistSession() override;
    void acknowledgeTurn(const std::optional<QUuid>& turnID) override;
    void settleResume(const SessionResumeOutcome& outcome, HarnessProvider provider, bool continuing) override;
    bool codexResumeLost(const std::optional<QString>& message) override;
    QString failureNote(const QString& message, std::optional<qint64> code) override;
    void wrote(const QString& path) override;
    void ran(const HarnessItem& item) override;
    void send(const QString& text, bool fromPeer) override;
    void engineProcessClosed() override;
    void feedUsage(const QByteArray&) override {}
    void feedGeminiInit(const Json&) override {}
    void notifyWaitingQuestion(const QString&) override {}
    bool answerEngineQuestion(const QUuid& processID, const QString& requestID,
                              const UserQuestionRequest::Answers& answers) override;

private:
    friend class HeadlessSessionProbe;

    void notify(Change change);
    // Ends the current engine process generation and stops its process.
    void retireProcess();
    // The identity of the current provider; the others are cleared.
    void setCLIIdentity(const std::optional<QString>& id);
    // Refuses option changes while a turn runs or the account moves.
    void refuseWhileRunning() const;

    void restore();
    // Peer turns counted against the limit for a message of `sender`.
    int peerTurnCount(const QUuid& sender) const;
    // Whether a person's request of the conversation already gives a title.
    bool hasOpeningRequest() const;
    // Names the conversation once, a few seconds after its first request.
    void beginAutomaticTitle(const QString& request);
    void finishActiveTurn(const EngineTurn& active, EngineTurn::State outcome);
    // Begins the turn; an error fails it.
    void beginOrFail(const EngineTurn& turn);
    // Begins a design turn once the previous one has settled and the work
    // folder's state is known.
    void beginDesignTurn(const EngineTurn& turn);
    // Compares the work folder after the turn with the state before it and
    // publishes what the turn changed.
    void settleDesignTurn(const DesignTurnWrites& writes);
    std::vector<HarnessItem> turnRows() const;
    // Runs `drainTurns` in a later event-loop turn, if the session still exists.
    void scheduleDrain();
    HeadlessRecord record() const;
    void apply(const HeadlessRecord& record, std::vector<UserQuestionRequest> questions);

    Config m_config;
    ThreadActivityClock m_activityClock;
    std::vector<HarnessItem> m_items;
    bool m_isBusy = false;
    SessionEnginePhase m_enginePhase = SessionEnginePhase::idle;
    std::optional<EngineRetry> m_engineRetry;
    std::optional<QString> m_startupError;
    std::vector<UserQuestionRequest> m_userQuestions;
    int m_refusedByPermissions = 0;
    std::optional<BrisentaResultInfo> m_lastResult;
    std::optional<QString> m_claudeSessionID;
    std::optional<QString> m_codexThreadID;
    std::optional<QString> m_geminiThreadID;
    std::optional<QString> m_geminiResuming;
    bool m_resumeMissing = false;
    QSet<QString> m_permissionRefusalMessages;
    QSet<QString> m_terminalEventIDs;
    EngineTurnRecord m_turnRecord;
    bool m_isWedged = false;
    bool m_stopRequested = false;
    std::unique_ptr<TurnLatency> m_turnTiming;
    EngineContext m_engineContext;
    std::optional<QUuid> m_processID;
    bool m_isClosed = false;
    std::optional<EngineWorkerReport> m_latestWorkerReport;
    std::optional<QString> m_replyLanguage;
    std::optional<TranscriptCompaction> m_compaction;
    qint64 m_archivedRows = 0;
    std::optional<QString> m_archivedLastID;
    bool m_profileSwitching = false;
    std::optional<QString> m_pendingHandoffSummary;
    std::optional<HandoffRetry> m_handoffRetry;
    std::unique_ptr<EngineTurnQueue> m_journal;
    QDateTime m_createdAt;
    bool m_titleAttempted = false;
    std::optional<QString> m_automaticTitle;
    std::optional<QString> m_storedTitle;
    QSet<QUuid> m_seenClientTurns;
    std::unique_ptr<SessionCore> m_core;
    QUuid m_processGeneration;
    std::optional<SessionFailureKind::Kind> m_failureKind;
    std::optional<SessionResumeOutcome> m_lastResumeOutcome;
    std::optional<QUuid> m_handoffCarrier;
    bool m_completing = false;
    std::size_t m_turnStartIndex = 0;
    bool m_resumeAttempted = false;
    std::optional<qint64> m_exitCode;
    std::optional<qint64> m_exitSignal;
    std::optional<DesignTurnDiff> m_designTurnDiff;
    // The work folder before the current design turn.
    std::optional<DesignTurnGuard::Snapshot> m_designBefore;
    // The settling of the last finished design turn.
    std::optional<QFuture<void>> m_designPending;
    QSet<QUuid> m_reportedToOpenerTurns;
    std::optional<QUuid> m_integratedWorkerTurn;
};

} // namespace mirovanti
