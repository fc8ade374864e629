#pragma once

#include "core/Agent/AgentProcessPolicy.h"
#include "core/Brisenta/EngineEnvironmentHooks.h"
#include "core/Brisenta/EngineLauncher.h"
#include "core/Brisenta/SpawnArgs.h"
#include "core/Foundation/Json.h"
#include "core/Harness/HarnessProvider.h"
#include "core/Harness/ThreadOptions.h"
#include "core/Harness/UserQuestionRequest.h"

#include <QFuture>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace mirovanti {

class ChildProcess;

// The agent process broker: the one place that starts, feeds, steers and
// stops the engine CLIs. A Claude conversation keeps one long-lived
// stream-JSON process; Codex and agy run one process per turn, resumed by the
// thread or conversation id the engine reported. Every line an engine prints,
// and the broker's own events (JSON objects whose "type" begins with "_"),
// reach the session's receiver as text, on the main thread, where all of the
// broker lives.
class BrisentaAgent : public QObject {
    Q_OBJECT
public:
    using SpawnArgs = mirovanti::SpawnArgs;
    using Receiver = std::function<void(const QString& text)>;

    // The outcome of a control request: the response object, or the error.
    struct ControlOutcome {
        Json response;
        std::exception_ptr error;
    };
    using ControlReply = std::function<void(const ControlOutcome& outcome)>;

    static BrisentaAgent& shared();

    explicit BrisentaAgent(QObject* parent = nullptr);
    ~BrisentaAgent() override;

    // Called whenever the broker builds an engine launch's environment; the
    // application replaces them at start-up.
    static EngineEnvironmentHooks& environmentHooks();
    // Logs once per run when an engine starts without the application's hooks.
    static void noteDefaultHooks(const QString& engine);
    // Completes the request's PATH for its executable; throws BrisentaError
    // when the interpreter its script names cannot be found.
    static void settleEnginePath(EngineLaunchRequest& request);

    EngineLauncher& launcher() const { return *m_launcher; }
    void setLauncher(std::shared_ptr<EngineLauncher> launcher) { m_launcher = std::move(launcher); }

    // How long a control request waits for its response by default.
    std::chrono::milliseconds controlTimeout {10000};
    // SIGKILL follows SIGTERM after this many seconds when the broker stops processes.
    double terminationGrace = 5.0;

    // ---- Sessions and spawn -------------------------------------------------------

    // Starts the engine `args` name and returns the broker session id; throws
    // BrisentaError with the sentence to show when it cannot start.
    QUuid spawn(const SpawnArgs& args, Receiver onEvent);
    // Whether two requests would start the same engine configuration.
    static bool sameConfiguration(const SpawnArgs& a, const SpawnArgs& b);

    // ---- Messages ----------------------------------------------------------------

    // Claude: one user message line. Codex and agy: runs the turn, or queues it
    // behind the running one. True when the message was taken.
    bool write(const QUuid& sessionID, const QString& text, const std::vector<HarnessImagePayload>& images = {},
               const std::optional<QUuid>& turnID = std::nullopt);
    // A Claude user message of content blocks (text and images).
    bool write(const QUuid& sessionID, const Json& blocks, const std::optional<QUuid>& turnID);
    // A message into the running Claude turn; none when the session cannot
    // take one, else whether it was written.
    std::optional<bool> steer(const QUuid& sessionID, const Json& blocks, const QUuid& turnID);

    // ---- Control requests and questions -------------------------------------

    // Sends a control request to a running Claude process. The outcome
    // reaches `reply` exactly once; without `reply`, failures arrive as
    // "_control_error" events.
    void control(const QUuid& sessionID, const Json& request, std::optional<std::chrono::milliseconds> timeout,
                 bool preventsIdleRelease, ControlReply reply);
    // The same, awaited: the response object, or the error as the exception.
    QFuture<Json> requestControl(const QUuid& sessionID, const Json& request,
                                 std::optional<std::chrono::milliseconds> timeout = std::nullopt,
                                 bool preventsIdleRelease = false);
    // Every conversation runs with full access, whatever `mode` says.
    void setPermissionMode(const QUuid& sessionID, const QString& mode);
    void setModel(const QUuid& sessionID, const QString& model);
    // True when the question was open, took these answers and the reply was written.
    bool answerQuestion(const QUuid& sessionID, const QString& requestID, const UserQuestionRequest::Answers& answers);

    // ---- Process lifetime -----------------------------------------------------

    // Ends the running turn and keeps the conversation.
    void interrupt(const QUuid& sessionID);
    // Ends the session; an idle release stops only the engine and its MCP
    // servers and remembers the rest for a later kill. Returns the stopped
    // child process (null once it has ended) for a standard handle.
    QPointer<ChildProcess> kill(const QUuid& sessionID, bool idle);
    // Stops every engine process at quit; returns the identities it signalled.
    std::vector<AgentProcessPolicy::Identity> terminateAll();
    // The quit: SIGTERM to every engine tree and every agent tree launched in
    // this run; blocks until they have ended or 5 s have passed, then kills
    // what still runs.
    void terminateAllBeforeQuit();
    bool canReleaseIdle(const QUuid& sessionID) const;
    bool isRunning(const QUuid& sessionID) const;
    void replaceReceiver(const QUuid& sessionID, Receiver onEvent);
    static Json closedEvent(const EngineExit& exit);

