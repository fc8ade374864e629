#pragma once

// What the task views show of a board, without widgets: the colours of the
// status and priority vocabulary, the chips that summarise a task, the
// dependency and file chips of its detail, and the board's columns and drops.

#include "core/Tasks/TaskModel.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <vector>

class QFont;
class QPalette;

namespace mirovanti {

class TaskStore;

// The secondary text colour at 65 %: ids, counts, placeholders and icons.
QColor taskMutedColor(const QPalette& palette);
QColor taskStatusColor(TaskStatus status, const QPalette& palette);
QColor taskPriorityColor(TaskPriority priority, const QPalette& palette);

// Colours a chip is drawn in, resolved against a palette (and the project's tint).
enum class TaskTone { muted, secondary, red, orange, green, blue, tint };
QColor taskToneColor(TaskTone tone, const QPalette& palette, const QColor& tint);

struct TaskChipSpec {
    QString symbol;
    QString text;
    TaskTone tone = TaskTone::muted;
    bool operator==(const TaskChipSpec&) const = default;
};

// Priority (unless normal), unmet dependencies, steps, estimate and files, in that order.
std::vector<TaskChipSpec> taskChipSpecs(const ProjectTask& task, const QStringList& unmetDependencies);
// A dependency is met when its task is done or gone from the board.
TaskChipSpec dependencyChipSpec(const QString& taskID, const TaskPlan& plan);
// The last component of a path, a trailing slash ignored.
QString fileChipText(const QString& path);

// A task's text as its views show it: at most `longest` code units, no line
// longer than 2,000 and every cut ended with "…", found without looking past
// the cuts, so text from a file edited by hand never hangs the window.
QString shownTaskText(const QString& text, qsizetype longest);
// The tooltip of a field that shows its text cut, and so cannot edit it.
QString tooLongToEdit(qsizetype length);

// How wide a phase's title field may grow: its title (or "Phase" when empty)
// and one space, measured in the font, rounded up, plus 10.
int phaseTitleFieldWidth(const QString& title, const QFont& font);

// The board's columns: every status in order, without done when finished tasks are hidden.
std::vector<TaskStatus> taskBoardColumns(bool hidesDone);
// The task ids a drop carries: one per line, trimmed, blank lines skipped.
QStringList droppedTaskIDs(const QString& text);
// Sets the status of every dropped id; false when the drop carried none.
bool dropTasks(TaskStore& store, const QString& text, TaskStatus status);

// Appends the trimmed text to the task's checks and empties it; a blank text
// is left as it is and adds nothing.
void addTaskCheck(TaskStore& store, const QString& taskID, QString& text);
// Removes the check at a position drawn earlier, when it is still inside the list.
void removeTaskCheck(TaskStore& store, const QString& taskID, int position);

} // namespace mirovanti
