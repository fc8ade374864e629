// The lookups and edits of a board in memory. Every lookup takes the first
// match in board order; nothing here reads files, fails or touches the
// board's own updatedAt.

#include "core/Tasks/TaskModel.h"

#include "core/Tasks/TaskText.h"

#include <QSet>

namespace mirovanti {

namespace {

// The characters of a phase identifier that Unicode counts as numeric, in
// order: "2" of P2, "12" of P12, none of "Backlog".
QString phaseDigits(const QString& phaseID)
{
    QString digits;
    // Walks whole code points, so a numeric character outside the 16-bit range counts once rather
    // than as two surrogates. Digits from separate places run together: "P1-2" gives "12", the
    // same as "P12".
    for (const char32_t point : phaseID.toUcs4())
        if (QChar::isNumber(point))
            digits.append(QString::fromUcs4(&point, 1));
    return digits;
}

// Where the first task with the identifier sits: phase and task positions.
std::optional<std::pair<std::size_t, std::size_t>> findTask(const std::vector<TaskPhase>& phases, const QString& taskID)
{
    for (std::size_t p = 0; p < phases.size(); ++p)
        for (std::size_t t = 0; t < phases[p].tasks.size(); ++t)
            if (TaskText::same(phases[p].tasks[t].id, taskID))
                return std::pair {p, t};
    return std::nullopt;
}

} // namespace

// ---- Lookups -----------------------------------------------------------------------

std::optional<int> TaskPlan::phaseIndex(const QString& phaseID) const
{
    for (std::size_t i = 0; i < phases.size(); ++i)
        if (TaskText::same(phases[i].id, phaseID))
            return int(i);
    return std::nullopt;
}

std::optional<ProjectTask> TaskPlan::task(const QString& taskID) const
{
    const auto place = findTask(phases, taskID);
    if (!place)
        return std::nullopt;
    // The caller gets a copy, so changing it leaves the board as it was; updateTask is the way to
    // change a task in place.
    return phases[place->first].tasks[place->second];
}

std::optional<QString> TaskPlan::phaseID(const QString& taskID) const
{
    const auto place = findTask(phases, taskID);
    if (!place)
        return std::nullopt;
    return phases[place->first].id;
}

std::vector<ProjectTask> TaskPlan::tasks(TaskStatus status) const
{
    std::vector<ProjectTask> found;
    for (const TaskPhase& phase : phases)
        for (const ProjectTask& task : phase.tasks)
            if (task.status == status)
                found.push_back(task);
    return found;
}

QStringList TaskPlan::unmetDependencies(const ProjectTask& dependent) const
{
    QStringList unmet;
    for (const QString& id : dependent.dependsOn) {
        const auto place = findTask(phases, id);
        // An identifier with no task on the board is skipped, so a removed dependency stops
        // blocking. One listed twice in dependsOn is reported twice.
        if (place && !isDone(phases[place->first].tasks[place->second].status))
            unmet.append(id);
    }
    return unmet;
}

std::optional<ProjectTask> TaskPlan::nextTask() const
{
    for (const TaskStatus wanted : {TaskStatus::doing, TaskStatus::todo})
        for (const TaskPhase& phase : phases)
            for (const ProjectTask& candidate : phase.tasks)
                if (candidate.status == wanted && unmetDependencies(candidate).isEmpty())
                    return candidate;
    return std::nullopt;
}

QString TaskPlan::freshPhaseID() const
{
    QSet<QString> taken;
    for (const TaskPhase& phase : phases)
        taken.insert(TaskText::key(phase.id));
    // Counting starts past the number of phases, not at the first gap: with P1 and P3 it tries P3,
    // finds it taken and returns P4, leaving P2 unused. The loop ends because the taken set is
    // finite.
    for (qsizetype n = qsizetype(phases.size()) + 1;; ++n) {
        const QString id = QLatin1Char('P') + QString::number(n);
        if (!taken.contains(id))
            return id;
    }
}

QString TaskPlan::freshTaskID(const TaskPhase& phase) const
{
    QString digits = phaseDigits(phase.id);
    // A phase such as "Backlog" has no digits and borrows the number of phases, not its own
    // position: on a board of three phases its tasks start with "T3." wherever it stands.
    if (digits.isEmpty())
        digits = QString::number(phases.size());
    // Collected from the whole board because two phases can share a prefix, as a digitless phase
    // and P3 do on a board of three.
    QSet<QString> taken;
    for (const TaskPhase& each : phases)
        for (const ProjectTask& task : each.tasks)
            taken.insert(TaskText::key(task.id));
    // The digits may be non-ASCII, so the prefix is put in the same key form as the identifiers it
    // is checked against.
    const QString prefix = TaskText::key(QLatin1Char('T') + digits + QLatin1Char('.'));
    for (qsizetype n = qsizetype(phase.tasks.size()) + 1;; ++n) {
        const QString id = prefix + QString::number(n);
        if (!taken.contains(id))
            return id;
    }
}

// ---- Edits -------------------------------------------------------------------------

void TaskPlan::setGoal(const QString& text)
{
    goal = text;
}

QString TaskPlan::addPhase(const QString& title, const QString& summary)
{
    // Chosen before the phase is added, since the number depends on the current phase count: the
    // first phase of an empty board is P1.
    QString id = freshPhaseID();
    phases.emplace_back(id, title, summary);
    return id;
}

void TaskPlan::renamePhase(const QString& phaseID, const QString& title)
{
    const QString trimmed = title.trimmed();
    const auto index = phaseIndex(phaseID);
    if (!trimmed.isEmpty() && index)
        phases[*index].title = trimmed;
}

void TaskPlan::setPhaseSummary(const QString& summary, const QString& phaseID)
{
    if (const auto index = phaseIndex(phaseID))
        phases[*index].summary = summary;
}

void TaskPlan::removePhase(const QString& phaseID)
{
    // Removes all matches, whereas renaming, summary changes and collapsing touch only the first.
    std::erase_if(phases, [&](const TaskPhase& phase) { return TaskText::same(phase.id, phaseID); });
}

void TaskPlan::toggleCollapsed(const QString& phaseID)
{
    if (const auto index = phaseIndex(phaseID))
        phases[*index].isCollapsed = !phases[*index].isCollapsed;
}

std::optional<QString> TaskPlan::addTask(const QString& phaseID, ProjectTask added)
{
    const auto index = phaseIndex(phaseID);
    if (!index)
        return std::nullopt;
    TaskPhase& phase = phases[*index];
    // Checked before the task joins the phase, so it cannot clash with itself. A clash in another
    // phase also counts.
    if (added.id.isEmpty() || findTask(phases, added.id))
        added.id = freshTaskID(phase);
    // Copied out first, because the next line moves the task away.
    QString id = added.id;
    phase.tasks.push_back(std::move(added));
    return id;
}

std::optional<QString> TaskPlan::addTask(const QString& phaseID, const QString& title)
{
    // The empty identifier makes the other overload pick a fresh one.
    return addTask(phaseID, ProjectTask(QString(), title));
}

QString TaskPlan::addTaskAnywhere(const QString& title)
{
    if (phases.empty())
        addPhase(QStringLiteral("Backlog"));
    // The last phase exists now, so the task always lands.
    return *addTask(phases.back().id, title);
}

bool TaskPlan::updateTask(const QString& taskID, const std::function<void(ProjectTask&)>& edit)
{
    const auto place = findTask(phases, taskID);
    if (!place)
        return false;
    ProjectTask& target = phases[place->first].tasks[place->second];
    edit(target);
    // Written back after the edit, so whatever the edit did to the identifier or the time stamp is
    // overridden.
    target.id = taskID;
    target.updatedAt = QDateTime::currentDateTimeUtc();
    return true;
}

bool TaskPlan::removeTask(const QString& taskID)
{
    std::size_t removed = 0;
    for (TaskPhase& phase : phases)
        removed += std::erase_if(phase.tasks, [&](const ProjectTask& task) { return TaskText::same(task.id, taskID); });
    return removed > 0;
}

bool TaskPlan::moveTask(const QString& taskID, const QString& phaseID)
{
    // Both ends are looked up before anything changes, so a failed move leaves the board
    // untouched.
    const auto target = phaseIndex(phaseID);
    const auto place = findTask(phases, taskID);
    if (!target || !place)
        return false;
    // A task already in the target phase keeps its position; it is not sent to the end.
    if (place->first == std::size_t(*target))
        return true;
    std::vector<ProjectTask>& from = phases[place->first].tasks;
    ProjectTask moving = std::move(from[place->second]);
    from.erase(from.begin() + qsizetype(place->second));
    phases[*target].tasks.push_back(std::move(moving));
    return true;
}

void TaskPlan::normalizeIDs()
{
    QSet<QString> seenPhases;
    // Goes in board order, so the first holder of a repeated identifier keeps it and later ones
    // change. Fresh identifiers also avoid those further down: P1, P1, "P?" becomes P1, P4, P5.
    for (std::size_t p = 0; p < phases.size(); ++p) {
        const QString phaseKey = TaskText::key(phases[p].id);
        if (phaseKey.isEmpty() || phaseKey == QLatin1String("P?") || seenPhases.contains(phaseKey))
            phases[p].id = freshPhaseID();
        seenPhases.insert(TaskText::key(phases[p].id));

        QSet<QString> seenTasks;
        for (std::size_t t = 0; t < phases[p].tasks.size(); ++t) {
            const QString taskKey = TaskText::key(phases[p].tasks[t].id);
            // The phase's identifier is settled by now, which matters because new task identifiers
            // take their digits from it: two "T?" tasks in a phase just named P4 become T4.3 and
            // T4.4.
            if (taskKey.isEmpty() || taskKey == QLatin1String("T?") || seenTasks.contains(taskKey))
                phases[p].tasks[t].id = freshTaskID(phases[p]);
            seenTasks.insert(TaskText::key(phases[p].tasks[t].id));
        }
    }
}

} // namespace mirovanti
