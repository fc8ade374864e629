#pragma once

// What a host is sent of a project's thread roster: the role each kind
// resolves to, the accounts, the connector switch, the catalogue of roles to
// choose from, the change stamps and the agy-only mode.

#include "app/Models/RemoteRoster.h"
#include "core/Host/HostdProjectRoles.h"

#include <QMap>
#include <memory>
#include <optional>

namespace mirovanti {

class RosterChanges;
struct Project;

namespace RemoteRoster {

// The roster of every project of the current project store on the host; the
// first of two projects with one id counts. Empty without a store.
QMap<QUuid, HostdProjectRoles> payloads(const QString& hostID);
HostdProjectRoles payload(const Project& project);
// The role a kind resolves to in the project, on any engine the project
// allows as if installed (the host runs it); none when no engine can.
std::optional<ThreadRole> role(ThreadKind kind, const QUuid& projectID);
// Fires on every change of the app settings and of the store current now.
std::shared_ptr<RosterChanges> changes();

} // namespace RemoteRoster
} // namespace mirovanti
