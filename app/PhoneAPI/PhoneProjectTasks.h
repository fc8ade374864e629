#pragma once

// A project's task board on the phone: read it, move a task to another
// status, check or uncheck a step. Each change is written at once.

#include "core/Phone/PhoneRequest.h"

#include <QFuture>

namespace mirovanti::PhoneProjectTasks {

// Each answers once the board is read, a change once it is written.
// "project/tasks"
QFuture<PhoneResponse> tasks(const PhoneRequest& request);
// "project/tasks/status"
QFuture<PhoneResponse> status(const PhoneRequest& request);
// "project/tasks/subtask"
QFuture<PhoneResponse> subtask(const PhoneRequest& request);

} // namespace mirovanti::PhoneProjectTasks
