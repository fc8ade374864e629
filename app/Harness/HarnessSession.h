#pragma once

// One conversation (a thread) of a project with an agent CLI: a main
// conversation, a helper thread of a kind, a browser or design agent, or the
// mirror of a conversation running on a remote host. It keeps the
// transcript and the turn journal, drains the journal one turn at a time,
// starts or feeds the engine through the broker, and is the host through
// which its session core reports what the engine did. Main thread only.

#include "Agent/BuildJob.h"
#include "Agent/ClaudeMCPServers.h"
#include "Brisenta/BrisentaAgent.h"
#include "Brisenta/SpawnArgs.h"
#include "Harness/EngineAvailability.h"
#include "Harness/EngineContext.h"
#include "Harness/EngineProfileSwitch.h"
#include "Harness/EngineTurnQueue.h"
#include "Harness/EngineTurnRecord.h"
#include "Harness/EngineWorkerReport.h"
#include "Harness/HarnessAttachment.h"
#include "Harness/ThreadHumanQuestions.h"
#include "Harness/ThreadOptions.h"
#include "Models/AgentLibrary.h"
#include "Session/SessionCoreHost.h"
#include "Session/ThreadActivity.h"
#include "Session/TurnLatency.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace mirovanti {

struct Project;
class ClaudePrewarm;
class HarnessTextImports;
class RemoteSessionLink;
class SessionCore;

class HarnessSession : public QObject, public SessionCoreHost {
    Q_OBJECT
public:
    enum class WorkerWorkspaceMode { shared, worktree };

    // Thrown when a conversation of a remote project has no live link.
    struct RemoteOnlyError : Error {
        RemoteOnlyError();
    };

    // The account-switch state kept with the conversation.
    struct ProfileState {
        struct NativeRetry {
            HarnessProvider provider = HarnessProvider::claude;
            QString summary;
            QString profileName;
        };
        QMap<QString, QUuid> profiles;                      // engine key → pinned profile
        std::optional<QMap<QString, QString>> transcriptPaths; // engine key → transcript
        std::optional<QString> pendingSummary;
        std::optional<NativeRetry> nativeRetry;
    };

    // Retrieved code context for a request, by the project folder.
    using ContextRetrieval = std::function<QFuture<QString>(const QString& request, const QString& projectPath)>;

    HarnessSession(const QUuid& projectID, const QString& projectPath, const QUuid& id = QUuid::createUuid(),
                   QObject* parent = nullptr);
    ~HarnessSession() override;

    // ---- Identity and place ----------------------------------------------------
    const QUuid id;
    std::shared_ptr<RemoteSessionLink> remoteLink;
    std::optional<QUuid> parentID;
    QUuid projectID;
    QString projectPath;
    std::optional<ThreadKind> kind;
    std::optional<QUuid> openedBy;
    std::optional<ThreadRole> roleOverride;
    // The defined agent the conversation runs as.
    std::optional<AgentDefinition> agent;
    bool isMeeting = false;
    bool isDesignAgent = false;
    bool isHiddenBrowserSession = false;
    bool isClosed = false;
    QStringList designLinkedFolders;
    // The state file of a standalone browser or design agent.
    std::optional<QString> browserStateURL;
    // The three engines' executables when this conversation names its own.
    std::optional<QString> claudeCommand;
    std::optional<QString> codexCommand;
    std::optional<QString> geminiCommand;
    std::optional<bool> profileConnectorsOverride;
    bool sharesContext = false;
    std::optional<QString> storedTitle;
    std::optional<QString> savedReplyLanguage;

    // ---- Timing ------------------------------------------------------------------
    // Wait before an interrupt escalates to a stop.
    std::chrono::milliseconds interruptGrace {4000};
    ThreadActivityClock activityClock;
    std::optional<QDateTime> usageRunStarted;
    std::optional<QDateTime> finishedAt;
    std::optional<QDateTime> lastUserMessageAt;
    std::optional<QDateTime> lastTurnEndedAt;

