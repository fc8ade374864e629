#include "app/Harness/DesignWorkspace.h"

#include "app/Design/WorkDesignStudioController.h"
#include "app/Harness/HarnessSession.h"

namespace mirovanti {

std::vector<HarnessSession*>& DesignWorkspace::liveSessions()
{
    static std::vector<HarnessSession*> sessions;
    return sessions;
}

void DesignWorkspace::removeRemote(HarnessSession& session)
{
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
    return QtFuture::makeReadyFuture();
}

} // namespace mirovanti
