#pragma once

#include "core/Foundation/Json.h"

#include <QFuture>

namespace mirovanti {

struct Project;

// Starting a work thread for a meeting: through the manager command
// "thread/start" on this machine, through the host daemon for a project on a
// server. The reply carries "started" (the thread's id) or "error"; nothing
// fails. Main thread.
namespace MeetWork {

QFuture<Json> start(const Json& command, const Project& project);

} // namespace MeetWork
} // namespace mirovanti
