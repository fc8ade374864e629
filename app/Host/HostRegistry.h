#pragma once

#include "Host/HostRecord.h"
#include "Host/RemoteSessionBinding.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <vector>
#include <exception>

namespace mirovanti {

// The user's remote hosts and what is live for each.
class HostRegistry {
public:
    static HostRegistry& shared();
    // The sentence shown for a failed connection or host call.
    static QString describe(const std::exception& error);

    // The configured hosts, in list order.
    std::vector<HostRecord> hosts;
    // Connection state per host id.
    QHash<QString, HostConnectionState> states;
    // The first host with the id; none when there is none.
    const HostRecord* host(const QString& id) const;

    // Host id to the session binding of that connected host.
    QHash<QString, QPointer<RemoteSessionBinding>> sessionBindings;
};

} // namespace mirovanti
