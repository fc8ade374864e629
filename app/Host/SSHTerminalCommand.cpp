#include "app/Host/SSHTerminalCommand.h"

#include "core/Foundation/ShellQuote.h"

#include <QRegularExpression>

namespace mirovanti {

std::optional<QString> sshTerminalCommand(const HostRecord& host, const QString& command)
{
    if (host.user.startsWith(QLatin1Char('-')) || host.address.startsWith(QLatin1Char('-')))
        return std::nullopt;
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._@:%+-]+$"));
    const QString destination = host.user + QLatin1Char('@') + host.address;
    return QStringLiteral("ssh -t -p %1 %2 %3")
        .arg(host.sshPort)
        .arg(plain.match(destination).hasMatch() ? destination : shellQuoted(destination), shellQuoted(command));
}

} // namespace mirovanti
