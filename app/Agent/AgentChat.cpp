#include "app/Agent/AgentChat.h"

#include <QHash>
#include <memory>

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

QString AgentChat::Context::storageKey() const
{
    return QStringLiteral("planner:") + projectID.toString(QUuid::WithoutBraces).toUpper();
}

void AgentChat::setEngine(std::optional<Engine> engine)
{
    agentChatEngine() = std::move(engine);
    for (AgentChat* chat : std::as_const(agentChats()))
        Q_EMIT chat->changed();
}

AgentChat& AgentChat::chat(const Context& context)
{
    AgentChat*& chat = agentChats()[context.storageKey()];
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

bool AgentChat::isAvailable() const
{
    const std::optional<Engine>& engine = agentChatEngine();
    return engine && engine->isAvailable && engine->isAvailable();
}

void AgentChat::ask(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || m_running)
        return;
    m_messages << trimmed;
    if (isAvailable() && agentChatEngine()->startTurn) {
        m_running = true;
        agentChatEngine()->startTurn(*this, turnMessage(situation ? situation() : std::nullopt, trimmed));
    }
    Q_EMIT changed();
}

void AgentChat::finishTurn()
{
    if (!std::exchange(m_running, false))
        return;
    Q_EMIT changed();
}

QString AgentChat::turnMessage(const std::optional<QString>& context, const QString& text)
{
    if (!context || context->isEmpty())
        return text;
    QString inside = *context;
    inside.replace(QStringLiteral("</"), QStringLiteral("&lt;/"));
    return QStringLiteral("<plan-context>\n") + inside + QStringLiteral("\n</plan-context>\n\n") + text;
}

} // namespace mirovanti
