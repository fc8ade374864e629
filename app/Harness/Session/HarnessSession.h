#pragma once

// One conversation (a thread) of a project with an agent CLI: a main
// conversation, a helper thread of a kind, a browser or design agent, or the
// mirror of a conversation running on a remote host. It keeps the
// transcript and the turn journal, drains the journal one turn at a time,
// starts or feeds the engine through the broker, and is the host through
// which its session core reports what the engine did. Main thread only.

#include "app/Agent/HarnessPrompts.h"
#include "core/Agent/BuildJob.h"
#include "core/Agent/ClaudeMCPServers.h"
#include "core/Brisenta/BrisentaAgent.h"
#include "core/Brisenta/SpawnArgs.h"
#include "core/Design/DesignTurnGuard.h"
#include "core/Design/WorkDesignContext.h"
#include "app/Engines/EngineAvailability.h"
#include "core/Harness/EngineCompact.h"
#include "core/Harness/EngineContext.h"
#include "app/Harness/Session/EngineProfileSwitch.h"
#include "core/Harness/EngineTurnQueue.h"
#include "core/Harness/EngineTurnRecord.h"
#include "app/Harness/Parts/EngineWorkspace.h"
#include "core/Harness/EngineWorkerReport.h"
#include "app/Harness/Parts/HarnessAttachment.h"
#include "app/Harness/Parts/ProjectProfileSwitchReport.h"
#include "app/Harness/Parts/SessionProfileSwitch.h"
#include "app/Harness/Parts/ThreadHumanQuestions.h"
#include "core/Harness/ThreadOptions.h"
#include "core/Harness/TranscriptCompaction.h"
#include "app/Models/AgentLibrary.h"
#include "app/Models/Project.h"
#include "core/Session/ReplyLanguage.h"
#include "core/Session/SessionCoreHost.h"
#include "core/Session/ThreadActivity.h"
#include "core/Session/TurnLatency.h"
#include "core/Sessions/SessionRecord.h"
#include "core/Usage/SessionUsageDescriptor.h"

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

class BrowserAgentActivity;
struct CompactionThreshold;
class ClaudePrewarm;
class ChildProcess;
class HarnessTextImports;
class HostdClient;
class ProjectStore;
class RemoteSessionLink;
class SessionArchive;
class SessionCore;

class HarnessSession : public QObject, public SessionCoreHost {
    Q_OBJECT
public:
    enum class WorkerWorkspaceMode { shared, worktree };

    // The stored record of a local conversation: one element of its
    // project's list under "harnessConversations.<PROJECT UUID>". Texts that
    // name a kind, model or role are kept as written and read when restored.
    struct Stored {
        QUuid id;
        std::optional<QUuid> parent;
        std::optional<QString> session; // Claude
        std::optional<QString> codex;
        std::optional<QString> gemini;
        std::optional<QString> roleOverride; // ThreadRole's stored text, as are the other roles
        std::optional<bool> profileConnectors;
        std::optional<QUuid> opener;
        std::optional<QString> name;
        std::optional<QString> kind;
        std::optional<QString> agent; // a defined agent's slug
        std::optional<QString> title;
        std::optional<QString> model;
        std::optional<QString> permission;
        std::optional<QString> mainRole;
        std::optional<QString> replyLanguage;
        std::optional<QString> resolvedRole;
        std::optional<QUuid> resolvedProfileID;
        std::optional<SessionProfileSwitch::State> profileState;
        std::optional<bool> titleAttempted;
        std::optional<QString> automaticTitle;
        std::optional<TranscriptCompaction> compaction;
        std::optional<bool> meeting; // only ever written as true
        std::optional<WorkerWorkspaceMode> workspaceMode;
        std::optional<bool> workspaceTurnFinished;
        std::optional<std::vector<QString>> workspaceChangedFiles;
        std::optional<QString> integrationFailure;
        std::optional<std::vector<QString>> unintegratedFiles;

        Json toJson() const;
        static Stored fromJson(const JsonDecoder& decoder);
        friend bool operator==(const Stored&, const Stored&) = default;
    };

    // A stored list read record by record: the records that decode, and why
    // the others (or the whole value, when it is no JSON array) could not.
    struct StoredList {
        std::vector<Stored> records;
        QStringList errors;
    };
    static StoredList decodeStored(const QByteArray& data);

    // Thrown when a conversation of a remote project has no live link.
    struct RemoteOnlyError : Error {
        RemoteOnlyError();
    };

    // The choices a browser or design agent carries from one session to the next.
    struct BrowserChoices {
        QString role;                  // ThreadRole's stored text
        QMap<QString, QUuid> profiles; // engine key → account
        QString model;
        QString permission;
        std::optional<QString> browserMode;

        Json toJson() const;
        static BrowserChoices fromJson(const JsonDecoder& decoder);
        friend bool operator==(const BrowserChoices&, const BrowserChoices&) = default;
    };

    // One entry of the browser and design agent lists.
    struct BrowserSummary {
        QUuid id;
        QString title;
        HarnessProvider provider = HarnessProvider::claude;
        std::optional<QUuid> profileID;
    };

    // The state file of a standalone browser or design agent.
    struct BrowserState {
        QUuid id;
        std::optional<QString> session;
        QString model;
        QString permission;
        std::optional<QString> language;
        std::optional<QString> role;
        std::optional<QMap<QString, QUuid>> profiles;
        std::optional<QString> codex;
        std::optional<QString> gemini;
        std::optional<QUuid> conversationID;
        std::optional<std::vector<HarnessItem>> transcript;
        std::optional<qint64> counter;
        std::optional<int> codexTurn;
        std::optional<int> geminiTurn;
        std::optional<QString> name;
        std::optional<SessionProfileSwitch::State> profileState;
        std::optional<bool> titleAttempted;
        std::optional<QString> automaticTitle;
        std::optional<QString> browserMode;
        std::optional<Json> browserSteps;
        std::optional<Json> browserTurns;
        // Not stored: one line per transcript row left out as unreadable.
        QStringList skippedRows;

        Json toJson() const;
        // Rows are read one by one: an unreadable row is left out, not the file.
        static BrowserState fromJson(const JsonDecoder& decoder);
    };

