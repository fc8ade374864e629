#pragma once

// The registry's state, shared by the files of the conversation class that
// keep it: the live conversations, the selection, the unsent drafts and the
// pending saves. Main thread only.

#include "app/Harness/Session/HarnessSession.h"

#include <map>

namespace mirovanti {

struct HarnessSession::Registry {
    Registry();

    // Each project's live conversations in registry order. A project without
    // an entry has not been restored in this run.
    std::map<QUuid, Owned> instances;
    QHash<QUuid, QUuid> selection;
    // Each project's closed workers: stopped and out of the live lists, kept
    // for their opener's list of done threads until it goes.
    std::map<QUuid, Owned> closedWorkers;
    // Drafts of defined agents, kept until their first turn or their discard.
    std::map<QUuid, std::unique_ptr<HarnessSession>> drafts;
    // Conversations whose archive records wait for the project's next pass.
    QHash<QUuid, QSet<QUuid>> dirty;
    // The ticket of each project's pending pass: the timer of a pass that
    // already ran, or was dropped, finds another ticket or none.
    QHash<QUuid, quint64> pendingPasses;
    quint64 lastPass = 0;
    // Projects being restored: their conversations save nothing meanwhile.
    QSet<QUuid> restoring;
    // What a project's first conversation shown says once: that its stored
    // list could not be read in full, and where it was kept.
    QHash<QUuid, QString> unreadableLists;
    bool quitHooked = false;
    bool quitting = false;
};

} // namespace mirovanti
