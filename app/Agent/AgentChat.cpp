#include "app/Agent/AgentChat.h"

#include "app/Models/AgentLibrary.h"
#include "app/Store/ProjectStore.h"
#include "core/Foundation/Json.h"

#include <QHash>
#include <algorithm>

namespace mirovanti {

QString AgentChat::Context::key() const
{
    QString key = QStringLiteral("agentBuilder:") + uuidText(projectID);
    if (agent)
        key += QLatin1Char(':') + *agent;
    return key;
}

AgentChat::AgentChat(Context context)
    : m_context(std::move(context))
{
}

AgentChat& AgentChat::chat(const Context& context)
{
    // Kept for the life of the process, one per key.
    static auto* chats = new QHash<QString, AgentChat*>;
    AgentChat*& chat = (*chats)[context.key()];
    if (!chat)
        chat = new AgentChat(context);
    return *chat;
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

void AgentChat::turnEnded()
{
    if (onTurnEnded)
        onTurnEnded();
}

} // namespace mirovanti
