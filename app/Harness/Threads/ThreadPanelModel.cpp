/*
 * Sorts a panel's threads in one pass. make() works out an activity for each thread, lets isLive()
 * choose its list, and picks up the open thread and the attention flag on the way. The result is a
 * snapshot of plain pointers that owns no session, so it must not outlive them.
 */
#include "app/Harness/Threads/ThreadPanelModel.h"

#include "app/Harness/Session/HarnessSession.h"

namespace mirovanti {

bool ThreadPanelModel::isLive(Kind kind, const HarnessSession& thread, const ThreadActivity& activity)
{
    if (kind == Kind::side)
        return thread.isRunning();
    // Closing outranks the tests below: a closed thread with a process or an uncertain turn still
    // goes to the done list.
    if (thread.isClosed)
        return false;
    // A turn cut off by a quit waits for the person's "Send again": the thread is not done.
    return thread.processID() || thread.remoteLink || activity.isInterim() || !thread.uncertainTurns().empty();
}

bool ThreadPanelModel::isLive(Kind kind, const HarnessSession& thread, const std::vector<BuildJob>& jobs)
{
    return isLive(kind, thread, thread.threadActivity(jobs));
}

ThreadPanelModel ThreadPanelModel::make(Kind kind, const std::vector<HarnessSession*>& threads,
                                        const std::optional<QUuid>& openThread, const std::vector<BuildJob>& jobs)
{
    ThreadPanelModel model;
    model.activities.reserve(qsizetype(threads.size()));
    for (HarnessSession* thread : threads) {
        const ThreadActivity activity = thread->threadActivity(jobs);
        model.activities.insert(thread, activity);
        (isLive(kind, *thread, activity) ? model.live : model.done).push_back(thread);
        // An id that matches no listed thread leaves `opened` null.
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
