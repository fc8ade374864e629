#pragma once

#include "app/Host/HostRecord.h"
#include "app/Host/HostSessionBinding.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace mirovanti {

class ProjectHost;

// The user's remote hosts and what is live for each. Main thread.
class HostRegistry : public QObject {
    Q_OBJECT
public:
    static HostRegistry& shared();
    // The sentence shown for a failed connection or host call.
    static QString describe(const std::exception& error);

    // The configured hosts, in list order.
    std::vector<HostRecord> hosts;
    // Connection state per host id.
    QHash<QString, HostConnectionState> states;
    // The first host with the id; none when there is none.
    const HostRecord* host(const QString& id) const;

    // The live host of a connected server; none while it is not connected.
    std::shared_ptr<ProjectHost> liveHost(const QString& id) const;
    // Records a server's connection state, with its live host when connected.
    // Each change (equal states in a row are one) is `connectionChanged`;
    // each change to connected also reaches the subscribers of `onConnect`.
    void setConnection(const QString& id, const HostConnectionState& state,
                       std::shared_ptr<ProjectHost> live = {});
    // Calls back on the main thread with the server's live host each time it
    // becomes connected, and right after subscribing when it is connected
    // already. Dropping the returned handle ends the subscription.
    using Subscription = std::shared_ptr<void>;
    [[nodiscard]] Subscription onConnect(const QString& id,
                                         std::function<void(std::shared_ptr<ProjectHost>)> callback);

    // Host id to the session binding of that connected host.
    QHash<QString, QPointer<HostSessionBinding>> sessionBindings;
    // Connects the host with this id again, without waiting; installed with
    // the host connections, nothing before.
    std::function<void(const QString& id)> connectHost = [](const QString&) {};

Q_SIGNALS:
    // The connection state of the host with this id changed.
    void connectionChanged(const QString& id);

private:
    struct Subscriber {
        QString id;
        std::function<void(std::shared_ptr<ProjectHost>)> callback;
    };
    void announce(const std::shared_ptr<Subscriber>& subscriber, std::shared_ptr<ProjectHost> host);

    QHash<QString, std::shared_ptr<ProjectHost>> m_live;
    std::vector<std::weak_ptr<Subscriber>> m_subscribers;
};

} // namespace mirovanti
