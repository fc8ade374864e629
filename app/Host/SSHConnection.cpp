#include "app/Host/SSHConnection.h"

#include <QStandardPaths>
#include <algorithm>

namespace mirovanti::SSHConnection {

QString controlSocketPath(const QString& hostID)
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    const QString folder = base + QStringLiteral("/mirovanti-ssh");
    QString name;
    for (const QChar character : hostID.toLower()) {
        if ((character >= QLatin1Char('a') && character <= QLatin1Char('z'))
            || (character >= QLatin1Char('0') && character <= QLatin1Char('9')) || character == QLatin1Char('-'))
            name.append(character);
    }
    name.truncate(24);
    // A socket address holds little more than 100 bytes; 86 leaves room on every system.
    const int room = 86 - int(folder.toUtf8().size()) - 1 - 4;
    if (name.size() > room)
        name.truncate(std::max(room, 8));
    if (name.isEmpty())
        name = QStringLiteral("host");
    return folder + QLatin1Char('/') + name + QStringLiteral(".ctl");
}

QStringList baseArguments(const HostRecord& host, const QString& controlPath)
{
    QStringList arguments = {QStringLiteral("-S"), controlPath,
                             QStringLiteral("-o"), QStringLiteral("BatchMode=yes"),
                             QStringLiteral("-o"), QStringLiteral("ServerAliveInterval=15"),
                             QStringLiteral("-o"), QStringLiteral("ServerAliveCountMax=3"),
                             QStringLiteral("-p"), QString::number(host.sshPort)};
    if (host.sshKeyPath)
        arguments << QStringLiteral("-i") << *host.sshKeyPath;
    return arguments;
}

} // namespace mirovanti::SSHConnection
