#pragma once

#include <QUuid>
#include <functional>
#include <vector>

namespace mirovanti {

class HarnessSession;

// The conversations of a project, the one the session pane shows and the
// ways to move between them, as the pane hands them to its header and its
// thread view. Rebuilt each time the pane refreshes; it keeps no state.
struct HarnessNavigation {
    std::vector<HarnessSession*> sessions;
    HarnessSession* current = nullptr;
    // A new conversation of the project, made the selected one.
    std::function<HarnessSession&()> newSession;
    // A new thread under `current`, made the pane's open thread.
    std::function<HarnessSession&()> newThread;
    std::function<void(const QUuid&)> select;
};

} // namespace mirovanti
