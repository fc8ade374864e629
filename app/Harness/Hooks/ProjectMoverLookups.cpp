/*
 * Fills the project mover's lookup table with callbacks that forward to the sessions' busy count
 * and to the project store.
 */
#include "app/Harness/Hooks/ProjectMoverLookups.h"

#include "app/Harness/Session/HarnessSession.h"
#include "app/Host/ProjectMover.h"
#include "app/Store/ProjectStore.h"

namespace mirovanti {

void installProjectMoverLookups()
{
    ProjectMover::Lookups& lookups = ProjectMover::lookups();
    lookups.workingCount = [](const QUuid& projectID) { return HarnessSession::workingCount(projectID); };
    lookups.completeMove = [](QObject* given, const QUuid& projectID, const QString& hostID, const QString& path,
                              const MoveResult& result) {
        // An object that is no ProjectStore gives null and nothing is completed; the current store
        // stands in only for null.
        ProjectStore* store = given ? qobject_cast<ProjectStore*>(given) : ProjectStore::current();
        if (store)
            store->completeMove(projectID, hostID, path, result);
    };
}

} // namespace mirovanti
