/*
 * Finds or makes the chat of a context, keeps its messages in the archive, and drives its engine
 * session turn by turn. A prompt goes from send() or ask() through askTrimmed(), which stores the
 * user's message, to run(), which picks the engine and starts the transcript. From then on each
 * transcript update calls syncTranscript(), which rebuilds the turn's messages from the engine
 * rows, saves them and notices the end of the turn. The running flag ties these together: run()
 * raises it, syncTranscript() lowers it when the engine goes idle, and stop() and reset() lower it
 * beforehand to suppress the ending.
 */
#include "app/PanelChat/AgentChat.h"

#include "app/Agent/BrisentaAgentSession.h"
#include "app/Agent/BrowserControlServer.h"
#include "app/Models/AppSettings.h"
#include "app/PanelChat/AgentChatArchive.h"
#include "app/Store/ProjectStore.h"
#include "app/Web/GlobalBrowser.h"
#include "core/Agent/CodexMCPConfig.h"
#include "core/Agent/ShellEnvironment.h"
#include "core/Foundation/SupportFiles.h"
#include "core/Host/LocalHost.h"
#include "core/Models/AppPaths.h"
#include "core/Tasks/TasksMCP.h"

#include <QDir>
#include <QHash>
#include <QPointer>
#include <algorithm>