    // Retrieved code context for a request, by the project folder.
    using ContextRetrieval = std::function<QFuture<QString>(const QString& request, const QString& projectPath)>;

    HarnessSession(const QUuid& projectID, const QString& projectPath, const QUuid& id = QUuid::createUuid(),
                   QObject* parent = nullptr);
    // The mirror of a conversation on a remote host, not registered: it opens
    // no turn journal, since its turns go to the host through the link.
    HarnessSession(const QUuid& remoteID, const Project& project, const std::optional<QUuid>& parent,
                   std::shared_ptr<RemoteSessionLink> link, const std::optional<WorkDesignContext>& designContext);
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
    // The design a design agent works on.
    std::optional<WorkDesignContext> designContext;
    // What this design conversation's turns changed outside the design folder
    // and nobody acted on yet; a server's conversation takes it from the host
    // daemon. Kept in memory only.
    const std::optional<DesignTurnDiff>& designTurnDiff() const { return m_designTurnDiff; }
    void setDesignTurnDiff(std::optional<DesignTurnDiff> diff);
    // The guard of a design conversation whose Work project is on this
    // machine; none for any other conversation.
    std::optional<DesignTurnGuard> designTurnGuard() const;
    // Reverts the diff and the chosen uncertain paths, here or through the
    // host daemon; the diff goes when it is still the one reverted.
    QFuture<void> revertDesignTurnDiff(const QSet<QString>& including);
    // Drops the diff without touching a file (the daemon's as well).
    QFuture<void> dismissDesignTurnDiff();
    // Set while the conversation is an unsent draft of this project.
    std::optional<Project> draftProject;
    bool isHiddenBrowserSession = false;
    bool isClosed = false;
    QStringList designLinkedFolders;
    // The state file of a standalone browser or design agent.
    std::optional<QString> browserStateURL;
    // The browser agent's action journal and mode.
    std::unique_ptr<BrowserAgentActivity> browserActivity;
    // Told after a browser or design agent was saved (or failed to be).
    std::function<void(HarnessSession&)> onBrowserPersist;
    // Told the model and permission after either changed.
    std::function<void(HarnessModel, HarnessPermission)> onOptionsChanged;
    // Told after the person changed a browser or design agent's mode, model,
    // permission, main role or account, so its owner remembers the choices.
    std::function<void(HarnessSession&)> onBrowserChoice;
    // Raised while the turn engine waits for a design agent's account move.
    bool preparingDesignProfile = false;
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
    // The person's turns among the loaded rows.
    int turnCount() const;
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
    // A kept conversation's draft is saved in `draftFile` soon after it changes.
    void setDraft(QString draft);
    QString draftFile() const;
    // What of the conversation's own files could not be read at its start
    // (the draft, the turn journal) and where each was kept; the composer
    // says it once and clears it.
    QString unreadableNotice;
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
    // The turn the latest message was queued as, or steered into the running turn.
    const std::optional<QUuid>& lastEnqueuedTurnID() const { return m_lastEnqueuedTurnID; }
    const std::optional<QUuid>& lastSteeredTurnID() const { return m_lastSteeredTurnID; }
    // The queued turns of the person, in order.
    std::vector<EngineTurn> queuedUserTurns() const;
    const std::optional<EngineWorkerReport>& latestWorkerReport() const { return m_latestWorkerReport; }
    const std::optional<WorkerWorkspaceMode>& workspaceMode() const { return m_workspaceMode; }
    bool preparingWorkspace() const { return m_preparingWorkspace; }
    bool integrating() const { return m_integrating; }
    // Why the last integration of the worktree failed, until one succeeds;
    // kept with the conversation's record across a restart.
    const std::optional<QString>& integrationFailure() const { return m_integrationFailure; }
    // The files the worktree changed since its last integration, as its last
    // turn listed them; kept with the record, so a closing after a restart
    // still asks first.
    const QStringList& unintegratedFiles() const { return m_unintegratedFiles; }
    const std::optional<EngineWorkspace>& isolatedWorkspace() const { return m_isolatedWorkspace; }
    // The person's name for the conversation; a change abandons a waiting
    // automatic title and is saved.
    const std::optional<QString>& name() const { return m_name; }
    void setName(std::optional<QString> name);
    const std::optional<QString>& automaticTitle() const { return m_automaticTitle; }
    void setAutomaticTitle(std::optional<QString> title);
    // Account per engine of a browser agent, keyed "claude", "codex", "gemini".
    QMap<QString, QUuid> browserProfiles;
    const QUuid& browserConversationID() const { return m_browserConversationID; }

    // ---- Derived -------------------------------------------------------------------
    HarnessProvider provider() const override;
    QString workingPath() const override;
    bool isRunning() const;
    // Busy, or holding queued turns that go on by themselves: a delivery cut
    // off by a quit holds the queue until the person decides.
    bool isWorking() const;
    EngineContext& engineContext() override;
    QString title() const;
    // Where this conversation's usage is read from, as it stands now.
    SessionUsageDescriptor usageDescriptor() const;
    // What a busy thread does now: its newest pending tool.
    std::optional<QString> activity() const;
    std::optional<QString> cliID(HarnessProvider provider) const;
    bool hasEndedTurn() const;
    bool isBrowserAgent() const { return browserStateURL.has_value(); }
    // A conversation of a project on a remote host that has no live link.
    bool isStrandedRemote() const;
    // A design agent's folder on this machine that was moved or deleted: its
    // engine is not started there, and the turn says why.
    std::optional<QString> goneDesignFolder() const;
    // The same, told whether the folder is there (as a start gathered it).
    std::optional<QString> goneDesignFolder(bool folderThere) const;
    // The folder of this conversation's journal, attachments and artifacts.
    QString engineFolder() const;
    // The same of the conversation with this id, made or not yet.
    static QString engineFolder(const QUuid& id);
    // The thread that integrates this worker's workspace.
    HarnessSession* integrationOwner() const;
    // The language the person writes in: detected in the messages of the
    // farthest ancestor first, down to this conversation; at each step the
    // language saved with it stands in when its messages tell none.
    std::optional<QString> userLanguage() const;
    SessionCore& core();

