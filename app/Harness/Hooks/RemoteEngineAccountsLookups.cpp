/*
 * Fills the remote engine accounts' lookup table with callbacks that read the host bindings and
 * the existing sessions at the moment of each call. Where nothing is known they answer with no
 * value, which differs from a known but empty list.
 */
#include "app/Harness/Hooks/RemoteEngineAccountsLookups.h"

#include "app/Harness/Session/HarnessSession.h"
#include "app/Harness/Session/RemoteSessionBinding.h"
#include "app/Harness/Session/RemoteSessionLink.h"
#include "app/Host/HostRegistry.h"
#include "app/Host/RemoteEngineAccounts.h"

namespace mirovanti {

namespace {

std::optional<QStringList> knownCapabilityNames(const RemoteSessionBinding* binding)
{
    if (!binding || binding->capabilities().kind != RemoteSessionBinding::CapabilityState::Kind::known)
        return std::nullopt;
    QStringList names(binding->capabilities().names.cbegin(), binding->capabilities().names.cend());
    // Sorted so that equal sets of names give equal lists.
    names.sort();
    return names;
}

} // namespace

void installRemoteEngineAccountsLookups()
{
    RemoteEngineAccounts::Lookups& lookups = RemoteEngineAccounts::lookups();
    lookups.hostCapabilities = [](const QString& hostID) {
        return knownCapabilityNames(
            qobject_cast<RemoteSessionBinding*>(HostRegistry::shared().sessionBindings.value(hostID).data()));
    };
    lookups.conversationCapabilities = [](const QUuid& projectID) -> std::optional<QStringList> {
        const HarnessSession* session = HarnessSession::existing(projectID);
        if (!session || !session->remoteLink)
            return std::nullopt;
        return knownCapabilityNames(session->remoteLink->connection());
    };
    lookups.liveProfile = [](HarnessProvider provider, const QUuid& projectID) -> std::optional<std::optional<QString>> {
        const HarnessSession* session = HarnessSession::existing(projectID);
        // The two optionals differ: an empty outer one means no created remote conversation on
        // this engine, while an empty inner one means such a conversation runs without a profile.
        if (!session || session->provider() != provider || !session->remoteLink || !session->remoteLink->created)
            return std::nullopt;
        return session->remoteLink->profile;
    };
}

} // namespace mirovanti
