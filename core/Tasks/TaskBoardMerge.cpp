/*
 * Performs a three-way merge of task boards: a base, an edit of that base, and the board as it now
 * stands. The boards are first rounded to the precision a file keeps and indexed by task key, then
 * phases are merged, then the current board's tasks, then what only the edit holds. Those steps
 * share the result and several key sets, and later steps read what earlier ones recorded, so their
 * order matters. A task or phase made in the edit whose identifier is taken gets a free one, and
 * the pair is recorded for the caller. A second entry point carries a later edit over a finished
 * store by translating identifiers first, running the same merge, and then joining the
 * renumberings into one list.
 */
#include "core/Tasks/TaskBoardMerge.h"

#include "core/Tasks/TaskText.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace mirovanti {

namespace {

// A date as the board files hold it: whole seconds. Boards compared here
// come from files and from memory alike, and only what a file keeps counts.
QDateTime storedDate(const QDateTime& date)
{
    // An invalid date stays invalid; converting it would turn "no date" into a real moment.
    if (!date.isValid())
        return date;
    // The double remainder rounds down on both sides of 1970, where a plain % would give a
    // negative rest. 1500 ms becomes 1000; for -1500 the rest is (-500 + 1000) % 1000 = 500,
    // giving -2000.
    const qint64 msecs = date.toMSecsSinceEpoch();
    return QDateTime::fromMSecsSinceEpoch(msecs - ((msecs % 1000) + 1000) % 1000, Qt::UTC);
}

// Takes its own copy, so the caller's board keeps its milliseconds. Without this step a task held
// in memory would differ from the same task read from a file, and would count as changed.
TaskPlan storedForm(TaskPlan plan)
{
    for (TaskPhase& phase : plan.phases)
        for (ProjectTask& task : phase.tasks) {
            task.createdAt = storedDate(task.createdAt);
            task.updatedAt = storedDate(task.updatedAt);
        }
    return plan;
}

// Where a task sits on a board.
struct MergeTaskPlace {
    QString phaseID;
    // Points into the plan that was indexed, so that plan must outlive the index and its phases
    // and tasks must not be moved or resized.
    const ProjectTask* task = nullptr;
};

// The first task of each identifier (by its composed form), in board order.
QHash<QString, MergeTaskPlace> indexMergeTasks(const TaskPlan& plan)
{
    QHash<QString, MergeTaskPlace> index;
    for (const TaskPhase& phase : plan.phases)
        for (const ProjectTask& task : phase.tasks) {
            const QString key = TaskText::key(task.id);
            // A later task with the same key is left out, so comparisons between boards see just
            // the first one.
            if (!index.contains(key))
                index.insert(key, {phase.id, &task});
        }
    return index;
}

const TaskPhase* findMergePhase(const TaskPlan& plan, const QString& phaseID)
{
    // The pointer goes into the plan's own vector and is valid until a phase is added or removed
    // there. On the growing result board it is therefore used only as a yes or no.
    const std::optional<int> index = plan.phaseIndex(phaseID);
    return index ? &plan.phases[std::size_t(*index)] : nullptr;
}

bool samePhaseFields(const TaskPhase& a, const TaskPhase& b)
{
    // Tasks are not compared: a phase that merely gained or lost tasks counts as unchanged here.
    // Its tasks are weighed one by one later.
    return a.title == b.title && a.summary == b.summary && a.isCollapsed == b.isCollapsed;
}

// This side's value where the edit changed it, else the board's; true when
// both sides changed it, each to its own value.
template <typename T>
bool mergeEditField(T& merged, const T& base, const T& edited, const T& current)
{
    // With base A: edited A and current C gives C, false; edited B and current A gives B, false;
    // both B gives B, false; edited B and current C gives B, true. Only the last case is worth a
    // notice.
    if (edited == base) {
        merged = current;
        return false;
    }
    merged = edited;
    return !(current == base) && !(current == edited);
}

// A title as a notice quotes it: a board's file may hold one of any length.
QString quotedTaskTitle(const QString& title)
{
    constexpr int shownLength = 80;
    // A title of 100 units is cut to 79 plus the ellipsis, so the shown text stays within 80; the
    // quotation marks come on top.
    const QString shown = title.size() > shownLength ? title.left(shownLength - 1) + QStringLiteral("\u2026") : title;
    return QStringLiteral("\u201C") + shown + QStringLiteral("\u201D");
}

// "the title", "the title and the status", "the title, the detail and the steps".
QString joinedMergeFields(const QStringList& fields)
{
    // value(0) gives an empty string for an empty list, where first() would need an element.
    if (fields.size() < 2)
        return fields.value(0);
    return fields.mid(0, fields.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + fields.last();
}

// Holds the state of a single merge. The task indexes point into the boards stored beside them, so
// a copy of this object would still point into the original.
class BoardEditMerge {
public:
    BoardEditMerge(const TaskPlan& base, const TaskPlan& edited, const TaskPlan& current)
        : m_base(storedForm(base))
        , m_edited(storedForm(edited))
        , m_current(storedForm(current))
        , m_baseTasks(indexMergeTasks(m_base))
        , m_editedTasks(indexMergeTasks(m_edited))
        , m_currentTasks(indexMergeTasks(m_current))
    {
    }

    TaskBoardMerge run()
    {
        TaskPlan& board = m_result.board;
        board.version = m_current.version;
        if (mergeEditField(board.goal, m_base.goal, m_edited.goal, m_current.goal))
            m_result.notices << QStringLiteral("The goal changed here and elsewhere; kept the change made here.");
        // Phases go first because placing tasks needs the phase renumbering and the phases already
        // on the result. The current board's tasks go before the edit's, which read the placed
        // keys and the pending moves.
        mergePhases();
        placeCurrentTasks();
        placeEditedTasks();
        // This can only be decided once tasks are placed: a phase deleted here stays when a task
        // added or changed elsewhere landed in it.
        std::erase_if(board.phases, [&](const TaskPhase& phase) {
            return phase.tasks.empty() && m_phasesDeletedHere.contains(TaskText::key(phase.id));
        });
        // As a read of the stored board gives it: its latest task's date.
        board.updatedAt = m_current.updatedAt;
        const std::vector<ProjectTask> tasks = board.allTasks();
        if (!tasks.empty()) {
            // Starts from a task's date rather than the current board's, so the date can also go
            // back when the newest task was deleted. A board without tasks keeps the current
            // board's date.
            board.updatedAt = tasks.front().updatedAt;
            for (const ProjectTask& task : tasks)
                board.updatedAt = std::max(board.updatedAt, task.updatedAt);
        }
        // A member is not moved out by a plain return; the explicit move avoids a copy and leaves
        // the object spent, so run() is good for one call.
        return std::move(m_result);
    }

private:
    void mergePhases()
    {
        for (const TaskPhase& phase : m_current.phases) {
            const TaskPhase* before = findMergePhase(m_base, phase.id);
            const TaskPhase* mine = findMergePhase(m_edited, phase.id);
            // Starts with the current fields and no tasks. A phase unknown to the base goes on as
            // it is, even if the edit made one with the same identifier; that one is handled in
            // the second loop.
            TaskPhase merged(phase.id, phase.title, phase.summary);
            merged.isCollapsed = phase.isCollapsed;
            if (before && !mine) {
                // Deleted here: it goes unless changed elsewhere, or holding tasks that stay.
                if (samePhaseFields(*before, phase))
                    m_phasesDeletedHere.insert(TaskText::key(phase.id));
                else
                    m_result.notices << QStringLiteral("Phase %1 was changed elsewhere and deleted here; kept it with the other change.")
                                            .arg(quotedTaskTitle(phase.title));
            } else if (before && mine) {
                QStringList both;
                if (mergeEditField(merged.title, before->title, mine->title, phase.title))
                    both << QStringLiteral("the title");
                if (mergeEditField(merged.summary, before->summary, mine->summary, phase.summary))
                    both << QStringLiteral("the summary");
                // The result is ignored on purpose of the rule for folding: this side's state wins
                // without a notice.
                mergeEditField(merged.isCollapsed, before->isCollapsed, mine->isCollapsed, phase.isCollapsed);
                if (!both.isEmpty())
                    m_result.notices << QStringLiteral("Phase %1: %2 changed here and elsewhere; kept the change made here.")
                                            .arg(quotedTaskTitle(merged.title), joinedMergeFields(both));
            }
            m_result.board.phases.push_back(std::move(merged));
        }
        for (const TaskPhase& phase : m_edited.phases) {
            const TaskPhase* before = findMergePhase(m_base, phase.id);
            // Known to all three boards, so the first loop has merged it already.
            if (before && findMergePhase(m_current, phase.id))
                continue;
            if (before) {
                // Deleted elsewhere: it comes back only with a change of this side.
                if (samePhaseFields(*before, phase))
                    continue;
                m_result.notices << QStringLiteral("Phase %1 was deleted elsewhere and changed here; kept it with the change made here.")
                                        .arg(quotedTaskTitle(phase.title));
                // It keeps its identifier, so the edit's tasks still find it without an entry in
                // m_phaseIDs.
                appendPhase(phase, phase.id);
                continue;
            }
            // A repeated new phase in the edit is not added twice; its tasks reach the first one
            // through the same m_phaseIDs entry.
            if (m_phaseIDs.contains(TaskText::key(phase.id)))
                continue;
            // Made here: its identifier may have been taken meanwhile.
            QString id = phase.id;
            // If both sides made P3, the current board's phase keeps P3 and the edit's becomes,
            // say, P4. The pair (P3, P4) tells the caller.
            if (findMergePhase(m_result.board, id)) {
                id = freePhaseID();
                m_result.renumberedPhases.emplace_back(phase.id, id);
            }
            // Recorded even when the identifier did not change, because the check for repeats
            // above relies on it.
            m_phaseIDs.insert(TaskText::key(phase.id), id);
            appendPhase(phase, id);
        }
    }

    void appendPhase(const TaskPhase& phase, const QString& id)
    {
        TaskPhase added(id, phase.title, phase.summary);
        added.isCollapsed = phase.isCollapsed;
        m_result.board.phases.push_back(std::move(added));
    }

    // The phase an identifier of the edit names on the merged board.
    QString resultPhaseID(const QString& editedPhaseID) const
    {
        return m_phaseIDs.value(TaskText::key(editedPhaseID), editedPhaseID);
    }

    bool phaseIDTaken(const QString& id) const
    {
        // The source boards count too, so a fresh identifier matches neither a deleted phase nor
        // one of the edit that has not been added yet.
        return findMergePhase(m_result.board, id) || findMergePhase(m_base, id) || findMergePhase(m_edited, id)
            || findMergePhase(m_current, id);
    }

    QString freePhaseID() const
    {
        // Counting starts just past the number of phases: with P1, P2 and P4 on the result it
        // tries P4, finds it taken, and returns P5.
        for (std::size_t n = m_result.board.phases.size() + 1;; ++n) {
            const QString id = QStringLiteral("P%1").arg(n);
            if (!phaseIDTaken(id))
                return id;
        }
    }

    bool taskIDTaken(const QString& id) const
    {
        const QString key = TaskText::key(id);
        // m_placed covers identifiers handed out during this merge; the three indexes cover tasks
        // that are deleted or still waiting to be placed.
        return m_placed.contains(key) || m_baseTasks.contains(key) || m_editedTasks.contains(key)
            || m_currentTasks.contains(key);
    }

    // The phase on the merged board, added after the others when it is
    // missing (deleted elsewhere while a task of it changed here).
    TaskPhase& phaseIn(const QString& phaseID)
    {
        TaskPlan& board = m_result.board;
        // The returned reference goes into the phase vector, so use it before another phase is
        // added.
        if (const std::optional<int> index = board.phaseIndex(phaseID))
            return board.phases[std::size_t(*index)];
        for (const TaskPlan* source : {&m_current, &m_edited, &m_base})
            if (const TaskPhase* known = findMergePhase(*source, phaseID)) {
                // Only the phase's own fields are copied; its tasks are placed separately, or they
                // would appear twice.
                appendPhase(*known, phaseID);
                return board.phases.back();
            }
        return board.phases.emplace_back(phaseID, phaseID);
    }

    void place(const QString& phaseID, ProjectTask task)
    {
        // The key must be taken before the task is moved from on the next line.
        m_placed.insert(TaskText::key(task.id));
        phaseIn(phaseID).tasks.push_back(std::move(task));
    }

    QString freeTaskID(const QString& phaseID)
    {
        // Counted on from the phase's tasks, past identifiers taken elsewhere.
        TaskPhase probe = phaseIn(phaseID);
        // The probe is a copy that collects rejected identifiers as empty tasks, so that
        // freshTaskID moves on to another one; without them the loop could get the same answer
        // again. The real phase gains no such tasks.
        for (;;) {
            const QString id = m_result.board.freshTaskID(probe);
            if (!taskIDTaken(id))
                return id;
            probe.tasks.emplace_back(id, QString());
        }
    }

    static ProjectTask mergeTask(const ProjectTask& base, const ProjectTask& edited, const ProjectTask& current, QStringList& both)
    {
        // Starting from the current task keeps its identifier as the board spells it. Lists such
        // as files and steps are merged as whole values: if each side changed a different step,
        // this side's whole list is kept.
        ProjectTask merged = current;
        if (mergeEditField(merged.title, base.title, edited.title, current.title))
            both << QStringLiteral("the title");
        if (mergeEditField(merged.detail, base.detail, edited.detail, current.detail))
            both << QStringLiteral("the detail");
        if (mergeEditField(merged.status, base.status, edited.status, current.status))
            both << QStringLiteral("the status");
        if (mergeEditField(merged.priority, base.priority, edited.priority, current.priority))
            both << QStringLiteral("the priority");
        if (mergeEditField(merged.estimate, base.estimate, edited.estimate, current.estimate))
            both << QStringLiteral("the estimate");
        if (mergeEditField(merged.files, base.files, edited.files, current.files))
            both << QStringLiteral("the files");
        if (mergeEditField(merged.acceptance, base.acceptance, edited.acceptance, current.acceptance))
            both << QStringLiteral("the acceptance checks");
        if (mergeEditField(merged.dependsOn, base.dependsOn, edited.dependsOn, current.dependsOn))
            both << QStringLiteral("the dependencies");
        if (mergeEditField(merged.subtasks, base.subtasks, edited.subtasks, current.subtasks))
            both << QStringLiteral("the steps");
        mergeEditField(merged.createdAt, base.createdAt, edited.createdAt, current.createdAt);
        // The date follows the side that changed the task. When both did, the later one is taken,
        // so 10:05 here and 10:07 elsewhere gives 10:07, where the field rule would have gone back
        // to 10:05.
        merged.updatedAt = edited == base ? current.updatedAt
            : current == base             ? edited.updatedAt
                                          : std::max(edited.updatedAt, current.updatedAt);
        return merged;
    }

    // The board's tasks in its order, each with this side's changes.
    void placeCurrentTasks()
    {
        for (const TaskPhase& phase : m_current.phases)
            for (const ProjectTask& task : phase.tasks) {
                const QString key = TaskText::key(task.id);
                if (m_placed.contains(key))
                    continue;
                const auto before = m_baseTasks.constFind(key);
                const auto mine = m_editedTasks.constFind(key);
                // Added elsewhere. If the edit made a task with the same identifier, this one
                // keeps it and the edit's is renumbered in placeEditedTasks.
                if (before == m_baseTasks.cend()) {
                    place(phase.id, task);
                    continue;
                }
                if (mine == m_editedTasks.cend()) {
                    // Deleted here: it goes unless changed elsewhere.
                    if (*before->task == task)
                        continue;
                    m_result.notices << QStringLiteral("%1 %2 was changed elsewhere and deleted here; kept it with the other change.")
                                            .arg(task.id, quotedTaskTitle(task.title));
                    place(phase.id, task);
                    continue;
                }
                QStringList both;
                ProjectTask merged = mergeTask(*before->task, *mine->task, task, both);
                QString phaseID;
                // The edit's phase is translated first, since the task may have moved into a phase
                // made here that was renumbered. If only the other side moved the task, this
                // yields the current phase.
                if (mergeEditField(phaseID, before->phaseID, resultPhaseID(mine->phaseID), phase.id))
                    both << QStringLiteral("the phase");
                if (!both.isEmpty())
                    m_result.notices << QStringLiteral("%1 %2: %3 changed here and elsewhere; kept the change made here.")
                                            .arg(merged.id, quotedTaskTitle(merged.title), joinedMergeFields(both));
                if (TaskText::same(phaseID, phase.id)) {
                    place(phase.id, std::move(merged));
                } else {
                    // Moved here: it goes where the move put it, at the end of its new phase.
                    m_placed.insert(key);
                    m_moved.insert(key, {phaseID, std::move(merged)});
                }
            }
    }

    // What the edit made, moved or kept of tasks the board no longer has,
    // at the end of their phases in the edit's order.
    void placeEditedTasks()
    {
        QSet<QString> seen;
        for (const TaskPhase& phase : m_edited.phases)
            for (const ProjectTask& task : phase.tasks) {
                const QString key = TaskText::key(task.id);
                if (seen.contains(key))
                    continue;
                seen.insert(key);
                // Appended directly rather than through place(), as its key was reserved when the
                // move was noted.
                if (const auto moved = m_moved.constFind(key); moved != m_moved.cend()) {
                    phaseIn(moved->first).tasks.push_back(moved->second);
                    continue;
                }
                const auto before = m_baseTasks.constFind(key);
                const bool onBoard = m_currentTasks.contains(key);
                // placeCurrentTasks has already decided on tasks known to both the base and the
                // current board.
                if (before != m_baseTasks.cend() && onBoard)
                    continue;
                const QString phaseID = resultPhaseID(phase.id);
                if (before != m_baseTasks.cend()) {
                    // Deleted elsewhere: it comes back only with a change of this side.
                    if (*before->task == task)
                        continue;
                    m_result.notices << QStringLiteral("%1 %2 was deleted elsewhere and changed here; kept it with the change made here.")
                                            .arg(task.id, quotedTaskTitle(task.title));
                    place(phaseID, task);
                    continue;
                }
                // Made here: a new identifier when the board has this one now.
                ProjectTask made = task;
                // Absent from the base but present on the board means two separate tasks were
                // given one identifier. They are kept as two, not merged field by field.
                if (onBoard || m_placed.contains(key)) {
                    made.id = freeTaskID(phaseID);
                    m_result.renumberedTasks.emplace_back(task.id, made.id);
                }
                place(phaseID, std::move(made));
            }
    }

    // Members are initialised in the order they are declared, so the boards must stay above the
    // indexes built from them.
    const TaskPlan m_base;
    const TaskPlan m_edited;
    const TaskPlan m_current;
    const QHash<QString, MergeTaskPlace> m_baseTasks;
    const QHash<QString, MergeTaskPlace> m_editedTasks;
    const QHash<QString, MergeTaskPlace> m_currentTasks;
    TaskBoardMerge m_result;
    // Identifiers of tasks on the merged board (or to be, once moved).
    QSet<QString> m_placed;
    // By task key: the target phase on the merged board and the merged task, waiting for
    // placeEditedTasks.
    QHash<QString, std::pair<QString, ProjectTask>> m_moved;
    // Phases made here, by their identifier in the edit, to the one they got.
    QHash<QString, QString> m_phaseIDs;
    QSet<QString> m_phasesDeletedHere;
};

} // namespace

TaskBoardMerge mergeBoardEdit(const TaskPlan& base, const TaskPlan& edited, const TaskPlan& current)
{
    return BoardEditMerge(base, edited, current).run();
}

QString renumbered(const TaskIDChanges& changes, const QString& id)
{
    // The first match is the answer and is not looked up again: with A to B and B to C, A gives B.
    // Callers that need two stages call this twice.
    for (const auto& [from, to] : changes)
        if (TaskText::same(from, id))
            return to;
    return id;
}

// Say the store turned the sent phase P3 into P4 because someone else's P3 was there. P3 in
// `later` must then become P4 too, or the merge would take it for the other phase. A P4 made after
// sending is a different phase and has to give way.
TaskBoardMerge rebaseBoardEdit(const TaskPlan& sent, const TaskPlan& later, const TaskBoardMerge& stored)
{
    // Both boards with the identifiers the store gave anew; in `later` only
    // for what it has of `sent`, and what was made after it keeps its own
    // unless one of those now holds it too.
    QSet<QString> sentPhases;
    QSet<QString> sentTasks;
    TaskPlan sentNow = sent;
    for (TaskPhase& phase : sentNow.phases) {
        // Collected before the renumbering, because `later` still uses the old identifiers.
        sentPhases.insert(TaskText::key(phase.id));
        phase.id = renumbered(stored.renumberedPhases, phase.id);
        for (ProjectTask& task : phase.tasks) {
            sentTasks.insert(TaskText::key(task.id));
            task.id = renumbered(stored.renumberedTasks, task.id);
        }
    }
    QSet<QString> takenPhases;
    QSet<QString> takenTasks;
    // The cast gives both pointers one type, which the braced list needs.
    for (const TaskPlan* board : {static_cast<const TaskPlan*>(&sentNow), &stored.board}) {
        for (const TaskPhase& phase : board->phases) {
            takenPhases.insert(TaskText::key(phase.id));
            for (const ProjectTask& task : phase.tasks)
                takenTasks.insert(TaskText::key(task.id));
        }
    }
    // The old identifiers of `later` are taken as well, so a fresh one cannot match an item that
    // has not been reached yet.
    for (const TaskPhase& phase : later.phases) {
        takenPhases.insert(TaskText::key(phase.id));
        for (const ProjectTask& task : phase.tasks)
            takenTasks.insert(TaskText::key(task.id));
    }
    TaskBoardMerge carried;
    TaskPlan laterNow = later;
    for (TaskPhase& phase : laterNow.phases) {
        const QString was = phase.id;
        if (sentPhases.contains(TaskText::key(was))) {
            phase.id = renumbered(stored.renumberedPhases, was);
        } else if (std::any_of(stored.renumberedPhases.begin(), stored.renumberedPhases.end(),
                          [&](const auto& change) { return TaskText::same(change.second, was); })) {
            // With four phases in `later` the search starts at P5 and goes up to the first
            // identifier not taken.
            for (std::size_t n = laterNow.phases.size() + 1;; ++n)
                if (!takenPhases.contains(QStringLiteral("P%1").arg(n))) {
                    phase.id = QStringLiteral("P%1").arg(n);
                    takenPhases.insert(phase.id);
                    break;
                }
        }
        if (phase.id != was)
            carried.renumberedPhases.emplace_back(was, phase.id);
    }
    // A second pass, so the phases already have their new identifiers when a task's fresh one is
    // picked from them.
    for (TaskPhase& phase : laterNow.phases)
        for (ProjectTask& task : phase.tasks) {
            const QString was = task.id;
            if (sentTasks.contains(TaskText::key(was))) {
                task.id = renumbered(stored.renumberedTasks, was);
            } else if (std::any_of(stored.renumberedTasks.begin(), stored.renumberedTasks.end(),
                           [&](const auto& change) { return TaskText::same(change.second, was); })) {
                TaskPhase probe = phase;
                for (;;) {
                    const QString id = laterNow.freshTaskID(probe);
                    if (!takenTasks.contains(TaskText::key(id))) {
                        task.id = id;
                        takenTasks.insert(TaskText::key(id));
                        break;
                    }
                    probe.tasks.emplace_back(id, QString());
                }
            }
            if (task.id != was)
                carried.renumberedTasks.emplace_back(was, task.id);
        }

    // What was sent is now the base, so only changes made after sending count as this side's edit
    // against the stored board.
    TaskBoardMerge result = mergeBoardEdit(sentNow, laterNow, stored.board);
    // From the identifiers of `later` to those of the result.
    TaskIDChanges tasks;
    for (const ProjectTask& task : later.allTasks()) {
        // Joins both stages: if A became B above and the merge made it C, the caller gets (A, C).
        // An identifier that ends as it began gets no entry.
        const QString now = renumbered(result.renumberedTasks, renumbered(carried.renumberedTasks, task.id));
        if (now != task.id)
            tasks.emplace_back(task.id, now);
    }
    TaskIDChanges phases;
    for (const TaskPhase& phase : later.phases) {
        const QString now = renumbered(result.renumberedPhases, renumbered(carried.renumberedPhases, phase.id));
        if (now != phase.id)
            phases.emplace_back(phase.id, now);
    }
    // The merge's own lists start from the translated identifiers, which the caller does not hold,
    // so they are replaced.
    result.renumberedTasks = std::move(tasks);
    result.renumberedPhases = std::move(phases);
    return result;
}

} // namespace mirovanti
