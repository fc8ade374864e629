#pragma once

// Follows one process started through a host daemon on the host's events:
// its output, its end, the one state read after a resync, and the end a lost
// host makes. Pure: its owner does the reading and the request.

#include "core/Host/HostdEvents.h"
#include "core/Host/HostdProcessMessages.h"

namespace mirovanti {

class HostdProcessTracker {
public:
    HostdProcessTracker(QString id, bool mergeStderr)
        : m_id(std::move(id))
        , m_mergeStderr(mergeStderr)
    {
    }

    struct Step {
        QByteArray stdout;
        QByteArray stderr;
        std::optional<HostExitStatus> exit; // the process ended so
        bool askState = false;              // read GET /processes/<id> now
    };

    Step receive(const HostdEvent& event);
    // The answer to the state read asked for.
    Step stateReceived(const HostdProcessState& state);
    Step hostLost();
    bool hasEnded() const { return m_ended; }

private:
    Step end(const HostExitStatus& status);

    QString m_id;
    bool m_mergeStderr;
    bool m_ended = false;
    bool m_asking = false;
};

} // namespace mirovanti