    // ---- Published state (each change is announced by `changed`) ------------------
    const std::vector<HarnessItem>& items() const override { return m_items; }
    void setItems(std::vector<HarnessItem> items);
    bool isBusy() const override { return m_isBusy; }
    void setBusy(bool busy) override;
    SessionEnginePhase enginePhase() const override { return m_enginePhase; }
    void setEnginePhase(SessionEnginePhase phase) override;
    std::optional<QString> startupError() const override { return m_startupError; }
    void setStartupError(std::optional<QString> error) override;
    const std::vector<UserQuestionRequest>& userQuestions() const override { return m_userQuestions; }
    void setUserQuestions(std::vector<UserQuestionRequest> questions) override;
    int refusedByPermissions() const override { return m_refusedByPermissions; }
    void setRefusedByPermissions(int count) override;
    std::optional<BrisentaResultInfo> lastResult() const override { return m_lastResult; }
    void setLastResult(std::optional<BrisentaResultInfo> result) override;
    std::optional<QString> claudeSessionID() const override { return m_claudeSessionID; }
    void setClaudeSessionID(std::optional<QString> id) override;
    std::optional<QString> codexThreadID() const override { return m_codexThreadID; }
    void setCodexThreadID(std::optional<QString> id) override;
    std::optional<QString> geminiThreadID() const override { return m_geminiThreadID; }
    void setGeminiThreadID(std::optional<QString> id) override;
    bool hasUnseenReply() const { return m_hasUnseenReply; }
    void setHasUnseenReply(bool unseen);
    // The open question at the end of the last reply.
    const std::optional<QString>& question() const { return m_question; }
    const QString& draft() const { return m_draft; }
    // An empty draft also forgets the pasted texts of the older placeholder form.
    void setDraft(QString draft);
    // Placeholder text → the full text it stands for (the older form of pasted text).
    const QMap<QString, QString>& pastedTexts() const { return m_pastedTexts; }
    void setPastedTexts(QMap<QString, QString> texts) { m_pastedTexts = std::move(texts); }
    // The number the next pasted-text import of the draft is given.
    int nextPastedTextNumber = 1;
    // The pasted-text imports of the draft, kept for the conversation's life.
    HarnessTextImports& textImports();
    // Each change asks the conversation's composer to take the keyboard focus.
    int focusTicket() const { return m_focusTicket; }
    void requestFocus();
    const std::vector<HarnessAttachment>& attachments() const { return m_attachments; }
    void setAttachments(std::vector<HarnessAttachment> attachments);
    HarnessPermission permission() const { return m_permission; }
    void setPermission(HarnessPermission permission);
    HarnessModel model() const { return m_model; }
    void setModel(HarnessModel model);
    const std::optional<ThreadRole>& mainRole() const { return m_mainRole; }
    void setMainRole(std::optional<ThreadRole> role);
    const std::optional<QString>& engineResolutionMessage() const { return m_engineResolutionMessage; }
    const std::vector<EngineTurn>& queuedTurns() const { return m_queuedTurns; }
    const std::vector<EngineTurn>& uncertainTurns() const { return m_uncertainTurns; }
    // The queued turns of the person, in order.
    std::vector<EngineTurn> queuedUserTurns() const;
    const std::optional<EngineWorkerReport>& latestWorkerReport() const { return m_latestWorkerReport; }
    const std::optional<WorkerWorkspaceMode>& workspaceMode() const { return m_workspaceMode; }
    bool preparingWorkspace() const { return m_preparingWorkspace; }
    bool integrating() const { return m_integrating; }
    const std::optional<QString>& name() const { return m_name; }
    void setName(std::optional<QString> name);
    const std::optional<QString>& automaticTitle() const { return m_automaticTitle; }
    QMap<QString, QUuid> browserProfiles;

