#pragma once

#include <QHash>
#include <QUuid>

namespace mirovanti {

// The notifier of conversations that wait for the person. It leaves alone
// the conversations a chat transcript shows on screen: each transcript keeps
// its own entry in `visibleChats` (its identity → the conversation's id).
class ThreadWaitingNotifications {
public:
    static ThreadWaitingNotifications& shared();

    QHash<QUuid, QUuid> visibleChats;
};

} // namespace mirovanti
