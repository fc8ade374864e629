#include "app/Team/TeamPresence.h"

#include <QMutex>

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

QUrl TeamPresence::origin()
{
    const QUrl fallback(QStringLiteral("https://team.mirovanti.app"));
    const QString value = qEnvironmentVariable("MIROVANTI_TEAM_ORIGIN");
    if (value.isEmpty())
        return fallback;
    const QUrl url(value, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const QString host = url.host().toLower();
    const bool loopback = host == QLatin1String("127.0.0.1") || host == QLatin1String("::1")
        || host == QLatin1String("localhost");
    if (url.isValid() && !host.isEmpty() && (scheme == QLatin1String("https") || (scheme == QLatin1String("http") && loopback)))
        return url;
    // Said once per refused value, not on every request.
    static QMutex mutex;
    static QString refused;
    const QMutexLocker lock(&mutex);
    if (refused != value) {
        refused = value;
        qWarning("Mirovanti: MIROVANTI_TEAM_ORIGIN is not an https address nor an http one of this computer; "
                 "the team service's own address is used");
    }
    return fallback;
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
