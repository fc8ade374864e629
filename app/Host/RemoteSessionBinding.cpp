#include "Host/RemoteSessionBinding.h"

#include "Host/HostdClient.h"

#include <QPointer>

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
    if (m_capabilityRead)
        return *m_capabilityRead;
    if (!client || !(active || allowInactive) || capabilityState.kind != CapabilityState::Kind::unknown)
        return QtFuture::makeReadyFuture(capabilityState);
    const int generation = ++m_capabilityGeneration;
    const QPointer<RemoteSessionBinding> self(this);
    const auto settle = [self, generation](CapabilityState state) {
        // A stopped binding or a newer read keeps what it has.
        if (!self || self->m_capabilityGeneration != generation)
            return CapabilityState {};
        self->m_capabilityRead.reset();
        self->capabilityState = state;
        return state;
    };
    QFuture<CapabilityState> read
        = client->info()
              .then(this,
                    [settle](const HostdInfo& info) {
                        CapabilityState state {CapabilityState::Kind::absent, {}};
                        if (info.capabilities)
                            state = {CapabilityState::Kind::known,
                                     QSet<QString>(info.capabilities->begin(), info.capabilities->end())};
                        return settle(state);
                    })
              .onFailed(this, [settle] { return settle(CapabilityState {}); });
    if (!read.isFinished())
        m_capabilityRead = read;
    return read;
}

// No daemon connection registers projects yet.
void RemoteSessionBinding::registerProject(const Project&) {}

} // namespace mirovanti