    // ---- Derived -------------------------------------------------------------------
    HarnessProvider provider() const override;
    QString workingPath() const override;
    bool isRunning() const;
    EngineContext& engineContext() override;
    QString title() const;
    // What a busy thread does now: its newest pending tool.
    std::optional<QString> activity() const;
    std::optional<QString> cliID(HarnessProvider provider) const;
    bool hasEndedTurn() const;
    bool isBrowserAgent() const { return browserStateURL.has_value(); }
    // A conversation of a project on a remote host that has no live link.
    bool isStrandedRemote() const;
    // The folder of this conversation's journal, attachments and artifacts.
    QString engineFolder() const;
    // The thread that integrates this worker's workspace.
    HarnessSession* integrationOwner() const;
    // The reply language: the saved one, else the one detected.
    std::optional<QString> userLanguage() const;
    SessionCore& core();

    // ---- Engine and account choice ---------------------------------------------
    EngineAvailability::Resolution engineResolution() const;
    std::optional<EngineAvailability::Selection> launchSelection;
    bool canChooseMainModel() const;
    std::optional<ThreadRole> selectedMainRole() const;
    // The role the next launch uses.
    ThreadRole effectiveRole() const;
    // Makes the role the main role of the conversation and the project's saved
    // one; nothing while busy, for the role in force, or when the main model
    // is not the person's to choose.
    void chooseMainRole(const ThreadRole& role);
    // The Codex home of the account Codex launches with; none for the default home.
    std::optional<QString> codexModelHome() const;
    // The account this browser agent chose for the engine; none for its default.
    std::optional<QUuid> browserProfileID(HarnessProvider provider) const;
    // Moves a browser or design agent to another engine or account: the
    // running turn and the queue stop and the next turn starts a new engine
    // session there. Other conversations are left alone.
    void chooseBrowserAccount(HarnessProvider provider, const std::optional<QUuid>& profileID);
    // The account a launch of `provider` uses; none is the engine's default.
    std::optional<QUuid> launchProfileID(HarnessProvider provider) const;
    QMap<HarnessProvider, QUuid> launchingProfiles;
    ProfileState profileState;
    bool switchingProfile = false;
    bool runningProfileMove = false;
    // A deferred account move, run between turns.
    std::function<void(std::function<void()> done)> pendingProfileMove;

    // ---- Turns -----------------------------------------------------------------------
    // A turn of the person, the phone or another thread.
    void send(const QString& text, bool fromPeer, bool requiresFullAccess);
    void send(const QString& text, bool fromPeer) override { send(text, fromPeer, false); }
    // A message from another thread; false when refused or not written.
    bool receive(const QString& from, const QUuid& thread, const QString& text);
    bool enqueueTurn(const QString& text, bool fromPeer, const std::optional<QString>& resuming,
                     const std::optional<QUuid>& sender, bool requiresFullAccess);
    // The journal, opened on first use; throws when it cannot be opened.
    EngineTurnQueue& queue();
    void refreshQueue();
    void drainTurns();

    bool canSendQueuedTurnNow() const;
    bool sendQueuedTurnNow(const QUuid& id);
    void cancelQueuedTurn(const QUuid& id);
    void editQueuedTurn(const QUuid& id);
    void resolveUncertainTurn(const QUuid& id, bool retry);
    // Shows an error of the journal, a delivery or a launch; the turn goes on.
    void engineFailure(const QString& description);

    // Notes waiting to go to the engine with the next turn.
    QStringList pendingContext;
    ContextRetrieval retrieveContext;

    // ---- Questions ---------------------------------------------------------------
    // The person's answers to an engine's question, or to an agy quota offer.
    void answerQuestion(const QString& id, const UserQuestionRequest::Answers& answers);

    // ---- agy quota stops ------------------------------------------------------------
    // A turn held back because agy's quota ran out, and the offer to send it again.
    struct AgyQuotaRetry {
        QString id;
        QString prompt;
        std::optional<QDateTime> reset;
    };
    const std::optional<AgyQuotaRetry>& agyQuotaRetry() const { return m_agyQuotaRetry; }
    // While an offer waits for the person no queued turn starts.
    bool agyQuotaPaused() const { return m_agyQuotaPaused; }