namespace mirovanti {

namespace {

// The registry, by Context::key(). Only chat() adds to it and only forgetAll() empties it; the
// chats have no parent, so the registry is what keeps track of them.
QHash<QString, AgentChat*>& openChats()
{
    static QHash<QString, AgentChat*> chats;
    return chats;
}

// This text is stored as m_provider and compared with the next turn's engine, and syncTranscript()
// tests it against "claude". A changed spelling would make run() see a change of engine and leave
// the saved conversation.
QString engineName(HarnessProvider provider)
{
    return toString(provider);
}

} // namespace

// ---- Contexts and the registry -------------------------------------------------------

QString AgentChat::Context::key() const
{
    // The key names the chat both in the registry and in the archive, so a changed format cuts
    // saved chats off from their contexts. An agent builder for a new definition has the key
    // "agentBuilder:" and the project's id; one revising "project:review" has ":project:review"
    // after that, so the two never share messages.
    switch (kind) {
    case Kind::pane: return section.kind == AppSection::Kind::app ? QStringLiteral("app:") + uuidText(section.appID)
                                                                  : section.rawValue();
    case Kind::editor: return QStringLiteral("editor:") + uuidText(projectID);
    case Kind::planner: return QStringLiteral("planner:") + uuidText(projectID);
    case Kind::agentBuilder:
        return QStringLiteral("agentBuilder:") + uuidText(projectID) + (agent ? QLatin1Char(':') + *agent : QString());
    case Kind::computer: return QStringLiteral("computer");
    case Kind::manager: return QStringLiteral("manager");
    }
    return {};
}

AgentChatOpened& AgentChat::opened()
{
    // A separate object, never deleted, so that listeners can connect before the first chat exists
    // and stay connected after forgetAll().
    static AgentChatOpened* announcer = new AgentChatOpened;
    return *announcer;
}

AgentChat& AgentChat::chat(const Context& context)
{
    const QString key = context.key();
    if (AgentChat* open = openChats().value(key))
        return *open;
    auto* made = new AgentChat(context);
    // Restored before it is registered and announced, so listeners find its messages in place.
    // Registered before the signal, so a listener that asks for the same context gets this chat
    // and not a second one.
    made->restore();
    openChats().insert(key, made);
    Q_EMIT opened().opened(made);
    return *made;
}

AgentChat* AgentChat::existing(const QString& key)
{
    // A key that is not there gives the hash's default value, a null pointer.
    return openChats().value(key);
}

std::vector<AgentChat*> AgentChat::live()
{
    std::vector<AgentChat*> chats(openChats().cbegin(), openChats().cend());
    // The hash has no useful order of its own. Titles are compared in composed form, so an
    // accented letter typed as one character or as two sorts the same; capitals come before small
    // letters, "Planner" before "editor".
    std::stable_sort(chats.begin(), chats.end(), [](const AgentChat* a, const AgentChat* b) {
        return a->title().normalized(QString::NormalizationForm_C) < b->title().normalized(QString::NormalizationForm_C);
    });
    return chats;
}

void AgentChat::forgetAll()
{
    // Each chat is stopped first, so no end-of-turn callback runs for it, and deleted later, so a
    // caller still inside one of its methods can return.
    for (AgentChat* chat : std::as_const(openChats())) {
        chat->stop();
        chat->deleteLater();
    }
    openChats().clear();
    AgentChatArchive::forget();
}

AgentChat::AgentChat(Context context)
    : m_context(std::move(context))
    , m_transcript(new BrisentaAgentSession(this))
{
    // The guarded pointer turns an update that arrives once the chat is gone into nothing.
    const QPointer<AgentChat> self(this);
    m_transcript->onUpdate = [self] {
        if (self)
            self->syncTranscript();
    };
}

AgentChat::~AgentChat() = default;

// ---- Texts -----------------------------------------------------------------------------

std::optional<Project> AgentChat::project() const
{
    // Only these three kinds carry a project id. For the others, and when there is no store, the
    // answer is empty, and callers take that as a chat without a project.
    if (m_context.kind != Context::Kind::editor && m_context.kind != Context::Kind::planner
        && m_context.kind != Context::Kind::agentBuilder)
        return std::nullopt;
    const ProjectStore* store = ProjectStore::current();
    return store ? store->project(m_context.projectID) : std::nullopt;
}

std::optional<AgentDefinition> AgentChat::builderDefinition() const
{
    // Empty for a chat that writes a new agent, for a project that is gone and for a definition no
    // longer in the library; title() then falls back to its general wording.
    if (m_context.kind != Context::Kind::agentBuilder || !m_context.agent)
        return std::nullopt;
    const std::optional<Project> owner = project();
    if (!owner)
        return std::nullopt;
    // The project's shared library, which the panel reloads after every turn: a server's
    // definitions are never looked for on this disk.
    const std::vector<AgentDefinition>& agents = AgentLibrary::library(owner->path, ProjectStore::host(*owner)).agents();
    const auto named = std::find_if(agents.begin(), agents.end(),
                                    [&](const AgentDefinition& agent) { return agent.id() == *m_context.agent; });
    return named == agents.end() ? std::nullopt : std::optional(*named);
}

std::optional<QString> AgentChat::projectName() const
{
    const std::optional<Project> owner = project();
    return owner ? std::optional(owner->name) : std::nullopt;
}

QString AgentChat::title() const
{
    // Worked out on each call from the store and the library, so a renamed project or agent shows
    // without any update here.
    switch (m_context.kind) {
    case Context::Kind::pane: return m_context.section.title();
    case Context::Kind::editor: return projectName().value_or(QStringLiteral("Editor"));
    case Context::Kind::planner: return QStringLiteral("Planner");
    case Context::Kind::agentBuilder:
        if (!m_context.agent)
            return QStringLiteral("New agent");
        if (const std::optional<AgentDefinition> definition = builderDefinition())
            return QStringLiteral("Edit ") + definition->name;
        return QStringLiteral("Edit agent");
    case Context::Kind::computer: return QStringLiteral("This Computer");
    case Context::Kind::manager: return QStringLiteral("Manager");
    }
    return {};
}

QString AgentChat::invitation() const
{
    switch (m_context.kind) {
    case Context::Kind::pane: return QStringLiteral("Ask the agent to use the browser for you.");
    case Context::Kind::editor: return QStringLiteral("Ask the agent to work on this project's code.");
    case Context::Kind::planner: return QStringLiteral("Ask the planner to read the project and lay out the work.");
    case Context::Kind::agentBuilder:
        return m_context.agent ? QStringLiteral("Say what you want to change about this agent.")
                               : QStringLiteral("Say what the agent should do, and it writes the definition.");
    case Context::Kind::computer: return QStringLiteral("Ask for anything on this computer.");
    case Context::Kind::manager: return QStringLiteral("Tell it what to get done, in which project.");
    }
    return {};
}

QStringList AgentChat::examples() const
{
    switch (m_context.kind) {
    case Context::Kind::pane:
        return {QStringLiteral("Read this page and summarise it"), QStringLiteral("Open GitHub and show my notifications"),
                QStringLiteral("Find the pricing page and list the plans")};
    case Context::Kind::editor:
        return {QStringLiteral("Explain what the open file does"), QStringLiteral("Add error handling to this function"),
                QStringLiteral("Find every place this is called")};
    case Context::Kind::planner:
        return {QStringLiteral("Read the project and plan the work in phases"),
                QStringLiteral("Break the selected task into subtasks"),
                QStringLiteral("What should I work on next, and why?")};
    case Context::Kind::agentBuilder:
        if (m_context.agent)
            return {QStringLiteral("Make its instructions more specific"), QStringLiteral("Help me refine when to use it"),
                    QStringLiteral("Explain what this agent is told to do")};
        return {QStringLiteral("An agent that reviews my diffs before I commit"),
                QStringLiteral("One that writes release notes from the git log"),
                QStringLiteral("A migration agent for this project only")};
    case Context::Kind::computer:
        return {QStringLiteral("Open Excel and total column C"), QStringLiteral("Any unread mail worth reading?"),
                QStringLiteral("Turn on Do Not Disturb")};
    case Context::Kind::manager:
        return {QStringLiteral("What's the state of every project?"), QStringLiteral("Start T2.1 in qelmar"),
                QStringLiteral("Commit and push what's in brisenta")};
    }
    return {};
}

void AgentChat::setDraft(const QString& draft)
{
    // An unchanged draft returns before the signal, so a text field that writes its text back on
    // changed() does not loop.
    if (m_draft == draft)
        return;
    m_draft = draft;
    Q_EMIT changed();
}

// ---- The store ---------------------------------------------------------------------------

void AgentChat::restore()
{
    // Without an entry the members keep their defaults: no messages, no conversation, engine
    // "claude". The same engine is assumed for an entry that names none.
    if (const std::optional<Saved> saved = AgentChatArchive::entry(key())) {
        m_messages = saved->messages;
        m_sessionID = saved->sessionID;
        m_sessionStarted = saved->sessionStarted;
        m_provider = saved->provider.value_or(QStringLiteral("claude"));
        m_formerSessionIDs = saved->formerSessionIDs;
    }
    // Said once, in the first chat that opens.
    if (const QString kept = AgentChatArchive::takeUnreadable(); !kept.isEmpty())
        m_messages.push_back(AgentMessage::make(
            AgentMessage::Role::error,
            QStringLiteral("The panel chats could not be read, so every panel chat started empty. They were kept as %1.")
                .arg(kept)));
    // Both notices are only added in memory here; they reach the archive with the chat's next
    // persist().
    if (const QString kept = AgentChatArchive::takeKeptNotice(); !kept.isEmpty())
        m_messages.push_back(AgentMessage::make(AgentMessage::Role::error, kept));
}

void AgentChat::persist()
{
    // The values follow the order of Saved's fields, so the two must change together. The draft,
    // the running flag and the latest step are not kept.
    AgentChatArchive::put(key(), {m_messages, m_sessionID, m_sessionStarted, m_provider, m_formerSessionIDs});
}

void AgentChat::leaveSession()
{
    // The id is moved out and cleared in one step, so a second call adds no duplicate. Nothing is
    // saved here: run() and reset() both persist afterwards.
    if (m_sessionID)
        m_formerSessionIDs.push_back(*std::exchange(m_sessionID, std::nullopt));
    m_sessionStarted = false;
}

void AgentChat::setMessages(std::vector<AgentMessage> messages)
{
    // Saves but does not signal; callers emit changed() once their other state is settled too.
    m_messages = std::move(messages);
    persist();
}

// ---- Engine and launch -------------------------------------------------------------------

QString AgentChat::workspace()
{
    const QString folder = AppPaths::support(QStringLiteral("agent"));
    makeSupportFolder(folder);
    return folder;
}

std::optional<QString> AgentChat::projectDirectory()
{
    const ProjectStore* store = ProjectStore::current();
    const std::optional<QUuid> selected = store ? store->selectedProjectID() : std::nullopt;
    const std::optional<Project> project = selected ? store->project(*selected) : std::nullopt;
    if (!project)
        return std::nullopt;
    const HostExistence found = LocalHost::shared().existence(project->path);
    // A remote project's path is not on this disk, so it is answered whatever the local look
    // found. A local one must exist and be a directory, or the caller falls back to the workspace.
    if (project->isRemote() || (found.kind == HostExistence::Kind::Exists && found.isDirectory))
        return project->path;
    return std::nullopt;
}

EngineAvailability::Resolution AgentChat::resolution() const
{
    QMap<HarnessProvider, QUuid> profiles;
    const std::optional<Project> owner = project();
    // The computer and manager chats have no project, so their Claude profile comes from the app's
    // settings. A pane chat has neither source and resolves with no profile.
    const bool desktop = m_context.kind == Context::Kind::computer || m_context.kind == Context::Kind::manager;
    const std::optional<QUuid> claude = desktop ? AppSettings::shared().macAgentProfileID()
                                                : (owner ? owner->claudeProfileID : std::nullopt);
    if (claude)
        profiles.insert(HarnessProvider::claude, *claude);
    if (owner && owner->codexProfileID)
        profiles.insert(HarnessProvider::codex, *owner->codexProfileID);
    if (owner && owner->geminiProfileID)
        profiles.insert(HarnessProvider::gemini, *owner->geminiProfileID);
    return EngineAvailability::shared().resolve(std::nullopt, std::nullopt, std::nullopt, profiles, true, true, false);
}

SpawnArgs AgentChat::spawnArgs(const EngineAvailability::Selection& selection) const
{
    const HarnessProvider engine = selection.role.provider;
    const std::optional<Project> owner = project();
    SpawnArgs args;
    args.provider = engineName(engine);
    args.profileID = selection.profileID;
    for (const EngineStatus& status : EngineAvailability::shared().statuses(std::nullopt, true))
        if (status.provider == engine) {
            args.command = status.executable;
            break;
        }
    // For Claude the chosen model is left out of the arguments; only the other engines are given
    // one.
    if (engine != HarnessProvider::claude)
        args.model = selection.role.model;
    if (!selection.role.effort.isEmpty())
        args.reasoningEffort = selection.role.effort;
    args.permissionMode = QStringLiteral("bypassPermissions");
    args.allowedTools = {QStringLiteral("Bash"), QStringLiteral("Read"), QStringLiteral("Write"),
                         QStringLiteral("Edit"), QStringLiteral("Glob"), QStringLiteral("Grep")};
    args.allowsSubagents = true;
    args.allowsUserQuestions = false;
    args.systemPrompt = rolePrompt();

    const bool desktop = m_context.kind == Context::Kind::computer || m_context.kind == Context::Kind::manager;
    // The desktop chats work in the workspace even while a project is selected. A project's chat
    // works in its project, and a pane in the selected project, or in the workspace when there is
    // none to work in.
    args.cwd = desktop ? workspace() : owner ? owner->path : projectDirectory().value_or(workspace());

    BrowserControlServer& server = BrowserControlServer::shared();
    const Json servers = server.mcpServers(std::nullopt, owner ? std::optional(owner->path) : std::nullopt,
                                           std::nullopt, Json::object(), std::nullopt, std::nullopt);
    // The tool names are allowed only along with the configuration that provides them, and the
    // task tools only where there is a project.
    if (const std::optional<QString> config = BrowserControlServer::mcpConfigURL(servers)) {
        args.mcpConfig = config;
        args.allowedTools << QStringLiteral("mcp__mirovanti-browser");
        if (owner)
            args.allowedTools << QStringLiteral("mcp__") + TasksMCP::serverName;
    }
    if (engine == HarnessProvider::codex)
        args.codexMCPConfig = CodexMCPConfig::codexMCPConfig(servers, {}, {});

    const QString tools = AppPaths::support(QStringLiteral("agent/bin"));
    args.toolDirectory = tools;
    // Earlier folders win a lookup in PATH: the app's own tools, then the project's, then whatever
    // the shell environment offers.
    QStringList path {tools};
    if (owner)
        path << server.projectToolDirectory(owner->id);
    path << ShellEnvironment::path();
    args.extraEnvironment.insert(QStringLiteral("PATH"), path.join(QLatin1Char(':')));
    return args;
}

// ---- Turns ---------------------------------------------------------------------------

void AgentChat::send()
{
    const QString text = m_draft.trimmed();
    // Blank text or a running turn returns before the draft is cleared, so what was typed is not
    // lost.
    if (text.isEmpty() || m_running)
        return;
    m_draft.clear();
    askTrimmed(text);
}

void AgentChat::ask(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || m_running)
        return;
    askTrimmed(trimmed);
}