    // ---- Engine and account choice ---------------------------------------------
    EngineAvailability::Resolution engineResolution() const;
    std::optional<EngineAvailability::Selection> launchSelection;
    bool canChooseMainModel() const;
    // The role the main-model picker shows.
    ThreadRole selectedMainRole() const;
    // The role the next launch uses.
    ThreadRole effectiveRole() const;
    // The person picks another engine, model or effort for a main
    // conversation: nothing while busy, for the role in force, or when the
    // main model is not the person's to choose. Another engine for a
    // conversation with history opens a new selected conversation that takes
    // the composer; the project keeps the role for its next conversations.
    // A role whose engine cannot run here changes nothing: the answer says why.
    std::optional<QString> chooseMainRole(const ThreadRole& role);
    // The Codex home of the account Codex launches with; none for the default home.
    std::optional<QString> codexModelHome() const;
    // Moves a browser or design agent to another engine or account: the
    // running turn and the queue stop and the next turn starts a new engine
    // session there. Other conversations are left alone.
    void chooseBrowserAccount(HarnessProvider provider, const std::optional<QUuid>& profileID);
    // The account a launch of `provider` uses; none is the engine's default.
    std::optional<QUuid> launchProfileID(HarnessProvider provider) const;
    // The account target of an engine and profile, as an account switch needs it.
    static SessionProfileSwitch::Target profileTarget(HarnessProvider provider, const std::optional<QUuid>& profileID);
    // Pins the profile a conversation with an engine session keeps running on.
    void keepProfile(HarnessProvider provider, const std::optional<QUuid>& profileID);
    // Moves the conversation to another account: `commitDefault` stores the
    // project's new default and may throw to undo the move. Fails with
    // SessionProfileSwitch::Failure, or the commit's error.
    QFuture<SessionProfileSwitch::Outcome> switchProfile(const SessionProfileSwitch::Target& target, bool confirmed,
                                                         const std::optional<EngineSessionHome>& source,
                                                         const std::function<void()>& commitDefault);
    // The folder whose engine sessions decide the conversation's account.
    QString profileSessionPath() const;
    // The project a design agent works on, and the account it assigns.
    std::optional<Project> designWorkProject() const;
    std::optional<QUuid> designProfileID(HarnessProvider provider) const;
    QMap<HarnessProvider, QUuid> launchingProfiles;
    SessionProfileSwitch::State profileState;
    // Set while a failed account move puts the old session ids back.
    bool restoringProfileState = false;
    bool switchingProfile = false;
    bool runningProfileMove = false;
    // A deferred account move, run between turns.
    std::function<void(std::function<void()> done)> pendingProfileMove;

    // ---- Turns -----------------------------------------------------------------------
    // A turn of the person, the phone or another thread; whether it was taken
    // (queued here, or on its way to the host), a refusal shown in the conversation.
    // A restored conversation holds it while its defined agent is read: true then
    // says only that it is held, and a caller that counts it as taken asks `sendTaken`.
    // `shown`: what the person's message shows when `text` wraps their words for the engine.
    bool send(const QString& text, bool fromPeer, bool requiresFullAccess,
              const std::optional<QString>& shown = std::nullopt);
    // The same send, answered once its outcome is known: at once, or for a held one once it
    // ran after the agent came in; cancelled when the conversation goes first.
    QFuture<bool> sendTaken(const QString& text, bool fromPeer, bool requiresFullAccess,
                            const std::optional<QString>& shown = std::nullopt);
    void send(const QString& text, bool fromPeer) override { send(text, fromPeer, false); }
    // A message from another thread; false when refused, not written, or
    // not taken on its way to a host.
    bool receive(const QString& from, const QUuid& thread, const QString& text);
    bool enqueueTurn(const QString& text, bool fromPeer, const std::optional<QString>& resuming,
                     const std::optional<QUuid>& sender, bool requiresFullAccess,
                     const std::optional<QString>& shown = std::nullopt);
    // A note row of this program in the transcript.
    void appendNote(const QString& text, bool isError);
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
    // The person's answers to an engine's question, or to an agy quota offer;
    // a mirror's answers go to its host.
    void answerQuestion(const QString& id, const UserQuestionRequest::Answers& answers);
    // The same, ending with whether the answer arrived (the question is gone);
    // a mirror's failure to reach its host passes through.
    QFuture<bool> answerQuestionDelivered(const QString& id, const UserQuestionRequest::Answers& answers);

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

    // ---- Titles --------------------------------------------------------------------------
    // Names the conversation a few seconds after its first request: the
    // engine's own title, a small model's, else the request's first line.
    void beginAutomaticTitle(const QString& request,
                             const std::optional<EngineAvailability::Selection>& selection = std::nullopt);
    bool titleAttempted = false;
    // Raised by every change of the name; a title job of another revision gives up.
    int titleRevision = 0;
    bool applyingRemoteTitle = false;
    std::chrono::milliseconds titleDelay {3000};

    // ---- Persistence and the archive ------------------------------------------------------
    // Records the conversation in its project's session archive, with the
    // app's copy of its transcript when `copy` is set.
    void archiveSession(bool copy);
    // Shows a failed host call of a remote conversation.
    void remoteError(const std::exception& error);
    // Replaces the rows of an idle conversation with rows rebuilt from the
    // transcript of Claude session `sessionID`: only when the conversation
    // holds that session, or holds none and no rows. False when refused.
    bool adopt(const std::optional<QString>& sessionID, std::vector<HarnessItem> rows);
    // A standalone browser or design agent from its state file (a missing or
    // unreadable one starts it empty); saved once before it is returned.
    static std::unique_ptr<HarnessSession> standaloneAgent(const QString& stateFile, const QString& workingDirectory,
                                                           const std::optional<QUuid>& id, const QUuid& scopeID,
                                                           bool design);
    // Saves a project's conversations: their stored list and selection at
    // once, and the archive records of the marked conversation (none: all
    // of them) in one pass 0.4 s after the first request of a burst.
    static void persist(const QUuid& projectID, const std::optional<QUuid>& dirty);
    // Runs the project's pending archive pass now: its changed conversations
    // record themselves in the session archive. Nothing when none is pending.
    static void flushPersistence(const QUuid& projectID);
    // This conversation's stored record.
    Stored stored() const;