    // The Codex home whose MCP servers a launch maps: the launch's own
    // CODEX_HOME, else the one its account hook sets, else the shared home.
    static QString codexHome(const SpawnArgs& args);

    // The reasoning effort of the session's next Codex turn.
    void setCodexEffort(const QUuid& sessionID, const std::optional<QString>& effort);

    // ---- Command lines and tool rules -------------------------------------------

    // The whole command line of a long-lived Claude process (no executable).
    static QStringList claudeArguments(const SpawnArgs& args);
    // The briefing as a file in the support folder's "prompts" (named by its
    // digest), or on the command line when that file cannot be written.
    static QStringList systemPromptArguments(const QString& prompt);
    // `dir` then `dirs`, non-empty ones, each once, in order.
    static QStringList referenceDirectories(const std::optional<QString>& dir, const QStringList& dirs);
    static QStringList addDirArguments(const QStringList& dirs);
    // Deny rules making `paths` read-only except `writableRoot` and below it.
    static QStringList readOnlyRules(const QStringList& paths, const std::optional<QString>& writableRoot);
    // The requested options an engine cannot honour, to show the person.
    static QStringList unsupportedSpawnOptions(HarnessProvider provider, const SpawnArgs& args);
    // The one choice an engine runs with: full access.
    static PermissionChoice permissionChoice(const std::optional<QString>& stored, HarnessProvider provider);

    struct CodexSpawnMapping {
        QStringList overrides;   // "-c" values
        QStringList unsupported; // requested options Codex cannot honour
    };
    // `profile`: MCP server name to its transport in the account's config.toml.
    static CodexSpawnMapping codexSpawnMapping(const SpawnArgs& args, const QMap<QString, QString>& profile);
    static QString codexSandbox(const std::optional<QString>& stored);
    static QStringList codexArguments(const std::optional<QString>& threadID, const QString& sandbox,
                                      const std::optional<QString>& effort, const std::optional<QString>& model,
                                      const std::optional<QString>& cwd, const std::optional<QString>& referenceDir,
                                      const QStringList& mcpConfig, const std::vector<HarnessImagePayload>& images,
                                      const QString& text);
    // The event that closes a Codex turn, from its last "turn.completed" or
    // "turn.failed" line and the exit status.
    static QString codexExitEvent(const std::optional<QString>& terminal, qint32 status);

    struct GeminiSpawnMapping {
        QStringList unsupported;
    };
    static GeminiSpawnMapping geminiSpawnMapping(const SpawnArgs& args);
    static QStringList geminiArguments(const QString& prompt, const std::optional<QString>& model,
                                       const std::optional<QString>& effort, const std::optional<QString>& threadID,
                                       const QString& cwd, const std::optional<QString>& referenceDir,
                                       const QStringList& referenceDirs);
    // The event that closes an agy turn, from its last "result" line and the exit status.
    static QString geminiExitEvent(const std::optional<QString>& terminal, qint32 status);

private:
    struct Session;
    struct TurnRun;

    std::shared_ptr<Session> session(const QUuid& sessionID) const;
    void send(const Json& event, const QUuid& sessionID);
    static void deliver(const std::shared_ptr<Session>& session, const QString& text);

    QUuid spawnClaude(const SpawnArgs& args, Receiver onEvent);
    void claudeExited(const QUuid& sessionID, const EngineExit& exit);
    void receiveLine(const QString& line, const QUuid& sessionID);
    bool writeContent(const QUuid& sessionID, const Json& content, const std::optional<QUuid>& turnID);
    bool replyToTool(const QUuid& sessionID, const QString& requestID, const Json& response);
    void cancelQuestions(const QUuid& sessionID);
    void settleControl(const QUuid& sessionID, const std::shared_ptr<Session>& session, const Json& response,
                       const QString& line);

    QUuid spawnTurns(const SpawnArgs& args, Receiver onEvent, bool gemini);
    void runTurn(const QUuid& sessionID, const QString& prompt, const std::vector<HarnessImagePayload>& images);
    void turnLine(const std::shared_ptr<TurnRun>& run, const QString& line, bool isError);
    void turnExited(const std::shared_ptr<TurnRun>& run, const EngineExit& exit);
    void runNextQueuedTurn(const QUuid& sessionID);

    void sweep(const AgentProcessPolicy::Identity& identity) const;
    void recordIdentity(const std::shared_ptr<Session>& session) const;

    static QStringList sharedUnsupported(const SpawnArgs& args, bool toolChoiceHook);

    QHash<QUuid, std::shared_ptr<Session>> m_sessions;
    QHash<QUuid, QSet<AgentProcessPolicy::Identity>> m_retiredGroups;
    std::shared_ptr<EngineLauncher> m_launcher;
};

} // namespace mirovanti
