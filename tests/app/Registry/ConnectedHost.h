#pragma once

// A server a project lives on, connected: its daemon on this machine's
// loopback, the daemon's client and the host's binding, registered for the
// host's id. With it a server project's mirrors reach their host through
// the real client.

#include "tests/support/EventStreamSwitch.h"
#include "tests/support/FakeHostDaemon.h"
#include "app/Host/HostRegistry.h"
#include "app/Host/HostdHttpClient.h"
#include "app/Harness/Session/RemoteSessionBinding.h"
#include "app/Models/Project.h"

namespace mirovanti::test {

class ConnectedHost {
public:
    explicit ConnectedHost(QString hostID = QStringLiteral("h1"))
        : hostID(std::move(hostID))
        , client(std::make_shared<HostdHttpClient>(daemon.address(), QStringLiteral("host-token")))
    {
        binding.hostID = this->hostID;
        binding.active = true;
        binding.client = client;
        events.open();
        HostRegistry::shared().sessionBindings.insert(this->hostID, &binding);
    }
    ~ConnectedHost() { HostRegistry::shared().sessionBindings.remove(hostID); }

    // The requests, in order, as "METHOD /target".
    QStringList routes() const
    {
        QStringList out;
        for (const FakeHostDaemon::Received& received : daemon.received())
            out << received.request.method + QLatin1Char(' ') + received.request.target;
        return out;
    }
    // The JSON body of the newest request for a target; null without one.
    Json lastBody(const QString& target) const
    {
        const auto requests = daemon.requestsFor(target);
        return requests.empty() || requests.back().request.body.isEmpty() ? Json()
                                                                          : parseJson(requests.back().request.body);
    }

    FakeHostDaemon daemon;
    QString hostID;
    std::shared_ptr<HostdHttpClient> client;
    // The client's event stream: open, or dropped while the host reconnects.
    EventStreamSwitch events {client->events(), daemon};
    RemoteSessionBinding binding;
};

inline Project serverProject(const QString& hostID = QStringLiteral("h1"))
{
    Project project;
    project.name = QStringLiteral("server app");
    project.path = QStringLiteral("/srv/app");
    project.hostID = hostID;
    return project;
}

} // namespace mirovanti::test
