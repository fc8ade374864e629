/*
 * Gathers what a sign-in on a project's host needs from the host list, the project's account
 * profile and the host's session binding, leaving unset whatever is not known. The id joins host,
 * engine and profile into one text for telling targets apart.
 */
#include "app/Harness/Remote/RemoteEngineSignInTarget.h"

#include "app/Harness/Session/RemoteSessionBinding.h"
#include "app/Host/HostRegistry.h"
#include "app/Host/RemoteEngineAccounts.h"
#include "app/Host/SSHTerminalCommand.h"
#include "core/Engines/EngineSignInOutput.h"
#include "app/Models/Project.h"

namespace mirovanti {

std::optional<RemoteEngineSignInTarget> RemoteEngineSignInTarget::forProject(const Project& project,
                                                                             HarnessProvider provider)
{
    if (!project.hostID)
        return std::nullopt;
    const HostRegistry& hosts = HostRegistry::shared();
    RemoteEngineSignInTarget target;
    target.provider = provider;
    target.hostID = *project.hostID;
    const HostRecord* record = hosts.host(target.hostID);
    target.hostName = record ? record->displayName : target.hostID;
    target.profile = RemoteEngineAccounts::liveProfileName(provider, project);
    if (record)
        if (const std::optional<QString> command = EngineSignInOutput::command(provider, target.profile))
            target.fallbackCommand = sshTerminalCommand(*record, *command);
    if (auto* binding = qobject_cast<RemoteSessionBinding*>(hosts.sessionBindings.value(target.hostID).data())) {
        const RemoteSessionBinding::CapabilityState& capabilities = binding->capabilities();
        // While the capabilities are unknown the field stays unset, so "not known yet" is distinct
        // from a plain no. A host without a binding of this type leaves it unset too.
        if (capabilities.kind != RemoteSessionBinding::CapabilityState::Kind::unknown)
            target.hostSupportsSignIn = capabilities.has(QStringLiteral("engine-sign-in"));
    }
    return target;
}

QString RemoteEngineSignInTarget::id() const
{
    // Without a profile the id ends in a slash, exactly as it would with an empty profile name.
    return hostID + QLatin1Char('/') + toString(provider) + QLatin1Char('/') + profile.value_or(QString());
}

} // namespace mirovanti
