// The broker's sessions, the Claude start and event delivery.
#include "core/Brisenta/BrisentaAgent.h"

#include "core/Agent/CodexMCPConfig.h"
#include "core/Agent/ShellEnvironment.h"
#include "core/Brisenta/BrisentaError.h"
#include "core/Brisenta/BrisentaPrompts.h"
#include "core/Brisenta/BrisentaSession.h"
#include "core/Brisenta/ExecutableLookup.h"
#include "core/Brisenta/FoundationEngineLauncher.h"
#include "core/Session/TurnLatency.h"
#include "core/Remote/PhoneLog.h"

#include <QDir>
#include <QFileInfo>

namespace mirovanti {

namespace {

// Variables that would make a child Claude believe it runs nested inside one.
const char* const nestingVariables[] = {"CLAUDECODE", "CLAUDE_CODE_CHILD_SESSION", "CLAUDE_CODE_SESSION_ID",
                                        "CLAUDE_CODE_ENTRYPOINT", "CLAUDE_CODE_EXECPATH"};

} // namespace

BrisentaAgent& BrisentaAgent::shared()
{
    static BrisentaAgent* broker = new BrisentaAgent; // lives as long as the app
    return *broker;
}

BrisentaAgent::BrisentaAgent(QObject* parent)
    : QObject(parent)
    , m_launcher(std::make_shared<FoundationEngineLauncher>())
{
}

// Releases the tables and signals nothing.
BrisentaAgent::~BrisentaAgent() = default;

EngineEnvironmentHooks& BrisentaAgent::environmentHooks()
{
    static EngineEnvironmentHooks hooks;
    return hooks;
}

void BrisentaAgent::noteDefaultHooks(const QString& engine)
{
    // One flag covers all engines, so only the first engine started under the default hooks is
    // named in the log.
    static bool warnedDefaultHooks = false;
    if (!environmentHooks().isDefault || warnedDefaultHooks)
        return;
    warnedDefaultHooks = true;
    PhoneLog::lifecycle(QStringLiteral("engine-hooks-default"), QStringLiteral("provider=") + engine);
}

void BrisentaAgent::settleEnginePath(EngineLaunchRequest& request)
{
    const auto missing = ShellEnvironment::settleEnginePath(request.environment, request.executable);
    if (!missing)
        return;
    // Node gets its own sentence with install examples; any other missing program is named in the
    // general sentence below.
    if (*missing == QLatin1String("node"))
        throw BrisentaError(QStringLiteral("this engine needs Node.js, which Mirovanti couldn't find on this computer. "
                                           "Install Node.js (for example `brew install node` or nvm), then try again."));
    throw BrisentaError(QStringLiteral("this engine needs %1, which Mirovanti couldn't find on this computer. "
                                       "Install it, then try again.")
                            .arg(*missing));
}

std::shared_ptr<BrisentaAgent::Session> BrisentaAgent::session(const QUuid& sessionID) const
{
    return m_sessions.value(sessionID);
}

void BrisentaAgent::deliver(const std::shared_ptr<Session>& session, const QString& text)
{
    // A copy: the receiver may replace itself or end the session while it runs.
    const Receiver receiver = session->onEvent;
    if (receiver)
        receiver(text);
}

void BrisentaAgent::send(const Json& event, const QUuid& sessionID)
{
    const auto target = session(sessionID);
    if (!target)
        return;
    // An event that cannot be serialized still reaches the receiver, as an empty object, instead
    // of throwing into the engine callback that sent it. An event for an unknown session is
    // dropped above.
    QString text = QStringLiteral("{}");
    try {
        text = QString::fromUtf8(dumpJson(event));
    } catch (const std::exception&) {
    }
    deliver(target, text);
}

QUuid BrisentaAgent::spawn(const SpawnArgs& args, Receiver onEvent)
{
    // The engine follows from the provider or from the last path component of the command, so
    // "/opt/bin/codex" gives "codex" and runs Codex even if the provider says otherwise. The
    // gemini test comes first and wins over the codex one; whatever matches neither starts Claude.
    const QStringList pieces = args.command.value_or(QString()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QString name = pieces.isEmpty() ? QString() : pieces.last();
    if (args.provider == QLatin1String("gemini") || name.startsWith(QLatin1String("agy")))
        return spawnTurns(args, std::move(onEvent), true);
    if (args.provider == QLatin1String("codex") || name.startsWith(QLatin1String("codex")))
        return spawnTurns(args, std::move(onEvent), false);
    return spawnClaude(args, std::move(onEvent));
}

QUuid BrisentaAgent::spawnClaude(const SpawnArgs& args, Receiver onEvent)
{
    const QString home = QDir::homePath();
    const QString executable = args.command ? *args.command
                                            : ExecutableLookup::which(QStringLiteral("claude"), std::nullopt, home)
                                                  .value_or(QStringLiteral("claude"));
    QStringList arguments = claudeArguments(args);
    std::optional<QString> workingDirectory = args.cwd;
    // The artifact folder becomes the working directory only if it exists after mkpath; otherwise
    // args.cwd stays. The artifact briefing is added in both cases.
    if (args.artifactFile && !args.artifactFile->isEmpty()) {
        QDir().mkpath(*args.artifactFile);
        if (QFileInfo(*args.artifactFile).isDir())
            workingDirectory = args.artifactFile;
        arguments << systemPromptArguments(BrisentaPrompts::artifactSystemPrompt(*args.artifactFile)
                                           + BrisentaPrompts::craft());
        // claudeArguments has already added --model when one was requested, so this default
        // applies only without one and the option is not given twice.
        if (!args.model)
            arguments << QStringLiteral("--model") << QStringLiteral("opus");
    }

    // The environment is built in layers, and a later insert replaces an earlier value: the
    // process environment, PATH, the account hook, the base URL and token, then the caller's
    // extras. Moving a step changes which source wins.
    Environment environment = processEnvironment();
    QStringList path;
    // The tool folder goes first so its scripts are found before programs of the same name
    // elsewhere: "/t" and "/usr/bin:/bin" give "/t:/usr/bin:/bin". Empty parts are left out
    // because an empty PATH entry means the current directory.
    for (const QString& part : {args.toolDirectory.value_or(QString()), ShellEnvironment::path()})
        if (!part.isEmpty())
            path << part;
    environment.insert(QStringLiteral("PATH"), path.join(QLatin1Char(':')));
    noteDefaultHooks(QStringLiteral("claude"));
    environmentHooks().claude(args.profileID, args.cwd, environment);
    if (args.baseURL && !args.baseURL->isEmpty())
        environment.insert(QStringLiteral("ANTHROPIC_BASE_URL"), *args.baseURL);
    if (args.authToken && !args.authToken->isEmpty())
        environment.insert(QStringLiteral("ANTHROPIC_AUTH_TOKEN"), *args.authToken);
    environment.insert(args.extraEnvironment);
    // Set after the extras, so they cannot switch the connectors back on for a session that must
    // not have them.
    if (!args.profileConnectors)
        environment.insert(QStringLiteral("ENABLE_CLAUDEAI_MCP_SERVERS"), QStringLiteral("false"));
    // Removed after the last insert, so none of the layers above can bring one back.
    for (const char* variable : nestingVariables)
        environment.remove(QString::fromLatin1(variable));

    const QUuid id = QUuid::createUuid();
    EngineLaunchRequest request {executable,
                                 arguments,
                                 environment,
                                 workingDirectory,
                                 args.toolDirectory,
                                 EngineStdinMode::pipe,
                                 id,
                                 QStringLiteral("claude")};
    // Counts UTF-8 bytes of the caller's system prompt only; the artifact briefing is not
    // included.
    if (args.timing)
        args.timing->mark(QStringLiteral("spawn_start"),
                          {{"briefing_bytes", args.systemPrompt ? args.systemPrompt->toUtf8().size() : 0}});
    std::shared_ptr<EngineProcessHandle> handle;
    try {
        settleEnginePath(request);
        // The callbacks hold a guarded pointer and the id, not the session itself. Once the broker
        // is destroyed they do nothing, and an event for a session that has left the table finds
        // no receiver.
        const QPointer<BrisentaAgent> self(this);
        handle = m_launcher->launch(
            request,
            [self, id](const QString& line, bool isError) {
                if (!self)
                    return;
                // Standard error is wrapped as an event of the broker's own, so it cannot be
                // mistaken for the engine's JSON lines, which go to receiveLine.
                if (isError)
                    self->send({{"type", "_stderr"}, {"text", line.toStdString()}}, id);
                else
                    self->receiveLine(line, id);
            },
            [self, id](const EngineExit& exit) {
                if (self)
                    self->claudeExited(id, exit);
            });
    } catch (const std::exception& error) {
        // A std::exception from settling the PATH or from the launch becomes one error that names
        // the executable. No session has been inserted yet, so there is nothing to undo.
        throw BrisentaError(QStringLiteral("couldn't start %1: %2").arg(executable, QString::fromUtf8(error.what())));
    }
    if (args.timing)
        args.timing->mark(QStringLiteral("spawn"));

    auto created = std::make_shared<Session>();
    created->handle = handle;
    created->onEvent = std::move(onEvent);
    // The session has to be in the table before the first prompt is written, because write is
    // given only the id.
    m_sessions.insert(id, created);
    recordIdentity(created);
    if (args.initialPrompt && !args.initialPrompt->isEmpty())
        write(id, *args.initialPrompt);
    return id;
}

void BrisentaAgent::claudeExited(const QUuid& sessionID, const EngineExit& exit)
{
    // The closing event goes out while the session is still in the table, since send finds the
    // receiver there. The receiver may end the session itself during this call, which is why take
    // can come back empty.
    send(closedEvent(exit), sessionID);
    const auto ended = m_sessions.take(sessionID);
    if (!ended)
        return;
    // Keeps the recorded process identities reachable under the session id after the session is
    // gone.
    m_retiredGroups.insert(sessionID, ended->processGroups);
    // The waiting replies are moved out before the first one runs, so a reply that calls back into
    // the broker cannot meet them again. Each gets the error, so no control request is left
    // unanswered when the process ends.
    const auto waiting = std::exchange(ended->controlReplies, {});
    const auto error = std::make_exception_ptr(BrisentaError(QStringLiteral("The agent session ended.")));
    for (const ControlReply& reply : waiting)
        reply({Json(), error});
}

void BrisentaAgent::recordIdentity(const std::shared_ptr<Session>& session) const
{
    if (!session->handle)
        return;
    // Nothing is recorded when there is no pid or when no identity can be obtained for it, as the
    // process may already have ended.
    if (const auto pid = session->handle->pid())
        if (const auto identity = AgentProcessPolicy::Identity::of(*pid))
            session->processGroups.insert(*identity);
}

bool BrisentaAgent::sameConfiguration(const SpawnArgs& a, const SpawnArgs& b)
{
    // Works on copies and clears what belongs to a single start: the first prompt, its images and
    // the timing. Two requests that differ only in these count as the same configuration.
    auto configuration = [](SpawnArgs args) {
        args.initialPrompt.reset();
        args.images.clear();
        args.timing.reset();
        return args;
    };
    return configuration(a) == configuration(b);
}

QStringList BrisentaAgent::unsupportedSpawnOptions(HarnessProvider provider, const SpawnArgs& args)
{
    switch (provider) {
    case HarnessProvider::claude:
        return {};
    case HarnessProvider::codex:
        // Codex needs the account's MCP transports before its options can be judged, so this reads
        // the configuration of the home the launch would use.
        return codexSpawnMapping(args, CodexMCPConfig::codexProfileTransports(codexHome(args))).unsupported;
    case HarnessProvider::gemini:
        return geminiSpawnMapping(args).unsupported;
    }
    return {};
}

QString BrisentaAgent::codexHome(const SpawnArgs& args)
{
    const QString variable = QStringLiteral("CODEX_HOME");
    if (args.extraEnvironment.contains(variable))
        return args.extraEnvironment.value(variable);
    // The account hook runs on a scratch environment just to see whether it sets the variable; no
    // launch is touched. The variable counts as set even when its value is empty.
    Environment account;
    environmentHooks().codex(args.profileID, args.cwd, account);
    return account.contains(variable) ? account.value(variable) : environmentHooks().codexSharedHome();
}

PermissionChoice BrisentaAgent::permissionChoice(const std::optional<QString>&, HarnessProvider provider)
{
    // The stored choice is deliberately unused. The provider's list must not be empty, because
    // front() on an empty list is undefined.
    return permissionChoices(provider).front();
}

QString BrisentaAgent::codexSandbox(const std::optional<QString>& stored)
{
    // The fallback applies when the choice carries no Codex sandbox; the stored value has no
    // influence on the result.
    return permissionChoice(stored, HarnessProvider::codex).codexSandbox().value_or(QStringLiteral("danger-full-access"));
}

Json BrisentaAgent::closedEvent(const EngineExit& exit)
{
    // For a signal the status serves as the signal number too: a status of 9 gives both
    // "exitCode": 9 and "signal": 9, while a normal exit with 1 gives only "exitCode": 1.
    Json event = {{"type", "_closed"}, {"exitCode", exit.status}};
    if (exit.reason == EngineExit::Reason::signal)
        event["signal"] = exit.status;
    return event;
}

} // namespace mirovanti