    // ---- Claude process started ahead of the first turn ------------------------
    // Starts a Claude process with the request the next turn would use.
    void warmUp();
    // Stops and forgets the warm process.
    void cancelPrewarm();
    const std::shared_ptr<ClaudePrewarm>& prewarm() const { return m_prewarm; }

    // ---- Stop, interrupt, idle release ------------------------------------------
    QPointer<ChildProcess> stop(bool cancellingQueued);
    void interrupt();
    bool reclaimIdleProcess(const QDateTime& now);

    // ---- Resume ----------------------------------------------------------------------
    void seedFreshSession(const QString& summary);

    // ---- Registry ----------------------------------------------------------------------
    // The selected conversation of a project, restored or made on first use.
    static HarnessSession& session(const Project& project);
    static std::optional<QUuid> currentSessionID(const QUuid& projectID);
    static std::optional<QUuid> selectedThreadID(const QUuid& projectID);
    static std::vector<HarnessSession*> conversations(const QUuid& projectID);
    static HarnessSession* thread(const QUuid& id, const QUuid& projectID);
    // Adds a conversation to its project's live list; the registry owns it.
    static HarnessSession& add(std::unique_ptr<HarnessSession> conversation);
    // Closes and forgets every live conversation, as the application quits.
    static void closeAll();
    // Ends the conversation's engine and marks it closed.
    void closeWorkspace();

    // ---- Activity and the questions of worker threads -----------------------------
    // Questions this thread's workers left for the person.
    ThreadHumanQuestions threadHumanQuestions;
    // What the thread is doing and since when, computed afresh from its own
    // state, its open workers and the build jobs. `visited` holds the threads
    // already on the path, so a cycle of openers ends.
    ThreadActivity threadActivity(const std::vector<BuildJob>& jobs, QSet<QUuid> visited = {}) const;
    // Copies this worker's open question to the thread that integrates it.
    void publishHumanQuestion();
    // The unanswered entries whose worker is still live and open.
    std::vector<ThreadHumanQuestions::Entry> openThreadQuestions() const;
    // Sends the person's answer to the worker as an ordinary message.
    void answerThreadHumanQuestion(const ThreadHumanQuestions::Entry& entry, const QString& text);

    // ---- Texts shared with the registry -------------------------------------------
    static QString transcript(const QString& text, const std::vector<HarnessAttachment>& attachments);
    static std::vector<HarnessAttachment> queuedAttachments(const EngineTurn& turn);
    static Json blocks(const QString& text, const std::vector<HarnessAttachment>& attachments);
    static std::optional<QString> question(const std::vector<HarnessItem>& rows);
    static QString failureReason(const std::vector<HarnessItem>& rows, const std::optional<QString>& startupError);
    static QString historyLostNote(HarnessProvider provider);
    static QString liveFileURL(const QUuid& projectID);
    static void publishLive(const QUuid& projectID);
    // The thread-message block a peer's message travels in.
    static QString threadMessage(const QString& from, const QUuid& thread, const QString& text);

    // ---- Account moves of a project's conversations ------------------------------
    static bool needsProfileSwitch(HarnessProvider provider, const std::optional<QUuid>& profileID,
                                   const Project& project);
    static bool projectNeedsProfileSwitch(HarnessProvider provider, const std::optional<QUuid>& profileID,
                                          const Project& project);
    static void changeProjectProfile(HarnessProvider provider, const std::optional<QUuid>& profileID,
                                     const Project& project, bool confirmed, EngineProfileSwitch::Scope scope,
                                     const std::function<void()>& commitDefault);

