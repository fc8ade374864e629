/*
 * Reads a project's conversations on the calling thread, then composes its brief on the phone
 * server's pool.
 */
#include "app/PhoneAPI/PhoneBrief.h"

#include "app/Models/Project.h"
#include "app/PhoneAPI/PhoneStatusSummary.h"
#include "app/Remote/PhoneServer.h"

#include <QtConcurrent>

namespace mirovanti::PhoneBrief {

QFuture<QString> build(const Project& project, const QDateTime& now)
{
    // The capture calls PhoneStatus::entries before the task is queued, so the pool thread works
    // on captured copies.
    return QtConcurrent::run(&PhoneServer::pool(),
        [project, entries = PhoneStatus::entries(project), now] { return build(project, entries, now); });
}

QString build(const Project& project, const std::vector<PhoneStatus::Entry>& entries, const QDateTime& now)
{
    return compose(project.isRemote() ? std::nullopt : std::optional(project.path), entries, now);
}

} // namespace mirovanti::PhoneBrief
