/*
 * Gathers what a running turn reports, dropping blank responses and repeated paths, and lists its
 * checks in first-reported order.
 */
#include "core/Harness/EngineTurnRecord.h"

namespace mirovanti {

void EngineTurnRecord::respond(const QString& text)
{
    if (!text.trimmed().isEmpty())
        finalResponse = text;
}

void EngineTurnRecord::changed(const QString& path)
{
    if (!path.isEmpty() && !changedFiles.contains(path))
        changedFiles << path;
}

void EngineTurnRecord::checked(const QString& id, const QString& command, bool succeeded)
{
    // The hash has no order of its own, so checkIDs holds it; a repeated id must not be added
    // twice, or checks() would list it twice.
    if (!checksByID.contains(id))
        checkIDs << id;
    checksByID.insert(id, {command, succeeded});
}

std::vector<EngineWorkerReport::Check> EngineTurnRecord::checks() const
{
    std::vector<EngineWorkerReport::Check> out;
    for (const QString& id : checkIDs)
        out.push_back(checksByID.value(id));
    return out;
}

} // namespace mirovanti