void AgentChat::askTrimmed(const QString& text)
{
    std::vector<AgentMessage> messages = m_messages;
    messages.push_back(AgentMessage::make(AgentMessage::Role::user, text));
    // The question is saved and shown before the engine is chosen, so a failure to find one
    // appears beneath it.
    setMessages(std::move(messages));
    Q_EMIT changed();
    run(text);
}

void AgentChat::run(const QString& text)
{
    const EngineAvailability::Resolution resolved = resolution();
    // The running flag has not been raised yet, so after this message the chat takes another
    // prompt at once.
    if (!resolved.selection) {
        const std::optional<QString> why = resolved.message();
        std::vector<AgentMessage> messages = m_messages;
        messages.push_back(AgentMessage::make(AgentMessage::Role::error,
                                              why && !why->isEmpty() ? *why : QStringLiteral("No engine available.")));
        setMessages(std::move(messages));
        Q_EMIT changed();
        return;
    }
    const HarnessProvider engine = resolved.selection->role.provider;
    const QString name = engineName(engine);
    // A conversation belongs to one engine. On a change the transcript is emptied and the id set
    // aside, and the notice appears only if a conversation had begun.
    if (name != m_provider) {
        m_transcript->reset();
        if (m_sessionStarted) {
            std::vector<AgentMessage> messages = m_messages;
            messages.push_back(AgentMessage::make(
                AgentMessage::Role::assistant,
                QStringLiteral("Using ") + label(engine) + QStringLiteral("; starting a fresh engine conversation.")));
            setMessages(std::move(messages));
        }
        leaveSession();
    }
    m_provider = name;
    // Taken after the notice above, so mirroring never overwrites it. With 5 messages, the
    // question last, the value is 5: a turn mirrored as 2 messages makes 7, and the next update
    // cuts back to 5 before adding its own.
    m_renderedStart = qsizetype(m_messages.size());
    // Rows of earlier turns stay in the transcript; this skips them.
    m_transcriptStart = qsizetype(m_transcript->items().size());
    m_running = true;
    SpawnArgs args = spawnArgs(*resolved.selection);
    // Ids matter only when a Claude process has to be started. A conversation already begun is
    // resumed by its id; otherwise a fresh id is proposed, and m_sessionID is filled only once the
    // session reports one.
    if (engine == HarnessProvider::claude && !m_transcript->isRunning()) {
        if (!m_sessionStarted || !m_sessionID) {
            args.resume.reset();
            args.sessionID = uuidText(QUuid::createUuid()).toLower();
        } else {
            args.resume = uuidText(*m_sessionID).toLower();
        }
    }
    // Only the prompt carries the situation; the stored message holds the person's words alone.
    m_transcript->start(std::move(args), compose(situation ? situation() : std::nullopt, text, m_context.kind));
    syncTranscript();
}

