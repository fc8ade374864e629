#pragma once

#include <QMap>
#include <QString>
#include <QUuid>

namespace mirovanti {

class Defaults;
struct HostdProjectRoles;

// A project's thread roster as a host keeps a copy of it: when each part of
// it last changed here, and the host's copy merged back by the later stamp.
// What is sent to the host is built a layer up (`RemoteRosterPayload.h`).
namespace RemoteRoster {

// The project's change stamps, role key to seconds since 1970; empty when
// none are stored or they are not all numbers.
QMap<QString, double> stamps(const QUuid& projectID, const Defaults& defaults);
// Stamps the role (a thread kind's raw name, or "agyOnly") with the current
// time, kept strictly later than every stamp the project already has.
void markChanged(const QString& role, const QUuid& projectID, Defaults& defaults);
// Takes each role, and the agy-only mode, that the host changed later than
// this computer did (at equal stamps, the host's when they differ), then
// writes the role map in effect and the stamps and announces the settings'
// change; writes nothing when nothing was taken. Accounts, connectors and
// the catalogue stay as they are here.
void accept(const HostdProjectRoles& host, const QUuid& projectID, Defaults& defaults);

} // namespace RemoteRoster
} // namespace mirovanti
