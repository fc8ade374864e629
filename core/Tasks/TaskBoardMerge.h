#pragma once

// Carrying an edit of a board onto the board as it now is, when others may
// have changed it since the edit began: only what the edit changed (the
// edited board against its base) is carried, field by field, so what others
// changed meanwhile stays. Where both sides changed the same field, this
// side's value is kept, as the person's latest act; a task or phase deleted
// on one side and changed on the other stays, with the change, so a deletion
// never takes a change away. Each such meeting is said in a notice.

#include "core/Tasks/TaskModel.h"

#include <utility>
#include <vector>

namespace mirovanti {

// Identifiers given anew: the one a task or phase had, and the one it got.
using TaskIDChanges = std::vector<std::pair<QString, QString>>;

struct TaskBoardMerge {
    TaskPlan board;
    // Tasks and phases of the edit whose identifier was taken meanwhile.
    TaskIDChanges renumberedTasks;
    TaskIDChanges renumberedPhases;
    // One sentence for each change met by another, saying which was kept.
    QStringList notices;
};

// `edited` is `base` after this side's edit; `current` is the board now.
// A task or phase made in the edit keeps its identifier unless the board has
// it now (or had it), and then gets one free on both.
TaskBoardMerge mergeBoardEdit(const TaskPlan& base, const TaskPlan& edited, const TaskPlan& current);

// The identifier `id` got, by the changes.
QString renumbered(const TaskIDChanges& changes, const QString& id);

// An edit made on `sent` while it was being stored, carried onto what that
// store left (`stored`): the identifiers it gave anew are followed first.
// The result's renumbering goes from the identifiers of `later`.
TaskBoardMerge rebaseBoardEdit(const TaskPlan& sent, const TaskPlan& later, const TaskBoardMerge& stored);

} // namespace mirovanti
