#pragma once

#include "Harness/HarnessProvider.h"

#include <QString>
#include <QUuid>

namespace mirovanti {

class HarnessSession;
struct EngineTurn;

// The tie of a local mirror conversation to its session on a remote host:
// what the mirror's turns, stops and queue controls are handed to. The host
// binding implements it; a mirror never starts an engine here.
class RemoteSessionLink {
public:
    virtual ~RemoteSessionLink() = default;

    // The engine the remote session runs on.
    virtual HarnessProvider engine() const = 0;
    // Shows the message at once as a pending row and posts it to the host.
    virtual void say(HarnessSession& session, const QString& text, bool fromPeer, bool requiresFullAccess) = 0;
    // Asks the host to stop the remote session's running turn.
    virtual void stop(HarnessSession& session) = 0;
    // Asks the host to cancel a queued turn, then updates the mirror.
    virtual void cancelQueued(HarnessSession& session, const EngineTurn& turn, bool editing) = 0;
    // Asks the host to settle an uncertain turn.
    virtual void resolve(HarnessSession& session, const QUuid& turnID, bool retry) = 0;
    // Asks the host to deliver the session's queued messages now; a failure
    // shows on the session as its remote error.
    virtual void drain(HarnessSession& session) = 0;
};

} // namespace mirovanti
