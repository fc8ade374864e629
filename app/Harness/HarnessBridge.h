#pragma once

#include "core/Foundation/Json.h"

#include <QDateTime>
#include <QHash>
#include <QUuid>

namespace mirovanti {

class HarnessSession;
struct Project;

// What the phone is told of conversations: a conversation's card, and
// whether its queue stalled (messages wait while nothing delivers them).
// Main thread.
class HarnessBridge {
public:
    static HarnessBridge& shared();

    // The card of a conversation of `project`: sixteen keys, absent values as null.
    Json summary(const HarnessSession& session, const Project& project);
    // The conversation is idle with queued messages of the person and no
    // uncertain turn, and has been so for at least a second before `now`.
    bool queueNeedsContinuation(const HarnessSession& session, const QDateTime& now);

private:
    // When each stalled queue was first seen stalled.
    QHash<QUuid, QDateTime> m_continuationSince;
};

} // namespace mirovanti
