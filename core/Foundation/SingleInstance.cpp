#include "core/Foundation/SingleInstance.h"

#include <QDir>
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

} // namespace

SingleInstance::~SingleInstance()
{
    if (m_lock >= 0)
        ::close(m_lock);
}

bool SingleInstance::waitForQuittingCopy(const QString& identifier, int timeoutMs)
{
    const int fd = openLock(identifier);
    if (fd < 0)
        return true;
    // The lock is the copy's for as long as the process lives; polling it keeps
    // the wait bounded without a thread.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool free = false;
    while (!(free = ::flock(fd, LOCK_SH | LOCK_NB) == 0) && std::chrono::steady_clock::now() < deadline)
        ::usleep(20000);
    ::close(fd);
    return free;
}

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

bool SingleInstance::listen(const QString& identifier, const QString& location, std::function<void()> onActivate)
{
    const QString path = socketPath(identifier);
    if (m_lock < 0 && (m_lock = openLock(identifier)) >= 0)
        (void)::flock(m_lock, LOCK_EX | LOCK_NB);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by a copy that died answers nobody; it was asked already.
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
