#include "core/System/PortListeners.h"

#include "core/System/ProcessTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <csignal>
#include <unistd.h>

namespace mirovanti::PortListeners {

namespace {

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
        const uint localPort = colon < 0 ? 0 : local.mid(colon + 1).toUInt(&portOK, 16);
        const quint64 inode = fields[9].toULongLong(&inodeOK);
        if (portOK && inodeOK && localPort == port && inode != 0)
            into.insert(inode);
    }
}

} // namespace

std::vector<Identity> family(qint32 pid)
{
    const auto root = ProcessTable::info(pid);
    if (!root || pid == ::getpid())
        return {};
    const qint32 ownGroup = ::getpgrp();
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
    QSet<quint64> sockets;
    addListeningSockets(QStringLiteral("/proc/net/tcp"), port, sockets);
    addListeningSockets(QStringLiteral("/proc/net/tcp6"), port, sockets);
    return sockets;
}

bool holdsAny(qint32 pid, const QSet<quint64>& sockets)
{
    if (sockets.isEmpty())
        return false;
    const QString folder = QStringLiteral("/proc/%1/fd").arg(pid);
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        const QString target = QFileInfo(folder + QLatin1Char('/') + entry).symLinkTarget();
        // The target reads "socket:[INODE]", made absolute by the file info.
        const qsizetype open = target.lastIndexOf(QLatin1String("socket:["));
        if (open < 0 || !target.endsWith(QLatin1Char(']')))
            continue;
        bool ok = false;
        const quint64 inode = QStringView(target).mid(open + 8, target.size() - open - 9).toULongLong(&ok);
        if (ok && sockets.contains(inode))
            return true;
    }
    return false;
}

std::vector<qint32> signalListeners(const std::vector<Identity>& family, quint16 port, int signal)
{
    std::vector<qint32> signalled;
    if (family.empty())
        return signalled;
    const QSet<quint64> sockets = listeningSockets(port);
    for (const Identity& member : family) {
        if (member.pid <= 1 || member.pid == ::getpid() || portListenerIdentity(member.pid) != member)
            continue;
        if (holdsAny(member.pid, sockets) && ::kill(member.pid, signal) == 0)
            signalled.push_back(member.pid);
    }
    return signalled;
}

} // namespace mirovanti::PortListeners
