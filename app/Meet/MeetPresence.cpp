#include "app/Meet/MeetPresence.h"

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

} // namespace mirovanti
