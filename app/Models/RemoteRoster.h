#pragma once

#include <QString>
#include <QUuid>

namespace mirovanti {

class Defaults;

// When each part of a project's thread roster last changed, so a host's copy
// of the roster can be brought up to date.
struct RemoteRoster {
    // Stamps the role (a thread kind's raw name, or "agyOnly") with the current
    // time, kept strictly later than every stamp the project already has.
    static void markChanged(const QString& role, const QUuid& projectID, Defaults& defaults);
};

} // namespace mirovanti
