/*
 * Keeps two independent marks per project, open and live, and emits changed only when one of them
 * flips. The live mark remembers which session set it, so a session that takes over a project
 * replaces the pointer silently, and a late leave of the older one changes nothing.
 */
#include "app/Meet/MeetPresence.h"

#include "app/Meet/MeetSession.h"

namespace mirovanti {

MeetPresence& MeetPresence::shared()
{
    static MeetPresence presence;
    return presence;
}

void MeetPresence::setOpen(bool open, const QUuid& projectID)
{
    if (open == m_open.contains(projectID))
        return;
    if (open)
        m_open.insert(projectID);
    else
        m_open.remove(projectID);
    Q_EMIT changed(projectID);
}

QSet<QUuid> MeetPresence::live() const
{
    QSet<QUuid> ids;
    for (auto it = m_live.cbegin(); it != m_live.cend(); ++it)
        ids.insert(it.key());
    return ids;
}

void MeetPresence::enterLive(const MeetSession& session)
{
    const QUuid id = session.project().id;
    const bool wasLive = m_live.contains(id);
    // Stored even when the project is already live, since leaveLive clears the mark only for the
    // session held here.
    m_live.insert(id, &session);
    if (!wasLive)
        Q_EMIT changed(id);
}

void MeetPresence::leaveLive(const MeetSession& session)
{
    const QUuid id = session.project().id;
    const auto entry = m_live.constFind(id);
    if (entry == m_live.cend() || entry->data() != &session)
        return;
    m_live.remove(id);
    Q_EMIT changed(id);
}

} // namespace mirovanti
