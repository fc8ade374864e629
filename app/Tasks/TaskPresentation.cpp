/*
 * Turns board data into what task views draw, and turns what they hand back into store edits.
 * Chips carry a tone and not a colour, so they can be built and compared without a palette;
 * taskToneColor() resolves the tone when one is at hand. Text that may be very long is cut before
 * it is shown. Drops and check edits go through TaskStore, which decides whether an edit takes
 * effect.
 */
#include "app/Tasks/TaskPresentation.h"

#include "app/Style/SystemStyle.h"
#include "app/Tasks/TaskStore.h"
#include "core/Harness/HarnessText.h"

#include <QFontMetricsF>
#include <QPalette>
#include <cmath>

namespace mirovanti {

QColor taskMutedColor(const QPalette& palette)
{
    return withOpacity(labelColor(LabelLevel::secondary, palette), 0.65);
}

QColor taskStatusColor(TaskStatus status, const QPalette& palette)
{
    switch (status) {
    case TaskStatus::todo:
        return taskMutedColor(palette);
    case TaskStatus::doing:
        return systemColor(TintColor::blue, palette);
    case TaskStatus::blocked:
        return systemColor(TintColor::orange, palette);
    case TaskStatus::done:
        return systemColor(TintColor::green, palette);
    }
    // The switch names each status and has no default, so a compiler can warn when one is added;
    // this return serves a value outside the enumeration.
    return taskMutedColor(palette);
}

QColor taskPriorityColor(TaskPriority priority, const QPalette& palette)
{
    switch (priority) {
    case TaskPriority::low:
        return taskMutedColor(palette);
    case TaskPriority::normal:
        return labelColor(LabelLevel::secondary, palette);
    case TaskPriority::high:
        return systemColor(TintColor::red, palette);
    }
    return labelColor(LabelLevel::secondary, palette);
}

QColor taskToneColor(TaskTone tone, const QPalette& palette, const QColor& tint)
{
    switch (tone) {
    case TaskTone::muted:
        return taskMutedColor(palette);
    case TaskTone::secondary:
        return labelColor(LabelLevel::secondary, palette);
    case TaskTone::red:
        return systemColor(TintColor::red, palette);
    case TaskTone::orange:
        return systemColor(TintColor::orange, palette);
    case TaskTone::green:
        return systemColor(TintColor::green, palette);
    case TaskTone::blue:
        return systemColor(TintColor::blue, palette);
    case TaskTone::tint:
        return tint;
    }
    return tint;
}

std::vector<TaskChipSpec> taskChipSpecs(const ProjectTask& task, const QStringList& unmetDependencies)
{
    std::vector<TaskChipSpec> chips;
    if (task.priority == TaskPriority::low)
        chips.push_back({ symbol(TaskPriority::low), label(TaskPriority::low), TaskTone::muted });
    else if (task.priority == TaskPriority::high)
        chips.push_back({ symbol(TaskPriority::high), label(TaskPriority::high), TaskTone::red });
    if (!unmetDependencies.isEmpty())
        chips.push_back({ QStringLiteral("arrow.triangle.branch"), unmetDependencies.join(QStringLiteral(", ")),
            TaskTone::orange });
    if (!task.subtasks.empty())
        chips.push_back({ QStringLiteral("checklist"),
            QStringLiteral("%1/%2").arg(task.doneSubtasks()).arg(task.subtasks.size()), TaskTone::muted });
    // A chip is measured whole: an estimate longer than an agent may write (a file edited by hand) is cut first.
    if (!task.estimate.isEmpty())
        chips.push_back({ QStringLiteral("clock"),
            text::cutForEliding(task.estimate, Qt::ElideRight, ProjectTask::estimateLimit), TaskTone::muted });
    if (!task.files.isEmpty())
        chips.push_back({ QStringLiteral("doc.text"), QString::number(task.files.size()), TaskTone::muted });
    return chips;
}

TaskChipSpec dependencyChipSpec(const QString& taskID, const TaskPlan& plan)
{
    const std::optional<ProjectTask> task = plan.task(taskID);
    // The title went with the task, so the id alone is left to show.
    if (!task)
        return { QStringLiteral("checkmark.circle.fill"), taskID, TaskTone::green };
    const QString text = taskID + QStringLiteral(" \u00B7 ") + task->title;
    if (isDone(task->status))
        return { QStringLiteral("checkmark.circle.fill"), text, TaskTone::green };
    return { QStringLiteral("circle"), text, TaskTone::orange };
}

QString fileChipText(const QString& path)
{
    QString trimmed = path;
    if (trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    // "src/app/" loses its slash and gives "app". In "main.cpp" no slash is found, so -1 + 1 = 0
    // keeps the whole name. A path of just "/" gives an empty text.
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

QString shownTaskText(const QString& text, qsizetype longest)
{
    if (text.size() <= longest)
        return text::withLongLinesCut(text, 2000);
    // Cutting between the halves of a surrogate pair would leave a broken character. With a limit
    // of 5 and a pair at indexes 4 and 5, index 4 holds the high half, so 4 units are kept.
    qsizetype kept = longest;
    if (kept > 0 && text.at(kept - 1).isHighSurrogate())
        --kept;
    QString shown = text::withLongLinesCut(text.left(kept), 2000);
    // The line cut may already have ended the last line with an ellipsis; a second one is not
    // added.
    if (!shown.endsWith(u'\u2026'))
        shown += u'\u2026';
    return shown;
}

QString tooLongToEdit(qsizetype length)
{
    // %L1 writes the number with the default locale's digit grouping, as 12,000 in English.
    return QStringLiteral("Too long to edit here: %L1 characters. The board's file holds all of it.").arg(length);
}

int phaseTitleFieldWidth(const QString& title, const QFont& font)
{
    const QString shown = (title.isEmpty() ? QStringLiteral("Phase") : title) + QLatin1Char(' ');
    // The width is rounded up, since truncation could make the field narrower than its text: 41.2
    // becomes 42, and with the 10 added 52.
    return int(std::ceil(QFontMetricsF(font).horizontalAdvance(shown))) + 10;
}

std::vector<TaskStatus> taskBoardColumns(bool hidesDone)
{
    std::vector<TaskStatus> columns { TaskStatus::todo, TaskStatus::doing, TaskStatus::blocked };
    if (!hidesDone)
        columns.push_back(TaskStatus::done);
    return columns;
}

// "T1", a blank line and " T2 " give T1 and T2. An id that comes twice is kept twice.
QStringList droppedTaskIDs(const QString& text)
{
    QStringList ids;
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (const QString id = line.trimmed(); !id.isEmpty())
            ids << id;
    return ids;
}

bool dropTasks(TaskStore& store, const QString& text, TaskStatus status)
{
    const QStringList ids = droppedTaskIDs(text);
    // Each id is an edit of its own in the store; the save delay there gathers them into one
    // write.
    for (const QString& id : ids)
        store.setStatus(status, id);
    // Tells whether the drop carried ids, not whether a task changed: the store ignores edits
    // while its board is not loaded.
    return !ids.isEmpty();
}

void addTaskCheck(TaskStore& store, const QString& taskID, QString& text)
{
    const QString check = text.trimmed();
    if (check.isEmpty())
        return;
    // The store runs the change before update() returns, so capturing the local text by reference
    // is sound.
    store.update(taskID, [&](ProjectTask& task) { task.acceptance.append(check); });
    text.clear();
}

void removeTaskCheck(TaskStore& store, const QString& taskID, int position)
{
    // Only an existing task with that position is edited: an edit counts as a change.
    const std::optional<ProjectTask> task = store.plan().task(taskID);
    if (!task || position < 0 || position >= task->acceptance.size())
        return;
    // removeAt() needs an index inside the list, so the copy that is edited is tested as well.
    store.update(taskID, [&](ProjectTask& edited) {
        if (position < edited.acceptance.size())
            edited.acceptance.removeAt(position);
    });
}

} // namespace mirovanti
