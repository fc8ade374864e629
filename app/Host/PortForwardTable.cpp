/*
 * Keeps the forwards of a host's ports in one table per host id and translates ports and URLs
 * between the server and this computer. A forward being opened sits in the pending map, moves to
 * the open map when the host answers and leaves it when it is closed; the lookups read the open
 * map alone. For a host that is not remote, ports and URLs translate to themselves.
 */
#include "app/Host/PortForwardTable.h"

#include "app/Host/SSHConnection.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Host/HostFutures.h"
#include "core/Host/OfflineHost.h"

#include <QtConcurrent/QtConcurrentRun>

namespace mirovanti {

namespace {

struct URLParts {
    QString prefix; // up to and including the colon before the port
    int port = 0;
    QString rest;
};

std::optional<URLParts> partsOf(const QString& url)
{
    const qsizetype scheme = url.indexOf(QLatin1String("://"));
    if (scheme < 0)
        return std::nullopt;
    const qsizetype colon = url.indexOf(QLatin1Char(':'), scheme + 3);
    if (colon < 0)
        return std::nullopt;
    qsizetype end = colon + 1;
    while (end < url.size() && url[end].isNumber())
        ++end;
    bool ok = false;
    const int port = url.mid(colon + 1, end - colon - 1).toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return URLParts {url.left(colon + 1), port, url.mid(end)};
}

QHash<QString, std::shared_ptr<PortForwardTable>>& tables()
{
    static QHash<QString, std::shared_ptr<PortForwardTable>> registry;
    return registry;
}

} // namespace

RemotePortForward::RemotePortForward(int remotePort, int localPort, std::shared_ptr<SSHConnection> ssh)
    : m_remotePort(remotePort)
    , m_localPort(localPort)
    , m_ssh(std::move(ssh))
{
}

QFuture<void> RemotePortForward::close()
{
    return m_ssh->cancelForward(m_localPort, m_remotePort);
}

std::shared_ptr<PortForwardTable> PortForwardTable::table(const std::shared_ptr<ProjectHost>& host)
{
    const auto isOffline = [](const ProjectHost* candidate) { return dynamic_cast<const OfflineHost*>(candidate); };
    // For an unknown id operator[] inserts a null pointer, which the test below replaces with a
    // new table.
    std::shared_ptr<PortForwardTable>& table = tables()[host->id()];
    if (!table || (isOffline(table->host().get()) && !isOffline(host.get())))
        table = std::make_shared<PortForwardTable>(host);
    return table;
}

void PortForwardTable::forget(const QString& hostID)
{
    tables().remove(hostID);
}

PortForwardTable::PortForwardTable(std::shared_ptr<ProjectHost> host)
    : m_host(std::move(host))
{
}

// An open forward is returned at once and one being opened is joined, so callers for the same port
// share one forward. The preferred local port of a later caller then has no effect.
QFuture<std::shared_ptr<HostPortForward>> PortForwardTable::forward(int remotePort, std::optional<int> preferredLocalPort)
{
    if (const auto found = m_forwards.find(remotePort); found != m_forwards.end())
        return QtFuture::makeReadyFuture(found->second);
    if (const auto pending = m_pending.constFind(remotePort); pending != m_pending.constEnd())
        return *pending;
    // On a remote host the server's own number is the default, so port 3000 asks for local port
    // 3000.
    const std::optional<int> preferred
        = m_host->isRemote() ? std::optional<int>(preferredLocalPort.value_or(remotePort)) : std::nullopt;
    QFuture<std::shared_ptr<HostPortForward>> opening = receivedBy(this, m_host->forwardPort(remotePort, preferred))
        .then(this, [this, remotePort](QFuture<std::shared_ptr<HostPortForward>> done) {
            // Removed before the result is read, because a failure throws on the next line. An
            // entry left behind would hand the old error to later callers instead of trying again.
            m_pending.remove(remotePort);
            std::shared_ptr<HostPortForward> forward = awaitHostResult(done); // rethrows the host's error
            m_forwards[remotePort] = forward;
            return forward;
        });
    m_pending.insert(remotePort, opening);
    return opening;
}

std::optional<int> PortForwardTable::localPort(int remotePort) const
{
    if (!m_host->isRemote())
        return remotePort;
    const auto found = m_forwards.find(remotePort);
    return found == m_forwards.end() ? std::nullopt : std::optional<int>(found->second->localPort());
}

std::optional<int> PortForwardTable::remotePort(int localPort) const
{
    if (!m_host->isRemote())
        return localPort;
    for (const auto& [remote, forward] : m_forwards) {
        if (forward->localPort() == localPort)
            return remote;
    }
    return std::nullopt;
}

std::optional<QString> PortForwardTable::localURL(const QString& url) const
{
    if (!m_host->isRemote())
        return url;
    const std::optional<URLParts> parts = partsOf(url);
    if (!parts)
        return std::nullopt;
    const std::optional<int> local = localPort(parts->port);
    if (!local)
        return std::nullopt;
    return parts->prefix + QString::number(*local) + parts->rest;
}

QFuture<void> PortForwardTable::close(int remotePort)
{
    const auto found = m_forwards.find(remotePort);
    if (found == m_forwards.end())
        return QtFuture::makeReadyFuture();
    const std::shared_ptr<HostPortForward> forward = found->second;
    // Taken out before the close begins, so that a lookup or a new forward() does not get the
    // closing one.
    m_forwards.erase(found);
    return forward->close();
}

QFuture<void> PortForwardTable::closeAll()
{
    std::vector<std::shared_ptr<HostPortForward>> taken;
    for (auto& [remote, forward] : m_forwards)
        taken.push_back(forward);
    m_forwards.clear();
    // Runs on a pool thread because waitForFinished() blocks. The captured list keeps the forwards
    // alive until they are closed, one after another.
    return QtConcurrent::run([taken = std::move(taken)] {
        for (const std::shared_ptr<HostPortForward>& forward : taken)
            forward->close().waitForFinished();
    });
}

} // namespace mirovanti
