#include "core/Foundation/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <cerrno>
#include <cstring>
#include <poll.h>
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
        location = QString();
        QByteArray reply;
        pollfd waiter {fd, POLLIN, 0};
        char buffer[4096];
        while (!reply.contains('\n') && ::poll(&waiter, 1, timeoutMs) > 0) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            reply.append(buffer, n);
        }
        location = QString::fromUtf8(reply.left(reply.indexOf('\n')));
    }
    ::close(fd);
    return location;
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

bool SingleInstance::listen(const QString& identifier, const QString& location, std::function<void()> onActivate)
{
    const QString path = socketPath(identifier);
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

} // namespace mirovanti
