/*
 * Carries the meeting's edits to the project's task board and words its status reports. Adding and
 * updating wait until the store has answered, make the edit on the session's thread, and end in
 * onceSaved, so the sentence told to the person reflects whether the write worked. Task ids new to
 * the meeting gather in m_addedTaskIDs, filled by both addTask and planChanged, and meetingStatus
 * reads them back.
 */
#include "app/Meet/MeetKnowledge.h"
#include "app/Meet/MeetSession.h"
#include "app/Tasks/TaskStore.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Harness/HarnessText.h"

#include <QPointer>

namespace mirovanti {

namespace {

// `done` once the edit is written; a failed write is said, never told as done.
QFuture<QString> onceSaved(QObject* context, TaskStore& board, const QString& done)
{
    // The store may be gone when the write ends, hence the guarded pointer; in that case the plain
    // success text is returned.
    return receivedBy(context, board.saveNow()).then(context, [board = QPointer(&board), done] {
        if (board && board->loadError())
            return done.chopped(1) + QStringLiteral(", but not saved: ") + *board->loadError();
        return done;
    });
}

} // namespace

QFuture<QString> MeetSession::addTask(const QString& title, const std::optional<QString>& detail)
{
    // Before the board is read the store refuses edits.
    TaskStore& store = TaskStore::store(m_project);
    return receivedBy(this, store.answered())
        .then(this, [this, board = QPointer(&store), title, detail] {
            // No id means that the store is gone or did not take the task. Past this check the
            // board pointer is known to be set.
            const std::optional<QString> id = board ? board->addTaskAnywhere(title) : std::nullopt;
            if (!id)
                return QtFuture::makeReadyFuture(QStringLiteral("Could not add the task."));
            // The detail is a second edit on the new task. Both are made before the save, so one
            // write covers them.
            if (detail && !detail->isEmpty())
                board->update(*id, [&](ProjectTask& task) { task.detail = *detail; });
            // planChanged may have recorded the id already if the add reported a new plan, so the
            // check keeps each id in the list once and avoids a needless signal.
            if (!m_addedTaskIDs.contains(*id)) {
                m_addedTaskIDs.append(*id);
                Q_EMIT addedTaskIDsChanged();
            }
            return onceSaved(this, *board, QStringLiteral("Task ") + *id + QStringLiteral(" added."));
        })
        .unwrap();
}

QFuture<QString> MeetSession::updateTask(const QString& id, const std::optional<QString>& status,
    const std::optional<QString>& title, const std::optional<QString>& notes)
{
    TaskStore& store = TaskStore::store(m_project);
    return receivedBy(this, store.answered())
        .then(this, [this, board = QPointer(&store), id, status, title, notes] {
            if (!board)
                return QtFuture::makeReadyFuture(QStringLiteral("Could not change the task."));
            return changeTask(*board, id, status, title, notes);
        })
        .unwrap();
}

QFuture<QString> MeetSession::changeTask(TaskStore& board, const QString& id, const std::optional<QString>& status,
    const std::optional<QString>& title, const std::optional<QString>& notes)
{
    const auto ready = [](const QString& answer) { return QtFuture::makeReadyFuture(answer); };
    const QString key = text::trimmedWhiteSpace(id);
    std::optional<ProjectTask> task = board.plan().task(key);
    // The id is tried as given and then in capitals, so "t12" finds "T12" while an exact match
    // wins. From here on the task's own id is used, not the spoken one.
    if (!task)
        task = board.plan().task(key.toUpper());
    if (!task)
        return ready(QStringLiteral("No task ") + key + QStringLiteral(" on the board."));
    // The status is parsed before anything is edited. With an unknown status the title and notes
    // stay unchanged too, so an update is not left half done.
    std::optional<TaskStatus> newStatus;
    if (status) {
        newStatus = enumFromString<TaskStatus>(status->toLower());
        if (!newStatus)
            return ready(QStringLiteral("Status must be todo, doing, blocked or done."));
    }
    if (!status && !title && !notes)
        return ready(QStringLiteral("Say what to change."));
    // A board that cannot be read takes no edit.
    if (board.loadError())
        return ready(QStringLiteral("Could not change the task: ") + *board.loadError());

    // Collects what was changed for the answer, in fixed order: a new status and notes give "Task
    // T12 updated: status done, notes."
    QStringList changes;
    if (newStatus) {
        // The store tells the team of the status change.
        board.setStatus(*newStatus, task->id);
        changes.append(QStringLiteral("status ") + toString(*newStatus));
    }
    if (title || notes)
        board.update(task->id, [&](ProjectTask& edited) {
            if (title)
                edited.title = *title;
            // Notes are added below the existing detail on a new line, while a title replaces the
            // old one. Sending the same notes twice therefore stores them twice.
            if (notes)
                edited.detail = edited.detail.isEmpty() ? *notes : edited.detail + QLatin1Char('\n') + *notes;
        });
    if (title)
        changes.append(QStringLiteral("title"));
    if (notes)
        changes.append(QStringLiteral("notes"));
    return onceSaved(this, board,
        QStringLiteral("Task ") + task->id + QStringLiteral(" updated: ") + changes.join(QStringLiteral(", "))
            + QLatin1Char('.'));
}

// Counts a task as added in the meeting when it is in neither the baseline nor the list so far,
// whoever added it. The baseline must hold the tasks from before the meeting, or old ones would
// count as new. Ids are not taken out here when a task leaves the plan.
void MeetSession::planChanged(const TaskPlan& plan)
{
    bool added = false;
    for (const ProjectTask& task : plan.allTasks())
        if (!m_baselineTaskIDs.contains(task.id) && !m_addedTaskIDs.contains(task.id)) {
            m_addedTaskIDs.append(task.id);
            added = true;
        }
    // One signal per plan, however many tasks are new.
    if (added)
        Q_EMIT addedTaskIDsChanged();
}

QString MeetSession::threadStatus() const
{
    const std::vector<MeetKnowledge::ThreadSummary> open = MeetKnowledge::threads(m_project);
    if (open.empty())
        return QStringLiteral("No open threads.");
    const auto working = std::count_if(open.begin(), open.end(),
        [](const MeetKnowledge::ThreadSummary& thread) { return thread.working; });
    QStringList lines {QString::number(open.size()) + QStringLiteral(" open, ") + QString::number(working)
        + QStringLiteral(" working:")};
    const QString dot = QStringLiteral(" \u00B7 ");
    // Fifteen threads are listed, but the first line counts all of them: with 18 open, 15 lines
    // follow and then "- and 3 more".
    for (size_t i = 0; i < std::min<size_t>(open.size(), 15); ++i) {
        const MeetKnowledge::ThreadSummary& thread = open[i];
        lines.append(QStringLiteral("- [") + MeetKnowledge::shortID(thread.id) + QStringLiteral("] ")
            + MeetStore::oneLine(thread.title) + (thread.kind ? dot + *thread.kind : QString()) + dot + thread.engine
            + dot + MeetKnowledge::workState(thread.working));
    }
    if (open.size() > 15)
        lines.append(QStringLiteral("- and ") + QString::number(open.size() - 15) + QStringLiteral(" more"));
    return lines.join(QLatin1Char('\n'));
}

QString MeetSession::meetingStatus() const
{
    // Whole minutes, rounded down: 119 seconds give "1 minute" and 59 give "0 minutes". A meeting
    // without a start time counts as 0.
    const qint64 minutes = m_startedAt ? m_startedAt->secsTo(m_now()) / 60 : 0;
    QStringList lines {QStringLiteral("Elapsed: ") + QString::number(minutes) + QStringLiteral(" minute")
        + (minutes == 1 ? QString() : QStringLiteral("s")) + QLatin1Char('.')};
    lines.append(m_addedTaskIDs.isEmpty()
            ? QStringLiteral("Tasks added: none.")
            : QStringLiteral("Tasks added: ") + QString::number(m_addedTaskIDs.size()) + QStringLiteral(" (")
                + m_addedTaskIDs.join(QStringLiteral(", ")) + QStringLiteral(")."));
    QStringList threads;
    // Takes the state that refreshThreads last stored, whereas threadStatus asks for the project's
    // threads anew.
    for (const ThreadInfo& thread : m_startedThreads)
        threads.append(thread.title + QStringLiteral(" (") + MeetKnowledge::workState(thread.working)
            + QLatin1Char(')'));
    lines.append(threads.isEmpty() ? QStringLiteral("Threads started: none.")
                                   : QStringLiteral("Threads started: ") + threads.join(QStringLiteral("; "))
                                       + QLatin1Char('.'));
    lines.append(!m_pointer ? QStringLiteral("Browser pointer: nothing.")
                            : QStringLiteral("Browser pointer: ")
                                + (m_pointer->text.isEmpty() ? m_pointer->target : m_pointer->text)
                                + QLatin1Char('.'));
    return lines.join(QLatin1Char('\n'));
}

} // namespace mirovanti
