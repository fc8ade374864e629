/*
 * Finds the processes of a family that listen on a TCP port and signals just those. The link
 * between port and process is the socket inode: listeningSockets gathers the inodes listening on
 * the port, from the kernel's socket diagnostics or else from the /proc text tables, and holdsAny
 * looks for one of them among a process's descriptors. A caller takes the family first and passes
 * it to signalListeners later, so each member carries its start time and is checked again just
 * before its signal.
 */
#include "core/System/PortListeners.h"

#include "core/System/ProcessTable.h"

#include <QFile>
#include <QHash>
#include <csignal>
#include <optional>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mirovanti::PortListeners {

namespace {

// Reads the identity as it is now, for comparison with one recorded earlier; a process that is
// gone gives none, which equals no recorded identity.
std::optional<Identity> portListenerIdentity(qint32 pid)
{
    const auto info = ProcessTable::info(pid);
    if (!info)
        return std::nullopt;
    return Identity {pid, info->startSeconds, info->startMicroseconds};
}

// Lines of /proc/net/tcp: "sl local_address rem_address st ... inode"; the
// local address ends in ":PORT" in hexadecimal, state 0A is LISTEN.
void addListeningSockets(const QString& table, quint16 port, QSet<quint64>& into)
{
    QFile file(table);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        if (fields.size() < 10 || fields[3] != "0A")
            continue;
        const QByteArray& local = fields[1];
        const qsizetype colon = local.lastIndexOf(':');
        bool portOK = false, inodeOK = false;
        // The last colon splits address from port: "0100007F:1F90" gives "1F90", which is 8080.
        // The inode in the tenth field is decimal, unlike the port.
        const uint localPort = colon < 0 ? 0 : local.mid(colon + 1).toUInt(&portOK, 16);
        const quint64 inode = fields[9].toULongLong(&inodeOK);
        if (portOK && inodeOK && localPort == port && inode != 0)
            into.insert(inode);
    }
}

constexpr int tcpListenState = 10; // TCP_LISTEN

// Asks the kernel for its listening TCP sockets of both families (sock_diag):
// it walks only its table of listeners, where /proc/net/tcp walks every
// socket. None when the kernel cannot be asked this way.
std::optional<QSet<quint64>> diagListeningSockets(quint16 port)
{
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0)
        return std::nullopt;
    QSet<quint64> sockets;
    bool answered = true;
    // Both families share one socket, so the second request goes out only after the first dump has
    // been read to its end.
    for (const int family : {AF_INET, AF_INET6}) {
        struct {
            nlmsghdr header;
            inet_diag_req_v2 request;
        } message {};
        message.header.nlmsg_len = sizeof message;
        message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
        message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
        message.request.sdiag_family = quint8(family);
        message.request.sdiag_protocol = IPPROTO_TCP;
        // The states are a bit mask, one bit per state number: 1 << 10 selects LISTEN alone.
        message.request.idiag_states = 1U << tcpListenState;
        sockaddr_nl kernel {};
        kernel.nl_family = AF_NETLINK;
        if (::sendto(fd, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0) {
            answered = false;
            break;
        }
        alignas(nlmsghdr) char buffer[32768];
        // A dump may arrive in several datagrams, so reading goes on until NLMSG_DONE. A failed or
        // interrupted recv ends the attempt, and listeningSockets turns to the text tables.
        for (bool done = false; !done && answered;) {
            const ssize_t size = ::recv(fd, buffer, sizeof buffer, 0);
            if (size <= 0) {
                answered = false;
                break;
            }
            int left = int(size);
            // NLMSG_OK's own test, without its comparison of a signed and an unsigned length.
            const auto whole = [&left](const nlmsghdr* header) {
                // The order matters: nlmsg_len may be read only once a full header is known to
                // remain in the buffer.
                return left >= int(sizeof(nlmsghdr)) && header->nlmsg_len >= sizeof(nlmsghdr)
                    && header->nlmsg_len <= unsigned(left);
            };
            for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); whole(header);
                 header = NLMSG_NEXT(header, left)) {
                if (header->nlmsg_type == NLMSG_DONE) {
                    done = true;
                    break;
                }
                if (header->nlmsg_type == NLMSG_ERROR) {
                    answered = false;
                    break;
                }
                const auto* socket = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
                // The request narrows by state only, so the port is compared here; idiag_sport is
                // in network byte order.
                if (ntohs(socket->id.idiag_sport) == port && socket->idiag_inode != 0)
                    sockets.insert(socket->idiag_inode);
            }
        }
        if (!answered)
            break;
    }
    ::close(fd);
    // A failure in either family drops what the other gave, so a partial set is not mistaken for
    // the full answer.
    if (!answered)
        return std::nullopt;
    return sockets;
}

} // namespace

