/*
 * Turns changes in the agent chats into messages for the phone. start() subscribes to the chats
 * already live and to those opened later, and each change then leads to publish(), which
 * broadcasts the chat's state and may raise an alert. The running state remembered for each chat
 * key links the two: it marks a chat as followed, and it lets publish() see the moment a run ends.
 * The JSON forms of a chat and of a message are built from their arguments alone.
 */
#include "app/PhoneAPI/AgentBridge.h"

#include "app/PanelChat/AgentChat.h"
#include "app/Remote/PhoneServer.h"
#include "app/Remote/PushCenter.h"
#include "core/Harness/HarnessText.h"

#include <QPointer>
#include <QTimer>

namespace mirovanti {

namespace {

constexpr qsizetype cardCharacters = 140;
constexpr qsizetype agentAlertCharacters = 240;

QString roleName(AgentMessage::Role role)
{
    switch (role) {
    case AgentMessage::Role::user:
        return QStringLiteral("user");
    case AgentMessage::Role::assistant:
        return QStringLiteral("assistant");
    case AgentMessage::Role::steps:
        return QStringLiteral("steps");
    case AgentMessage::Role::error:
        return QStringLiteral("error");
    }
    return {};
}

} // namespace

// The services are handed over as functions, so the server and the push centre are looked up at
// each use, not when the bridge is built.
AgentBridge& AgentBridge::shared()
{
    // Never destroyed: it follows the chats for the whole run.
    static AgentBridge* bridge = new AgentBridge({ []() -> PhoneServer& { return PhoneServer::shared(); },
                                                   []() -> PushCenter& { return PushCenter::shared(); } });
    return *bridge;
}

AgentBridge::AgentBridge(Services services)
    : m_services(std::move(services))
{
}

void AgentBridge::start()
{
    for (AgentChat* chat : AgentChat::live())
        follow(*chat);
    // Drops the subscription of an earlier start(), so that calling it twice does not handle each
    // opened chat twice.
    QObject::disconnect(&AgentChat::opened(), &AgentChatOpened::opened, &m_context, nullptr);
    // Followed once the loop turns, if the chat is still there.
    QObject::connect(&AgentChat::opened(), &AgentChatOpened::opened, &m_context, [this](AgentChat* chat) {
        QTimer::singleShot(0, &m_context, [this, held = QPointer(chat)] {
            if (held)
                follow(*held);
        });
    });
}

void AgentBridge::follow(AgentChat& chat)
{
    const QString key = chat.key();
    // A second subscription would broadcast each change twice, so a key already held is passed
    // over.
    if (m_wasRunning.contains(key))
        return;
    // Recorded before any change arrives: a chat found in the middle of a run still raises its
    // alert when it stops, and an idle one raises none.
    m_wasRunning.insert(key, chat.isRunning());
    // Queued: the publish reads the chat after its change.
    QObject::connect(&chat, &AgentChat::changed, &m_context, [this, held = QPointer(&chat)] {
        if (held)
            publish(*held);
    }, Qt::QueuedConnection);
}

void AgentBridge::publish(AgentChat& chat)
{
    const QString key = chat.key();
    const bool running = chat.isRunning();
    m_services.server().broadcast(QStringLiteral("agent.changed"),
                                  Json { { "agent", key },
                                         { "running", running },
                                         { "messages", qint64(chat.messages().size()) } });
    // Only the step from running to stopped counts. Further changes to a stopped chat are
    // broadcast but raise no alert, nor does a run whose newest message is the user's or a list of
    // steps.
    if (m_wasRunning.value(key) && !running && !chat.messages().empty()) {
        const AgentMessage& newest = chat.messages().back();
        if (newest.role == AgentMessage::Role::assistant || newest.role == AgentMessage::Role::error) {
            const std::optional<QString> project = chat.projectName();
            m_services.push().notify(key, project ? *project + QStringLiteral(" - ") + chat.title() : chat.title(),
                                     text::leadingCharacters(newest.text, agentAlertCharacters));
        }
    }
    // Must come after the comparison above, which needs the state from the previous change.
    m_wasRunning.insert(key, running);
}

Json AgentBridge::summary(const AgentChat& chat)
{
    QString last;
    // Searches from the newest message back; `last` stays empty when there are only steps or no
    // messages.
    for (auto it = chat.messages().crbegin(); it != chat.messages().crend(); ++it)
        if (it->role != AgentMessage::Role::steps) {
            last = text::leadingCharacters(it->text, cardCharacters);
            break;
        }
    const std::optional<QString> project = chat.projectName();
    return { { "id", chat.key() },
             { "title", chat.title() },
             { "project", project ? Json(*project) : Json() },
             { "running", chat.isRunning() },
             { "messages", qint64(chat.messages().size()) },
             { "last", last },
             { "available", chat.isAvailable() } };
}

Json AgentBridge::message(const AgentMessage& message)
{
    Json object = { { "id", message.id },
                    { "role", roleName(message.role) },
                    { "text", message.text },
                    { "date", unixSeconds(message.date) } };
    // Without steps the object has no "steps" key at all.
    if (message.steps.empty())
        return object;
    Json steps = Json::array();
    QStringList summaries;
    for (const AgentMessage::Step& step : message.steps) {
        steps.push_back({ { "summary", step.summary }, { "detail", step.detail } });
        summaries << step.summary;
    }
    object["steps"] = std::move(steps);
    // Steps without text of their own still give the phone something to show: summaries "Read a"
    // and "Run b" become two lines. Text that is present is left alone.
    if (message.text.isEmpty())
        object["text"] = summaries.join(QLatin1Char('\n'));
    return object;
}

} // namespace mirovanti
