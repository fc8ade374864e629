#include "app/Trajectory/TrajectoryStore.h"

#include "core/Sessions/EngineSessionDiscovery.h"
#include "core/Sessions/EngineSessionHomes.h"

#include <QHash>
#include <memory>

namespace mirovanti {

TrajectoryStore::TrajectoryStore(QString projectPath)
    : m_projectPath(std::move(projectPath))
{
}

TrajectoryStore& TrajectoryStore::of(const QUuid& projectID, const QString& projectPath)
{
    static QHash<QUuid, TrajectoryStore*> stores;
    TrajectoryStore*& store = stores[projectID];
    if (!store)
        store = new TrajectoryStore(projectPath);
    store->m_projectPath = projectPath;
    return *store;
}

void TrajectoryStore::follow(const QString& sessionID)
{
    m_selectedSessionID = sessionID;
    m_selectedSession.reset();
    for (const EngineSessionHome& home : EngineSessionHomes::current(HarnessProvider::claude))
        if (const auto found = EngineSessionDiscovery::locate(HarnessProvider::claude, sessionID, home, m_projectPath)) {
            m_selectedSession = ClaudeSessionLog {sessionID, found->transcript, found->title};
            break;
        }
    Q_EMIT changed();
}

} // namespace mirovanti
