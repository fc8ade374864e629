#pragma once

#include "Host/RemoteSessionBinding.h"

#include <QHash>
#include <QPointer>
#include <QString>

namespace mirovanti {

// The user's remote hosts and what is live for each.
class HostRegistry {
public:
    static HostRegistry& shared();

    // Host id to the session binding of that connected host.
    QHash<QString, QPointer<RemoteSessionBinding>> sessionBindings;
};

} // namespace mirovanti