    // ---- Transcript archive and compaction -------------------------------------------------------
    // What the transcript archive publishes to the chat: archived rows paged
    // back in (oldest first, all before the live rows), whether the archive
    // holds rows older than them, and the record of the last compaction
    // (saved with the conversation).
    struct Archive {
        std::vector<HarnessItem> earlierItems;
        bool hasMoreEarlier = false;
        std::optional<TranscriptCompaction> compaction;
    };
    const Archive& archive() const { return m_archive; }
    // A mirror's binding tells whether its host holds rows older than those shown.
    void setHasMoreEarlier(bool more);
    // A mirror's compaction record as its host reports it.
    void setRemoteCompaction(const std::optional<TranscriptCompaction>& record);
    // The rows in the conversation's archive: the project archive's count,
    // or for a mirror the host's (the record's when that is larger).
    qint64 archivedRowCount() const;
    // The archived rows followed by the live rows not among them; a mirror's
    // live rows alone.
    std::vector<HarnessItem> fullTranscript() const;
    // Pages in up to `limit` archived rows older than the earlier rows shown,
    // one read at a time. A page that arrives after the rows, the archive or
    // the project's selected thread changed is dropped; a mirror's failed
    // read becomes an error note.
    QFuture<void> loadEarlier(int limit);
    // Keeps the newest `keepingLast` earlier rows (a negative count is 0).
    void dropEarlier(int keepingLast);
    // Moves the rows before the newest `keepRootRows` root rows into the
    // project archive behind a new compaction record. Ends true when it
    // compacted, or found the archive already holding everything and
    // intact; false with the conversation's compaction message set.
    QFuture<bool> compactTranscript(int keepRootRows);
    // The same for a mirror, done by its host.
    QFuture<bool> compactRemote();
    // A transcript compaction of this conversation is under way.
    bool transcriptCompactionInProgress() const { return m_transcriptCompactionInProgress; }
    // Whether the chat offers compaction at all: not for a design or browser
    // agent, a stranded remote mirror or a closed conversation.
    bool showsCompaction() const;
    // Why compaction cannot run now; none when it can.
    std::optional<QString> compactUnavailableReason() const;
    // Whether the chat offers compaction now: past the threshold, possible,
    // and not snoozed.
    bool compactionOffer() const;
    // Hides the offer for 30 minutes and until 100 more root rows.
    void snoozeCompaction();
    // The person's compaction: the transcript, then the engine's own
    // context. Ends true when the transcript step succeeded.
    QFuture<bool> performCompact(int keepRootRows);
    // Compacts once the threshold's `automatic` flag is on and the offer
    // stands, at most once per stretch of 100 root rows.
    QFuture<bool> compactAutomaticallyIfNeeded(const CompactionThreshold& threshold);
    // Compacts the engine's own context; without a strategy the native
    // compaction setting chooses.
    QFuture<EngineCompactOutcome> compactEngineContext(std::optional<EngineCompactStrategy> strategy);
    // The conversations whose engine context is being compacted.
    static QSet<QUuid>& engineCompactInFlight();
    // How long a "/compact" turn may take before it counts as failed.
    std::chrono::milliseconds compactTurnLimit {180000};

    // ---- Browser and design agents ----------------------------------------------------------
    // A design agent from its state file, in its design's folder when it has
    // a design context (whose work folder is then its one linked folder).
    static std::unique_ptr<HarnessSession> designAgent(const QString& stateFile, const QString& workingDirectory,
                                                       const std::optional<QUuid>& id, const QStringList& linkedFolders,
                                                       const std::optional<WorkDesignContext>& designContext);
    // Clears the conversation so the same object starts a new one; row ids
    // keep counting on.
    void reset();
    // Starts a standalone agent's next conversation: the current state file
    // is kept as a history copy first.
    void resetBrowserConversation();
    // A design agent redraws whenever the project store changes.
    void observeDesignProject();
    // Moves a design agent's engine session to the account its work project
    // assigns, before a turn; fails with the account switch's error.
    QFuture<void> prepareDesignProfile();
    BrowserChoices browserChoices() const;
    // Applies remembered choices to a fresh browser or design agent.
    void adoptBrowserChoices(const BrowserChoices& choices);
    // The account this browser or design agent runs the engine on; none for its default.
    std::optional<QUuid> browserProfileID(HarnessProvider provider) const;
    // The list entry of a state file; none when it cannot be read.
    static std::optional<BrowserSummary> browserSummary(const QString& stateFile);
    // The account line a design agent shows.
    QString designAccountStatus() const;

    // ---- Worker workspaces -------------------------------------------------------------------
    // "worktree" or "shared".
    QString workspaceLabel() const;
    // Settles a worker's workspace once, before its first turn.
    void chooseWorkspace(bool isolated);
    // Applies the worker's result to the parent checkout; fails with
    // EngineWorkspace::Failure or the worktree's or host's error.
    QFuture<void> integrateWorkspace();
    // Where the worker's changes are, for the report to its opener.
    QString workerWorkspaceResult() const;
    // A worker read back from disk takes up the workspace its record names
    // (as it is restored, and again when asked to integrate); the reason when
    // that record no longer serves.
    std::optional<QString> readBackWorkspace();
    // As it is restored: a worker whose record no longer serves says why in its own transcript.
    void tellUnreadWorkspace();
    // The checkout of a worktree worker whose record no longer leads to it, while it is still there.
    std::optional<QString> leftCheckout() const;
    // The worker turn whose result was integrated.
    std::optional<QUuid> integratedWorkerTurn;
    // Removes the worktrees of engine folders nobody uses any more, one after
    // another; run once at launch.
    static QFuture<void> sweepEngineWorkspaces(const QString& root);
    // Checkouts that clean-up must leave alone.
    static QSet<QString> protectedWorktreePaths();
    // Checkouts whose removal is under way.
    static QSet<QString>& closingWorktrees();
    // The clean-up that closing a worker with a worktree started.
    QFuture<void> workspaceCleanup() const { return m_workspaceCleanupTask; }

