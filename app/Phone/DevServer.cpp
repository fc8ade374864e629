/*
 * Describes how a development server is launched, cleans its output, finds who holds a port and
 * stops process trees. Stopping has two stages, SIGTERM at once and SIGKILL after a grace, joined
 * by a list of pending terminations under a mutex. terminateTree adds an entry; either its timer,
 * through killSurvivors, or finishTerminations at the quit takes it out, and whichever does so
 * deals with the survivors. Signals go out with the mutex released, and processes are known by pid
 * and start time together.
 */
#include "app/Phone/DevServer.h"

#include "core/Agent/ShellEnvironment.h"
#include "core/Host/HostValues.h"
#include "core/System/PortListeners.h"
#include "core/System/ProcessTable.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <mutex>
#include <climits>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace mirovanti {

namespace {

// A relative path is refused because it would be resolved against the app's own working folder.
bool isInstalledShell(const QString& path)
{
    const QFileInfo file(path);
    return file.isAbsolute() && file.isFile() && file.isExecutable();
}

// The person's login shell that is really there: $SHELL, else the account's, else /bin/sh.
QString installedLoginShell()
{
    Environment environment = processEnvironment();
    if (const QString shell = ShellEnvironment::loginShell(environment); isInstalledShell(shell))
        return shell;
    environment.remove(QStringLiteral("SHELL"));
    if (const QString shell = ShellEnvironment::loginShell(environment); isInstalledShell(shell))
        return shell;
    return QStringLiteral("/bin/sh");
}

using Clock = std::chrono::steady_clock;

// The processes of one stopped tree, killed if still there at the deadline.
struct Termination {
    std::vector<PortListeners::Identity> members;
    Clock::time_point deadline;
};

std::mutex terminationsLock;
// Callers hold terminationsLock for as long as they use the reference. The list is never freed, so
// it is still there while other statics are destroyed.
std::vector<std::shared_ptr<Termination>>& terminations()
{
    static auto* pending = new std::vector<std::shared_ptr<Termination>>;
    return *pending;
}

// Still the process that was seen, and not yet ended.
bool isAlive(const PortListeners::Identity& member)
{
    const auto info = ProcessTable::info(member.pid);
    // A zombie has ended and only waits to be reaped. The start time tells a reused pid from the
    // process first seen.
    return info && info->state != 'Z' && info->startSeconds == member.startSeconds
        && info->startMicroseconds == member.startMicroseconds;
}

// kill() takes 0 for the caller's own process group and -1 for every process it may signal, so
// such pids must not get through, nor init or the app itself. Liveness is read again for each
// member, since the list can be seconds old.
void signalAlive(const std::vector<PortListeners::Identity>& members, int signal)
{
    for (const PortListeners::Identity& member : members)
        if (member.pid > 1 && member.pid != ::getpid() && isAlive(member))
            ::kill(member.pid, signal);
}

void killSurvivors(const std::shared_ptr<Termination>& termination)
{
    {
        std::lock_guard guard(terminationsLock);
        auto& pending = terminations();
        const auto held = std::find(pending.begin(), pending.end(), termination);
        if (held == pending.end())
            return; // the quit has seen to it already
        pending.erase(held);
    }
    signalAlive(termination->members, SIGKILL);
}

} // namespace

HostProcessSpec DevServer::spec(const DevCommand& command, const QString& line, const std::optional<QString>& shell,
                                bool remote)
{
    HostProcessSpec spec(shell.value_or(remote ? QStringLiteral("/bin/bash") : installedLoginShell()));
    // After `exec` the server has the shell's pid. The line should be a single command: in `a &&
    // b` the shell is replaced by `a` and never gets to `b`.
    spec.arguments = {QStringLiteral("-lc"), QStringLiteral("exec ") + line};
    spec.environment = {{QStringLiteral("BROWSER"), QStringLiteral("none")},
                        {QStringLiteral("EXPO_NO_TELEMETRY"), QStringLiteral("1")},
                        {QStringLiteral("FORCE_COLOR"), QStringLiteral("0")},
                        {QStringLiteral("CI"), QStringLiteral("1")}};
    // This computer's search path would mean nothing on a server.
    if (!remote)
        spec.environment.insert(QStringLiteral("PATH"), ShellEnvironment::path());
    spec.inheritEnvironment = true;
    spec.workingDirectory = command.directory;
    spec.stdin = HostStdin::None;
    spec.mergeStderr = false;
    spec.killProcessGroup = true;
    spec.lifetime = HostProcessSpec::Lifetime::Detached;
    return spec;
}

