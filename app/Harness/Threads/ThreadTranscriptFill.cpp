/*
 * Restores an empty thread's rows in three steps: wants() decides whether to try, read() loads the
 * rows in the background, and apply() puts them in. The thread can change while the read runs,
 * which is why apply() tests its state again.
 */
#include "app/Harness/Threads/ThreadTranscriptFill.h"

#include "app/Harness/Session/HarnessSession.h"
#include "core/Sessions/EngineSessionDiscovery.h"
#include "core/Sessions/EngineSessionHomes.h"
#include "core/Trajectory/TrajectoryParser.h"
#include "core/Trajectory/TrajectoryTranscript.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace mirovanti::ThreadTranscriptFill {

bool wants(const HarnessSession& thread)
{
    return thread.items().empty() && !thread.isRunning() && thread.claudeSessionID();
}

QFuture<std::vector<HarnessItem>> read(const QString& sessionID, const QString& projectPath)
{
    // The homes come from the account stores, which live on the main thread.
    std::vector<EngineSessionHome> homes = EngineSessionHomes::current(HarnessProvider::claude);
    // The task owns copies of the homes, id and path, so it touches no session while it runs.
    return QtConcurrent::run(QThreadPool::globalInstance(), [homes = std::move(homes), sessionID, projectPath] {
        // The first home that holds the transcript ends the search, even if it yields no rows.
        for (const EngineSessionHome& home : homes)
            if (const auto found = EngineSessionDiscovery::locate(HarnessProvider::claude, sessionID, home, projectPath))
                return TrajectoryTranscript::transcriptItems(TrajectoryParser::parse(found->transcript, {}).events,
                                                             HarnessProvider::claude);
        return std::vector<HarnessItem>();
    });
}

bool apply(HarnessSession& thread, const QString& sessionID, std::vector<HarnessItem> rows)
{
    if (rows.empty() || !thread.items().empty() || thread.isRunning())
        return false;
    thread.resumeQuietly(sessionID);
    // A false from adopt() is passed on, although the session has been attached by then.
    return thread.adopt(sessionID, std::move(rows));
}

} // namespace mirovanti::ThreadTranscriptFill
