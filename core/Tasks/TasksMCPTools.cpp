/*
 * Builds the table of board tools and the text they answer. Each entry pairs a schema with a
 * function that works on a board in place and returns a string; `call` finds the entry by name and
 * runs it, inside a file update when the tool writes. Functions refuse by throwing MCPError, which
 * also keeps any edits already made from being saved. An update may run the same function again on
 * a board another writer has stored, so a function must take all it needs from the board and
 * arguments it is given, and keep nothing between runs.
 */
#include "core/Foundation/StdioMCPServer.h"
#include "core/Harness/HarnessText.h"
#include "core/Harness/JsonFields.h"
#include "core/Tasks/TaskModel.h"
#include "core/Tasks/TaskText.h"
#include "core/Tasks/TasksMCP.h"

#include <algorithm>

namespace mirovanti::TasksMCP {

namespace {

// ---- Arguments ----------------------------------------------------------------------
// The server has held each call against its tool's schema before the tool
// runs (StdioMCPServer), so a member is absent, null or of the type the
// schema gives; missing or null reads as absent.

std::optional<QString> stringArgument(const Json& arguments, const char* key)
{
    const Json* value = jsonField::member(arguments, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return QString::fromStdString(value->get_ref<const std::string&>());
}

// A string that holds more than spaces and tabs, returned untrimmed.
QString required(const Json& arguments, const char* key)
{
    const auto value = stringArgument(arguments, key);
    if (!value || text::trimmedSpacesAndTabs(*value).isEmpty())
        throw MCPError(QString::fromLatin1(key) + QStringLiteral(" is required"));
    return *value;
}

// Absent and empty stay apart: no list gives nullopt, so `apply` leaves the field alone, while []
// gives an empty list, which clears it. Elements that are not strings are skipped.
std::optional<QStringList> stringsArgument(const Json& arguments, const char* key)
{
    const Json* value = jsonField::member(arguments, key);
    if (!value || !value->is_array())
        return std::nullopt;
    QStringList strings;
    for (const Json& element : *value)
        if (element.is_string())
            strings << QString::fromStdString(element.get_ref<const std::string&>());
    return strings;
}

// Here a missing list and an empty one look the same, unlike in stringsArgument. A caller for
// which the difference matters has to have its schema refuse the missing one first, as plan_write
// does.
std::vector<Json> objectsArgument(const Json& arguments, const char* key)
{
    const Json* value = jsonField::member(arguments, key);
    std::vector<Json> objects;
    if (value && value->is_array())
        std::copy_if(value->begin(), value->end(), std::back_inserter(objects),
            [](const Json& each) { return each.is_object(); });
    return objects;
}

// Accepts the four status names and a fixed set of synonyms, and refuses any other word rather
// than falling back to a default.
TaskStatus parseStatus(const QString& text)
{
    static const std::pair<const char*, TaskStatus> spellings[] = {
        {"todo", TaskStatus::todo}, {"to do", TaskStatus::todo}, {"backlog", TaskStatus::todo},
        {"open", TaskStatus::todo}, {"doing", TaskStatus::doing}, {"in progress", TaskStatus::doing},
        {"wip", TaskStatus::doing}, {"started", TaskStatus::doing}, {"active", TaskStatus::doing},
        {"blocked", TaskStatus::blocked}, {"waiting", TaskStatus::blocked}, {"done", TaskStatus::done},
        {"complete", TaskStatus::done}, {"completed", TaskStatus::done}, {"finished", TaskStatus::done},
    };
    // Case and underscores are evened out before the lookup: "In_Progress" becomes "in progress"
    // and reads as doing. Nothing else is: "in-progress" or a word with a space before it matches
    // no spelling and is refused.
    const QString word = text.toLower().replace(u'_', u' ');
    for (const auto& [spelling, status] : spellings)
        if (word == QLatin1String(spelling))
            return status;
    throw MCPError(QStringLiteral("status must be todo, doing, blocked or done — got ") + text);
}

// Only case is forgiven, so "High" reads as high; there is no table of synonyms as there is for
// status.
TaskPriority parsePriority(const QString& text)
{
    if (const auto priority = enumFromString<TaskPriority>(text.toLower()))
        return *priority;
    throw MCPError(QStringLiteral("priority must be low, normal or high — got ") + text);
}

// The optional task fields of the arguments, in order; a bad status or
// priority fails after the fields before it were copied.
void apply(const Json& arguments, ProjectTask& task)
{
    if (const auto detail = stringArgument(arguments, "detail"))
        task.detail = *detail;
    if (const auto estimate = stringArgument(arguments, "estimate"))
        task.estimate = *estimate;
    if (const auto status = stringArgument(arguments, "status"))
        task.status = parseStatus(*status);
    if (const auto priority = stringArgument(arguments, "priority"))
        task.priority = parsePriority(*priority);
    const auto list = [&](const char* key) { return stringsArgument(arguments, key); };
    if (const auto files = list("files"))
        task.files = *files;
    if (const auto acceptance = list("acceptance"))
        task.acceptance = *acceptance;
    if (const auto dependsOn = list("dependsOn"))
        task.dependsOn = *dependsOn;
    // This looks at the list the task ends up with, whether or not the call passed one. A task
    // that has no id yet, as in task_add, cannot name itself and skips the check. Ids are compared
    // by their composed form, so an equivalent spelling of the task's own id is caught too.
    if (!task.id.isEmpty()
        && std::any_of(task.dependsOn.begin(), task.dependsOn.end(),
                       [&](const QString& other) { return TaskText::key(other) == TaskText::key(task.id); }))
        throw MCPError(MCPArgument::echoed(task.id) + QStringLiteral(" cannot depend on itself"));
    // The list replaces the steps outright: each title becomes an open step with a new id, so
    // ticks are lost and step ids an agent learned earlier no longer match. An empty list removes
    // every step.
    if (const auto steps = list("subtasks")) {
        task.subtasks.clear();
        for (const QString& title : *steps)
            task.subtasks.push_back({Subtask::freshID(), title, false});
    }
}

// The caller gets a task of its own, not a reference into the board. Changes to it reach the board
// only when they are handed back through plan.updateTask.
ProjectTask find(const TaskPlan& plan, const Json& arguments)
{
    const QString id = required(arguments, "id");
    if (auto task = plan.task(id))
        return std::move(*task);
    throw MCPError(QStringLiteral("no such task: ") + MCPArgument::echoed(id));
}

// An identifier given to plan_write names a file of the board and shows in
// every view: one holding a path separator, a control or format character
// (a right-to-left override, NUL), or that reads as an option, is refused.
QString checkedID(const QString& id)
{
    // Works on single UTF-16 units, and serves both the check and the refusal's text, so what is
    // refused as hidden is also what gets spelled out.
    const auto hidden = [](QChar c) {
        return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format;
    };
    // An empty id passes all of these tests and comes back empty, which callers of checkedID use
    // to mean that no id was given.
    const bool unsafe = id.startsWith(u'-')
        || std::any_of(id.begin(), id.end(), [&](QChar c) { return c == u'/' || c == u'\\' || hidden(c); });
    if (!unsafe)
        return id;
    // The refusal shows what cannot be seen (or cut the text short) by its code.
    QString shown;
    // A right-to-left override in the id shows as <U+202E> and a NUL as <U+0000>; the width of 4
    // pads short codes with zeros. Visible characters are copied as they are.
    for (QChar c : MCPArgument::echoed(id))
        shown += hidden(c) ? QStringLiteral("<U+%1>").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper() : QString(c);
    throw MCPError(
        QStringLiteral("id must not hold a path separator, a control or format character, or begin with - \u2014 got ")
        + shown);
}

// One phase object of "plan_write" appended to the board; its id when that
// is given and free, a fresh one otherwise.
QString addPhaseFrom(const Json& object, TaskPlan& plan)
{
    // The fallback is for a title that is absent or null; an empty string counts as given and
    // stays empty.
    const QString title = stringArgument(object, "title").value_or(QStringLiteral("Phase"));
    const QString summary = stringArgument(object, "summary").value_or(QString());
    const QString id = checkedID(stringArgument(object, "id").value_or(QString()));
    // An id already on the board is not an error: if two phases both say P1, the first keeps it
    // and the second gets an id from plan.addPhase. The caller must therefore add tasks under the
    // returned id, not the one in the object.
    if (id.isEmpty() || plan.phaseIndex(id))
        return plan.addPhase(title, summary);
    // Appended directly because plan.addPhase picks the id itself and could not keep the given
    // one.
    plan.phases.emplace_back(id, title, summary);
    return id;
}

QString boardText(const Json& value)
{
    return QString::fromUtf8(TaskBoardJson::encode(value));
}

// Looks the task up again by id, so the answer shows the task as the board now holds it, after the
// edit.
QString taskText(const TaskPlan& plan, const QString& id)
{
    const auto task = plan.task(id);
    return task ? boardText(task->toJson()) : QStringLiteral("{}");
}

// Composing first and then ignoring case lets a phase filter of "p2" find P2, and makes both
// spellings of an accented letter match.
bool sameIgnoringCase(const QString& a, const QString& b)
{
    return TaskText::key(a).compare(TaskText::key(b), Qt::CaseInsensitive) == 0;
}

// ---- Tools --------------------------------------------------------------------------

QString readPlan(TaskPlan& plan, const Json& arguments)
{
    // An absent format compares unequal to "json", so leaving it out gives the outline.
    return stringArgument(arguments, "format") == QLatin1String("json") ? boardText(plan.toJson()) : outline(plan);
}

// The filters narrow together: a task must pass each one that was given. An unknown phase is not
// refused; it matches nothing and gives the same answer as an empty result.
QString listTasks(TaskPlan& plan, const Json& arguments)
{
    const auto phase = stringArgument(arguments, "phase");
    const auto status = stringArgument(arguments, "status");
    // Parsed before the loop, so a misspelled status is refused even on a board without tasks
    // instead of looking like an empty result.
    const std::optional<TaskStatus> wanted = status ? std::optional(parseStatus(*status)) : std::nullopt;
    const QString query = stringArgument(arguments, "query").value_or(QString()).toLower();
    QStringList lines;
    for (const TaskPhase& each : plan.phases) {
        if (phase && !sameIgnoringCase(each.id, *phase))
            continue;
        for (const ProjectTask& task : each.tasks) {
            if (wanted && task.status != *wanted)
                continue;
            // Both sides are lower-cased, and a hit in either title or detail is enough. An empty
            // query filters nothing.
            if (!query.isEmpty() && !task.title.toLower().contains(query) && !task.detail.toLower().contains(query))
                continue;
            lines << line(task, plan);
        }
    }
    return lines.isEmpty() ? QStringLiteral("No matching tasks.") : lines.join(u'\n');
}

QString getTask(TaskPlan& plan, const Json& arguments)
{
    return boardText(find(plan, arguments).toJson());
}

QString nextTask(TaskPlan& plan, const Json&)
{
    const auto next = plan.nextTask();
    return next ? boardText(next->toJson()) : QStringLiteral("Nothing to pick up — every task is done or blocked.");
}

QString addTask(TaskPlan& plan, const Json& arguments)
{
    // The task starts without an id; plan.addTask returns the one it ends up with, and the reply
    // uses that.
    ProjectTask task(QString(), required(arguments, "title"));
    apply(arguments, task);
    QString phaseID;
    if (const auto phase = stringArgument(arguments, "phase")) {
        if (!plan.phaseIndex(*phase))
            throw MCPError(QStringLiteral("no such phase: ") + MCPArgument::echoed(*phase));
        phaseID = *phase;
    } else {
        // back() needs at least one phase, so a board without any gets a Backlog first. A phase
        // that was named but does not exist is refused above instead of being created.
        if (plan.phases.empty())
            plan.addPhase(QStringLiteral("Backlog"));
        phaseID = plan.phases.back().id;
    }
    const auto id = plan.addTask(phaseID, std::move(task));
    if (!id || !plan.task(*id))
        throw MCPError(QStringLiteral("couldn't add the task"));
    return QStringLiteral("Added ") + *id + QStringLiteral(".\n") + taskText(plan, *id);
}

QString updateTask(TaskPlan& plan, const Json& arguments)
{
    const ProjectTask before = find(plan, arguments);
    const QString id = before.id;
    // Edits go to a copy, so the result can be compared with the task as it was, and a refusal
    // halfway through `apply` has not touched the board.
    ProjectTask edited = before;
    // An empty title counts as not given. That holds for the title alone: an empty detail or
    // estimate is copied by `apply` and clears the field.
    if (const auto title = stringArgument(arguments, "title"); title && !title->isEmpty())
        edited.title = *title;
    apply(arguments, edited);
    // Members left out or null change nothing; saying "Updated" would mislead.
    if (edited == before)
        return QStringLiteral("Nothing to change in ") + id + u'.';
    // The whole task is replaced, which is sound because `edited` began as the board's own task
    // and neither the title step nor `apply` changes its id.
    plan.updateTask(id, [&](ProjectTask& task) { task = edited; });
    return QStringLiteral("Updated ") + id + QStringLiteral(".\n") + taskText(plan, id);
}

QString setTaskStatus(TaskPlan& plan, const Json& arguments)
{
    const QString id = required(arguments, "id");
    // Both arguments are read before the board is touched, so when the status word and the id are
    // both wrong, the status is what the agent hears about.
    const TaskStatus status = parseStatus(required(arguments, "status"));
    if (!plan.updateTask(id, [&](ProjectTask& task) { task.status = status; }))
        throw MCPError(QStringLiteral("no such task: ") + MCPArgument::echoed(id));
    return id + QStringLiteral(" is now ") + toString(status) + u'.';
}

QString moveTask(TaskPlan& plan, const Json& arguments)
{
    const QString id = required(arguments, "id");
    const QString phase = required(arguments, "phase");
    // One false covers an unknown task and an unknown phase alike, which is why the refusal names
    // both ids.
    if (!plan.moveTask(id, phase))
        throw MCPError(QStringLiteral("couldn't move ") + id + QStringLiteral(" to ") + phase
            + QStringLiteral(" — check both ids"));
    return id + QStringLiteral(" is in ") + phase + u'.';
}

QString deleteTask(TaskPlan& plan, const Json& arguments)
{
    const QString id = required(arguments, "id");
    if (!plan.removeTask(id))
        throw MCPError(QStringLiteral("no such task: ") + MCPArgument::echoed(id));
    return QStringLiteral("Deleted ") + id + u'.';
}

QString addStep(TaskPlan& plan, const Json& arguments)
{
    const QString taskID = required(arguments, "task");
    const QString title = required(arguments, "title");
    // Made outside the edit so that the reply can name it. If the update has to run again, this
    // function runs from the start: a new id is made, and the reply carries the id that was
    // stored.
    const QString stepID = Subtask::freshID();
    if (!plan.updateTask(taskID, [&](ProjectTask& task) { task.subtasks.push_back({stepID, title, false}); }))
        throw MCPError(QStringLiteral("no such task: ") + MCPArgument::echoed(taskID));
    return QStringLiteral("Added step ") + stepID + QStringLiteral(" to ") + taskID + u'.';
}

QString setStep(TaskPlan& plan, const Json& arguments)
{
    const QString taskID = required(arguments, "task");
    const QString stepID = required(arguments, "subtask");
    // Missing: ticked.
    const bool done = jsonField::boolean(arguments, "done").value_or(true);
    // There are two ways to fail. A missing step throws from inside the edit and passes through
    // updateTask; a missing task makes updateTask return false, which is handled after it.
    const bool found = plan.updateTask(taskID, [&](ProjectTask& task) {
        const auto step = std::find_if(task.subtasks.begin(), task.subtasks.end(),
            [&](const Subtask& each) { return each.id == stepID; });
        if (step == task.subtasks.end())
            throw MCPError(QStringLiteral("no such step: ") + MCPArgument::echoed(stepID));
        step->done = done;
    });
    if (!found)
        throw MCPError(QStringLiteral("no such task: ") + MCPArgument::echoed(taskID));
    return stepID + (done ? QStringLiteral(" is done.") : QStringLiteral(" is open."));
}

QString deleteStep(TaskPlan& plan, const Json& arguments)
{
    const QString taskID = required(arguments, "task");
    const QString stepID = required(arguments, "subtask");
    if (!plan.updateTask(taskID,
            [&](ProjectTask& task) { std::erase_if(task.subtasks, [&](const Subtask& s) { return s.id == stepID; }); }))
        throw MCPError(QStringLiteral("no such task: ") + MCPArgument::echoed(taskID));
    return QStringLiteral("Removed ") + stepID + u'.';
}

QString addPhase(TaskPlan& plan, const Json& arguments)
{
    const QString title = required(arguments, "title");
    const QString id = plan.addPhase(title, stringArgument(arguments, "summary").value_or(QString()));
    return QStringLiteral("Added phase ") + id + u'.';
}

QString updatePhase(TaskPlan& plan, const Json& arguments)
{
    const QString id = required(arguments, "id");
    // Checked up front because the results of the two calls below are not looked at; without this
    // an unknown id would still be answered with "Updated".
    if (!plan.phaseIndex(id))
        throw MCPError(QStringLiteral("no such phase: ") + MCPArgument::echoed(id));
    if (const auto title = stringArgument(arguments, "title"))
        plan.renamePhase(id, *title);
    if (const auto summary = stringArgument(arguments, "summary"))
        plan.setPhaseSummary(*summary, id);
    return QStringLiteral("Updated ") + id + u'.';
}

QString deletePhase(TaskPlan& plan, const Json& arguments)
{
    const QString id = required(arguments, "id");
    const auto index = plan.phaseIndex(id);
    if (!index)
        throw MCPError(QStringLiteral("no such phase: ") + MCPArgument::echoed(id));
    // Counted before the removal: afterwards the index no longer stands for this phase, and the
    // reply needs the number of tasks that went with it.
    const auto count = plan.phases[*index].tasks.size();
    plan.removePhase(id);
    return QStringLiteral("Deleted ") + id + QStringLiteral(" and ") + QString::number(count)
        + QStringLiteral(" task(s).");
}

QString setGoal(TaskPlan& plan, const Json& arguments)
{
    // A blank goal is refused by `required`. In plan_write, by contrast, an empty goal string
    // replaces the old goal.
    plan.setGoal(required(arguments, "goal"));
    return QStringLiteral("Goal set.");
}

QString writePlan(TaskPlan& plan, const Json& arguments)
{
    // The new board is built to one side and takes the place of the old one only at the end. Ids
    // are thus checked for duplicates against the new phases alone, and a phase may reuse an id
    // from the board being replaced.
    TaskPlan fresh;
    // The goal is the one thing carried over when left out; phases and tasks missing from the call
    // are gone.
    fresh.goal = stringArgument(arguments, "goal").value_or(plan.goal);
    // The schema requires `phases` and each phase's `tasks`: only an explicit empty list empties either.
    for (const Json& phase : objectsArgument(arguments, "phases")) {
        const QString phaseID = addPhaseFrom(phase, fresh);
        for (const Json& each : objectsArgument(phase, "tasks")) {
            ProjectTask task(checkedID(stringArgument(each, "id").value_or(QString())),
                stringArgument(each, "title").value_or(QStringLiteral("Untitled")));
            // Runs after the task has been given its id, so the check against depending on itself
            // works here when the call supplied one. Other ids in dependsOn are not looked up at
            // this point, so a task may name one that comes later in the call.
            apply(each, task);
            fresh.addTask(phaseID, std::move(task));
        }
    }
    // Comes after the loops so that it sees the complete board, and before the move so that the
    // board handed over already has its final ids.
    fresh.normalizeIDs();
    plan = std::move(fresh);
    // From here on only `plan` may be read, as `fresh` has been moved from. The counts are those
    // of the board as built, so they show the agent what was actually stored from its call.
    return QStringLiteral("Wrote %1 phases and %2 tasks.\n").arg(plan.phases.size()).arg(plan.totalCount())
        + outline(plan);
}

// ---- Schemas ------------------------------------------------------------------------

// Every text an agent writes has a cap: longer text would hang every view
// that lays it out, so a call is refused. Identifiers, steps and acceptance
// lines are held like a title.
Json text(int cap, const QString& description = {})
{
    return MCPSchema::capped(MCPSchema::string(description), cap);
}

Json texts(int cap, const QString& description = {})
{
    Json schema = MCPSchema::stringArray(description);
    // The cap sits on the items, so it bounds each line and not the number of lines.
    schema["items"] = text(cap);
    return schema;
}

Json idProperty(const QString& description = {})
{
    return text(ProjectTask::titleLimit, description);
}

Json titleProperty(const QString& description = {})
{
    return text(ProjectTask::titleLimit, description);
}

Json detailProperty(const QString& description = {})
{
    return text(ProjectTask::detailLimit, description);
}

Json summaryProperty(const QString& description = {})
{
    return text(ProjectTask::summaryLimit, description);
}

Json estimateProperty(const QString& description = {})
{
    return text(ProjectTask::estimateLimit, description);
}

// Status and priority words are read more loosely than an enumeration says
// ("In progress", "High"), so the schema gives them as strings.
Json statusProperty()
{
    return text(ProjectTask::estimateLimit, QStringLiteral("todo, doing, blocked or done"));
}

Json priorityProperty()
{
    return text(ProjectTask::estimateLimit, QStringLiteral("low, normal or high"));
}

Json filesProperty(const QString& description = {})
{
    return texts(ProjectTask::pathLimit, description);
}

// Serves acceptance lines, dependency ids and step titles alike, which is why an id in dependsOn
// has the same cap as one given through idProperty.
Json linesProperty(const QString& description = {})
{
    return texts(ProjectTask::titleLimit, description);
}

// The fields of a task object in "plan_write"; a task without a title is "Untitled".
Json planTaskSchema()
{
    return MCPSchema::object({{"id", idProperty(QStringLiteral("Optional — assigned if left out"))},
        {"title", titleProperty()}, {"detail", detailProperty()}, {"estimate", estimateProperty()},
        {"status", statusProperty()}, {"priority", priorityProperty()}, {"files", filesProperty()},
        {"acceptance", linesProperty()}, {"dependsOn", linesProperty()},
        {"subtasks", linesProperty(QStringLiteral("Steps, as plain titles"))}});
}

// A phase without a title is "Phase"; its tasks are required, as a phase
// left without them would lose every task it has.
Json planPhaseSchema()
{
    return MCPSchema::object({{"id", idProperty(QStringLiteral("Optional — assigned if left out"))},
                                 {"title", titleProperty()}, {"summary", summaryProperty()},
                                 {"tasks", {{"type", "array"}, {"description", "Every task of the phase; [] for none"},
                                               {"items", planTaskSchema()}}}},
        {"tasks"});
}

// Clients see the tools in the order of the add calls, since the server copies the table from
// front to back. Each required list should agree with what the tool's function demands: the schema
// turns away a missing member, and `required` also turns away a blank one.
std::vector<Tool> buildTools()
{
    using MCPSchema::object;
    const Json taskID = idProperty(QStringLiteral("Task id"));
    const Json phaseID = idProperty(QStringLiteral("Phase id"));
    const Json exampleTaskID = idProperty(QStringLiteral("Task id, e.g. T1.2"));
    std::vector<Tool> table;
    // `writes` decides two things: whether the schema is closed, and whether `call` runs the tool
    // inside a file update. A tool that changes the board but is added with false would work on a
    // board that is read and then dropped, so its edit would be lost without an error.
    const auto add = [&](const char* name, bool writes, const QString& description, Json schema,
                         std::function<QString(TaskPlan&, const Json&)> run) {
        // A tool that writes takes no member it would ignore.
        table.push_back({QString::fromLatin1(name), description,
            writes ? MCPSchema::closed(std::move(schema)) : std::move(schema), writes, std::move(run)});
    };

    add("plan_read", false,
        QStringLiteral("The whole board: goal, phases, tasks with their status and detail. Read this before planning "
                       "or before answering anything about what is left to do."),
        object({{"format", MCPSchema::enumeration({"outline", "json"},
                               QStringLiteral("outline (default) is a compact tree; json is the file as stored"))}}),
        readPlan);
    add("task_list", false,
        QStringLiteral("Tasks, optionally narrowed to a status, a phase, or a search term. Use it to answer \"what's in "
                       "progress\" or \"what's blocked\" without reading the whole board."),
        object({{"status", statusProperty()}, {"phase", MCPSchema::string(QStringLiteral("Phase id, e.g. P2"))},
            {"query", MCPSchema::string(QStringLiteral("Case-insensitive match against title and detail"))}}),
        listTasks);
    add("task_get", false,
        QStringLiteral("One task in full — detail, steps, acceptance checks, files, dependencies."),
        object({{"id", exampleTaskID}}, {"id"}), getTask);
    add("task_next", false,
        QStringLiteral("What to pick up next: whatever is already in progress, or the first to-do task nothing is "
                       "blocking."),
        object({}), nextTask);
    // Only the title is required. Without a phase, addTask takes the last one, and members left
    // out keep the defaults of a new ProjectTask.
    add("task_add", true,
        QStringLiteral("Add a task. Keep it to something one person finishes in half a day; if it is bigger, make it "
                       "a phase and split it. Name real files in `files` and write `acceptance` as checks that can "
                       "be run."),
        object({{"phase", idProperty(QStringLiteral(
                              "Phase id to add to. Defaults to the last phase, creating one if the board is empty"))},
                   {"title", titleProperty(QStringLiteral("Short, starts with a verb"))},
                   {"detail", detailProperty(QStringLiteral("A sentence or two of why and how"))},
                   {"status", statusProperty()}, {"priority", priorityProperty()},
                   {"estimate", estimateProperty(QStringLiteral("Free text, e.g. 2h"))},
                   {"files", filesProperty(QStringLiteral("Project-relative paths this touches"))},
                   {"acceptance", linesProperty(QStringLiteral("What must be true for this to be done"))},
                   {"dependsOn", linesProperty(QStringLiteral("Ids of tasks that must land first"))},
                   {"subtasks", linesProperty(QStringLiteral("Steps, as plain titles"))}},
            {"title"}),
        addTask);
    // Only the id is required, because updateTask reads an absent member as one to leave alone.
    // The description warns about lists since they are replaced and not merged.
    add("task_update", true,
        QStringLiteral("Change fields on an existing task. Only what you pass is touched; the id never changes. List "
                       "fields replace what was there, so pass the full list."),
        object({{"id", exampleTaskID}, {"title", titleProperty()}, {"detail", detailProperty()},
                   {"estimate", estimateProperty()}, {"status", statusProperty()}, {"priority", priorityProperty()},
                   {"files", filesProperty()}, {"acceptance", linesProperty()}, {"dependsOn", linesProperty()},
                   {"subtasks", linesProperty(QStringLiteral(
                                    "Steps, as plain titles; replaces every step with new, open ones"))}},
            {"id"}),
        updateTask);
    add("task_status", true,
        QStringLiteral("Move a task to todo, doing, blocked or done. The user owns status — set it when they ask, or "
                       "to record work you watched land, not to tidy the board."),
        object({{"id", taskID}, {"status", statusProperty()}}, {"id", "status"}), setTaskStatus);
    add("task_move", true, QStringLiteral("Move a task into another phase, keeping its id."),
        object({{"id", taskID}, {"phase", phaseID}}, {"id", "phase"}), moveTask);
    add("task_delete", true,
        QStringLiteral("Delete a task. Prefer status done for work that happened — a deleted id is gone from the "
                       "history, and anything depending on it now points at nothing."),
        object({{"id", taskID}}, {"id"}), deleteTask);
    add("subtask_add", true, QStringLiteral("Add a step to a task — the breakdown of how it gets done."),
        object({{"task", taskID}, {"title", titleProperty(QStringLiteral("The step"))}}, {"task", "title"}),
        addStep);
    // `done` is not in the required list; setStep takes its absence as true, so unticking a step
    // needs an explicit false.
    add("subtask_set", true, QStringLiteral("Tick or untick a step."),
        object({{"task", taskID}, {"subtask", idProperty(QStringLiteral("Step id, from task_get"))},
                   {"done", MCPSchema::property("boolean", QStringLiteral("Left out: done"))}},
            {"task", "subtask"}),
        setStep);
    add("subtask_delete", true, QStringLiteral("Remove a step from a task."),
        object({{"task", taskID}, {"subtask", idProperty(QStringLiteral("Step id"))}}, {"task", "subtask"}),
        deleteStep);
    add("phase_add", true,
        QStringLiteral("Add a phase — a slice of work that leaves the project in a working state. Three to seven of "
                       "them is a plan; more than that is a list."),
        object({{"title", titleProperty(QStringLiteral("Short name, e.g. Foundations"))},
                   {"summary", summaryProperty(QStringLiteral("What this phase gets you"))}},
            {"title"}),
        addPhase);
    add("phase_update", true, QStringLiteral("Rename a phase or change its summary."),
        object({{"id", phaseID}, {"title", titleProperty()}, {"summary", summaryProperty()}}, {"id"}),
        updatePhase);
    add("phase_delete", true, QStringLiteral("Delete a phase and every task in it."),
        object({{"id", phaseID}}, {"id"}), deletePhase);
    add("goal_set", true,
        QStringLiteral("Set the one or two sentences at the top of the board saying where the project is heading."),
        object({{"goal", summaryProperty()}}, {"goal"}), setGoal);
    // The server's wording for absent members is keyed by "plan_write.phases" and
    // "plan_write.phases[].tasks". Renaming the tool or either member means changing those keys
    // too, or the agent no longer gets the hint about which smaller tool to use.
    add("plan_write", true,
        QStringLiteral("Replace the whole board in one call — for laying out a plan from scratch. It overwrites "
                       "everything, so read the board first and carry over any task the user already has, with its "
                       "id and status. For anything smaller, use the single-task tools."),
        object({{"goal", summaryProperty(QStringLiteral("One or two sentences"))},
                   {"phases", {{"type", "array"}, {"description", "Phases in order, each with its tasks"},
                                  {"items", planPhaseSchema()}}}},
            {"phases"}),
        writePlan);
    return table;
}

} // namespace

// The table is built on the first call and then lives until the process ends, so references and
// iterators into it stay valid. The language makes this first initialization happen once even when
// threads race for it.
const std::vector<Tool>& tools()
{
    static const std::vector<Tool> table = buildTools();
    return table;
}

QString line(const ProjectTask& task, const TaskPlan& plan)
{
    // Id, status and title are present for every task; the later parts are added only when they
    // say something. Normal priority is left out, and a task without steps shows no "0/0 steps".
    QStringList parts {task.id + QStringLiteral(" [") + toString(task.status)
        + QStringLiteral("] ") + task.title};
    if (task.priority != TaskPriority::normal)
        parts << u'(' + toString(task.priority) + u')';
    if (!task.subtasks.empty())
        parts << QStringLiteral("%1/%2 steps").arg(task.doneSubtasks()).arg(task.subtasks.size());
    if (const QStringList waiting = plan.unmetDependencies(task); !waiting.isEmpty())
        parts << QStringLiteral("waiting on ") + waiting.join(QStringLiteral(", "));
    return parts.join(u' ');
}

QString outline(const TaskPlan& plan)
{
    QStringList lines;
    if (!plan.goal.isEmpty())
        lines << QStringLiteral("Goal: ") + plan.goal;
    lines << QStringLiteral("%1/%2 tasks done").arg(plan.doneCount()).arg(plan.totalCount());
    for (const TaskPhase& phase : plan.phases) {
        // An empty line goes before each phase, which sets the first one apart from the goal and
        // counts as well.
        lines << QString();
        // Phase P1 named Foundations with 2 of 5 tasks done gives "P1 Foundations (2/5)", followed
        // by a dash and the summary if there is one. A phase without tasks still gets its heading,
        // so an agent can see it and add to it.
        QString heading = phase.id + u' ' + phase.title + QStringLiteral(" (") + QString::number(phase.doneCount())
            + u'/' + QString::number(phase.tasks.size()) + u')';
        if (!phase.summary.isEmpty())
            heading += QStringLiteral(" — ") + phase.summary;
        lines << heading;
        for (const ProjectTask& task : phase.tasks)
            lines << QStringLiteral("  ") + line(task, plan);
    }
    // Tests for phases, not tasks: a board with one phase and no tasks is not called empty.
    if (plan.phases.empty())
        lines << QStringLiteral("The board is empty.");
    return lines.join(u'\n');
}

} // namespace mirovanti::TasksMCP
