#include "app/Host/HostRegistry.h"

#include "core/Host/ProjectHost.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>

namespace mirovanti {

HostRegistry& HostRegistry::shared()
{
    static HostRegistry registry;
    return registry;
}

const HostRecord* HostRegistry::host(const QString& id) const
{
    const auto it = std::find_if(hosts.begin(), hosts.end(), [&](const HostRecord& host) { return host.id == id; });
    return it == hosts.end() ? nullptr : &*it;
}

std::shared_ptr<ProjectHost> HostRegistry::liveHost(const QString& id) const
{
    const auto state = states.constFind(id);
    if (state == states.cend() || state->kind != HostConnectionState::Kind::connected)
        return {};
    return m_live.value(id);
}

void HostRegistry::setConnection(const QString& id, const HostConnectionState& state, std::shared_ptr<ProjectHost> live)
{
    const auto previous = states.constFind(id);
    const bool changed = previous == states.cend() || !(*previous == state);
    const bool wasConnected = previous != states.cend() && previous->kind == HostConnectionState::Kind::connected;
    states.insert(id, state);
    const bool connected = state.kind == HostConnectionState::Kind::connected;
    if (connected && live)
        m_live.insert(id, live);
    else if (!connected)
        m_live.remove(id);
    if (changed)
        Q_EMIT connectionChanged(id);
    if (!connected || wasConnected || !m_live.value(id))
        return;
    std::erase_if(m_subscribers, [](const std::weak_ptr<Subscriber>& each) { return each.expired(); });
    for (const std::weak_ptr<Subscriber>& each : m_subscribers)
        if (const auto subscriber = each.lock(); subscriber && subscriber->id == id)
            announce(subscriber, m_live.value(id));
}

HostRegistry::Subscription HostRegistry::onConnect(const QString& id,
                                                   std::function<void(std::shared_ptr<ProjectHost>)> callback)
{
    auto subscriber = std::make_shared<Subscriber>(Subscriber {id, std::move(callback)});
    m_subscribers.push_back(subscriber);
    if (const std::shared_ptr<ProjectHost> live = liveHost(id))
        announce(subscriber, live);
    return subscriber;
}

void HostRegistry::announce(const std::shared_ptr<Subscriber>& subscriber, std::shared_ptr<ProjectHost> host)
{
    // Later, from the event loop: a subscriber may drop its handle meanwhile.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak = std::weak_ptr(subscriber), host] {
            if (const auto alive = weak.lock())
                alive->callback(host);
        },
        Qt::QueuedConnection);
}

QString HostRegistry::describe(const std::exception& error)
{
    // Host errors carry their sentence; the connection's own texts come with
    // the host connections.
    return QString::fromUtf8(error.what());
}

} // namespace mirovanti
