#pragma once

#include <QFuture>
#include <QUuid>
#include <vector>

namespace mirovanti {

class HarnessSession;

// The design workspaces open in the app, as the rest of the app reaches them:
// the chats they hold and the studio that shows them.
class DesignWorkspace {
public:
    // Every chat conversation of every open design workspace, local and
    // remote; a workspace adds its chats as it opens them and removes them as
    // they go.
    static std::vector<HarnessSession*>& liveSessions();
    // Detaches a remote chat from every design workspace.
    static void removeRemote(HarnessSession& session);
    // Opens the Work project's design studio on the design that holds the
    // chat; nothing for a chat that is not live or belongs to another project.
    static QFuture<void> openLiveSession(const QUuid& sessionID, const QUuid& workProjectID);
};

} // namespace mirovanti
