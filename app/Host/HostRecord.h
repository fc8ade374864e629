#pragma once

#include <QString>
#include <optional>

namespace mirovanti {

// How a host is reached: both through ssh; the value is only kept.
enum class HostTransport { ssh, tailscale };

// One configured remote host; its id is what a remote project's hostID holds.
struct HostRecord {
    QString id;
    QString displayName;
    QString address; // ssh destination: host name, address or configuration alias
    QString user;
    int sshPort = 22;
    int hostdPort = 8788;
    std::optional<QString> sshKeyPath;
    // Last, so records written field by field keep their meaning.
    HostTransport transport = HostTransport::ssh;

    bool operator==(const HostRecord&) const = default;
};

// The connection state of one host; no entry means disconnected.
struct HostConnectionState {
    enum class Kind { disconnected, connecting, connected, failed };
    Kind kind = Kind::disconnected;
    QString message; // the reason of `failed`

    bool operator==(const HostConnectionState&) const = default;
};

} // namespace mirovanti
