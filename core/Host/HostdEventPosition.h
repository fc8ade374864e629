#pragma once

// Where a client stands in a host's event log (epoch and last sequence
// number), and how each frame of the stream moves it: the events to deliver
// for a frame, "hello" followed by "resync" when the daemon cannot continue
// from the position asked for or greets from another epoch. It outlives the
// connections; its owner guards it.

#include "core/Host/HostdEvents.h"
#include "core/Host/SSEParser.h"

#include <vector>

namespace mirovanti {

class HostdEventPosition {
public:
    const std::optional<QString>& epoch() const { return m_epoch; }
    const std::optional<quint64>& seq() const { return m_seq; }

    // The target of the next GET: "/events", "?since=…&epoch=…" when known.
    QString eventsTarget() const;
    // The events one frame delivers, in order; none for a frame without a name.
    std::vector<HostdEvent> receive(const SSEFrame& frame);

private:
    std::optional<QString> m_epoch;
    std::optional<quint64> m_seq;
};

} // namespace mirovanti
