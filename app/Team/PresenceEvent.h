#pragma once

#include "app/Team/TeamPresence.h"

#include <QDateTime>
#include <optional>

namespace mirovanti {

// What team presence carries about files being edited.
struct PresenceEvent {
    // A thread as presence names it.
    struct Thread {
        QString id;
        QString name;
        QString kind;
    };

    // The path when it is acceptable as repository-relative: not empty, at
    // most 512 characters, no leading "/" or "~", no "..", no NUL, carriage
    // return, line feed or backslash, no drive letter.
    static std::optional<QString> relative(const QString& path);
};

// A teammate's claim on a file.
struct RemoteClaim {
    PresenceUser user;
    PresenceEvent::Thread thread;
    QDateTime at;
    std::optional<QString> client;
};

} // namespace mirovanti