    // ---- Reopening past sessions -------------------------------------------------------
    // A past record, checked against the account homes on this machine: the
    // record to open and, when its engine session cannot be continued, the
    // note for the transcript (its engine session id is then removed). A
    // session outside the registered accounts moves into the project's.
    struct PreparedSession {
        SessionRecord record;
        std::optional<QString> note;
    };
    static QFuture<PreparedSession> prepareArchivedSession(SessionRecord record, const Project& project);
    // Continues a Claude Code session here with an empty transcript.
    void resume(const QString& sessionID, const std::optional<SessionProvenance>& provenance,
                const std::optional<QString>& transcriptPath);
    // Fills the conversation from a past record and its saved rows.
    void adopt(const SessionRecord& record, std::vector<HarnessItem> transcript);
    // Attaches a Claude session id without touching the transcript.
    void resumeQuietly(const std::optional<QString>& sessionID);
    // Puts rows read back from disk or from a host into the conversation.
    void restoreTranscript(std::vector<HarnessItem> rows);

    // ---- Worker reports ------------------------------------------------------------------
    // Hands the worker's latest report to its opener as a message in the
    // opener's queue, once per turn, with the full report saved as a file.
    void deliverToOpener();
    // The opener already knows what the current turn is about: it sent the
    // turn, or the turn's report reached it. Taking the next turn clears it.
    bool toldOpener = false;
    // Worker turns whose report reached the opener.
    QSet<QUuid> deliveredWorkerTurns;
    // The summary of the last failed report and how many failed in a row with it.
    struct RepeatedFailure {
        QString reason;
        int count = 0;
    };
    std::optional<RepeatedFailure> repeatedFailure;

    // ---- Remote mirrors --------------------------------------------------------------------
    // The transcript's one row while the host cannot be reached.
    static HarnessItem remoteOfflineNote();
    // A registered mirror in a remote project; made on the host at once when
    // `create` is set and the host is live.
    static HarnessSession& makeRemote(const Project& project, const std::optional<QUuid>& parentID, bool select,
                                      const std::optional<ThreadKind>& kind, bool create, bool placeholder);
    // The conversation a new chat of a remote project uses: an unused draft
    // when there is one, else a new mirror.
    static HarnessSession& newRemoteSession(const Project& project, bool select);
    // Registers a mirror (one already registered under its id stays).
    static HarnessSession& insertRemote(std::unique_ptr<HarnessSession> mirror, bool select);
    static void rememberRemoteSelection(const QUuid& projectID);
    static bool hasRemoteSessions(const QUuid& projectID);
    // The conversation to show when no valid one is selected.
    static HarnessSession* preferredRemote(const QUuid& projectID);
    static void selectFirstRemoteIfNeeded(const QUuid& projectID);
    // Closes a mirror and takes it out of the registry.
    static void removeRemote(HarnessSession& mirror);
    // A fresh top-level mirror nobody wrote in yet.
    bool isUnusedRemoteDraft() const;

    // What the host reports of the conversation: a snapshot, a row, the
    // newest rows, a worker report, a cancelled queued turn.
    void applyRemote(const Json& snapshot);
    void remoteUpsert(const HarnessItem& row);
    // False when the tail does not join the transcript (the caller reloads).
    bool mergeRemoteTail(const std::vector<HarnessItem>& tail);
    void applyRemoteReport(const Json& report, bool repeated);
    void didCancelRemoteQueuedTurn(const EngineTurn& turn, bool editing);
    void didResolveRemoteTurn(const QUuid& turnID);

    // The live mirrors and the host's archived sessions of a remote project,
    // newest first, each session once.
    static std::vector<SessionRecord> remoteRecords(const QUuid& projectID);
    // Moves the selected remote conversation to another engine account
    // through its host; the outcome shows in its transcript.
    static void changeRemoteProfile(HarnessProvider provider, const std::optional<QUuid>& profileID,
                                    const Project& project, bool confirmed, const std::function<void()>& commitDefault);