    // ---- Engine process --------------------------------------------------------------
    std::optional<QUuid> processID() const override { return m_processID; }
    QUuid processGeneration() const { return m_processGeneration; }
    QSet<QUuid> retiredProcessIDs;
    // The launch request the next start would use (without session ids).
    SpawnArgs baseSpawnArgs() const;
    SpawnArgs claudeSpawnArgs(SpawnArgs args) const;
    SpawnArgs codexSpawnArgs(SpawnArgs args) const;
    SpawnArgs geminiSpawnArgs(SpawnArgs args);
    // The MCP servers of this conversation's engine: name → server entry.
    Json sessionMCPServers() const;

    // ---- MCP servers of the running Claude process ------------------------------
    using MCPStatuses = QHash<QString, ClaudeMCPServers::Status>;
    // Claude with a running process: it takes MCP control requests.
    bool canControlMCP() const;
    // One control request to the running Claude process: its response
    // object, or the broker's error.
    QFuture<Json> requestMCP(const Json& request, std::chrono::milliseconds timeout, bool preventsIdleRelease);
    // Asks the servers that dropped out to reconnect, one after another in
    // name order, and ends with their latest statuses. With `configured`, a
    // server dropped out when it was connected there and is not now; without
    // it, when it failed. `budget` bounds the reconnects, counted from the
    // call. Cancelling the future stops it at its next step; a new engine
    // process ends it with the first statuses.
    QFuture<MCPStatuses> reconnectStaleMCP(const std::optional<MCPStatuses>& configured, bool throttled,
                                           std::chrono::milliseconds reconnectTimeout,
                                           std::optional<std::chrono::milliseconds> budget,
                                           std::chrono::milliseconds statusTimeout, bool preventsIdleRelease);
    // When this conversation last asked each server to reconnect; it
    // outlives the engine process, so the throttle does too.
    QHash<QString, QDateTime> mcpReconnectAttempts;
    // Whether the refresh after a delivery is running.
    bool refreshingMCP() const { return m_mcpRefreshTask.has_value(); }

    // ---- Host interface ------------------------------------------------------------
    std::optional<QString> geminiResuming() const override { return m_geminiResuming; }
    void setGeminiResuming(std::optional<QString> id) override { m_geminiResuming = std::move(id); }
    bool resumeMissing() const override { return m_resumeMissing; }
    void setResumeMissing(bool missing) override { m_resumeMissing = missing; }
    QSet<QString>& permissionRefusalMessages() override { return m_permissionRefusalMessages; }
    QSet<QString>& terminalEventIDs() override { return m_terminalEventIDs; }
    EngineTurnRecord& turnRecord() override { return m_turnRecord; }
    bool isWedged() const override { return m_isWedged; }
    void setWedged(bool wedged) override { m_isWedged = wedged; }
    bool stopRequested() const override { return m_stopRequested; }
    void setStopRequested(bool requested) override { m_stopRequested = requested; }
    TurnLatency* turnTiming() override { return m_turnTiming.get(); }
    // Told the text of finished tool results and replies.
    TextCallback onOutput() const override { return m_onOutput; }
    void setOnOutput(TextCallback callback) { m_onOutput = std::move(callback); }
    // Told a new engine session id.
    TextCallback onSessionChanged() const override { return m_onSessionChanged; }
    void setOnSessionChanged(TextCallback callback) { m_onSessionChanged = std::move(callback); }
    void appendItem(HarnessItem item) override;
    void updateItem(std::size_t index, const std::function<void(HarnessItem&)>& change) override;
    void finishTurn(EngineTurn::State state) override;
    void persistSession() override;
    void acknowledgeTurn(const std::optional<QUuid>& turnID) override;
    void settleResume(const SessionResumeOutcome& outcome, HarnessProvider provider, bool continuing) override;
    bool codexResumeLost(const std::optional<QString>& message) override;
    QString failureNote(const QString& message, std::optional<qint64> code) override;
    void wrote(const QString& path) override;
    void ran(const HarnessItem& item) override;
    void engineProcessClosed() override;
    void feedUsage(const QByteArray& line) override;
    void feedGeminiInit(const Json& event) override;
    void notifyWaitingQuestion(const QString& text) override;
    bool answerEngineQuestion(const QUuid& processID, const QString& requestID,
                              const UserQuestionRequest::Answers& answers) override;

