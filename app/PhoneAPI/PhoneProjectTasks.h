#pragma once

// A project's task board on the phone: read it, move a task to another
// status, check or uncheck a step. Each change is written at once.

#include "core/Phone/PhoneRequest.h"

namespace mirovanti {
class TaskStore;
enum class TaskStatus;
} // namespace mirovanti

namespace mirovanti::PhoneProjectTasks {

// "project/tasks"
PhoneResponse tasks(const PhoneRequest& request);
// "project/tasks/status"
PhoneResponse status(const PhoneRequest& request);
// "project/tasks/subtask"
PhoneResponse subtask(const PhoneRequest& request);

PhoneResponse tasks(const TaskStore& store);
PhoneResponse setStatus(TaskStatus status, const QString& taskID, TaskStore& store);
PhoneResponse toggleSubtask(const QString& stepID, const QString& taskID, TaskStore& store);

} // namespace mirovanti::PhoneProjectTasks