    // ---- Registry ----------------------------------------------------------------------
    // The selected conversation of a project, restored or made on first use.
    static HarnessSession& session(const Project& project);
    static std::optional<QUuid> currentSessionID(const QUuid& projectID);
    static std::optional<QUuid> selectedThreadID(const QUuid& projectID);
    static std::vector<HarnessSession*> conversations(const QUuid& projectID);
    static HarnessSession* thread(const QUuid& id, const QUuid& projectID);
    // Any live conversation by id: one of a live source, then a project's.
    static HarnessSession* thread(const QUuid& id);
    // Live conversations kept outside the projects' lists (the browser agent's,
    // the design chats). A set adds its source once, as it is first made; the
    // source answers from what is alive when asked, so it never outlives it.
    using LiveSource = std::function<std::vector<HarnessSession*>()>;
    static void addLiveSource(LiveSource source);
    // The threads directly below a conversation, in registry order.
    static std::vector<HarnessSession*> children(const QUuid& parentID, const QUuid& projectID);
    // The top-level conversation that holds a Claude session.
    static HarnessSession* holder(const QString& claudeSessionID, const QUuid& projectID);
    // Adds a conversation to its project's live list; the registry owns it.
    static HarnessSession& add(std::unique_ptr<HarnessSession> conversation);
    // A project removed from the store takes its conversations, its
    // trajectory and its team presence with it.
    static void follow(ProjectStore& store);
    // Stops and forgets every live conversation, as the application quits:
    // pending archive passes run first, queued turns and worktrees stay for
    // the next launch.
    static void closeAll();
    // The quit has begun stopping the engines: a turn they end then is a
    // cancelled one, reported to nobody, and no turn starts until closeAll.
    static void beginQuit();
    static bool isQuitting();
    // Releases what a closing conversation holds: its report to the opener,
    // its questions, its engine with the queue, and a worker's worktree once
    // nothing uses it; the conversation is archived with its transcript.
    void closeWorkspace();
    // The project's selected conversation when live, else the newest one.
    static HarnessSession* existing(const QUuid& projectID);
    // The project's top-level conversations (no parent, no meeting), in
    // registry order; a local project is restored (or given one) first.
    static std::vector<HarnessSession*> sessions(const Project& project);
    // A new conversation at the end of the project's list (restored first); `id` when its folder was
    // prepared before it opened.
    static HarnessSession& open(const Project& project, const std::optional<QUuid>& parentID, bool select,
                                const QUuid& id = QUuid::createUuid());
    // An unsent conversation of a defined agent; it joins the project's list
    // with its first turn. The registry keeps it until then or `discardDraft`.
    static HarnessSession& draft(const AgentDefinition& agent, const Project& project, const QUuid& parentID);
    static void discardDraft(const QUuid& id);
    // Makes a live conversation of the project its selected one.
    static void select(const QUuid& id, const QUuid& projectID);
    // Closes the conversation with every thread below it; the project's
    // selection afterwards. A project left without conversations gets a
    // fresh one.
    static std::optional<QUuid> close(const QUuid& id, const QUuid& projectID);
    // Closes a worker thread as `close` does, but keeps it, closed, below its
    // opener (`closedChildren`) until the opener goes; closing a kept worker
    // again lets it go.
    static std::optional<QUuid> closeWorker(const QUuid& id, const QUuid& projectID);
    // The closed workers kept below a conversation, in the order they closed.
    static std::vector<HarnessSession*> closedChildren(const QUuid& parentID, const QUuid& projectID);
    // Folds the other top-level conversations of this Claude session into
    // this one; their threads and workers move here.
    void absorbTwins();
    // Drops a removed project's conversations, their stored list and panels.
    static void forget(const QUuid& projectID);
    // Reminds every started conversation of the project who runs which kind of thread now.
    static void announceRoster(const QUuid& projectID);
    // Offers every live conversation the release of its idle engine process.
    static void reclaimIdleProcesses(const QDateTime& now);
    // The project folder of the live conversation working in `folder` (or
    // above it) outside its project's own folder: a worktree or a design root.
    static std::optional<QString> projectFolderOf(const QString& folder);
    // The project's design chats among the live sources' conversations.
    static std::vector<HarnessSession*> designSessions(const QUuid& projectID);
    // The project's conversations and design chats that are busy or hold
    // queued turns; meetings and closed ones do not count.
    static int workingCount(const QUuid& projectID);
    // Open isolated workers of every project whose changes were never integrated.
    static int unintegratedWorkerCount();
    // The latest time an idle conversation or design chat of the project
    // finished a turn, while that lies less than 900 s before `now`.
    static std::optional<QDateTime> waitingSince(const QUuid& projectID, const QDateTime& now);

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
    // Empties every project's live status file: no agent runs at launch.
    static void clearLiveFiles();
    // The thread-message block a peer's message travels in.
    static QString threadMessage(const QString& from, const QUuid& thread, const QString& text);

    // ---- Account moves of a project's conversations ------------------------------
    // The account the project's current conversation runs the engine on,
    // when it holds something of that engine; for a server's project the
    // host's account of its session.
    static std::optional<QUuid> shownProfileID(HarnessProvider provider, const Project& project);
    // Whether giving the project that account moves its current conversation.
    static bool needsProfileSwitch(HarnessProvider provider, const std::optional<QUuid>& profileID,
                                   const Project& project);
    // Whether some conversation of the project would move to use the account.
    static bool projectNeedsProfileSwitch(HarnessProvider provider, const std::optional<QUuid>& profileID,
                                          const Project& project);
    // Every change of a project's account for an engine: the whole project,
    // or the conversation in use (moved once `confirmed`, asked first
    // otherwise) while `commitDefault` stores the new default and the
    // others keep the account they run on.
    static void changeProjectProfile(HarnessProvider provider, const std::optional<QUuid>& profileID,
                                     const Project& project, bool confirmed, EngineProfileSwitch::Scope scope,
                                     const std::function<void()>& commitDefault);
    // Projects whose account change of the conversation in use runs now.
    static QSet<QUuid>& switchingProjects();
    // Gives the whole project the account: `commitDefault` stores it as the
    // project's default, and the conversations that move with the project
    // move one after another (a busy one once its turn ends, through the
    // host for a project on a server). The outcome is a note in the
    // project's current conversation, or an alert when the account cannot be used.
    static void changeWholeProjectProfile(HarnessProvider provider, const std::optional<QUuid>& profileID,
                                          const Project& project, const std::function<void()>& commitDefault);
    // The project's conversations that move with it for the engine, in registry order.
    static std::vector<HarnessSession*> profileMoveCandidates(HarnessProvider provider, const Project& project);
    // The conversation runs on the engine and holds something of it: a
    // session, a summary waiting, rows, a running or queued turn; a remote
    // one once its host made it. Browser and design agents never move.
    bool movesWithProject(HarnessProvider provider) const;
    // Moves the conversations one after another to the target, each from
    // the account `source` gives for it; one that closed meanwhile is left out.
    static QFuture<ProjectProfileSwitchReport>
    moveProfile(const std::vector<QPointer<HarnessSession>>& conversations, const SessionProfileSwitch::Target& target,
                const std::function<EngineSessionHome(const HarnessSession&)>& source);
    // Moves this idle conversation; a failure becomes a note and the result.
    QFuture<ProjectProfileSwitchReport::Result> applyProfileMove(const SessionProfileSwitch::Target& target,
                                                                 const EngineSessionHome& source);
    // Asks the host to move the conversations one after another to its
    // account of that name (none: its default account).
    static QFuture<ProjectProfileSwitchReport> moveRemoteProfile(const std::vector<QPointer<HarnessSession>>& conversations,
                                                                 const std::optional<QString>& profile,
                                                                 const std::shared_ptr<HostdClient>& client);
    QFuture<ProjectProfileSwitchReport::Result> moveRemote(const std::optional<QString>& profile,
                                                           const std::shared_ptr<HostdClient>& client);
    // Once the conversation is idle, asks the host again, for as long as it
    // answers busy (at most 300 times more).
    void waitThenMoveRemote(const std::optional<QString>& profile, const std::shared_ptr<HostdClient>& client,
                            int attempt);
    // Projects whose whole-project account change runs now.
    static QSet<QUuid>& wholeProjectSwitches();
    // Waits before asking the host again: the first time, and every later time.
    std::chrono::milliseconds remoteMoveFirstDelay {300};
    std::chrono::milliseconds remoteMoveRetryDelay {2000};

