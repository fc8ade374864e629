#pragma once

#include "Host/RemoteSessionBinding.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <exception>

namespace mirovanti {

// The user's remote hosts and what is live for each.
class HostRegistry {
public:
    static HostRegistry& shared();
    // The sentence shown for a failed connection or host call.
    static QString describe(const std::exception& error);

    // Host id to the session binding of that connected host.
    QHash<QString, QPointer<RemoteSessionBinding>> sessionBindings;
};

} // namespace mirovanti
