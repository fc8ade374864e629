#include "app/PhoneAPI/PhoneProjectTasks.h"

#include "app/Models/Project.h"
#include "app/PhoneAPI/PhoneProjectSettings.h"
#include "app/Store/ProjectStore.h"
#include "app/Tasks/TaskStore.h"
#include "core/Phone/PhoneWire.h"
#include "core/Tasks/TaskModel.h"

#include <algorithm>

namespace mirovanti::PhoneProjectTasks {

namespace {

std::optional<QString> bodyString(const PhoneRequest& request, const char* name)
{
    const auto member = request.json.find(name);
    if (member == request.json.end() || !member->is_string())
        return std::nullopt;
    return QString::fromStdString(member->get<std::string>());
}

PhoneResponse unreadable(const TaskStore& store)
{
    return PhoneResponse::error(500, *store.loadError());
}

PhoneResponse savedTask(const QString& taskID, TaskStore& store)
{
    store.saveNow();
    if (store.loadError())
        return unreadable(store);
    const std::optional<ProjectTask> task = store.plan().task(taskID);
    return task ? PhoneResponse::ok(PhoneWire::taskPayload(*task)) : PhoneResponse::notFound();
}

PhoneResponse refusedMethod(const char* method)
{
    return PhoneResponse::error(405, QStringLiteral("Use ") + QLatin1String(method));
}

} // namespace

PhoneResponse tasks(const PhoneRequest& request)
{
    if (request.method != QLatin1String("GET"))
        return refusedMethod("GET");
    const Project* project = PhoneProjectSettings::project(request);
    return project ? tasks(TaskStore::store(*project)) : PhoneResponse::notFound();
}

PhoneResponse status(const PhoneRequest& request)
{
    if (request.method != QLatin1String("POST"))
        return refusedMethod("POST");
    const Project* project = PhoneProjectSettings::project(request);
    if (!project)
        return PhoneResponse::notFound();
    const std::optional<QString> task = bodyString(request, "task");
    const std::optional<QString> named = bodyString(request, "status");
    const std::optional<TaskStatus> status = named ? enumFromString<TaskStatus>(*named) : std::nullopt;
    if (!task || !status)
        return PhoneResponse::error(400, QStringLiteral("task and valid status are required"));
    return setStatus(*status, *task, TaskStore::store(*project));
}

PhoneResponse subtask(const PhoneRequest& request)
{
    if (request.method != QLatin1String("POST"))
        return refusedMethod("POST");
    const Project* project = PhoneProjectSettings::project(request);
    if (!project)
        return PhoneResponse::notFound();
    const std::optional<QString> task = bodyString(request, "task");
    const std::optional<QString> step = bodyString(request, "subtask");
    if (!task || !step)
        return PhoneResponse::error(400, QStringLiteral("task and subtask are required"));
    return toggleSubtask(*step, *task, TaskStore::store(*project));
}

PhoneResponse tasks(const TaskStore& store)
{
    return store.loadError() ? unreadable(store) : PhoneResponse::ok(PhoneWire::tasksPayload(store.plan()));
}

PhoneResponse setStatus(TaskStatus status, const QString& taskID, TaskStore& store)
{
    if (store.loadError())
        return unreadable(store);
    if (!store.plan().task(taskID))
        return PhoneResponse::notFound();
    store.setStatus(status, taskID);
    return savedTask(taskID, store);
}

PhoneResponse toggleSubtask(const QString& stepID, const QString& taskID, TaskStore& store)
{
    if (store.loadError())
        return unreadable(store);
    const std::optional<ProjectTask> task = store.plan().task(taskID);
    if (!task || std::none_of(task->subtasks.begin(), task->subtasks.end(), [&stepID](const Subtask& step) {
            return step.id == stepID;
        }))
        return PhoneResponse::notFound();
    store.toggleSubtask(stepID, taskID);
    return savedTask(taskID, store);
}

} // namespace mirovanti::PhoneProjectTasks
