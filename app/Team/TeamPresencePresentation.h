#pragma once

#include "app/Team/PresenceEvent.h"

#include <QHash>
#include <QList>
#include <QString>

namespace mirovanti::TeamPresencePresentation {

// The first letters of a teammate's first and last words, upper-cased; "?"
// for a name without a word.
QString initials(const QString& name);

// One teammate thread holding claims on files.
struct ThreadRow {
    PresenceUser user;
    PresenceEvent::Thread thread;
    int files = 0;

    // "Ann — Fix login (build) · 2 files", the word "files" for any count.
    QString label() const;
    bool operator==(const ThreadRow&) const = default;
};

// A row per teammate thread of the claims, named after its claim whose path
// sorts first, by user name, user id, thread name and thread id.
QList<ThreadRow> threads(const QHash<QString, RemoteClaim>& claims);

} // namespace mirovanti::TeamPresencePresentation
