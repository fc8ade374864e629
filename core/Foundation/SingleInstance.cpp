#include "core/Foundation/SingleInstance.h"

#include <QDir>
#include <QHash>
#include <QFile>
#include <QLocalSocket>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace mirovanti {

namespace {

constexpr char kActivate[] = "activate\n";

QString runtimeFolder()
{
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty()) {
        folder = QDir::tempPath() + QStringLiteral("/mirovanti-%1").arg(::getuid());
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return folder;
}

// Sends the activation request; the reply line is the copy's location.
std::optional<QString> askCopy(const QString& path, int timeoutMs)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address {};
    if (size_t(name.size()) >= sizeof address.sun_path)
        return std::nullopt;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    std::optional<QString> location;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::send(fd, kActivate, sizeof kActivate - 1, MSG_NOSIGNAL) == ssize_t(sizeof kActivate - 1)) {
        QByteArray reply;
        pollfd waiter {fd, POLLIN, 0};
        char buffer[4096];
        bool closed = false;
        while (!reply.contains('\n') && ::poll(&waiter, 1, timeoutMs) > 0) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) {
                closed = true;
                break;
            }
            reply.append(buffer, n);
        }
        // A copy too busy to answer in time still runs; one that hung up
        // without an answer has begun to quit.
        if (reply.contains('\n') || !closed)
            location = QString::fromUtf8(reply.left(reply.indexOf('\n')));
    }
    ::close(fd);
    return location;
}

QString lockPath(const QString& identifier)
{
    return SingleInstance::socketPath(identifier) + QStringLiteral(".lock");
}

// The lock file, open; -1 when it cannot be opened.
int openLock(const QString& identifier)
{
    return ::open(QFile::encodeName(lockPath(identifier)).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

// The locks this process holds, by identifier: each stays taken until the
// process ends, whatever object asked for it. Main thread.
QHash<QString, int>& heldLocks()
{
    static QHash<QString, int> held;
    return held;
}

// Takes the lock on the open file for the rest of the process's life.
bool keepLock(const QString& identifier, int fd)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return false;
    heldLocks().insert(identifier, fd);
    return true;
}

} // namespace

QString SingleInstance::socketPath(const QString& identifier)
{
    return runtimeFolder() + QLatin1Char('/') + identifier + QStringLiteral(".instance");
}

std::optional<QString> SingleInstance::activateRunningCopy(const QStringList& identifiers, int timeoutMs)
{
    for (const QString& identifier : identifiers)
        if (auto location = askCopy(socketPath(identifier), timeoutMs))
            return location;
    return std::nullopt;
}

SingleInstance::Claim SingleInstance::claim(const QStringList& identifiers, int timeoutMs)
{
    const QString own = identifiers.value(0);
    if (heldLocks().contains(own))
        return {.held = true};
    const int fd = openLock(own);
    // Without a lock file nothing can be guarded: this start runs, and listens nowhere.
    if (fd < 0)
        return {.held = true};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool held = keepLock(own, fd);
    for (;;) {
        // The holder of the lock is asked while it holds it; once this start holds it, only former copies.
        for (qsizetype at = held ? 1 : 0; at < identifiers.size(); ++at)
            if (std::optional<QString> location = askCopy(socketPath(identifiers.at(at)), 2000)) {
                if (held)
                    heldLocks().remove(own);
                ::close(fd);
                return {.answered = location};
            }
        if (held)
            return {.held = true};
        // Polled, so the wait stays bounded without a thread.
        if (std::chrono::steady_clock::now() >= deadline) {
            ::close(fd);
            return {};
        }
        ::usleep(20000);
        held = keepLock(own, fd);
    }
}

bool SingleInstance::listen(const QString& identifier, const QString& location, std::function<void()> onActivate)
{
    const QString path = socketPath(identifier);
    if (!heldLocks().contains(identifier)) {
        const int fd = openLock(identifier);
        if (fd < 0)
            return false;
        if (!keepLock(identifier, fd)) {
            // Another copy runs: its socket is its own.
            ::close(fd);
            return false;
        }
    }
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    // Only the holder gets here: a socket in the way is one a copy that died left.
    if (!m_server.listen(path)) {
        QLocalServer::removeServer(path);
        if (!m_server.listen(path))
            return false;
    }
    connect(&m_server, &QLocalServer::newConnection, this, [this, location, onActivate] {
        while (QLocalSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, socket, [socket, location, onActivate] {
                if (!socket->canReadLine())
                    return;
                if (socket->readLine() == kActivate) {
                    socket->write(location.toUtf8() + '\n');
                    socket->flush();
                    onActivate();
                }
                socket->disconnectFromServer();
            });
        }
    });
    return true;
}

void SingleInstance::stopAnswering()
{
    const QString path = m_server.fullServerName();
    m_server.close();
    if (!path.isEmpty())
        QFile::remove(path);
}

} // namespace mirovanti
