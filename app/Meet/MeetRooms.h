#pragma once

#include <QHash>
#include <QObject>
#include <QUuid>
#include <memory>

namespace mirovanti {

class MeetSession;
class ProjectStore;

// The running meeting of each project; its room shows while it is here, and
// it outlives the views that show it. Main thread.
class MeetRooms : public QObject {
    Q_OBJECT
public:
    static MeetRooms& shared();

    std::shared_ptr<MeetSession> session(const QUuid& projectID) const { return m_sessions.value(projectID); }
    const QHash<QUuid, std::shared_ptr<MeetSession>>& sessions() const { return m_sessions; }
    // Replaces any entry of the project.
    void setSession(const QUuid& projectID, std::shared_ptr<MeetSession> session);
    // Removes the entry only while it is still this session.
    void remove(const QUuid& projectID, const MeetSession& session);

    // Runs the session's leave to its end (its files written); then, while it
    // is still the project's registered one, forgets it and its live mark.
    void leave(const std::shared_ptr<MeetSession>& session);
    // Every meeting, before the application goes away.
    void leaveAll();
    // A project that closes (removed, or moved to a server) leaves its meeting first.
    void follow(ProjectStore& store);

Q_SIGNALS:
    void changed(const QUuid& projectID);

private:
    QHash<QUuid, std::shared_ptr<MeetSession>> m_sessions;
};

} // namespace mirovanti
