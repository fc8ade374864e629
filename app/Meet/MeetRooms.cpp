/*
 * Holds a shared pointer to each project's running meeting. Both leaveAll and a closing project go
 * through leave(), which lets the session finish first, then drops its entry, then its live mark.
 */
#include "app/Meet/MeetRooms.h"

#include "app/Meet/MeetPresence.h"
#include "app/Meet/MeetSession.h"
#include "app/Store/ProjectStore.h"

namespace mirovanti {

MeetRooms& MeetRooms::shared()
{
    static MeetRooms rooms;
    return rooms;
}

void MeetRooms::setSession(const QUuid& projectID, std::shared_ptr<MeetSession> session)
{
    m_sessions.insert(projectID, std::move(session));
    Q_EMIT changed(projectID);
}

void MeetRooms::remove(const QUuid& projectID, const MeetSession& session)
{
    const auto found = m_sessions.constFind(projectID);
    if (found == m_sessions.constEnd() || found->get() != &session)
        return;
    // Kept alive until the views that show it have let go.
    const std::shared_ptr<MeetSession> keep = *found;
    m_sessions.erase(found);
    // Emitted after the erase, so a slot that asks for the project's session gets null.
    Q_EMIT changed(projectID);
}

void MeetRooms::leave(const std::shared_ptr<MeetSession>& session)
{
    session->leave();
    remove(session->project().id, *session);
    MeetPresence::shared().leaveLive(*session);
}

void MeetRooms::leaveAll()
{
    // values() returns a copied list, so leave() can erase from m_sessions during the loop, and
    // the copies keep the sessions alive meanwhile.
    for (const std::shared_ptr<MeetSession>& session : m_sessions.values())
        leave(session);
}

void MeetRooms::follow(ProjectStore& store)
{
    connect(&store, &ProjectStore::projectClosing, this, [this](const Project& project) {
        if (const std::shared_ptr<MeetSession> running = session(project.id))
            leave(running);
    });
}

} // namespace mirovanti
