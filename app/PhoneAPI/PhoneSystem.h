#pragma once

// The phone's system screen: this computer's latest readings with a short
// CPU history, and the build jobs agents queued or run.

#include "core/Foundation/Json.h"
#include "core/Phone/PhoneRequest.h"

#include <QHash>
#include <vector>

namespace mirovanti {
class BuildJobs;
class SystemMonitor;
struct BuildJob;
struct SystemSnapshot;
}

namespace mirovanti::PhoneSystem {

// "system": renews the monitor's phone lease, so sampling goes on while the
// phone looks; `name` is what the computer calls itself.
PhoneResponse system(const PhoneRequest& request, SystemMonitor& monitor, const QString& name);
// "system/builds": the job records as they are on disk now.
PhoneResponse builds(const PhoneRequest& request, BuildJobs& jobs, const QString& home);

// {"name", "history" (the newest 30), "snapshot" (eighteen keys)}.
Json payload(const SystemSnapshot& snapshot, const std::vector<double>& history, const QString& name);
// {"jobs": the queued and running ones, in order}; `home` without a trailing
// slash reads "~" wherever it appears.
Json buildPayload(const std::vector<BuildJob>& jobs, const QHash<QString, double>& cpu, const QString& home);

// The pretty host name of `machineInfo` (a file like /etc/machine-info),
// else the host name, else "This computer".
QString computerName(const QString& machineInfo);

} // namespace mirovanti::PhoneSystem
