#pragma once

#include "app/Host/HostRecord.h"

#include <QString>
#include <optional>

namespace mirovanti {

// "ssh -t -p <port> <user>@<address> '<command>'": runs a command on the host
// from a terminal on this computer. The destination is single-quoted unless
// plain; none when SSHConnection::destinationProblem refuses it.
std::optional<QString> sshTerminalCommand(const HostRecord& host, const QString& command);

} // namespace mirovanti
