#pragma once

#include "core/Host/ProjectHost.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <memory>
#include <optional>

namespace mirovanti {

// The local forwards of one host's ports, shared by everything that forwards
// ports of that host (the bridge, the port watcher). One per host id. Main
// thread.
class PortForwardTable {
public:
    // The table of the host's id, made on first use; a table kept for another
    // object of the same id (a stand-in of a host that was down, an earlier
    // connection) is replaced.
    static std::shared_ptr<PortForwardTable> table(const std::shared_ptr<ProjectHost>& host);
    // Host id to table; the registry drops a host's entry when it goes.
    static QHash<QString, std::shared_ptr<PortForwardTable>>& tables();

    explicit PortForwardTable(std::shared_ptr<ProjectHost> host);
    const std::shared_ptr<ProjectHost>& host() const { return m_host; }

    // The text itself on this machine; on a server the text with its port
    // replaced by the local port of its forward, none when the text names no
    // "://host:port" or that port has no forward.
    std::optional<QString> localURL(const QString& url) const;
    // Opens a forward of the server port (or joins the one being opened).
    QFuture<std::shared_ptr<HostPortForward>> forward(int remotePort, std::optional<int> preferredLocalPort);
    // The server port forwarded to the local port; the port itself on this machine.
    std::optional<int> remotePort(int localPort) const;
    // Removes and closes the forward of the server port; nothing without one.
    QFuture<void> close(int remotePort);
    QFuture<void> closeAll();

private:
    std::shared_ptr<ProjectHost> m_host;
    QHash<int, std::shared_ptr<HostPortForward>> m_forwards;
    QHash<int, QFuture<std::shared_ptr<HostPortForward>>> m_opening;
    // Ends pending continuations with the table.
    std::unique_ptr<QObject> m_context = std::make_unique<QObject>();
};

} // namespace mirovanti
