#include "app/Team/TeamPresence.h"

namespace mirovanti {

namespace {

QHash<QUuid, TeamPresence*>& presences()
{
    static QHash<QUuid, TeamPresence*> table;
    return table;
}

} // namespace

TeamPresence& TeamPresence::presence(const QUuid& projectID)
{
    TeamPresence*& slot = presences()[projectID];
    if (!slot)
        slot = new TeamPresence; // kept for the run, as the connection is
    return *slot;
}

TeamPresence* TeamPresence::existing(const QUuid& projectID)
{
    return presences().value(projectID);
}

void TeamPresence::claim(const QString& path, const QString& threadID, const QString& threadName, const QString& kind)
{
    if (m_live && !kind.isEmpty() && !threadName.trimmed().isEmpty())
        Q_EMIT claimed(path, threadID, threadName.trimmed(), kind);
}

void TeamPresence::setLive(bool live)
{
    if (live == m_live)
        return;
    m_live = live;
    Q_EMIT changed();
}

void TeamPresence::task(const QString& taskID, bool doing)
{
    if (!m_live)
        return;
    if (doing)
        m_tasks.insert(taskID, m_me);
    else if (!m_tasks.remove(taskID))
        return;
    Q_EMIT changed();
}

} // namespace mirovanti
