// Engine start: the launch request every engine starts from, the three
// engines' builders, and the receiver that feeds the session core.

#include "Harness/HarnessSession.h"

#include "Agent/ToolChoiceHook.h"
#include "Brisenta/BrisentaAgent.h"
#include "Foundation/Defaults.h"
#include "Harness/TurnEffortPolicy.h"
#include "Models/AppEnv.h"
#include "Models/Project.h"
#include "Session/SessionCore.h"
#include "Store/ProjectStore.h"

namespace mirovanti {

// The request is built in two layers, the shared base first and then the builder of the chosen
// engine, and handed to the spawn lambda. The passed resuming id matters on the Claude path alone;
// the Codex and Gemini builders take their resume id from the thread ids the session stores.
void HarnessSession::start(const std::optional<QString>& resuming)
{
    if (isStrandedRemote()) {
        handleStartupFailure(RemoteOnlyError().message());
        return;
    }
    cancelPrewarm();
    // Must be renewed before the spawn lambda asks for receiver(), which captures it: lines from
    // an earlier process then carry an older generation and are dropped.
    m_processGeneration = QUuid::createUuid();
    m_terminalEventIDs.clear();
    usageRunStarted = QDateTime::currentDateTimeUtc();
    const HarnessProvider engine = provider();
    // Without the remove, a launch with no profile would leave the entry of an earlier launch
    // standing.
    if (const auto profile = launchProfileID(engine))
        launchingProfiles.insert(engine, *profile);
    else
        launchingProfiles.remove(engine);
    SpawnArgs args = baseSpawnArgs();
    const auto spawn = [this](const SpawnArgs& request) {
        // A spawn that throws ends as a startup failure and returns before publishLive, so a
        // process that never came up is not published.
        try {
            m_processID = BrisentaAgent::shared().spawn(request, receiver());
        } catch (const std::exception& error) {
            handleStartupFailure(QString::fromUtf8(error.what()));
            return;
        }
        publishLive(projectID);
    };
    if (engine != HarnessProvider::claude) {
        args = engine == HarnessProvider::codex ? codexSpawnArgs(std::move(args)) : geminiSpawnArgs(std::move(args));
        // Compared only once the builder is done, since the notes depend on the options the
        // finished request carries.
        noteSpawnDifferences(engine, args);
        spawn(args);
        return;
    }
    args = claudeSpawnArgs(std::move(args));
    // Exactly one of the two ids is set: a resumed conversation keeps its id, a new one gets a
    // fresh lower-case UUID without braces.
    if (resuming)
        args.resume = resuming;
    else
        args.sessionID = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    setClaudeSessionID(args.resume ? args.resume : args.sessionID);
    // A fresh id is stored and announced before the spawn, so it is already on record when the
    // first line of output arrives. A resumed id skips this.
    if (!args.resume && m_claudeSessionID) {
        remember(*m_claudeSessionID);
        persistSession();
        if (m_onSessionChanged)
            m_onSessionChanged(*m_claudeSessionID);
    }
    if (m_turnTiming)
        m_turnTiming->mark(QStringLiteral("process_selected"), {{"process_reused", false}});
    spawn(args);
}

BrisentaAgent::Receiver HarnessSession::receiver()
{
    // The callback can outlive the session, so it holds a guarded pointer, and the generation is
    // copied so that a later start() cannot change what this receiver compares against.
    QPointer<HarnessSession> self(this);
    const QUuid generation = m_processGeneration;
    return [self, generation](const QString& line) {
        if (self && self->m_processGeneration == generation)
            self->core().ingest(line);
    };
}

void HarnessSession::handleStartupFailure(const QString& description)
{
    // With a turn under way the error is recorded first and the turn then finished as failed. With
    // none there is no turn to close, so just the busy mark is cleared.
    if (m_journal && m_journal->active()) {
        engineFailure(description);
        finishTurn(EngineTurn::State::failed);
    } else {
        setBusy(false);
    }
}

SpawnArgs HarnessSession::baseSpawnArgs() const
{
    SpawnArgs args;
    // The session's override wins over the project's setting, and false is the end of the chain:
    // an override of false beats a project set to true, and a missing store or project counts as
    // no setting.
    const auto project = ProjectStore::current() ? ProjectStore::current()->project(projectID) : std::nullopt;
    args.profileConnectors =
        profileConnectorsOverride.value_or(project ? project->profileConnectors.value_or(false) : false);
    args.cwd = workingPath();
    args.permissionMode = toString(m_permission);
    // Browser agents leave here, so their environment gets none of the thread and project
    // variables set below. A design agent gets its linked folders instead of the STAGE variable.
    if (isBrowserAgent()) {
        args.profileID = launchProfileID(provider());
        if (isDesignAgent) {
            args.referenceDirs = designLinkedFolders;
        } else {
            AppEnv::set(QStringLiteral("STAGE"), QStringLiteral("browser"), args.extraEnvironment);
        }
        return args;
    }
    const QString projectText = uuidText(projectID);
    AppEnv::set(QStringLiteral("THREAD"), uuidText(id), args.extraEnvironment);
    AppEnv::set(QStringLiteral("PROJECT_ID"), projectText, args.extraEnvironment);
    AppEnv::set(QStringLiteral("LIVE_FILE"), liveFileURL(projectID), args.extraEnvironment);
    AppEnv::set(QStringLiteral("THREAD_NAME"), title(), args.extraEnvironment);
    AppEnv::set(QStringLiteral("STAGE"), QStringLiteral("project:") + projectText, args.extraEnvironment);
    return args;
}

// Shared by the Codex and Gemini builders; claudeSpawnArgs sets the same fields itself, so a
// change here usually has to be made there too.
void HarnessSession::requestToolOptions(SpawnArgs& args) const
{
    args.allowsSubagents = false;
    args.allowsUserQuestions = true;
    if (isBrowserAgent()) {
        if (!isDesignAgent)
            args.allowedTools = {QStringLiteral("mcp__mirovanti-browser")};
        return;
    }
    args.settings = std::optional<QString>() /*SETTINGS*/;
}

void HarnessSession::noteSpawnDifferences(HarnessProvider provider, const SpawnArgs& args)
{
    QStringList notes;
    if (const auto note = translationNote(m_permission, provider))
        notes << *note;
    if (const QStringList options = BrisentaAgent::unsupportedSpawnOptions(provider, args); !options.isEmpty())
        notes << QStringLiteral("On %1 this session can't use: %2.").arg(label(provider), options.join(QStringLiteral(", ")));
    // Notes are remembered by their full text, so a restart does not repeat them, while a changed
    // list of unsupported options makes a new text and is shown.
    for (const QString& note : notes) {
        if (m_shownSpawnNotes.contains(note))
            continue;
        m_shownSpawnNotes.insert(note);
        appendNote(note, false);
    }
}

namespace {

// The role an engine builder takes its model and effort from.
std::optional<ThreadRole> launchRole(const HarnessSession& session)
{
    // The order of these checks is the precedence, and the first that holds decides: a session
    // with both a launch selection and a role override starts with the launch selection's role.
    if (const auto selection = session.engineResolution().selection)
        return selection->role;
    if (session.launchSelection)
        return session.launchSelection->role;
    if (session.roleOverride)
        return session.roleOverride;
    if (session.canChooseMainModel())
        return session.selectedMainRole();
    if (session.agent)
        return session.agent->role;
    if (session.kind)
        return EngineAvailability::role(*session.kind, session.projectID);
    return std::nullopt;
}

std::optional<QString> nonEmpty(const QString& text)
{
    // An empty model or effort becomes no value, so the request does not carry an empty string as
    // if it were a choice.
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

} // namespace

SpawnArgs HarnessSession::claudeSpawnArgs(SpawnArgs args) const
{
    args.command = claudeCommand;
    const std::optional<ThreadRole> role = launchRole(*this);
    // An effort named by the role wins. Otherwise the policy decides from the active turn's
    // prompt, the user's default and whether the turn has attachments; with no active turn it gets
    // no prompt.
    if (role && !role->effort.isEmpty()) {
        args.reasoningEffort = role->effort;
    } else {
        const auto active = m_journal ? m_journal->active() : std::nullopt;
        args.reasoningEffort = TurnEffortPolicy::resolve(
            active ? std::optional(active->prompt) : std::nullopt, std::nullopt,
            Defaults::standard().boolValue(QStringLiteral("autoEffortForShortTurns"), false),
            active && !active->attachments.empty());
    }
    args.allowsSubagents = false;
    args.allowsUserQuestions = true;
    const QMap<QString, Json> servers = sessionMCPServers();
    if (isBrowserAgent()) {
        args.model = toString(m_model);
        if (!isDesignAgent)
            args.allowedTools = {QStringLiteral("mcp__mirovanti-browser")};
        args.systemPrompt = standaloneBriefing(args.mcpConfig.has_value());
    } else {
        HarnessModel model = m_model;
        std::optional<ThreadRole> chosen;
        // Roles of other engines are passed over, because their model names mean nothing to
        // Claude. A Claude role whose model is not recognised falls back to opus, not to the
        // session's own model.
        if (roleOverride && roleOverride->provider == HarnessProvider::claude)
            chosen = roleOverride;
        else if (agent && agent->role.provider == HarnessProvider::claude)
            chosen = agent->role;
        if (chosen)
            model = chosen->claudeModel().value_or(HarnessModel::opus);
        args.model = toString(model);
        args.systemPrompt = claudeSystemPrompt(args.mcpConfig && servers.contains(QStringLiteral("design-studio")));
        args.settings = std::optional<QString>() /*SETTINGS*/;
    }
    const qint64 budget = Defaults::standard().value(QStringLiteral("autocompactTokens"), 0).toLongLong();
    // Zero or less leaves the option unset; other values are pulled into range: 50000 becomes
    // 100000, 250000 stays, and 2000000 becomes 1000000.
    if (budget >= 1)
        args.autocompact = std::clamp<qint64>(budget, 100000, 1000000);
    return args;
}

SpawnArgs HarnessSession::codexSpawnArgs(SpawnArgs args) const
{
    args.provider = toString(HarnessProvider::codex);
    args.command = codexCommand;
    requestToolOptions(args);
    if (const auto role = launchRole(*this)) {
        args.model = nonEmpty(role->model);
        args.reasoningEffort = nonEmpty(role->effort);
    }
    const QMap<QString, Json> servers = sessionMCPServers();
    const bool designStudio = servers.contains(QStringLiteral("design-studio"));
    const QStringList names = servers.keys();
    args.systemPrompt = isBrowserAgent()
        ? standaloneBriefing(designStudio)
        : threadSystemPrompt(HarnessProvider::codex, designStudio, QSet<QString>(names.begin(), names.end()));
    args.resume = m_codexThreadID;
    return args;
}

SpawnArgs HarnessSession::geminiSpawnArgs(SpawnArgs args)
{
    args.provider = toString(HarnessProvider::gemini);
    args.command = geminiCommand;
    requestToolOptions(args);
    if (const auto role = launchRole(*this)) {
        args.model = nonEmpty(role->model);
        args.reasoningEffort = nonEmpty(role->effort);
    }
    const QMap<QString, Json> servers = sessionMCPServers();
    const bool designStudio = servers.contains(QStringLiteral("design-studio"));
    const QStringList names = servers.keys();
    args.systemPrompt = isBrowserAgent()
        ? standaloneBriefing(designStudio && isDesignAgent)
        : threadSystemPrompt(HarnessProvider::gemini, designStudio, QSet<QString>(names.begin(), names.end()));
    // Records the id this launch resumes, which is why this builder, unlike the other two, is not
    // const. Both assignments must take the same id.
    m_geminiResuming = m_geminiThreadID;
    args.resume = m_geminiThreadID;
    return args;
}

QMap<QString, Json> HarnessSession::sessionMCPServers() const
{
    return {};
}

} // namespace mirovanti
