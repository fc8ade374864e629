#include "core/System/ProcessTable.h"

#include <QFile>
#include <algorithm>
#include <climits>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirovanti {

namespace {

QByteArray readProcFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll(); // /proc files report no size, so read to the end
}

// The boot time in seconds since 1970, read once: the kernel derives it from
// the clock on every read, so later reads may differ by a second.
qint64 bootSeconds()
{
    static const qint64 seconds = [] {
        for (const QByteArray& line : readProcFile(QStringLiteral("/proc/stat")).split('\n')) {
            if (line.startsWith("btime "))
                return line.mid(6).trimmed().toLongLong();
        }
        return qint64(0);
    }();
    return seconds;
}

} // namespace

std::vector<qint32> ProcessTable::pids()
{
    std::vector<qint32> result;
    DIR* proc = opendir("/proc");
    if (!proc)
        return result;
    while (const dirent* entry = readdir(proc)) {
        bool ok = false;
        const qint32 pid = QByteArray(entry->d_name).toInt(&ok);
        if (ok && pid > 0)
            result.push_back(pid);
    }
    closedir(proc);
    std::sort(result.begin(), result.end());
    return result;
}

std::optional<ProcessInfo> ProcessTable::info(qint32 pid)
{
    // "pid (comm) state ppid pgrp session tty tpgid flags ... nice ... starttime ...";
    // the name may itself hold spaces and parentheses, so it ends at the last ')'.
    const QByteArray stat = readProcFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype open = stat.indexOf('(');
    const qsizetype close = stat.lastIndexOf(')');
    if (open < 0 || close < open)
        return std::nullopt;
    const QList<QByteArray> fields = stat.mid(close + 2).trimmed().split(' ');
    // Fields after the name, counted from 0: state 0, ppid 1, pgrp 2, utime 11,
    // stime 12, nice 16, starttime 19.
    if (fields.size() < 20 || fields[0].isEmpty())
        return std::nullopt;
    static const qint64 ticksPerSecond = sysconf(_SC_CLK_TCK);
    const qint64 ticks = fields[19].toLongLong();
    ProcessInfo info;
    info.pid = pid;
    info.state = fields[0][0];
    info.parentPid = fields[1].toInt();
    info.groupId = fields[2].toInt();
    // The owner of the process's /proc folder is its real user id.
    struct stat status {};
    if (::stat(QStringLiteral("/proc/%1").arg(pid).toLocal8Bit().constData(), &status) != 0)
        return std::nullopt;
    info.ownerUid = status.st_uid;
    info.niceness = fields[16].toInt();
    info.command = QString::fromUtf8(stat.mid(open + 1, close - open - 1));
    info.startSeconds = bootSeconds() + ticks / ticksPerSecond;
    info.startMicroseconds = qint32((ticks % ticksPerSecond) * 1000000 / ticksPerSecond);
    const quint64 cpuTicks = fields[11].toULongLong() + fields[12].toULongLong();
    info.cpuNanoseconds = cpuTicks * (1000000000 / quint64(ticksPerSecond));
    return info;
}

std::optional<QStringList> ProcessTable::arguments(qint32 pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (bytes.endsWith('\0'))
        bytes.chop(1);
    QStringList arguments;
    if (bytes.isEmpty())
        return arguments; // a kernel thread, or a zombie
    for (const QByteArray& argument : bytes.split('\0'))
        arguments.append(QString::fromLocal8Bit(argument));
    return arguments;
}

QStringList ProcessTable::openFiles(qint32 pid)
{
    const QByteArray folder = "/proc/" + QByteArray::number(pid) + "/fd/";
    QStringList paths;
    DIR* descriptors = opendir(folder.constData());
    if (!descriptors)
        return paths;
    while (const dirent* entry = readdir(descriptors)) {
        char target[PATH_MAX];
        // Dot entries, and a descriptor closed since the listing, have no target.
        const ssize_t length = readlink((folder + entry->d_name).constData(), target, sizeof target);
        if (length > 0)
            paths.append(QFile::decodeName(QByteArray(target, qsizetype(length))));
    }
    closedir(descriptors);
    return paths;
}

std::optional<QString> ProcessTable::workingFolder(qint32 pid)
{
    char target[PATH_MAX];
    const ssize_t length = readlink(("/proc/" + QByteArray::number(pid) + "/cwd").constData(), target, sizeof target);
    if (length <= 0)
        return std::nullopt;
    return QFile::decodeName(QByteArray(target, qsizetype(length)));
}

} // namespace mirovanti
