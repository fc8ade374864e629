// Engine start: the launch request every engine starts from, the three
// engines' builders, and the receiver that feeds the session core.

#include "app/Harness/Session/HarnessSession.h"

#include "app/Agent/BrowserControlServer.h"
#include "core/Agent/ClaudeMCPServers.h"
#include "core/Agent/CodexMCPConfig.h"
#include "core/Agent/ToolChoiceHook.h"
#include "core/Brisenta/BrisentaAgent.h"
#include "app/Brisenta/ClaudePrewarm.h"
#include "core/Design/DesignKnowledgeMCP.h"
#include "core/Design/DesignStudioMCP.h"
#include "core/Engines/GeminiMCPConfigCore.h"
#include "core/Foundation/Defaults.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Harness/TurnEffortPolicy.h"
#include "core/Models/AppEnv.h"
#include "core/Models/AppPaths.h"
#include "app/Models/EngineProfiles.h"
#include "app/Models/GeminiHooksConfig.h"
#include "app/Models/GeminiMCPConfig.h"
#include "app/Models/Project.h"
#include "core/Session/SessionCore.h"

#include <QDir>

namespace mirovanti {

namespace {

// These names go into the allow list that requestToolOptions builds for a design agent. A name of
// the form "mcp__server" with no tool after it covers the whole server, so tools added to either
// server need no entry here.
QStringList designTools()
{
    return {QStringLiteral("mcp__") + DesignKnowledgeMCP::serverName, QStringLiteral("mcp__") + DesignStudioMCP::serverName};
}

QStringList serverNames(const Json& servers)
{
    QStringList names;
    for (auto entry = servers.begin(); entry != servers.end(); ++entry)
        names << QString::fromStdString(entry.key());
    return names;
}

bool hasServer(const Json& servers, const QString& name)
{
    return servers.contains(name.toStdString());
}

// Turns an empty model or effort into an unset argument, so a role that names none doesn't hand
// the engine builders an empty string as its choice.
std::optional<QString> nonEmpty(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

} // namespace

// Launches the engine process. `resuming` matters to Claude alone: the Codex and Gemini builders
// take their resume id from m_codexThreadID and m_geminiThreadID. m_promptFiles must be filled
// beforehand, since the folder check here and the server list in sessionMCPServers both read it.
void HarnessSession::start(const std::optional<QString>& resuming)
{
    // Both refusals come before the process generation, the session id or the warm process is
    // touched, so a start that is turned down leaves that state as it was.
    if (isStrandedRemote()) {
        handleStartupFailure(RemoteOnlyError().message());
        return;
    }
    if (const std::optional<QString> gone = goneDesignFolder(m_promptFiles.workingFolderThere)) {
        handleStartupFailure(*gone);
        return;
    }
    // A warm process that has died is dropped before the arguments are built. Otherwise its
    // session id and reasoning effort would still be picked up below.
    BrisentaAgent& broker = BrisentaAgent::shared();
    if (m_prewarm && (!m_prewarm->processID() || !broker.isRunning(*m_prewarm->processID())))
        cancelPrewarm();
    // Must come before the receiver() calls below: a receiver captures the generation that is
    // current when it is made, and ignores its lines once the session has moved on to another.
    renewProcessGeneration();
    m_terminalEventIDs.clear();
    usageRunStarted = QDateTime::currentDateTimeUtc();
    const HarnessProvider engine = provider();
    // The entry is either replaced or removed, so an account from an earlier launch of this engine
    // never stays behind when this launch names none.
    if (const auto profile = launchProfileID(engine))
        launchingProfiles.insert(engine, *profile);
    else
        launchingProfiles.remove(engine);
    SpawnArgs args = baseSpawnArgs();
    // On failure the lambda returns before publishLive, so a process that never started is not
    // published.
    const auto spawn = [this, &broker](const SpawnArgs& request) {
        try {
            m_processID = broker.spawn(request, receiver());
        } catch (const std::exception& error) {
            handleStartupFailure(QString::fromUtf8(error.what()));
            return;
        }
        publishLive(projectID);
    };
    if (engine != HarnessProvider::claude) {
        args = engine == HarnessProvider::codex ? codexSpawnArgs(std::move(args)) : geminiSpawnArgs(std::move(args));
        noteSpawnDifferences(engine, args);
        spawn(args);
        return;
    }
    args = claudeSpawnArgs(std::move(args));
    const auto freshID = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(); };
    // A new session first tries the id the warm process was launched with, so that the two sets of
    // arguments can agree. A warm process that was itself started to resume has no sessionID, and
    // a fresh one is made.
    if (resuming)
        args.resume = resuming;
    else
        args.sessionID = m_prewarm && m_prewarm->args().sessionID ? m_prewarm->args().sessionID : freshID();
    setClaudeSessionID(args.resume ? args.resume : args.sessionID);
    // The warm process is taken over only when it would launch just this.
    std::optional<QUuid> taken;
    if (m_prewarm) {
        taken = m_prewarm->take(args, receiver());
        // The id borrowed above belongs to the process that was not taken, so the cold start gets
        // one of its own and the session is updated to match. A resumed session keeps its id,
        // because that id names the conversation to continue.
        if (!taken && !args.resume) {
            args.sessionID = freshID();
            setClaudeSessionID(args.sessionID);
        }
    }
    // Only a new session is recorded here, after the id is final and before a cold spawn. Doing it
    // earlier could store the warm process's id when that process was refused.
    if (!args.resume && m_claudeSessionID) {
        remember(*m_claudeSessionID);
        persistSession();
        if (m_onSessionChanged)
            m_onSessionChanged(*m_claudeSessionID);
    }
    // Released only now because building the arguments reads both: baseSpawnArgs uses the pinned
    // title, and claudeSpawnArgs the warm effort.
    m_prewarm.reset();
    m_prewarmTitle.reset();
    if (m_turnTiming)
        m_turnTiming->mark(QStringLiteral("process_selected"), {{"process_reused", taken.has_value()}});
    if (!taken) {
        spawn(args);
        return;
    }
    // A process that was taken over already runs and bypasses the spawn lambda, so its id is
    // stored and its state published here instead.
    m_processID = taken;
    publishLive(projectID);
}

void HarnessSession::warmUp()
{
    // Asked twice, before the prompt files are read and again when they arrive. In between a turn
    // may have begun, the conversation may have closed, or the engine may have changed.
    const auto wanted = [this] {
        if (remoteLink || isStrandedRemote() || switchingProfile || isQuitting() || m_awaitedAgent)
            return false;
        const auto selection = engineResolution().selection;
        if (!selection || selection->role.provider != HarnessProvider::claude || provider() != HarnessProvider::claude)
            return false;
        // A worker starts only once its isolated workspace exists.
        if (m_processID || m_isBusy || isClosed || isHiddenBrowserSession || (parentID && !m_isolatedWorkspace))
            return false;
        const auto& warm = m_prewarm;
        // A live warm process is kept; one that has ended does not count and may be replaced.
        return !(warm && warm->processID() && BrisentaAgent::shared().isRunning(*warm->processID()));
    };
    // Warmed for the defined agent's engine once it is in.
    m_warmUpAwaitingAgent = m_awaitedAgent.has_value();
    // While an agent definition is awaited, this returns with the flag set, and awaitAgent calls
    // warmUp again once the definition has been read.
    if (!wanted())
        return;
    // The warm process is briefed like a start: its prompt's files are read away from the window's thread.
    receivedBy(this, gatherPromptFiles()).then(this, [this, wanted](const ProjectPromptFiles& files) {
        if (!wanted() || goneDesignFolder(files.workingFolderThere))
            return;
        // Stored before the arguments are built, because sessionMCPServers reads the project's
        // server file from this member.
        m_promptFiles = files;
        cancelPrewarm();
        // Set after cancelPrewarm, which clears it, and before baseSpawnArgs, which puts it into
        // THREAD_NAME.
        m_prewarmTitle = title();
        SpawnArgs args = claudeSpawnArgs(baseSpawnArgs());
        // A fresh id lives only in the warm process's arguments for now. m_claudeSessionID stays
        // unset until start() adopts it, so warming up alone gives the conversation no session.
        if (m_claudeSessionID)
            args.resume = m_claudeSessionID;
        else
            args.sessionID = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
        try {
            m_prewarm = ClaudePrewarm::make(args, std::chrono::seconds(600), BrisentaAgent::shared());
        } catch (const std::exception& error) {
            // Failing to warm up costs only time: with m_prewarm empty, the next start() spawns a
            // process in the ordinary way. That is why it is logged and not shown as a failed
            // turn.
            qInfo("Mirovanti: no warm Claude process: %s", error.what());
            cancelPrewarm();
        }
    });
}

void HarnessSession::cancelPrewarm()
{
    // The member is emptied before cancel() runs, so code reached from there finds no warm process
    // to use or cancel a second time.
    if (const auto warm = std::exchange(m_prewarm, nullptr))
        warm->cancel();
    m_prewarmTitle.reset();
}

// The callback may outlive both the session and the process it was made for. The QPointer covers a
// deleted session; the generation, copied by value, covers late lines of an earlier process, which
// would otherwise be fed into the new run.
BrisentaAgent::Receiver HarnessSession::receiver()
{
    QPointer<HarnessSession> self(this);
    const QUuid generation = m_processGeneration;
    return [self, generation](const QString& line) {
        if (self && self->m_processGeneration == generation)
            self->core().ingest(line);
    };
}

void HarnessSession::handleStartupFailure(const QString& description)
{
    // A failure during a turn is reported first and then ends that turn as failed. With no active
    // turn there is nothing to end, so only the busy state is cleared.
    if (activeTurn()) {
        engineFailure(description);
        finishTurn(EngineTurn::State::failed);
    } else {
        setBusy(false);
    }
}

SpawnArgs HarnessSession::baseSpawnArgs() const
{
    SpawnArgs args;
    const auto project = storedProject();
    // The conversation's own override wins, then the project's setting, then false.
    // sessionMCPServers applies the same order, and the two must agree, as it leaves out the
    // listed servers when connectors are on in the project folder.
    args.profileConnectors =
        profileConnectorsOverride.value_or(project ? project->profileConnectors.value_or(false) : false);
    args.cwd = workingPath();
    args.permissionMode = toString(m_permission);
    // Standalone agents return from this branch, so they carry none of the thread and project
    // variables set below. Only the browser agent gets a tool directory and a STAGE; a design
    // agent gets its reference folders.
    if (isBrowserAgent()) {
        args.profileID =
            launchProfileID(provider()).value_or(EngineProfileStore::of(provider()).defaultProfileID());
        if (isDesignAgent) {
            args.referenceDirs = designContext ? designContext->referenceDirs() : designLinkedFolders;
        } else {
            args.toolDirectory = BrowserControlServer::shared().browserAgentToolDirectory();
            AppEnv::set(QStringLiteral("STAGE"), QStringLiteral("browser"), args.extraEnvironment);
        }
        return args;
    }
    // The broker's hooks put the account into the environment; a conversation
    // names its own, so its folder never lends it another project's.
    args.profileID = launchProfileID(provider()).value_or(EngineProfileStore::of(provider()).defaultProfileID());
    const QString projectText = uuidText(projectID);
    args.toolDirectory = BrowserControlServer::shared().stageToolDirectory(projectID);
    if (m_isolatedWorkspace)
        AppEnv::set(QStringLiteral("ISOLATED_WORKSPACE"), workingPath(), args.extraEnvironment);
    AppEnv::set(QStringLiteral("THREAD"), uuidText(id), args.extraEnvironment);
    AppEnv::set(QStringLiteral("PROJECT_ID"), projectText, args.extraEnvironment);
    // A worker in its own worktree does not share the project folder with the others.
    AppEnv::set(QStringLiteral("LIVE_FILE"), m_isolatedWorkspace ? QString() : liveFileURL(projectID),
                args.extraEnvironment);
    // The title pinned by warmUp takes precedence. If a conversation was warmed as "Draft" and
    // then renamed "Login", start() still passes "Draft", and this variable matches the warm
    // process's arguments.
    AppEnv::set(QStringLiteral("THREAD_NAME"), m_prewarmTitle.value_or(title()), args.extraEnvironment);
    AppEnv::set(QStringLiteral("STAGE"), QStringLiteral("project:") + projectText, args.extraEnvironment);
    return args;
}

// Shared by the three builders, so the tool rules are the same whichever engine runs. Standalone
// agents return early and so get no settings file, which geminiSpawnArgs relies on when it decides
// about hooks.
void HarnessSession::requestToolOptions(SpawnArgs& args) const
{
    args.allowsSubagents = false;
    args.allowsUserQuestions = true;
    if (isBrowserAgent()) {
        if (isDesignAgent) {
            args.allowedTools = designTools();
            args.disallowedTools = BrowserControlServer::disallowedMCPTools(
                                       QStringList {DesignKnowledgeMCP::serverName, DesignStudioMCP::serverName})
                + BrisentaAgent::readOnlyRules(designLinkedFolders, workingPath());
        } else {
            args.allowedTools = {QStringLiteral("mcp__mirovanti-browser")};
        }
        return;
    }
    args.disallowedTools = BrowserControlServer::disallowedMCPTools(agentTools())
        + ClaudeMCPServers::disallowedTools(ClaudeMCPServers::disabled(projectID, Defaults::standard()));
    args.settings = ToolChoiceHook::settingsPath();
}

std::optional<QStringList> HarnessSession::agentTools() const
{
    const std::optional<QStringList> tools = agent ? agent->tools() : std::nullopt;
    // An empty list counts as no restriction. Returned as it is, it would make sessionMCPServers
    // leave out the project's extra servers, as it does for an agent that names its tools.
    return tools && !tools->isEmpty() ? tools : std::nullopt;
}

void HarnessSession::noteSpawnDifferences(HarnessProvider provider, const SpawnArgs& args)
{
    QStringList notes;
    if (const auto note = translationNote(m_permission, provider))
        notes << *note;
    if (const QStringList options = BrisentaAgent::unsupportedSpawnOptions(provider, args); !options.isEmpty())
        notes << QStringLiteral("On %1 this session can't use: %2.").arg(label(provider), options.join(QStringLiteral(", ")));
    for (const QString& note : notes) {
        // Notes are remembered by their full text, so the same limitation is shown once per
        // session object, while another engine or another set of options gives a new text and is
        // shown.
        if (m_shownSpawnNotes.contains(note))
            continue;
        m_shownSpawnNotes.insert(note);
        appendNote(note, false);
    }
}

// The first source that applies wins: the resolved engine selection, the last launch selection,
// the thread's override, the chosen main model, the agent's role, then the default for the
// thread's kind. Reordering these changes which model and effort a conversation starts with.
std::optional<ThreadRole> HarnessSession::launchRole() const
{
    if (const auto selection = engineResolution().selection)
        return selection->role;
    if (launchSelection)
        return launchSelection->role;
    if (roleOverride)
        return roleOverride;
    if (canChooseMainModel())
        return selectedMainRole();
    if (agent)
        return agent->role;
    if (kind)
        return EngineAvailability::role(*kind, projectID);
    return std::nullopt;
}

SpawnArgs HarnessSession::claudeSpawnArgs(SpawnArgs args) const
{
    args.command = claudeCommand;
    const std::optional<ThreadRole> role = launchRole();
    // An effort named by the role comes first, then that of the warm process, then the policy. The
    // policy looks at the active prompt, so a process warmed without a turn could get another
    // effort than the start that follows; reusing the warm value avoids that mismatch.
    if (role && !role->effort.isEmpty()) {
        args.reasoningEffort = role->effort;
    } else if (m_prewarm && m_prewarm->args().reasoningEffort) {
        // Keeps the start comparable with the warm process.
        args.reasoningEffort = m_prewarm->args().reasoningEffort;
    } else {
        const auto active = activeTurn();
        args.reasoningEffort = TurnEffortPolicy::resolve(
            active ? std::optional(active->prompt) : std::nullopt, std::nullopt,
            Defaults::standard().boolValue(QStringLiteral("autoEffortForShortTurns"), false),
            active && !active->attachments.empty());
    }
    const Json servers = sessionMCPServers();
    args.mcpConfig = BrowserControlServer::mcpConfigURL(servers);
    // The same tool rules as the other engines, applied in Claude's order.
    requestToolOptions(args);
    args.timing = m_turnTiming;
    if (isBrowserAgent()) {
        args.model = toString(m_model);
        args.systemPrompt = standaloneBriefing(args.mcpConfig.has_value());
    } else {
        // Only a role meant for Claude may name the model here: an override or agent on another
        // engine is passed over and m_model is used. A Claude role whose model is not recognised
        // falls back to opus.
        std::optional<ThreadRole> chosen;
        if (roleOverride && roleOverride->provider == HarnessProvider::claude)
            chosen = roleOverride;
        else if (agent && agent->role.provider == HarnessProvider::claude)
            chosen = agent->role;
        args.model = toString(chosen ? chosen->claudeModel().value_or(HarnessModel::opus) : m_model);
        args.systemPrompt =
            claudeSystemPrompt(args.mcpConfig && hasServer(servers, DesignStudioMCP::serverName));
    }
    // Zero, the default, and negative values leave autocompact unset. Others are brought into
    // range: 50000 becomes 100000, and 2000000 becomes 1000000.
    const qint64 budget = Defaults::standard().value(QStringLiteral("autocompactTokens"), 0).toLongLong();
    if (budget >= 1)
        args.autocompact = std::clamp<qint64>(budget, 100000, 1000000);
    return args;
}

SpawnArgs HarnessSession::codexSpawnArgs(SpawnArgs args) const
{
    args.provider = toString(HarnessProvider::codex);
    args.command = codexCommand;
    requestToolOptions(args);
    const Json servers = sessionMCPServers();
    const bool designStudio = hasServer(servers, DesignStudioMCP::serverName);
    if (const auto role = launchRole()) {
        args.model = nonEmpty(role->model);
        args.reasoningEffort = nonEmpty(role->effort);
    }
    const QStringList names = serverNames(servers);
    args.systemPrompt = isBrowserAgent()
        ? standaloneBriefing(designStudio)
        : threadSystemPrompt(HarnessProvider::codex, designStudio, QSet<QString>(names.begin(), names.end()));
    args.resume = m_codexThreadID;
    // Those of the program's own server names that this session does not offer are passed on as
    // disabled. With only "browser" and "memory" among the servers, the other five entries of the
    // list end up here.
    QStringList disabled;
    for (const QString& own : {QStringLiteral("browser"), QStringLiteral("mirovanti-browser"), QStringLiteral("tasks"),
                               QStringLiteral("memory"), DesignKnowledgeMCP::serverName, DesignStudioMCP::serverName,
                               QStringLiteral("design")})
        if (!names.contains(own))
            disabled << own;
    args.codexMCPConfig = CodexMCPConfig::codexMCPConfig(servers, disabled,
                                                         CodexMCPConfig::codexProfileTransports(BrisentaAgent::codexHome(args)));
    return args;
}

// Unlike the other two builders this one changes things outside its arguments: it has the server
// and hook configuration in the profile's home ensured, and it records the resume id in the
// session.
SpawnArgs HarnessSession::geminiSpawnArgs(SpawnArgs args)
{
    args.provider = toString(HarnessProvider::gemini);
    args.command = geminiCommand;
    requestToolOptions(args);
    if (const auto role = launchRole()) {
        args.model = nonEmpty(role->model);
        args.reasoningEffort = nonEmpty(role->effort);
    }
    const std::optional<QUuid> profile = launchProfileID(HarnessProvider::gemini);
    const Json servers = sessionMCPServers();
    const QString home = GeminiProfiles::shared().profile(profile).resolvedDirectory().value_or(QDir::homePath());
    const QString executable = AppPaths::executable();
    const bool installed = GeminiMCPConfigCore::ensure(GeminiMCPConfig::sessionServers(executable), home);
    // Hooks are switched on through an environment variable once they are in place in the home. If
    // that fails, the settings are withdrawn, so the arguments do not ask for hooks that are not
    // there.
    if (args.settings && !args.settings->isEmpty()) {
        if (GeminiHooksConfig::ensure(home, executable))
            args.extraEnvironment.insert(QStringLiteral("MIROVANTI_HOOKS"), QStringLiteral("1"));
        else
            args.settings.reset();
    }
    // When the servers could not be installed, the session goes on with an empty set. The
    // environment, the server names and the briefing all derive from `live`, so the prompt does
    // not describe tools the engine cannot reach.
    const Json live = installed ? servers : Json::object();
    const Environment session = GeminiMCPConfigCore::sessionEnvironment(live);
    for (auto variable = session.cbegin(); variable != session.cend(); ++variable)
        args.extraEnvironment.insert(variable.key(), variable.value());
    const QStringList names = serverNames(live);
    const bool designStudio = hasServer(live, DesignStudioMCP::serverName);
    args.systemPrompt = isBrowserAgent()
        ? standaloneBriefing(installed && isDesignAgent)
        : threadSystemPrompt(HarnessProvider::gemini, designStudio, QSet<QString>(names.begin(), names.end()));
    // Keeps the id this launch asked to resume, separately from m_geminiThreadID, which can be set
    // anew while the process runs.
    m_geminiResuming = m_geminiThreadID;
    args.resume = m_geminiThreadID;
    return args;
}

Json HarnessSession::sessionMCPServers() const
{
    BrowserControlServer& server = BrowserControlServer::shared();
    if (isBrowserAgent()) {
        // A Work project's design agent reads its work folder: the studio server lists it as linked.
        if (isDesignAgent)
            return server.mcpServers(std::nullopt, std::nullopt,
                                     QStringList {DesignKnowledgeMCP::serverName, DesignStudioMCP::serverName},
                                     Json::object(), workingPath(),
                                     designContext ? std::optional(BrowserControlServer::DesignReadOnly {
                                                         designContext->workProjectID, designContext->workRoot})
                                                   : std::nullopt);
        return server.mcpServers(QStringLiteral("browser"), std::nullopt, QStringList {QStringLiteral("browser")},
                                 Json::object(), std::nullopt, std::nullopt);
    }
    const auto project = storedProject();
    const bool connectors = profileConnectorsOverride.value_or(project && project->profileConnectors.value_or(false));
    const std::optional<QStringList> tools = agentTools();
    // Stays empty in two cases: profile connectors are on and the thread works in the project
    // folder itself, or the agent names its own tools. A thread in an isolated workspace gets the
    // listed servers even with connectors on.
    Json extra = Json::object();
    // Profile connectors cover the project folder only; a worktree gets the servers listed.
    if (!(connectors && !m_isolatedWorkspace) && !tools) {
        const auto claudeHome =
            ClaudeProfiles::shared().profile(launchProfileID(HarnessProvider::claude)).resolvedDirectory();
        // The account's own `.claude.json` is not a project file: it is read here.
        extra = ClaudeMCPServers::sessionServers(ClaudeMCPServers::configURL(claudeHome), m_promptFiles.mcpFile,
                                                 projectPath,
                                                 ClaudeMCPServers::disabled(projectID, Defaults::standard()));
    }
    // Without a project path there is no folder to offer for reading, so no read-only design
    // access is passed.
    const std::optional<BrowserControlServer::DesignReadOnly> readOnly = projectPath.isEmpty()
        ? std::nullopt
        : std::optional(BrowserControlServer::DesignReadOnly {projectID, projectPath});
    return server.mcpServers(QStringLiteral("project:") + uuidText(projectID), projectPath, tools, extra,
                             std::nullopt, readOnly);
}

} // namespace mirovanti