    // ---- Engine process --------------------------------------------------------------
    std::optional<QUuid> processID() const override { return m_processID; }
    QUuid processGeneration() const { return m_processGeneration; }
    QSet<QUuid> retiredProcessIDs;
    // The launch request the next start would use (without session ids).
    SpawnArgs baseSpawnArgs() const;
    SpawnArgs claudeSpawnArgs(SpawnArgs args) const;
    SpawnArgs codexSpawnArgs(SpawnArgs args) const;
    SpawnArgs geminiSpawnArgs(SpawnArgs args);
    // The MCP servers of this conversation's engine: name → server entry; the
    // project's `.mcp.json` as last gathered.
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
    void removeItem(std::size_t index) override;
    RowIDFloor archivedIDFloor() const override;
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
    using Owned = std::vector<std::unique_ptr<HarnessSession>>;
    // Lets go of a conversation that left the registry once the event loop turns.
    static void retire(std::unique_ptr<HarnessSession> conversation);
    // A new conversation of the project, not registered.
    static std::unique_ptr<HarnessSession> make(const Project& project, const std::optional<QUuid>& parentID,
                                                const QUuid& id = QUuid::createUuid());
    // Removes the other top-level, idle holders of the target's Claude
    // session from the list, closing them; their ids.
    static QSet<QUuid> fold(Owned& list, HarnessSession& target);
    static std::optional<QUuid> closeConversation(const QUuid& id, const QUuid& projectID, bool keepWorker);
    // Lets go of the kept closed workers whose opener left the project's list.
    static void dropClosedWorkers(const QUuid& projectID);
    // The project's stored conversations, rebuilt; sets the selection.
    static Owned restore(const Project& project);
    void apply(const Stored& record, const Project& project, SessionArchive& archive);
    // Takes the stored record's defined agent from the library's read on the host layer's pool. The agent
    // decides the engine, its role and its tools: until it is in, a send waits for it and the queue stays.
    void awaitAgent(const QString& nameOrSlug, const QString& projectPath);
    static void writeStored(const QUuid& projectID);
    static void archiveDirtySessions(const QUuid& projectID);
    static std::optional<EngineTurn> remoteTurn(const Json& object, const QString& state);
    // Forgets what the engine's last run left: retrieval sent, result, start
    // error, refusals and the core's row bookkeeping (its counters go on).
    void clearEngineState();
    // A session taken over from elsewhere starts without launch choices or
    // pins, pinned to the registered account whose home holds it.
    void takeOverSession(HarnessProvider engine, const std::optional<SessionProvenance>& provenance,
                         const std::optional<QString>& transcriptPath);
    // The role the conversation now runs: its main role when the person
    // chooses it, else its override.
    void takeRole(const ThreadRole& role);
    // The same rows in every field, those that row equality leaves out included.
    static bool sameRemoteRows(const std::vector<HarnessItem>& a, const std::vector<HarnessItem>& b);
    // Gives an engine session without an account pin the account whose home holds it.
    void migrateProfilePins(const std::optional<QUuid>& preferred, const std::optional<Project>& project);
    // Every live conversation of every project.
    static std::vector<HarnessSession*> allConversations();
    // Every conversation of the live sources, in the order they were added.
    static std::vector<HarnessSession*> sourcedConversations();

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
    // The journal's turn in progress; none without a journal.
    std::optional<EngineTurn> activeTurn() const;
    // This conversation's project as the project store holds it.
    std::optional<Project> storedProject() const;
    // The role the conversation asks for before its engine history has a say.
    std::optional<ThreadRole> chosenRole() const;
    // An engine session or transcript rows exist.
    bool hasEngineHistory() const;
    void chooseRemoteRole(const ThreadRole& role);
    void applyMainRole(const ThreadRole& role);
    // Gives the conversation this one's permission, draft, pasted texts and attachments.
    void handOverComposer(HarnessSession& target);
    // The role an engine builder takes its model and effort from.
    std::optional<ThreadRole> launchRole() const;
    // The defined agent's tool allow-list; none without one or when it lists none.
    std::optional<QStringList> agentTools() const;
    std::optional<QString> codexTurnEffort(const QString& prompt, bool hasAttachments) const;
    // The system prompt of a project conversation on Claude; on Codex and
    // agy, with the MCP server names the engine can reach.
    QString claudeSystemPrompt(bool designStudio) const;
    QString threadSystemPrompt(HarnessProvider provider, bool designStudio, const QSet<QString>& mcpNames) const;
    // The project and conversation blocks every engine's prompt ends with,
    // from the files as last gathered.
    QString projectBlocks() const;
    // Reads the prompt's files on the host layer's pool; an engine start
    // takes them into m_promptFiles first.
    QFuture<ProjectPromptFiles> gatherPromptFiles() const;
    QString agentBriefing() const;
    QString isolationBriefing() const;
    QString standaloneBriefing(bool mcpAvailable) const;
    void closeOpenQuestions();
    void offerAgyQuotaRetry();
    void answerAgyQuotaQuestion(const QString& id, const UserQuestionRequest::Answers& answers);
    void cancelAgyQuotaRetry();

