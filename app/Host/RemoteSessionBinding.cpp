#include "Host/RemoteSessionBinding.h"

#include "Host/HostdClient.h"


namespace mirovanti {

RemoteSessionBinding::RemoteSessionBinding(QObject* parent)
    : QObject(parent)
{
}

RemoteSessionBinding::RemoteSessionBinding(QString hostID, std::shared_ptr<HostdClient> client, QObject* parent)
    : QObject(parent)
    , hostID(std::move(hostID))
    , client(std::move(client))
{
}

RemoteSessionBinding::~RemoteSessionBinding() = default;

bool RemoteSessionBinding::isLive() const
{
    return active && client && client->events.state() == HostdEventStream::State::open;
}

QFuture<RemoteSessionBinding::CapabilityState> RemoteSessionBinding::readCapabilities(bool allowInactive)
{
    if (m_readingCapabilities)
        return m_capabilityWaiters.wait();
    if (!client || !(active || allowInactive) || capabilityState.kind != CapabilityState::Kind::unknown)
        return QtFuture::makeReadyFuture(capabilityState);
    m_readingCapabilities = true;
    QFuture<CapabilityState> answer = m_capabilityWaiters.wait();
    client->info().then(this, [this](QFuture<HostdInfo> read) {
        // A failed read leaves them unknown; the next one who asks reads again.
        CapabilityState state;
        try {
            const HostdInfo info = read.result();
            state.kind = CapabilityState::Kind::absent;
            if (info.capabilities)
                state = {CapabilityState::Kind::known, QSet<QString>(info.capabilities->begin(), info.capabilities->end())};
        } catch (const std::exception&) {
        }
        m_readingCapabilities = false;
        capabilityState = state;
        m_capabilityWaiters.finish(state);
    });
    return answer;
}

// No daemon connection registers projects yet.
void RemoteSessionBinding::registerProject(const Project&) {}

} // namespace mirovanti
