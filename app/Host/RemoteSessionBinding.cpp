#include "Host/RemoteSessionBinding.h"

#include "Host/HostError.h"
#include "Host/HostdClient.h"

#include <QPromise>

namespace mirovanti {

// No daemon connection exists yet, so there is nothing to register with.
void RemoteSessionBinding::registerProject(const Project&) { }

// Nor a session's rows to read: the reads fail as a host that is not connected.
QFuture<RemoteSessionBinding::EarlierPage> RemoteSessionBinding::earlierPage(HarnessSession&, const QString&, int)
{
    return QtFuture::makeExceptionalFuture<EarlierPage>(std::make_exception_ptr(HostError::notConnected()));
}

QFuture<void> RemoteSessionBinding::readItems(HarnessSession&)
{
    return QtFuture::makeExceptionalFuture(std::make_exception_ptr(HostError::notConnected()));
}

QFuture<RemoteSessionBinding::CapabilityState> RemoteSessionBinding::readCapabilities(bool allowInactive)
{
    if (m_capabilityRead)
        return *m_capabilityRead;
    if ((!active && !allowInactive) || m_capabilities.kind != CapabilityState::Kind::unknown || !client)
        return QtFuture::makeReadyFuture(m_capabilities);
    auto promise = std::make_shared<QPromise<CapabilityState>>();
    promise->start();
    m_capabilityRead = promise->future();
    const auto settle = [this, promise](std::optional<CapabilityState> read) {
        if (read)
            m_capabilities = *read;
        m_capabilityRead.reset();
        promise->addResult(m_capabilities);
        promise->finish();
    };
    client->info()
        .then(this,
            [settle](const HostdInfo& info) {
                CapabilityState read;
                read.kind = info.capabilities ? CapabilityState::Kind::known : CapabilityState::Kind::absent;
                if (info.capabilities)
                    read.names = QSet<QString>(info.capabilities->begin(), info.capabilities->end());
                settle(read);
            })
        .onFailed(this, [settle] { settle(std::nullopt); })
        .onCanceled(this, [settle] { settle(std::nullopt); });
    return *m_capabilityRead;
}

} // namespace mirovanti