    // The resume outcome and failure kind of the current turn.
    std::optional<SessionResumeOutcome> lastResumeOutcome;
    bool resumeAttempted = false;
    std::optional<SessionFailureKind::Kind> failureKind;

Q_SIGNALS:
    // A published field changed.
    void changed();

private:
    struct Registry;
    static Registry& registry();

    // A new identity for the engine process; ends the MCP refresh of the old one.
    void renewProcessGeneration();
    void startMCPRefresh();

    // Runs after a turn is taken from the journal: worktree wait, then delivery.
    void drainTask(const EngineTurn& turn);
    void retrieveAndDeliver(const QString& prompt, const std::vector<HarnessAttachment>& attachments, bool fromPeer,
                            const std::optional<QString>& resuming);
    void cancelRetrieval();
    void deliver(const QString& prompt, const std::vector<HarnessAttachment>& attachments, bool fromPeer,
                 const std::optional<QString>& resuming, const QString& retrievedContext);
    void noteImageDelivery(const std::vector<HarnessAttachment>& attachments);
    void commitContext();
    void start(const std::optional<QString>& resuming);
    BrisentaAgent::Receiver receiver();
    void requestToolOptions(SpawnArgs& args) const;
    void noteSpawnDifferences(HarnessProvider provider, const SpawnArgs& args);
    void handleStartupFailure(const QString& description);
    void finalizeTurn(EngineTurn::State state);
    void appendNote(const QString& text, bool isError);
    // The journal's turn in progress; none without a journal.
    std::optional<EngineTurn> activeTurn() const;
    // This conversation's project as the project store holds it.
    std::optional<Project> storedProject() const;
    std::optional<ThreadRole> chosenRole() const;
    // The role an engine builder takes its model and effort from.
    std::optional<ThreadRole> launchRole() const;
    // The defined agent's tool allow-list; none without one or when it lists none.
    std::optional<QStringList> agentTools() const;
    std::optional<QString> codexTurnEffort(const QString& prompt, bool hasAttachments) const;
    // The system prompt of a project conversation on Claude; on Codex and
    // agy, with the MCP server names the engine can reach.
    QString claudeSystemPrompt(bool designStudio) const;
    QString threadSystemPrompt(HarnessProvider provider, bool designStudio, const QSet<QString>& mcpNames) const;
    // The project and conversation blocks every engine's prompt ends with.
    QString projectBlocks() const;
    QString agentBriefing() const;
    QString isolationBriefing() const;
    QString standaloneBriefing(bool mcpAvailable) const;
    void closeOpenQuestions();
    void offerAgyQuotaRetry();
    void answerAgyQuotaQuestion(const QString& id, const UserQuestionRequest::Answers& answers);
    void cancelAgyQuotaRetry();

    // Features of the conversation that arrive later; until then each does
    // what a conversation without that feature needs.
    void beginAutomaticTitle(const QString& prompt);
    void chooseWorkspace(bool isolated);
    void beginDesignTurnGuard();
    void settleDesignTurnGuard();
    bool retryProfileHandoff(HarnessProvider provider);
    void registerDraft();
    void remember(const QString& sessionID);
    void archiveSession(bool copy);
    void reportUp();
    void logLifecycle(const QString& event) const;
    void setQuestion(std::optional<QString> question);
    void clearSessionID(HarnessProvider provider);
    void busyChanged(bool wasBusy);

