#pragma once

// Which processes listen on a local TCP port, read from /proc: the listening
// sockets of /proc/net/tcp and /proc/net/tcp6 and the socket descriptors of
// each process. A login server that a child left behind is freed this way,
// without trusting another program's report.

#include <QSet>
#include <QtGlobal>
#include <vector>

namespace mirovanti::PortListeners {

// One process as it was seen, so a reused process id is never taken for it.
struct Identity {
    qint32 pid = 0;
    qint64 startSeconds = 0;
    qint32 startMicroseconds = 0;
    bool operator==(const Identity&) const = default;
};

// The process, the members of its own process group (none when it shares
// this program's group) and every descendant of either, as the process
// table shows them now. Never this program itself.
std::vector<Identity> family(qint32 pid);
// The inodes of the sockets listening on the port, IPv4 and IPv6.
QSet<quint64> listeningSockets(quint16 port);
// Whether the process has one of the sockets open.
bool holdsAny(qint32 pid, const QSet<quint64>& sockets);
// Sends the signal to each member of the family that is still the same
// process and listens on the port; answers the process ids signalled.
std::vector<qint32> signalListeners(const std::vector<Identity>& family, quint16 port, int signal);

} // namespace mirovanti::PortListeners
