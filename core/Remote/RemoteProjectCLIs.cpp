/*
 * Turns a terminal environment into shell text to put before a remote command. The lookup finishes
 * at once with the default kind, none, whose prefix is empty.
 */
#include "core/Remote/RemoteProjectCLIs.h"

#include "core/Foundation/ShellQuote.h"

#include <QFuture>

namespace mirovanti {

RemoteProjectCLIs& RemoteProjectCLIs::shared()
{
    static RemoteProjectCLIs registry;
    return registry;
}

QFuture<RemoteProjectCLIs::TerminalEnvironment> RemoteProjectCLIs::terminalEnvironment(const QUuid&) const
{
    return QtFuture::makeReadyFuture(TerminalEnvironment {});
}

QString RemoteProjectCLIs::terminalPrefix(const TerminalEnvironment& environment)
{
    switch (environment.kind) {
    case TerminalEnvironment::Kind::file: {
        const QString file = shellQuoted(environment.text);
        // Sourcing with "." runs the file in the current shell, so its variables reach the command
        // that follows.
        return QStringLiteral(". ") + file + QStringLiteral("; rm -f ") + file + QStringLiteral("; ");
    }
    case TerminalEnvironment::Kind::script:
        // The script goes in unquoted, as shell code, so it must end with its own separator before
        // the echo.
        return environment.text
            + QStringLiteral("echo 'Mirovanti: project CLI logins unavailable (hostd unreachable)'; ");
    case TerminalEnvironment::Kind::none:
        break;
    }
    return {};
}

} // namespace mirovanti