// Takes one snapshot of the process table, seeds the members with the process and its group, then
// adds children until nothing changes. The result follows the snapshot's order, and a process that
// ended before the snapshot is left out.
std::vector<Identity> family(qint32 pid)
{
    const auto root = ProcessTable::info(pid);
    if (!root || pid == ::getpid())
        return {};
    const qint32 ownGroup = ::getpgrp();
    // 0 stands for "no group to include". Taking a group shared with this program would draw in
    // processes unrelated to the given one.
    const qint32 group = root->groupId > 1 && root->groupId != ownGroup ? root->groupId : 0;
    std::vector<ProcessInfo> table;
    for (const qint32 each : ProcessTable::pids())
        if (const auto info = ProcessTable::info(each))
            table.push_back(*info);
    QSet<qint32> members {pid};
    for (const ProcessInfo& info : table)
        if (group != 0 && info.groupId == group)
            members.insert(info.pid);
    // Descendants of any member, until no process joins.
    for (bool grew = true; grew;) {
        // One pass is not enough, because the table is sorted by process id and a child can have a
        // lower id than its parent once ids wrap around. Each further pass needs a new member, so
        // the loop ends.
        grew = false;
        for (const ProcessInfo& info : table)
            if (!members.contains(info.pid) && members.contains(info.parentPid)) {
                members.insert(info.pid);
                grew = true;
            }
    }
    members.remove(::getpid());
    std::vector<Identity> out;
    for (const ProcessInfo& info : table)
        if (members.contains(info.pid))
            out.push_back({info.pid, info.startSeconds, info.startMicroseconds});
    return out;
}

QSet<quint64> listeningSockets(quint16 port)
{
    // An empty set is a valid answer meaning nobody listens; only a failed query leads to the
    // slower tables.
    if (std::optional<QSet<quint64>> asked = diagListeningSockets(port))
        return *asked;
    QSet<quint64> sockets;
    addListeningSockets(QStringLiteral("/proc/net/tcp"), port, sockets);
    addListeningSockets(QStringLiteral("/proc/net/tcp6"), port, sockets);
    return sockets;
}

bool holdsAny(qint32 pid, const QSet<quint64>& sockets)
{
    if (sockets.isEmpty())
        return false;
    DIR* folder = ::opendir(QByteArray("/proc/" + QByteArray::number(pid) + "/fd").constData());
    if (!folder)
        return false;
    const int folderFd = ::dirfd(folder);
    bool holds = false;
    char target[64];
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] == '.')
            continue;
        // readlinkat writes no terminating zero, so the text is used by its length alone. An error
        // gives -1, which the size test below rejects.
        const ssize_t size = ::readlinkat(folderFd, entry->d_name, target, sizeof target - 1);
        // A socket's descriptor reads "socket:[INODE]".
        if (size < 9 || std::memcmp(target, "socket:[", 8) != 0 || target[size - 1] != ']')
            continue;
        bool ok = false;
        // For "socket:[12345]" the size is 14, so 14 - 9 = 5 digits are taken from offset 8.
        const quint64 inode = QByteArray(target + 8, size - 9).toULongLong(&ok);
        if (ok && sockets.contains(inode)) {
            holds = true;
            break;
        }
    }
    ::closedir(folder);
    return holds;
}

std::vector<qint32> signalListeners(const std::vector<Identity>& family, quint16 port, int signal)
{
    std::vector<qint32> signalled;
    if (family.empty())
        return signalled;
    const QSet<quint64> sockets = listeningSockets(port);
    for (const Identity& member : family) {
        // kill treats 0 and negative ids as groups of processes, and 1 is init, so none of these
        // may reach it. The identity test skips members that ended or whose id now belongs to
        // another process.
        if (member.pid <= 1 || member.pid == ::getpid() || portListenerIdentity(member.pid) != member)
            continue;
        if (holdsAny(member.pid, sockets) && ::kill(member.pid, signal) == 0)
            signalled.push_back(member.pid);
    }
    return signalled;
}

} // namespace mirovanti::PortListeners