QString DevServer::plain(const QString& line)
{
    static const QRegularExpression controls(QStringLiteral("\x1b\\[[0-9;?]*[a-zA-Z]"));
    static const QRegularExpression commands(QStringLiteral("\x1b\\][^\x07]*\x07"));
    QString text = line;
    // Sequences go before the split, so that a piece holding only an erase code counts as blank:
    // `50%`, return, `90%`, return, ESC[K gives `90%`.
    text.remove(controls);
    text.remove(commands);
    const QStringList pieces = text.split(QLatin1Char('\r'));
    for (auto piece = pieces.crbegin(); piece != pieces.crend(); ++piece)
        if (!piece->trimmed().isEmpty()) {
            text = *piece;
            break;
        }
    // Spaces and tabs, never line breaks.
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto isBlank = [](QChar c) { return c.isSpace() && c != QLatin1Char('\n') && c != QLatin1Char('\r'); };
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

std::optional<DevServer::Listener> DevServer::listener(quint16 port)
{
    const QSet<quint64> sockets = PortListeners::listeningSockets(port);
    if (sockets.isEmpty())
        return std::nullopt;
    // Our own processes are the likely holders and the ones whose folders can be read.
    const uid_t uid = ::getuid();
    std::vector<qint32> ours;
    std::vector<qint32> others;
    for (const qint32 pid : ProcessTable::pids()) {
        struct stat folder {};
        if (::stat(QByteArray("/proc/" + QByteArray::number(pid)).constData(), &folder) == 0)
            (folder.st_uid == uid ? ours : others).push_back(pid);
    }
    ours.insert(ours.end(), others.begin(), others.end());
    // The first holder found is named when several share the socket, as forked workers do.
    for (const qint32 pid : ours)
        if (PortListeners::holdsAny(pid, sockets)) {
            char cwd[PATH_MAX];
            const ssize_t size = ::readlink(QByteArray("/proc/" + QByteArray::number(pid) + "/cwd").constData(), cwd,
                                            sizeof cwd);
            // readlink writes no terminating zero, so the length comes from its result; a failure
            // gives -1 and an empty folder.
            return Listener {pid, size > 0 ? QString::fromLocal8Bit(cwd, size) : QString()};
        }
    return Listener {};
}

bool DevServer::isOurs(const Listener& listener, const QString& appDirectory)
{
    if (listener.cwd.isEmpty())
        return false;
    const auto withoutSlash = [](QString path) {
        if (path.endsWith(QLatin1Char('/')))
            path.chop(1);
        return path;
    };
    const QString cwd = withoutSlash(listener.cwd);
    const QString app = withoutSlash(appDirectory);
    // The added slash keeps neighbours apart: for the app `/work/shop/web`, a listener in
    // `/work/shop` matches and one in `/work/shop/web2` does not.
    return cwd == app || app.startsWith(cwd + QLatin1Char('/')) || cwd.startsWith(app + QLatin1Char('/'));
}

void DevServer::terminateTree(qint32 pid)
{
    // The family is collected before any signal: once a parent ends, its children get a new parent
    // and can no longer be traced from this pid.
    auto termination = std::make_shared<Termination>(
        Termination {PortListeners::family(pid), Clock::now() + std::chrono::milliseconds(killGraceMs)});
    if (termination->members.empty())
        return;
    {
        std::lock_guard guard(terminationsLock);
        // Listed before SIGTERM goes out, so that a quit from here on finds the tree.
        terminations().push_back(termination);
    }
    signalAlive(termination->members, SIGTERM);
    // A single-shot timer needs an event loop, so it is set on the application's thread whichever
    // thread calls. Without an application the entry waits for finishTerminations.
    if (QCoreApplication* application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, [termination] {
            QTimer::singleShot(killGraceMs, QCoreApplication::instance(), [termination] { killSurvivors(termination); });
        }, Qt::QueuedConnection);
}

void DevServer::finishTerminations()
{
    std::vector<std::shared_ptr<Termination>> pending;
    {
        std::lock_guard guard(terminationsLock);
        // Taking the whole list leaves timers that fire later with nothing to do.
        pending.swap(terminations());
    }
    // Each member's end is told by its pidfd turning readable.
    std::vector<pollfd> watched;
    std::vector<PortListeners::Identity> members;
    Clock::time_point deadline = Clock::now();
    for (const auto& termination : pending) {
        // All trees share the latest deadline: with 1 s and 3 s left, the wait is up to 3 s.
        deadline = std::max(deadline, termination->deadline);
        for (const PortListeners::Identity& member : termination->members) {
            const int fd = int(::syscall(SYS_pidfd_open, member.pid, 0));
            if (fd < 0)
                continue;
            // Checked after the pidfd is open: the descriptor stays with one process, so the pid
            // cannot pass to another between check and wait.
            if (!isAlive(member)) {
                ::close(fd);
                continue;
            }
            watched.push_back({fd, POLLIN, 0});
            members.push_back(member);
        }
    }
    // What is left after the grace is killed; the kill itself is waited for, briefly.
    for (const bool killed : {false, true}) {
        const Clock::time_point until = killed ? Clock::now() + std::chrono::seconds(1) : deadline;
        while (!watched.empty()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            // A negative timeout would make poll wait without end, so time that has run out is
            // caught first.
            if (left <= 0 || ::poll(watched.data(), watched.size(), int(left)) <= 0)
                break;
            // Runs backwards so that erasing does not shift entries still to be seen; `watched`
            // and `members` must lose the same index.
            for (size_t i = watched.size(); i-- > 0;)
                if (watched[i].revents != 0) {
                    ::close(watched[i].fd);
                    watched.erase(watched.begin() + qsizetype(i));
                    members.erase(members.begin() + qsizetype(i));
                }
        }
        if (!killed)
            signalAlive(members, SIGKILL);
    }
    for (const pollfd& each : watched)
        ::close(each.fd);
}

} // namespace mirovanti
