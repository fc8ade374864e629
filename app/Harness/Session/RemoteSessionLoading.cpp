/*
 * Keeps, per project id, how far reading the conversation list and each conversation's rows has
 * come, and reduces that to the one phase a view shows. The setters store a phase and signal when
 * the stored value really changes. presentation() asks in a fixed order: no host, host not listed,
 * connection state, then the recorded phases. retry() goes through a running binding, or connects
 * the host again.
 */
#include "app/Harness/Session/RemoteSessionLoading.h"

#include "app/Harness/Session/HarnessSession.h"
#include "app/Harness/Session/RemoteSessionBinding.h"
#include "app/Harness/Session/RemoteSessionLink.h"
#include "app/Host/HostRegistry.h"
#include "app/Models/Project.h"

#include <QMetaObject>
#include <map>

namespace mirovanti {

RemoteSessionLoading& RemoteSessionLoading::state(const QUuid& projectID)
{
    // A map keeps every reference handed out valid.
    static std::map<QUuid, RemoteSessionLoading> states;
    return states[projectID];
}

void RemoteSessionLoading::setList(const Phase& phase)
{
    if (m_list == phase)
        return;
    m_list = phase;
    Q_EMIT changed();
}

void RemoteSessionLoading::setTranscript(const QUuid& sessionID, const Phase& phase)
{
    // A missing entry differs from a stored loading phase, so the first report for a conversation
    // is stored and signalled even if phase() already answered loading.
    const auto present = m_transcripts.constFind(sessionID);
    if (present != m_transcripts.cend() && *present == phase)
        return;
    m_transcripts.insert(sessionID, phase);
    Q_EMIT changed();
}

void RemoteSessionLoading::clearTranscripts()
{
    if (m_transcripts.isEmpty())
        return;
    m_transcripts.clear();
    Q_EMIT changed();
}

RemoteSessionLoading::Phase RemoteSessionLoading::phase(const HarnessSession& session) const
{
    // Until the list is known its phase stands for each conversation, even one with rows recorded
    // as ready.
    if (!knowsList)
        return m_list;
    // A conversation on the host without an entry counts as loading. One not yet created there has
    // no rows to read and falls through to ready.
    if (session.remoteLink && session.remoteLink->created)
        return m_transcripts.value(session.id, Phase::loading());
    return {};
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
    // Nothing can connect to a server the list lacks: it says so before any Retry.
    if (!registry.host(*project.hostID))
        return Phase::failed(HostRegistry::unlistedText);
    // A listed host without a recorded state is treated as disconnected.
    const auto state = registry.states.constFind(*project.hostID);
    if (state == registry.states.cend() || state->kind == HostConnectionState::Kind::disconnected)
        return Phase::failed(QStringLiteral("Host offline. Retry to reconnect."));
    if (state->kind == HostConnectionState::Kind::connecting)
        return Phase::loading();
    if (state->kind == HostConnectionState::Kind::failed)
        return Phase::failed(state->message);
    const RemoteSessionLoading& loading = RemoteSessionLoading::state(project.id);
    return session ? loading.phase(*session) : loading.list();
}

void RemoteSessionLoading::retry(const Project& project)
{
    if (!project.hostID)
        return;
    const QString hostID = *project.hostID;
    if (RemoteSessionBinding* binding = RemoteSessionBinding::of(hostID); binding && binding->active) {
        binding->reload(project.id);
        return;
    }
    // This shows once the registry reports the host connected; before that presentation() answers
    // from the connection state.
    state(project.id).setList(Phase::loading());
    // A successful connection starts the host's binding, which reads the lists again.
    QMetaObject::invokeMethod(
        &HostRegistry::shared(), [hostID] { HostRegistry::shared().connectHost(hostID); }, Qt::QueuedConnection);
}

} // namespace mirovanti
