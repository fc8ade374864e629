#pragma once

// The rules of the two thread panels beside a conversation, without
// widgets: which threads are live, the split into the Active and Done
// scopes, the open thread, the pill's count and attention dot.

#include "core/Agent/BuildJob.h"
#include "core/Session/ThreadActivity.h"

#include <QHash>
#include <QUuid>
#include <optional>
#include <vector>

namespace mirovanti {

class HarnessSession;

struct ThreadPanelModel {
    // The orchestrator's helper threads, or the person's own side threads.
    enum class Kind { orchestrator, side };

    std::vector<HarnessSession*> live;
    std::vector<HarnessSession*> done;
    // The thread shown as a chat: the open id's thread when it is listed.
    HarnessSession* opened = nullptr;
    // A thread, live or done, has an unseen reply or an open question.
    bool attention = false;
    // Each thread's activity, worked out once for the lists and the cards.
    QHash<const HarnessSession*, ThreadActivity> activities;

    // The orchestrator counts a thread live when it is not closed and has an
    // engine process, is a remote mirror, or is in an interim activity; a
    // side thread is live exactly while it runs.
    static bool isLive(Kind kind, const HarnessSession& thread, const ThreadActivity& activity);
    static bool isLive(Kind kind, const HarnessSession& thread, const std::vector<BuildJob>& jobs);
    static ThreadPanelModel make(Kind kind, const std::vector<HarnessSession*>& threads,
                                 const std::optional<QUuid>& openThread, const std::vector<BuildJob>& jobs);

    // The scope a panel shows when it comes into view: Done when nothing is
    // live but something is done.
    bool startsOnDone() const { return live.empty() && !done.empty(); }
    static QString emptyScopeText(bool showingDone);
};

} // namespace mirovanti
