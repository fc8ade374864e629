// Agents read and edit a project's task board, the one the Tasks pane shows
// and watches: the whole plan, the next task, and adding, changing and moving
// one task. Every edit reads the board afresh and writes it back under its lock.

#include "app/Harness/Commands/ManagerCommands.h"

#include "core/Tasks/TaskFile.h"

#include <algorithm>

namespace mirovanti::ManagerCommands {

namespace {

// An edit that returns this keeps mutateBoard from taking over its changes, as the error key is
// what it looks for.
Json planError(const QString& sentence)
{
    return Json { { "error", sentence } };
}

// Why the board gives no answer. A server's board is read only where the
// project's files are, by the agents of its own conversations.
QString unreadable(const Project& project)
{
    // board() gives none both for a remote project and for a failed read, so the two are told
    // apart again here.
    if (project.isRemote())
        return project.name
            + QStringLiteral(" is on a server: its plan is not reachable from this computer's plan commands, only in ")
            + project.name + QStringLiteral("'s own conversations");
    return QStringLiteral("couldn't read ") + project.name + QStringLiteral("'s plan");
}

// A title or detail longer than the tasks server takes from an agent, refused in its words.
std::optional<QString> overlongTaskText(const Json& body)
{
    const std::pair<const char*, int> caps[] = {{"title", ProjectTask::titleLimit}, {"detail", ProjectTask::detailLimit}};
    // size() counts UTF-16 units, never fewer than the characters, so this cheap test passes short
    // texts and the count below is needed only beyond the cap. With a cap of 10, nine letters and
    // one emoji are 11 units but 10 characters, and are accepted.
    for (const auto& [key, cap] : caps)
        if (const std::optional<QString> value = text(body, key); value && value->size() > cap) {
            // Characters, as the tasks server counts them: a pair of surrogates is one.
            const qsizetype length
                = value->size() - std::count_if(value->begin(), value->end(), [](QChar c) { return c.isLowSurrogate(); });
            if (length > cap)
                return QStringLiteral("%1 must be at most %2 characters — got %3")
                    .arg(QLatin1String(key))
                    .arg(cap)
                    .arg(length);
        }
    return std::nullopt;
}

// The given list of texts; none when the key is absent or holds anything else.
std::optional<QStringList> textList(const Json& body, const char* key)
{
    const auto it = body.find(key);
    return it == body.end() ? std::nullopt : stringArray(*it);
}

using BoardEdit = std::function<Json(TaskPlan&)>;

// Runs the edit on the board and stores it, unless the edit answers an error.
Json mutateBoard(const Project& project, const BoardEdit& edit)
{
    // Refuses remote projects and unreadable boards before update() is called; the plan read here
    // is thrown away, as the edit works on the one update() hands over.
    if (!board(project))
        return planError(unreadable(project));
    Json reply;
    try {
        TaskFile(project.path).update([&](TaskPlan& plan) {
            // The edit may run again on a board another writer stored first.
            TaskPlan edited = plan;
            // Overwritten on each run, so the reply belongs to the last one. Edits must therefore
            // start from the plan they are given and keep nothing from an earlier run.
            reply = edit(edited);
            if (reply.contains("error"))
                return;
            // Reached only when the edit gave no error; until the move below, plan is as it came
            // in.
            edited.updatedAt = QDateTime::currentDateTimeUtc();
            plan = std::move(edited);
        });
    } catch (const std::exception& error) {
        return planError(QStringLiteral("couldn't write the plan: ") + QString::fromUtf8(error.what()));
    }
    return reply;
}

} // namespace

// Gives an outline: id, title and status for each task, with phases in board order. Details and
// files are left out; taskNext gives them for the one task it picks.
Json plan(const Project& project)
{
    const std::optional<TaskPlan> read = board(project);
    if (!read)
        return planError(unreadable(project));
    Json phases = Json::array();
    for (const TaskPhase& phase : read->phases) {
        Json tasks = Json::array();
        for (const ProjectTask& task : phase.tasks)
            tasks.push_back(Json { { "id", task.id }, { "title", task.title }, { "status", toString(task.status) } });
        phases.push_back(Json { { "id", phase.id }, { "title", phase.title }, { "tasks", std::move(tasks) } });
    }
    return Json { { "goal", read->goal },
                  { "done", read->doneCount() },
                  { "total", read->totalCount() },
                  { "phases", std::move(phases) } };
}

Json taskNext(const Project& project)
{
    const std::optional<TaskPlan> plan = board(project);
    if (!plan)
        return planError(unreadable(project));
    const std::optional<ProjectTask> next = plan->nextTask();
    // A board with no next task answers with next as null rather than an error, which is kept for
    // a board that can't be read.
    if (!next)
        return Json { { "next", nullptr } };
    Json files = Json::array();
    for (const QString& file : next->files)
        files.push_back(file);
    Json blockedBy = Json::array();
    // An empty array means no dependency is unmet; the key is there either way.
    for (const QString& id : plan->unmetDependencies(*next))
        blockedBy.push_back(id);
    return Json { { "id", next->id },
                  { "title", next->title },
                  { "detail", next->detail },
                  { "status", toString(next->status) },
                  { "files", std::move(files) },
                  { "blockedBy", std::move(blockedBy) } };
}

// Lengths are checked before the board is touched. Then the phase is found or made and the task
// added to it, all within one edit, so that a phase created here is taken over together with its
// task or not at all.
Json taskAdd(const Json& body, const Project& project)
{
    if (const auto refusal = overlongTaskText(body))
        return planError(*refusal);
    const QString title = text(body, "title").value_or(QString());
    const std::optional<QString> wanted = text(body, "phase");
    const std::optional<QString> detail = text(body, "detail");
    const std::optional<QStringList> files = textList(body, "files");
    // The captured values are copied into the task, never moved, because the edit may be run more
    // than once.
    return mutateBoard(project, [&](TaskPlan& plan) -> Json {
        QString phaseID;
        if (wanted) {
            // phaseIndex() is tried first, then the titles ignoring case, so "phase 2" finds a
            // phase titled "Phase 2"; of equal titles the first in board order wins.
            if (const std::optional<int> index = plan.phaseIndex(*wanted)) {
                phaseID = plan.phases[*index].id;
            } else {
                const auto named = std::find_if(plan.phases.begin(), plan.phases.end(), [&](const TaskPhase& phase) {
                    return phase.title.compare(*wanted, Qt::CaseInsensitive) == 0;
                });
                if (named == plan.phases.end()) {
                    QStringList ids;
                    for (const TaskPhase& phase : plan.phases)
                        ids << phase.id;
                    return planError(QStringLiteral("no phase ") + *wanted + QStringLiteral(" — phases are ")
                                     + ids.join(QStringLiteral(", ")));
                }
                phaseID = named->id;
            }
        } else if (plan.phases.empty()) {
            phaseID = plan.addPhase(QStringLiteral("Phase 1"));
        } else {
            // With no phase named, the task goes to the last one.
            phaseID = plan.phases.back().id;
        }
        ProjectTask task(QString(), title);
        if (detail)
            task.detail = *detail;
        if (files)
            task.files = *files;
        const std::optional<QString> added = plan.addTask(phaseID, std::move(task));
        if (!added)
            return planError(QStringLiteral("couldn't add the task"));
        return Json { { "added", *added }, { "title", title } };
    });
}

// Changes only the fields the body gives; status is not among them and goes through taskStatus.
Json taskUpdate(const Json& body, const Project& project)
{
    if (const auto refusal = overlongTaskText(body))
        return planError(*refusal);
    const QString id = text(body, "task").value_or(QString());
    const std::optional<QString> title = text(body, "title");
    const std::optional<QString> detail = text(body, "detail");
    const std::optional<QStringList> files = textList(body, "files");
    return mutateBoard(project, [&](TaskPlan& plan) -> Json {
        const bool found = plan.updateTask(id, [&](ProjectTask& task) {
            if (title)
                task.title = *title;
            if (detail)
                task.detail = *detail;
            if (files)
                task.files = *files;
        });
        return found ? Json { { "updated", id } } : planError(QStringLiteral("no task ") + id);
    });
}

Json taskStatus(const Json& body, const ProjectStore& store)
{
    // Task and status are checked before the project is looked up, so a request wrong in several
    // ways hears about the task first.
    const std::optional<QString> id = text(body, "task");
    if (!id)
        return planError(QStringLiteral("which task?"));
    const auto given = body.find("status");
    // A status that isn't a string and one that names no TaskStatus both end as none and get the
    // same answer.
    const std::optional<TaskStatus> status = given != body.end() && given->is_string()
        ? enumFromString<TaskStatus>(QString::fromStdString(given->get<std::string>()))
        : std::nullopt;
    if (!status)
        return planError(QStringLiteral("status is one of todo, doing, blocked, done"));
    Resolved found = resolve(text(body, "project"), store);
    if (const auto* failed = std::get_if<Failed>(&found))
        return planError(failed->error);
    return mutateBoard(std::get<Project>(found), [&](TaskPlan& plan) -> Json {
        const bool changed = plan.updateTask(*id, [&](ProjectTask& task) { task.status = *status; });
        return changed ? Json { { "task", *id }, { "status", toString(*status) } }
                       : planError(QStringLiteral("no task ") + *id);
    });
}

} // namespace mirovanti::ManagerCommands
