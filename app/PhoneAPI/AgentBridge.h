#pragma once

// What the phone is told of the panel agent chats: every chat opened in this
// run is followed, each change of one is said as "agent.changed", and a chat
// that stops on a reply or an error raises an alert. Also the phone's card of
// a chat and its form of one message. GUI thread.

#include "core/Foundation/Json.h"

#include <QHash>
#include <QObject>
#include <functional>

namespace mirovanti {

class AgentChat;
class PhoneServer;
class PushCenter;
struct AgentMessage;

class AgentBridge {
public:
    struct Services {
        std::function<PhoneServer&()> server;
        std::function<PushCenter&()> push;
    };

    static AgentBridge& shared();
    explicit AgentBridge(Services services);
    AgentBridge(const AgentBridge&) = delete;
    AgentBridge& operator=(const AgentBridge&) = delete;

    // Follows the chats open now and every one opened later.
    void start();

    // Seven keys: "id" (the chat key), "title", "project", "running",
    // "messages", "last" (the newest message that is not steps, cut), "available".
    static Json summary(const AgentChat& chat);
    static Json message(const AgentMessage& message);

private:
    void follow(AgentChat& chat);
    void publish(AgentChat& chat);

    Services m_services;
    // The context of every subscription, so they end with the bridge.
    QObject m_context;
    QHash<QString, bool> m_wasRunning; // by chat key, for every chat followed
};

} // namespace mirovanti
