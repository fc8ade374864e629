#pragma once

#include <QString>
#include <QUuid>

namespace mirovanti {

struct Project;

// Per remote project: whether its conversation list has come from the host
// yet. Until then a new conversation reuses the project's current one.
// Main thread.
struct RemoteSessionLoading {
    // The host's conversation list of the project has been loaded once.
    bool knowsList = false;

    // The project's state, made on first use.
    static RemoteSessionLoading& state(const QUuid& projectID);
    // The name of the project's host, "server" when no host record has its id.
    static QString hostName(const Project& project);
};

} // namespace mirovanti
