#pragma once

// Per host, the server ports forwarded to this machine: each opened once
// however many ask at the same time, looked up both ways, and server URLs
// rewritten to their local end. On this machine a port is itself. GUI thread only.

#include "core/Host/ProjectHost.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <map>
#include <memory>
#include <optional>

namespace mirovanti {

class SSHConnection;

// A server port forwarded through the host's ssh master.
class RemotePortForward final : public HostPortForward {
public:
    RemotePortForward(int remotePort, int localPort, std::shared_ptr<SSHConnection> ssh);
    int remotePort() const override { return m_remotePort; }
    int localPort() const override { return m_localPort; }
    // Cancels the forward in the master; never fails.
    QFuture<void> close() override;

private:
    int m_remotePort;
    int m_localPort;
    std::shared_ptr<SSHConnection> m_ssh;
};

class PortForwardTable : public QObject {
public:
    // The host's table, made when needed; a table made for a host that was
    // offline is replaced as soon as its live host is given.
    static std::shared_ptr<PortForwardTable> table(const std::shared_ptr<ProjectHost>& host);
    static void forget(const QString& hostID);

    explicit PortForwardTable(std::shared_ptr<ProjectHost> host);
    const std::shared_ptr<ProjectHost>& host() const { return m_host; }

    // The forward of the server port, opened once; a failure reaches every
    // caller waiting for that open, and the next call tries again.
    QFuture<std::shared_ptr<HostPortForward>> forward(int remotePort, std::optional<int> preferredLocalPort = {});
    std::optional<int> localPort(int remotePort) const;
    std::optional<int> remotePort(int localPort) const;
    // The URL with its server port replaced by the local one; none when it
    // names no port or one that is not forwarded.
    std::optional<QString> localURL(const QString& url) const;
    QFuture<void> close(int remotePort);
    // Forgets every forward at once, then closes them one after another.
    QFuture<void> closeAll();

private:
    std::shared_ptr<ProjectHost> m_host;
    std::map<int, std::shared_ptr<HostPortForward>> m_forwards;
    QHash<int, QFuture<std::shared_ptr<HostPortForward>>> m_pending;
};

} // namespace mirovanti
