/*
 * Words a project's plan for an agent. context() turns a plan into lines of text, planPrompt() and
 * breakDownPrompt() word a request, and situation() looks up the live stores and passes their
 * state to context(). The board is read here and not changed.
 */
#include "app/Tasks/TaskPlannerText.h"

#include "app/Models/Project.h"
#include "app/Store/ProjectStore.h"
#include "app/Tasks/TaskStore.h"
#include "core/Tasks/TaskFile.h"

namespace mirovanti::TaskPlannerText {

QString context(const Project& project, const TaskPlan& plan, const std::optional<QString>& selected)
{
    QStringList lines;
    const QString dash = QStringLiteral(" \u2014 ");
    lines << QStringLiteral("Project: ") + project.name + dash + project.path;
    lines << QStringLiteral("Board file: ") + TaskFile::relativePath;
    if (!plan.goal.isEmpty())
        lines << QStringLiteral("Goal: ") + plan.goal;
    if (plan.phases.empty()) {
        lines << QStringLiteral("The board is empty.");
    } else {
        QStringList counts;
        // A status without tasks is counted too, so the line has the same parts in the same order
        // for any plan that has phases.
        for (TaskStatus status : allCases<TaskStatus>())
            counts << QStringLiteral("%1 %2").arg(plan.tasks(status).size()).arg(label(status).toLower());
        lines << QStringLiteral("Plan: %1 phases, %2 tasks").arg(plan.phases.size()).arg(plan.totalCount()) + dash
                + counts.join(QStringLiteral(", "));
        // Titles are joined, never formatted: a "%1" in one stays as written.
        for (const TaskPhase& phase : plan.phases)
            lines << QStringLiteral("  ") + phase.id + QLatin1Char(' ') + phase.title
                    + QStringLiteral(" (%1/%2)").arg(phase.doneCount()).arg(phase.tasks.size());
    }
    // No selection and a selected id that is no longer in the plan both come out as none, and the
    // line is left out.
    if (const std::optional<ProjectTask> task = selected ? plan.task(*selected) : std::nullopt)
        lines << QStringLiteral("Selected task: ") + task->id + QStringLiteral(" \"") + task->title + QLatin1Char('"')
                + dash + toString(task->status)
                + QStringLiteral(", %1 steps, %2 checks").arg(task->subtasks.size()).arg(task->acceptance.size());
    return lines.join(QLatin1Char('\n'));
}

QString planPrompt(const Project& project, const TaskPlan& plan)
{
    // One phase is enough to count as an existing plan, even when it holds no tasks; a goal alone
    // is not.
    if (!plan.phases.empty())
        return QStringLiteral("Read the board, then bring it up to date against the code as it is now: add what's "
                              "missing, and say what's been overtaken rather than deleting it. Keep every existing "
                              "id, title and status.");
    return QStringLiteral("Read ") + project.name
        + QStringLiteral(" \u2014 the README, the manifests, the source layout \u2014 then set a goal and lay the work "
                         "out in phases with `plan_write`, grounded in the files that actually exist.");
}

QString breakDownPrompt(const ProjectTask& task)
{
    // The id and title are joined with + after the fixed text, so place markers in a title are not
    // filled in.
    return QStringLiteral("Break ") + task.id + QStringLiteral(" \u2014 \"") + task.title
        + QStringLiteral("\" \u2014 down: add its steps with `subtask_add`, and use `task_update` for the acceptance "
                         "checks and the files it touches. Leave its id, title and status alone.");
}

std::optional<QString> situation(const QUuid& projectID)
{
    // existing() looks the store up without making one, so asking for the text does not start
    // reading or watching a board.
    TaskStore* tasks = TaskStore::existing(projectID);
    ProjectStore* projects = ProjectStore::current();
    const std::optional<Project> project = projects ? projects->project(projectID) : std::nullopt;
    // A board not yet read would be told as an empty one.
    if (!tasks || !tasks->answered().isFinished() || !project)
        return std::nullopt;
    // The plan and the selection are taken from the store at the same moment, so the selected task
    // is looked up in the board that is described.
    return context(*project, tasks->plan(), tasks->selectedTaskID());
}

} // namespace mirovanti::TaskPlannerText
