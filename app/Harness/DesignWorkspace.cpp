/*
 * Keeps one catalog workspace per host id and Work project in a registry, and one process-wide
 * list of live chats. That list is read by openLiveSession and trimmed by removeRemote, while the
 * workspaces that open chats add to it. Agents for the design services come from a maker installed
 * once, which turns a state file and a Work context into a shared session.
 */
#include "app/Harness/DesignWorkspace.h"

#include "app/Design/DesignWorkspaceServices.h"
#include "app/Design/WorkDesignStudioController.h"
#include "app/Harness/CatalogDesignWorkspace.h"
#include "app/Harness/HarnessSession.h"
#include "core/Host/ProjectHost.h"

#include <map>

namespace mirovanti {

namespace {

struct RegisteredDesignWorkspace {
    std::weak_ptr<ProjectHost> host;
    std::unique_ptr<DesignWorkspace> workspace;
};

} // namespace

DesignWorkspace& DesignWorkspace::workspace(const QString& workRoot, const std::shared_ptr<ProjectHost>& host,
                                            const QUuid& workProjectID)
{
    static std::map<std::pair<QString, QUuid>, RegisteredDesignWorkspace> registry;
    // A map never moves its nodes, so this reference stays valid while the replacement below is
    // built.
    RegisteredDesignWorkspace& held = registry[{host->id(), workProjectID}];
    // The host is held weakly: one that is gone, or was made anew under the same id, fails this
    // test and its workspace is replaced. Until then the workRoot of the first call stands.
    if (held.workspace && held.host.lock() == host)
        return *held.workspace;
    auto made = std::make_unique<CatalogDesignWorkspace>(workRoot, host, workProjectID);
    // A workspace replaced while a view still holds it goes once the view is done with it.
    if (held.workspace)
        held.workspace.release()->deleteLater();
    held = {host, std::move(made)};
    return *held.workspace;
}

void DesignWorkspace::installSessionMaker()
{
    DesignWorkspaceServiceFactory::sessionMaker() = [](const QString& stateFile, const QString& workingDirectory,
                                                      const QUuid& id, const WorkDesignContext& context) {
        return std::shared_ptr<HarnessSession>(HarnessSession::designAgent(stateFile, workingDirectory, id, {}, context));
    };
}

std::vector<HarnessSession*>& DesignWorkspace::liveSessions()
{
    static std::vector<HarnessSession*> sessions;
    return sessions;
}

void DesignWorkspace::removeRemote(HarnessSession& session)
{
    // Drops the pointer only; the session itself is not deleted.
    std::erase(liveSessions(), &session);
}

QFuture<void> DesignWorkspace::openLiveSession(const QUuid& sessionID, const QUuid& workProjectID)
{
    for (const HarnessSession* session : liveSessions()) {
        if (session->id != sessionID || !session->designContext || session->designContext->workProjectID != workProjectID)
            continue;
        auto& studio = WorkDesignStudioController::shared();
        studio.save({true, session->designContext->designID}, workProjectID);
        break;
    }
    // Already finished, whether or not a chat matched.
    return QtFuture::makeReadyFuture();
}

} // namespace mirovanti
