#include "app/PhoneAPI/PhoneProjectTasks.h"

#include "app/Models/Project.h"
#include "app/PhoneAPI/PhoneProjectSettings.h"
#include "app/Store/ProjectStore.h"
#include "app/Tasks/TaskStore.h"
#include "core/Phone/PhoneWire.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Tasks/TaskModel.h"

#include <QCoreApplication>
#include <QPointer>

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

PhoneResponse refusedMethod(const char* method)
{
    return PhoneResponse::error(405, QStringLiteral("Use ") + QLatin1String(method));
}

QFuture<PhoneResponse> ready(PhoneResponse response)
{
    return QtFuture::makeReadyFuture(std::move(response));
}

// What `answer` says of the project's board once the store has it: an edit
// made before would be refused.
QFuture<PhoneResponse> onceAnswered(const Project& project, std::function<QFuture<PhoneResponse>(TaskStore&)> answer)
{
    QObject* gui = QCoreApplication::instance();
    TaskStore& store = TaskStore::store(project);
    return receivedBy(gui, store.answered())
        .then(gui, [store = QPointer(&store), answer] {
            return store ? answer(*store) : ready(PhoneResponse::notFound());
        })
        .unwrap()
        .onCanceled(gui, [] { return PhoneResponse::notFound(); });
}

// The task as written: the answer waits for the write, so a failed one is never told as done.
QFuture<PhoneResponse> savedTask(const QString& taskID, TaskStore& store)
{
    QObject* gui = QCoreApplication::instance();
    return receivedBy(gui, store.saveNow())
        .then(gui, [store = QPointer(&store), taskID] {
            if (!store)
                return PhoneResponse::notFound();
            if (store->loadError())
                return unreadable(*store);
            const std::optional<ProjectTask> task = store->plan().task(taskID);
            return task ? PhoneResponse::ok(PhoneWire::taskPayload(*task)) : PhoneResponse::notFound();
        })
        .onCanceled(gui, [] { return PhoneResponse::notFound(); });
}

QFuture<PhoneResponse> setStatus(TaskStatus status, const QString& taskID, TaskStore& store)
{
    if (store.loadError())
        return ready(unreadable(store));
    if (!store.plan().task(taskID))
        return ready(PhoneResponse::notFound());
    store.setStatus(status, taskID);
    return savedTask(taskID, store);
}

QFuture<PhoneResponse> toggleSubtask(const QString& stepID, const QString& taskID, TaskStore& store)
{
    if (store.loadError())
        return ready(unreadable(store));
    const std::optional<ProjectTask> task = store.plan().task(taskID);
    if (!task || std::none_of(task->subtasks.begin(), task->subtasks.end(), [&stepID](const Subtask& step) {
            return step.id == stepID;
        }))
        return ready(PhoneResponse::notFound());
    store.toggleSubtask(stepID, taskID);
    return savedTask(taskID, store);
}

} // namespace

QFuture<PhoneResponse> tasks(const PhoneRequest& request)
{
    if (request.method != QLatin1String("GET"))
        return ready(refusedMethod("GET"));
    const Project* project = PhoneProjectSettings::project(request);
    if (!project)
        return ready(PhoneResponse::notFound());
    return onceAnswered(*project, [](TaskStore& store) {
        return ready(store.loadError() ? unreadable(store) : PhoneResponse::ok(PhoneWire::tasksPayload(store.plan())));
    });
}

QFuture<PhoneResponse> status(const PhoneRequest& request)
{
    if (request.method != QLatin1String("POST"))
        return ready(refusedMethod("POST"));
    const Project* project = PhoneProjectSettings::project(request);
    if (!project)
        return ready(PhoneResponse::notFound());
    const std::optional<QString> task = bodyString(request, "task");
    const std::optional<QString> named = bodyString(request, "status");
    const std::optional<TaskStatus> status = named ? enumFromString<TaskStatus>(*named) : std::nullopt;
    if (!task || !status)
        return ready(PhoneResponse::error(400, QStringLiteral("task and valid status are required")));
    return onceAnswered(*project, [status = *status, task = *task](TaskStore& store) {
        return setStatus(status, task, store);
    });
}

QFuture<PhoneResponse> subtask(const PhoneRequest& request)
{
    if (request.method != QLatin1String("POST"))
        return ready(refusedMethod("POST"));
    const Project* project = PhoneProjectSettings::project(request);
    if (!project)
        return ready(PhoneResponse::notFound());
    const std::optional<QString> task = bodyString(request, "task");
    const std::optional<QString> step = bodyString(request, "subtask");
    if (!task || !step)
        return ready(PhoneResponse::error(400, QStringLiteral("task and subtask are required")));
    return onceAnswered(*project, [step = *step, task = *task](TaskStore& store) {
        return toggleSubtask(step, task, store);
    });
}

} // namespace mirovanti::PhoneProjectTasks
