#pragma once

#include "core/Host/HostdProjectRoles.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QUuid>
#include <chrono>
#include <functional>
#include <memory>

namespace mirovanti {

class HostdClient;

// Fires whenever something a roster is built from may have changed.
class RosterChanges : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void changed();
};

// Keeps the thread rosters of one connected host's projects in step with its
// daemon: from start() to stop() every burst of changes, 300 ms after its
// last one, sends each project's roster that differs from the one last
// handed to the daemon, and merges the daemon's reply. A failed send is
// logged and sent again with the next change. Main thread.
class RemoteRosterSync : public QObject {
    Q_OBJECT
public:
    // The current roster of every project of the host.
    using Rosters = std::function<QMap<QUuid, HostdProjectRoles>()>;
    // Runs `work` on the context's thread once `delay` has passed, unless the context went.
    using Timer = std::function<void(std::chrono::milliseconds delay, QObject* context, std::function<void()> work)>;
    static constexpr std::chrono::milliseconds quietTime {300};

    RemoteRosterSync(std::shared_ptr<HostdClient> client, Rosters rosters, std::shared_ptr<RosterChanges> changes,
                     QObject* parent = nullptr);
    ~RemoteRosterSync() override;

    // Follows the changes and pushes once; nothing while started.
    void start();
    // Ends following; sends under way change nothing any more.
    void stop();
    // Sends every roster that changed since it was last handed to the daemon;
    // nothing while stopped.
    void push();

    bool isStarted() const { return m_started; }
    // The roster last handed to the daemon, per project.
    const QHash<QUuid, HostdProjectRoles>& pushed() const { return m_pushed; }

    // The debounce's clock; QTimer by default (tests bring their own).
    Timer timer;

private:
    void changed();
    void send(const QUuid& projectID, const HostdProjectRoles& roster);

    std::shared_ptr<HostdClient> m_client;
    Rosters m_rosters;
    std::shared_ptr<RosterChanges> m_changes;
    QMetaObject::Connection m_subscription;
    bool m_started = false;
    // Counts changes: only the newest one's wait ends in a push.
    quint64 m_lastChange = 0;
    // The newest send of each project; an older one's outcome is dropped.
    QHash<QUuid, quint64> m_sending;
    quint64 m_sends = 0;
    QHash<QUuid, HostdProjectRoles> m_pushed;
};

} // namespace mirovanti
