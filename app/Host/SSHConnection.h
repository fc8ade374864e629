#pragma once

#include "app/Host/HostRecord.h"

#include <QStringList>

namespace mirovanti {

// The ssh control connection of a host. Other ssh command lines (remote
// terminals, tool sign-ins) ride on the same master through its socket.
namespace SSHConnection {

// "<runtime folder>/mirovanti-ssh/<name>.ctl": the name made of the host id's
// letters, digits and hyphens, short enough for a socket address. The folder
// is the user's private runtime folder, never a temporary folder others share.
QString controlSocketPath(const QString& hostID);
// The options every ssh command of the host starts with.
QStringList baseArguments(const HostRecord& host, const QString& controlPath);

} // namespace SSHConnection
} // namespace mirovanti
