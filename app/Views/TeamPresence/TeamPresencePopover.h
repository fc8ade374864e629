#pragma once

#include <QFrame>

namespace mirovanti {

class TeamPresence;

// The project's presence over a widget: who is active now, then the
// teammates' threads. Closes when the person clicks elsewhere.
class TeamPresencePopover : public QFrame {
public:
    explicit TeamPresencePopover(TeamPresence& presence, QWidget* parent = nullptr);
    // Opens one under the anchor, deleted when it closes.
    static TeamPresencePopover* open(TeamPresence& presence, QWidget* anchor);
};

} // namespace mirovanti