    // After a native account move whose first turn found no session: the
    // turn goes again in a fresh session carrying the summary.
    bool retryProfileHandoff(HarnessProvider provider);
    // Runs `step` on each conversation strictly one after another, starting
    // from the event loop (one that closed meanwhile is left out), and
    // reports what each step gave.
    using ProfileMoveStep = std::function<QFuture<ProjectProfileSwitchReport::Result>(HarnessSession&)>;
    static QFuture<ProjectProfileSwitchReport> moveEach(const std::vector<QPointer<HarnessSession>>& conversations,
                                                        const QString& profileName, ProfileMoveStep step);
    // The whole-project change of a project on a server: its host moves the conversations.
    static void changeWholeRemoteProfile(HarnessProvider provider, const std::optional<QUuid>& profileID,
                                         const Project& project, const std::function<void()>& commitDefault);
    // Pins a new engine session to the account it was launched on.
    void pinNewSession(HarnessProvider provider, const std::optional<QString>& previousID,
                       const std::optional<QString>& cliID);
    // Records an engine session id started in the project.
    void remember(const QString& sessionID);
    SessionProfileSwitch::Request switchRequest(const SessionProfileSwitch::Target& target, bool confirmed,
                                                const std::optional<EngineSessionHome>& source) const;
    QFuture<void> stopForSwitch();
    void archiveForSwitch();
    void commitSwitch(const SessionProfileSwitch::Outcome& outcome, const SessionProfileSwitch::Request& request,
                      const std::function<void()>& commitDefault);
    QString derivedTitle(const HarnessItem& row) const;
    // Ends once every given process has exited (at once for none).
    static QFuture<void> processesExited(const std::vector<QPointer<ChildProcess>>& processes);
    void writeBrowserState();
    // Whether the conversation keeps a record in its project's session archive.
    bool isArchived() const;
    QFuture<void> loadEarlierRemote(int limit);
    // The engine's own compaction: a "/compact" turn (Claude Code when
    // `claude`, else agy), Codex's app-server, or the summary hand-off.
    QFuture<EngineCompactOutcome> compactThroughTurn(bool claude);
    QFuture<EngineCompactOutcome> compactThroughAppServer();
    QFuture<EngineCompactOutcome> compactThroughHandoff();
    // A numbered compaction note ("compact-<n>-<UUID>"), saved.
    void appendEngineCompactNote(const QString& text);
    // Shows the "/compact" row sent from row `from` on as a compaction request.
    void relabelCompactRequest(std::size_t from);
    // Marks a transcript compaction as running; the returned end clears the
    // mark, shows its message (when it has one) and gives the future its result.
    using CompactionEnd = std::function<void(bool compacted, const std::optional<QString>& message)>;
    std::pair<QFuture<bool>, CompactionEnd> beginTranscriptCompaction();
    // Root rows (rows without parent) among the live rows.
    qint64 liveRootRows() const;
    void retractPendingCompletion();
    // A failed integration is told where the person sees it: a note in the
    // owner's transcript, and the card until an integration succeeds.
    void integrationFailed(const QString& reason);
    void prepareWorktree(const EngineTurn& turn);
    void startWorkspaceCleanup(QPointer<ChildProcess> stopped);
    void listWorktreeChanges(EngineTurn::State state);
    // Takes a guarded turn's snapshot before it, once the previous turn has
    // settled, then delivers the turn if it is still the one to deliver.
    void beginDesignTurnGuard(const EngineTurn& turn);
    void deliverDrainedTurn(const EngineTurn& turn);
    // Compares the Work project after the turn with the snapshot before it and
    // publishes what changed, merged into what is pending.
    void settleDesignTurnGuard(const DesignTurnWrites& writes);
    // Tells the opener how the turn ended: the worker's open question, and a
    // line in the parent's pending context unless the parent integrates it.
    void reportUp();
    // The line a finished turn reports to the conversation that opened it.
    QString turnReport() const;
    // A draft joins its project's list as its first turn is queued.
    void registerDraft();
    void logLifecycle(const QString& event) const;
    void setQuestion(std::optional<QString> question);
    void clearSessionID(HarnessProvider provider);
    void busyChanged(bool wasBusy);

    std::vector<HarnessItem> m_items;
    Archive m_archive;
    bool m_transcriptCompactionInProgress = false;
    bool m_earlierPageLoading = false;
    std::optional<QDateTime> m_compactionSnoozedUntil;
    qint64 m_compactionSnoozedRootRows = 0;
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
    bool m_hasUnseenReply = false;
    std::optional<QString> m_question;
    QString m_draft;
    // Bumped by each change of the draft; a pending save writes only the last one.
    quint64 m_draftRevision = 0;
    quint64 m_draftSaved = 0;
    void saveDraftSoon();
    void saveDraft();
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
    std::optional<QString> m_integrationFailure;
    QStringList m_unintegratedFiles;
    bool m_readingBackWorkspace = false;
    std::optional<QString> m_name;
    std::optional<QString> m_automaticTitle;
    QUuid m_browserConversationID = QUuid::createUuid();
    std::optional<EngineWorkspace> m_isolatedWorkspace;
    std::optional<QFuture<EngineWorkspace>> m_workspaceIntegrationTask;
    QFuture<void> m_workspaceCleanupTask;
    struct TitleCache {
        QString id;
        qsizetype length = 0;
        QString title;
    };
    mutable std::optional<TitleCache> m_titleCache;

    mutable std::optional<std::pair<ReplyLanguage::LanguageFingerprint, std::optional<QString>>> m_languageCache;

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
    // Tokens of the pending drain task and of the retrieval or the prompt's
    // file reads in flight; a task whose token was replaced gives up.
    std::optional<QUuid> m_retrievalTask;
    std::optional<DesignTurnDiff> m_designTurnDiff;
    std::optional<DesignTurnGuard::Snapshot> m_designTurnBefore;
    // The latest settling of a design turn; the next turn waits for it.
    QFuture<void> m_designTurnPending;
    std::optional<AgyQuotaRetry> m_agyQuotaRetry;
    bool m_agyQuotaPaused = false;
    // The pending wait for the quota's reset; a timer whose token was replaced gives up.
    std::optional<QUuid> m_agyQuotaTimer;
    std::shared_ptr<ClaudePrewarm> m_prewarm;
    // The title when the warm process started: its launch named the thread so.
    std::optional<QString> m_prewarmTitle;
    std::optional<QUuid> m_retrievalID;
    ProjectPromptFiles m_promptFiles;
    // The defined agent the stored record names while its definitions are read, and what was asked for
    // meanwhile: the sends, in order, and a warm process.
    std::optional<QString> m_awaitedAgent;
    std::vector<std::function<void()>> m_sendsAwaitingAgent;
    bool m_warmUpAwaitingAgent = false;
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
