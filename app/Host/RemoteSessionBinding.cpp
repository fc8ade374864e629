#include "Host/RemoteSessionBinding.h"

#include "Host/HostError.h"
#include "Host/HostdClient.h"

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

bool RemoteSessionBinding::isLive() const
{
    return active && client && client->events().state().phase == HostdEventStream::Phase::open;
}

QFuture<RemoteSessionBinding::CapabilityState> RemoteSessionBinding::readCapabilities(bool allowInactive)
{
    if (m_readingCapabilities)
        return m_capabilityWaiters.wait();
    if ((!active && !allowInactive) || m_capabilities.kind != CapabilityState::Kind::unknown || !client)
        return QtFuture::makeReadyFuture(m_capabilities);
    m_readingCapabilities = true;
    QFuture<CapabilityState> answer = m_capabilityWaiters.wait();
    // A failed read leaves them unknown; the next one who asks reads again.
    const auto settle = [this] {
        m_readingCapabilities = false;
        m_capabilityWaiters.finish(m_capabilities);
    };
    client->info()
        .then(this,
              [this, settle](QFuture<HostdInfo> read) {
                  try {
                      const HostdInfo info = read.result();
                      m_capabilities.kind
                          = info.capabilities ? CapabilityState::Kind::known : CapabilityState::Kind::absent;
                      if (info.capabilities)
                          m_capabilities.names = QSet<QString>(info.capabilities->begin(), info.capabilities->end());
                  } catch (...) {
                  }
                  settle();
              })
        .onCanceled(this, settle);
    return answer;
}

} // namespace mirovanti