    std::vector<HarnessItem> m_items;
    bool m_isBusy = false;
    SessionEnginePhase m_enginePhase = SessionEnginePhase::idle;
    std::optional<QString> m_startupError;
    std::vector<UserQuestionRequest> m_userQuestions;
    int m_refusedByPermissions = 0;
    std::optional<BrisentaResultInfo> m_lastResult;
    std::optional<QString> m_claudeSessionID;
    std::optional<QString> m_codexThreadID;
    std::optional<QString> m_geminiThreadID;
    std::optional<QString> m_geminiResuming;
    bool m_hasUnseenReply = false;
    std::optional<QString> m_question;
    QString m_draft;
    QMap<QString, QString> m_pastedTexts;
    std::unique_ptr<HarnessTextImports> m_textImports;
    int m_focusTicket = 0;
    std::vector<HarnessAttachment> m_attachments;
    HarnessPermission m_permission = HarnessPermission::bypassPermissions;
    HarnessModel m_model = HarnessModel::opus;
    std::optional<ThreadRole> m_mainRole;
    std::optional<QString> m_engineResolutionMessage;
    std::vector<EngineTurn> m_queuedTurns;
    std::vector<EngineTurn> m_uncertainTurns;
    std::optional<EngineWorkerReport> m_latestWorkerReport;
    std::optional<WorkerWorkspaceMode> m_workspaceMode;
    bool m_preparingWorkspace = false;
    bool m_integrating = false;
    std::optional<QString> m_name;
    std::optional<QString> m_automaticTitle;

    bool m_resumeMissing = false;
    QSet<QString> m_permissionRefusalMessages;
    QSet<QString> m_terminalEventIDs;
    EngineTurnRecord m_turnRecord;
    bool m_isWedged = false;
    bool m_stopRequested = false;
    bool m_completing = false;
    std::optional<QUuid> m_finishingID;
    int m_turnStartIndex = 0;
    bool m_workspaceTurnFinished = false;
    QStringList m_workspaceChangedFiles;
    bool m_toldOpener = false;
    int m_peerHops = 0;
    std::optional<QUuid> m_lastEnqueuedTurnID;
    std::optional<QUuid> m_lastSteeredTurnID;
    QSet<QString> m_shownSpawnNotes;
    QSet<QUuid> m_imageDeliveryNotes;
    QHash<QUuid, std::shared_ptr<TurnLatency>> m_turnTimings;
    std::shared_ptr<TurnLatency> m_turnTiming;
    QUuid m_discoveryGeneration = QUuid::createUuid();

    TextCallback m_onOutput;
    TextCallback m_onSessionChanged;
    std::unique_ptr<EngineTurnQueue> m_journal;
    std::unique_ptr<EngineContext> m_engineContext;
    std::unique_ptr<SessionCore> m_core;
    std::optional<QUuid> m_processID;
    QUuid m_processGeneration = QUuid::createUuid();
    // The MCP refresh after a delivery: its token and its run.
    std::optional<QUuid> m_mcpRefreshTask;
    QFuture<MCPStatuses> m_mcpRefresh;
    // Tokens of the pending drain task and of the retrieval in flight; a
    // task whose token was replaced gives up.
    std::optional<QUuid> m_retrievalTask;
    std::optional<AgyQuotaRetry> m_agyQuotaRetry;
    bool m_agyQuotaPaused = false;
    // The pending wait for the quota's reset; a timer whose token was replaced gives up.
    std::optional<QUuid> m_agyQuotaTimer;
    std::shared_ptr<ClaudePrewarm> m_prewarm;
    // The title when the warm process started: its launch named the thread so.
    std::optional<QString> m_prewarmTitle;
    std::optional<QUuid> m_retrievalID;
    std::optional<EngineContext::Packet> m_contextPacket;
    qsizetype m_contextNoteCount = 0;
};

template <>
struct EnumNames<HarnessSession::WorkerWorkspaceMode> {
    static constexpr std::pair<HarnessSession::WorkerWorkspaceMode, const char*> table[] = {
        {HarnessSession::WorkerWorkspaceMode::shared, "shared"},
        {HarnessSession::WorkerWorkspaceMode::worktree, "worktree"},
    };
};

} // namespace mirovanti
