/*
 * Keeps one chat per context key in a table that lasts as long as the process, and passes their
 * questions to a single engine they all share. An ask records the trimmed text, marks the chat as
 * running and starts a turn; the engine must call finishTurn later, because further asks are
 * dropped until then.
 */
#include "app/Agent/AgentChat.h"

#include "app/Models/AgentLibrary.h"
#include "app/Store/ProjectStore.h"
#include "core/Foundation/Json.h"

#include <QHash>
#include <algorithm>

namespace mirovanti {

namespace {

std::optional<AgentChat::Engine>& agentChatEngine()
{
    static std::optional<AgentChat::Engine> engine;
    return engine;
}

QHash<QString, AgentChat*>& agentChats()
{
    static QHash<QString, AgentChat*> chats;
    return chats;
}

} // namespace

QString AgentChat::Context::key() const
{
    if (kind == Kind::planner)
        return QStringLiteral("planner:") + uuidText(projectID);
    if (kind == Kind::editor)
        return QStringLiteral("editor:") + uuidText(projectID);
    QString key = QStringLiteral("agentBuilder:") + uuidText(projectID);
    if (agent)
        key += QLatin1Char(':') + *agent;
    return key;
}

void AgentChat::setEngine(std::optional<Engine> engine)
{
    agentChatEngine() = std::move(engine);
    // Each chat's isAvailable reads the shared engine, so installing or removing it can change the
    // answer for all of them at once.
    for (AgentChat* chat : std::as_const(agentChats()))
        Q_EMIT chat->changed();
}

AgentChat& AgentChat::chat(const Context& context)
{
    // A reference into the table: an unknown key gets a null entry, and the assignment below
    // stores the new chat in it.
    AgentChat*& chat = agentChats()[context.key()];
    if (!chat)
        chat = new AgentChat(context);
    return *chat;
}

void AgentChat::forgetAll()
{
    for (AgentChat* chat : std::as_const(agentChats()))
        chat->deleteLater();
    agentChats().clear();
}

AgentChat::AgentChat(Context context)
    : m_context(std::move(context))
{
}

QString AgentChat::title() const
{
    if (!m_context.agent)
        return QStringLiteral("New agent");
    const ProjectStore* store = ProjectStore::current();
    const std::optional<Project> project = store ? store->project(m_context.projectID) : std::nullopt;
    if (project) {
        // The project's shared library, which the panel reloads after every turn: a server's
        // definitions are never looked for on this disk.
        const std::vector<AgentDefinition>& agents =
            AgentLibrary::library(project->path, ProjectStore::host(*project)).agents();
        const auto named = std::find_if(agents.begin(), agents.end(),
                                        [&](const AgentDefinition& agent) { return agent.id() == *m_context.agent; });
        if (named != agents.end())
            return QStringLiteral("Edit ") + named->name;
    }
    return QStringLiteral("Edit agent");
}

bool AgentChat::isAvailable() const
{
    const std::optional<Engine>& engine = agentChatEngine();
    // An engine may be installed with an empty function, and calling that would throw, hence the
    // middle test.
    return engine && engine->isAvailable && engine->isAvailable();
}

void AgentChat::ask(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || m_running)
        return;
    m_messages << trimmed;
    if (isAvailable() && agentChatEngine()->startTurn) {
        // Set before the call, so an engine that ends its turn inside startTurn leaves the chat
        // idle rather than stuck as running.
        m_running = true;
        agentChatEngine()->startTurn(*this, turnMessage(situation ? situation() : std::nullopt, trimmed, m_context.kind));
    }
    Q_EMIT changed();
}

void AgentChat::finishTurn()
{
    // Cleared before anyone is told, so a listener may ask again at once.
    m_running = false;
    Q_EMIT changed();
    if (onTurnEnded)
        onTurnEnded();
}

QString AgentChat::turnMessage(const std::optional<QString>& context, const QString& text, Context::Kind kind)
{
    if (!context || context->isEmpty())
        return text;
    QString inside = *context;
    inside.replace(QStringLiteral("</"), QStringLiteral("&lt;/"));
    const QString block = kind == Context::Kind::editor ? QStringLiteral("editor-context") : QStringLiteral("plan-context");
    // Only the tag strings go through arg, so a "%1" inside the context or the text stays as
    // written.
    return QStringLiteral("<%1>\n").arg(block) + inside + QStringLiteral("\n</%1>\n\n").arg(block) + text;
}

} // namespace mirovanti