QString AgentChat::compose(const std::optional<QString>& situation, const QString& text, Context::Kind kind)
{
    if (!situation || situation->isEmpty())
        return text;
    QString inside = *situation;
    // Breaking up every closing tag keeps the situation from ending its own envelope early, which
    // would let the rest of it read as the person's words.
    inside.replace(QStringLiteral("</"), QStringLiteral("&lt;/"));
    const QString tag = kind == Context::Kind::planner ? QStringLiteral("plan-context") : QStringLiteral("editor-context");
    return QLatin1Char('<') + tag + QStringLiteral(">\n") + inside + QStringLiteral("\n</") + tag
        + QStringLiteral(">\n\n") + text;
}

void AgentChat::syncTranscript()
{
    const std::vector<BrisentaItem>& rows = m_transcript->items();
    // Mirrored before the old copy is cut away, since mirror() takes ids and dates from it.
    std::vector<AgentMessage> turn = mirror(rows, m_transcriptStart, m_messages, m_renderedStart);
    const bool busy = m_transcript->isBusy();
    // The step is shown only while the engine is busy and the last message has steps.
    if (turn.empty() || turn.back().steps.empty() || !busy)
        m_latestStep.reset();
    else
        m_latestStep = turn.back().steps.back().summary;
    const bool mirroredNothing = turn.empty();
    // The minimum keeps resize() from padding the list with blank messages when it is shorter than
    // the turn's start.
    m_messages.resize(size_t(std::min(m_renderedStart, qsizetype(m_messages.size()))));
    m_messages.insert(m_messages.end(), std::make_move_iterator(turn.begin()), std::make_move_iterator(turn.end()));
    // Any reported id marks the conversation as begun, but only Claude's is kept for resuming.
    if (const std::optional<QString>& engineID = m_transcript->claudeSessionID()) {
        m_sessionStarted = true;
        if (m_provider == QLatin1String("claude"))
            m_sessionID = parseUuid(engineID->toUpper());
    }
    persist();
    // True once per turn, on the first update that finds the engine idle while the flag is still
    // up.
    const bool ended = m_running && !busy;
    m_running = busy;
    if (ended && mirroredNothing) {
        m_messages.push_back(AgentMessage::make(AgentMessage::Role::error,
                                                QStringLiteral("The agent finished without answering.")));
        persist();
    }
    Q_EMIT changed();
    // Called last, with the flag already down and the messages saved, so the callback may ask the
    // next question itself.
    if (ended && onTurnEnded)
        onTurnEnded();
}

void AgentChat::stop()
{
    // Lowered before the transcript stops, so an update sent while stopping does not count as the
    // end of a turn.
    m_running = false;
    m_transcript->stop();
    m_latestStep.reset();
    Q_EMIT changed();
}

void AgentChat::reset()
{
    m_running = false;
    m_transcript->stop();
    m_latestStep.reset();
    m_transcript->reset();
    // Both starts return to zero with the lists they point into.
    m_renderedStart = 0;
    m_transcriptStart = 0;
    // Before setMessages(), whose save then records the emptied conversation and the former id
    // together.
    leaveSession();
    setMessages({});
    // Only the browser pane's chat lets go of the agent's tabs; resetting another chat leaves them
    // as they are.
    if (m_context.kind == Context::Kind::pane && m_context.section.kind == AppSection::Kind::browser)
        GlobalBrowser::shared().setAgentTabs({});
    Q_EMIT changed();
}

} // namespace mirovanti
