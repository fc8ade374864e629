#pragma once

#include "app/Host/HostdEventStream.h"

#include <QSet>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace mirovanti {

class HostdClient;
class ProjectHost;

// Forwards to this computer each port a project of the host starts
// listening on ("port.opened") and closes the forward of a port the server
// closed ("port.closed"), through the host's port forward table. Events are
// handled one at a time, in order. Main thread.
class PortEventWatcher {
public:
    // `projectIDs` gives the lower-case ids of the projects on this host.
    PortEventWatcher(HostdClient& client, std::shared_ptr<ProjectHost> host, std::function<QSet<QString>()> projectIDs);
    ~PortEventWatcher();

    // Subscribes to the host's events unless it watches already.
    void start();
    // Ends the subscription; later events are not handled.
    void cancel();
    bool isWatching() const { return m_context != nullptr; }

    // Handles one event; the returned future ends when its forward is settled.
    QFuture<void> handle(const HostdEvent& event);

private:
    void next();

    HostdClient& m_client;
    std::shared_ptr<ProjectHost> m_host;
    std::function<QSet<QString>()> m_projectIDs;
    std::unique_ptr<QObject> m_context;
    HostdEventSubscription m_subscription;
    std::deque<HostdEvent> m_queue;
    bool m_busy = false;
};

} // namespace mirovanti
