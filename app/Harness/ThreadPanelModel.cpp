/*
 * Sorts threads into live and done for a panel, keeping their order, and notes the opened one and
 * whether one wants attention.
 */
#include "app/Harness/ThreadPanelModel.h"

#include "app/Harness/HarnessSession.h"

namespace mirovanti {

bool ThreadPanelModel::isLive(Kind kind, const HarnessSession& thread, const std::vector<BuildJob>& jobs)
{
    // A side thread counts as live just while it runs; a process or remote link does not keep it
    // there.
    if (kind == Kind::side)
        return thread.isRunning();
    if (thread.isClosed)
        return false;
    return thread.processID() || thread.remoteLink || thread.threadActivity(jobs).isInterim();
}

ThreadPanelModel ThreadPanelModel::make(Kind kind, const std::vector<HarnessSession*>& threads,
                                        const std::optional<QUuid>& openThread, const std::vector<BuildJob>& jobs)
{
    ThreadPanelModel model;
    for (HarnessSession* thread : threads) {
        (isLive(kind, *thread, jobs) ? model.live : model.done).push_back(thread);
        // The opened thread is found in either group, so it may be a finished one.
        if (!model.opened && openThread && thread->id == *openThread)
            model.opened = thread;
        if (thread->hasUnseenReply() || thread->question())
            model.attention = true;
    }
    return model;
}

QString ThreadPanelModel::emptyScopeText(bool showingDone)
{
    return showingDone ? QStringLiteral("Nothing finished yet") : QStringLiteral("Nothing running");
}

} // namespace mirovanti
