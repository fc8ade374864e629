/*
 * Fills the shared team presence hooks, so presence can ask whether a conversation is running or
 * busy, with an unknown one counting as not alive, and pass remote claims on to the file claims.
 */
#include "app/Harness/TeamPresenceHooks.h"

#include "app/Harness/FileClaims.h"
#include "app/Harness/HarnessSession.h"
#include "app/Team/TeamPresence.h"

namespace mirovanti {

void installTeamPresenceHooks()
{
    TeamPresence::Hooks& hooks = TeamPresence::hooks();
    hooks.isAlive = [](const QUuid& conversation) {
        const HarnessSession* thread = HarnessSession::thread(conversation);
        return thread && (thread->isRunning() || thread->isBusy());
    };
    hooks.remoteClaim = [](const QString& path, const RemoteClaim& claim, const QUuid& projectID) {
        FileClaims::remoteClaim(path, claim, projectID);
    };
}

} // namespace mirovanti
