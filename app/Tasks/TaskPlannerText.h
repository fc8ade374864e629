#pragma once

// What the Tasks pane says to the project's planner agent: the board as a
// short text before every turn, and the fixed prompts of its buttons, which
// name the tasks server's board tools.

#include <QString>
#include <QUuid>
#include <optional>

namespace mirovanti {

struct Project;
struct ProjectTask;
struct TaskPlan;

namespace TaskPlannerText {

// Project, board folder, goal, phases with their progress, and the selected
// task when it is on the board; lines joined by line feeds.
QString context(const Project& project, const TaskPlan& plan, const std::optional<QString>& selected);
// The start prompt: bring an existing plan up to date, or lay one out with `plan_write`.
QString planPrompt(const Project& project, const TaskPlan& plan);
// Break one task down with `subtask_add` and `task_update`.
QString breakDownPrompt(const ProjectTask& task);
// The context of the project's live board and selection now; none without a
// live board store, a project store or the project.
std::optional<QString> situation(const QUuid& projectID);

} // namespace TaskPlannerText
} // namespace mirovanti
