#pragma once

// Bodies of the phone API that several of its routes answer with, and the
// rules of its answers that need nothing of the desktop application.

#include "core/Foundation/Json.h"

#include <QSet>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace mirovanti {
class HarnessItem;
struct ProjectTask;
struct TaskPlan;
} // namespace mirovanti

namespace mirovanti::PhoneWire {

inline const QString macOnlyMessage = QStringLiteral("Not available on the server");
// The routes only this computer serves, not a server's daemon.
const QSet<QString>& macOnlyPaths();

// The answer to a request that only this computer serves, not a server's daemon.
inline Json macOnlyBody()
{
    return { { "error", macOnlyMessage.toStdString() }, { "macOnly", true } };
}
inline Json unauthorizedBody()
{
    return { { "error", "unauthorized" } };
}
inline Json notFoundBody()
{
    return { { "error", "no such endpoint" } };
}

// The rows [start, end) of one page of a transcript: the newest `limit`
// (40 when absent or unreadable, at least 1) before the "before" row, or
// the ones after the "after" row (from it when it is a reply still
// growing). None when a named row is not there.
std::optional<std::pair<qsizetype, qsizetype>> pageWindow(const std::vector<HarnessItem>& rows,
    const std::optional<QString>& limit, const std::optional<QString>& before, const std::optional<QString>& after);

Json tasksPayload(const TaskPlan& plan);
Json taskPayload(const ProjectTask& task);

} // namespace mirovanti::PhoneWire
