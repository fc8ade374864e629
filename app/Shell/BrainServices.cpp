/*
 * Fills in the callbacks through which BrainModel reaches the sessions, the project store and the
 * tool server. They must be set before the model calls them; AppDelegate's constructor sees to
 * that.
 */
#include "app/Shell/BrainServices.h"

#include "app/Agent/BrowserControlServer.h"
#include "app/Engines/BrainModel.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Harness/Session/ProjectEngineChoice.h"
#include "app/Store/ProjectStore.h"

namespace mirovanti::BrainServices {

void install()
{
    BrainModel::Services& services = BrainModel::services();
    services.announceRoster = [](const QUuid& projectID) { HarnessSession::announceRoster(projectID); };
    services.applyMainRole = [](const ThreadRole& role, const QUuid& projectID) -> std::optional<QString> {
        // A project may have no current session, and its id may not lead to a thread; both cases
        // end in the empty result below.
        const std::optional<QUuid> current = HarnessSession::currentSessionID(projectID);
        HarnessSession* main = current ? HarnessSession::thread(*current, projectID) : nullptr;
        // A fixed model or a running turn keeps what it has.
        if (main && main->canChooseMainModel() && !main->isBusy())
            return main->chooseMainRole(role);
        // Tells the caller that no role was applied.
        return std::nullopt;
    };
    services.setAgents = [](HarnessProvider provider, bool on, const QUuid& projectID) {
        // Without a current store the change is dropped silently.
        if (ProjectStore* store = ProjectStore::current())
            ProjectEngineChoice::setAgents(*store, provider, on, projectID);
    };
    services.rewriteToolFolders = [](const QUuid& projectID) {
        BrowserControlServer& server = BrowserControlServer::shared();
        server.stageToolDirectory(projectID);
        server.projectToolDirectory(projectID);
    };
}

} // namespace mirovanti::BrainServices
