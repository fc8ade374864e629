/*
 * Boils a host's connection state and the project's `knowsList` flag down to the single phase a
 * view draws. The connection is judged first, so the flag matters solely once the host is none of
 * disconnected, connecting or failed.
 */
#include "app/Harness/RemoteSessionLoading.h"

#include "app/Harness/HarnessSession.h"
#include "app/Host/HostRegistry.h"
#include "app/Harness/RemoteSessionBinding.h"
#include "app/Models/Project.h"

#include <map>

namespace mirovanti {

RemoteSessionLoading& RemoteSessionLoading::state(const QUuid& projectID)
{
    // A map keeps every reference handed out valid.
    static std::map<QUuid, RemoteSessionLoading> states;
    // operator[] builds a missing entry inside its map node, which is needed because a QObject can
    // be neither copied nor moved.
    return states[projectID];
}

QString RemoteSessionLoading::hostName(const Project& project)
{
    const HostRecord* host = project.hostID ? HostRegistry::shared().host(*project.hostID) : nullptr;
    return host ? host->displayName : QStringLiteral("server");
}

RemoteSessionLoading::Phase RemoteSessionLoading::presentation(const Project& project, const HarnessSession* session)
{
    if (!project.hostID)
        return {};
    const HostRegistry& registry = HostRegistry::shared();
    const auto state = registry.states.constFind(*project.hostID);
    // A host without an entry in `states` counts as disconnected, and the cend test must come
    // first because `state->` may not be read there.
    if (state == registry.states.cend() || state->kind == HostConnectionState::Kind::disconnected)
        return Phase::failed(QStringLiteral("Host offline. Retry to reconnect."));
    if (state->kind == HostConnectionState::Kind::connecting)
        return Phase::loading();
    if (state->kind == HostConnectionState::Kind::failed)
        return Phase::failed(state->message);
    // Qualified because the local iterator `state` hides the static method.
    const bool knows = RemoteSessionLoading::state(project.id).knowsList;
    Q_UNUSED(session);
    // The host sends a conversation's rows with the list, so a known list is a ready transcript.
    return knows ? Phase {} : Phase::loading();
}

void RemoteSessionLoading::retry(const Project& project)
{
    if (!project.hostID)
        return;
    if (RemoteSessionBinding* binding = RemoteSessionBinding::of(*project.hostID))
        binding->registerProject(project);
}

} // namespace mirovanti
