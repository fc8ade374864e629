#include "app/Host/SSHTerminalCommand.h"

#include "app/Host/SSHConnection.h"
#include "core/Foundation/ShellQuote.h"

#include <QRegularExpression>

namespace mirovanti {

std::optional<QString> sshTerminalCommand(const HostRecord& host, const QString& command)
{
    if (SSHConnection::destinationProblem(host))
        return std::nullopt;
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._@:%+-]+$"));
    const QString destination = SSHConnection::target(host);
    return QStringLiteral("ssh -t -p %1 %2 %3")
        .arg(host.sshPort)
        .arg(plain.match(destination).hasMatch() ? destination : shellQuoted(destination), shellQuoted(command));
}

} // namespace mirovanti
