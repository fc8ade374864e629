#pragma once

// When a thread panel must be recomputed: a change of one of its threads,
// of the build jobs, of the conversation registry, or of the question lists
// where its threads' questions for the person are kept. However many of
// these arrive in one turn of the event loop, `refresh` is raised once, in
// the next turn. Main thread.

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <vector>

namespace mirovanti {

class BuildJobs;
class HarnessSession;

class ThreadPanelRefresh : public QObject {
    Q_OBJECT
public:
    explicit ThreadPanelRefresh(BuildJobs& jobs, QObject* parent = nullptr);

    // Follows these threads (and their owners' question lists) from now on; the same threads
    // again change nothing.
    void watch(const std::vector<HarnessSession*>& threads);
    // Asks for one refresh in the next turn of the event loop.
    void request();
    bool isPending() const { return m_pending; }

Q_SIGNALS:
    void refresh();

private:
    std::vector<QPointer<HarnessSession>> m_threads;
    QList<QMetaObject::Connection> m_watched;
    bool m_pending = false;
};

} // namespace mirovanti
