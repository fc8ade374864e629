/*
 * Merges many change signals into one `refresh`. request() sets m_pending and posts a queued call,
 * and later requests are absorbed until that call runs. The constructor's connections stay for the
 * object's life, while watch() replaces those that belong to the threads.
 */
#include "app/Harness/Threads/ThreadPanelRefresh.h"

#include "app/Harness/Session/HarnessSession.h"
#include "app/Harness/Parts/HarnessThreads.h"
#include "core/Agent/BuildJob.h"

#include <QSet>

namespace mirovanti {

ThreadPanelRefresh::ThreadPanelRefresh(BuildJobs& jobs, QObject* parent)
    : QObject(parent)
{
    connect(&jobs, &BuildJobs::jobsChanged, this, &ThreadPanelRefresh::request);
    connect(&HarnessThreads::shared(), &HarnessThreads::revisionChanged, this, &ThreadPanelRefresh::request);
}

void ThreadPanelRefresh::watch(const std::vector<HarnessSession*>& threads)
{
    // A QPointer turns null when its session is destroyed, so a new session at the same address
    // still compares as different and gets connected.
    std::vector<QPointer<HarnessSession>> watched(threads.begin(), threads.end());
    if (watched == m_threads)
        return;
    m_threads = std::move(watched);
    for (const QMetaObject::Connection& connection : std::as_const(m_watched))
        disconnect(connection);
    m_watched.clear();
    // Workers of one owner share its question list: three such workers make three thread
    // connections but one list connection.
    QSet<const QObject*> lists;
    for (HarnessSession* thread : threads) {
        m_watched << connect(thread, &HarnessSession::changed, this, &ThreadPanelRefresh::request);
        // A worker's questions for the person live in its owner's list.
        const HarnessSession* owner = thread->integrationOwner();
        const ThreadHumanQuestions& questions = owner ? owner->threadHumanQuestions : thread->threadHumanQuestions;
        if (lists.contains(&questions))
            continue;
        lists.insert(&questions);
        m_watched << connect(&questions, &ThreadHumanQuestions::changed, this, &ThreadPanelRefresh::request);
    }
}

void ThreadPanelRefresh::request()
{
    if (std::exchange(m_pending, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the signal, so a request made by a slot during the refresh posts
            // another call and is not swallowed.
            m_pending = false;
            Q_EMIT refresh();
        },
        Qt::QueuedConnection);
}

} // namespace mirovanti
