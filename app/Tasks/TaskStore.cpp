/*
 * Keeps a live board for each project: reads it, applies edits in memory at once, writes them
 * after a delay and reads again when its folder changes. Edits pass through edit(), which
 * publishes the plan and starts the save timer. Saves queue in m_saves and run one at a time;
 * takeInWrite() carries later edits onto what was stored. m_base is the last board known to be on
 * disk, against which a write tells its own edits. Late answers are dropped by the host a read
 * began on, the ticket from m_boardAnswers, or m_watchGeneration for watches.
 */
#include "app/Tasks/TaskStore.h"

#include "core/Foundation/ReceivedFuture.h"
#include "core/Host/HostError.h"
#include "core/Host/HostFiles.h"
#include "app/Models/Project.h"
#include "app/Store/ProjectStore.h"
#include "core/Host/HostFutures.h"
#include "core/System/FileWatch.h"
#include "core/Tasks/ProjectDirectory.h"
#include "app/Team/TeamPresence.h"

#include <QPointer>

namespace mirovanti {

namespace {

// The table holds plain pointers and does not delete. A store leaves it in forget() or is replaced
// in store(), and deletes itself after retire().
QHash<QUuid, TaskStore*>& taskStores()
{
    static QHash<QUuid, TaskStore*> table;
    return table;
}

QString describeFailure(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

// Failures of a server that may pass: its own errors, the network's, time-outs.
bool isTransient(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const HostError& failure) {
        // Any other kind, and any exception that is not a HostError, counts as lasting, and no
        // retry is scheduled for it.
        switch (failure.kind()) {
        case HostError::Kind::Remote:
        case HostError::Kind::Transport:
        case HostError::Kind::TimedOut: return true;
        default: return false;
        }
    } catch (...) {
        return false;
    }
}

} // namespace

TaskStore::Delays& TaskStore::delays()
{
    // One set of values serves all stores. A changed value applies from the next timer start.
    static Delays values;
    return values;
}

TaskStore& TaskStore::store(const Project& project)
{
    // The host is looked up on each call, so a store already in the table is moved onto the
    // project's present one.
    std::shared_ptr<ProjectHost> host = ProjectStore::host(project);
    if (TaskStore* existing = taskStores().value(project.id)) {
        if (existing->m_projectPath == project.path) {
            existing->rebind(std::move(host));
            return *existing;
        }
        // The project moved: what waits is written to the old place first.
        existing->retire();
    }
    auto* made = new TaskStore(project.id, project.path, std::move(host));
    if (project.hostID)
        made->follow(*project.hostID);
    // Takes the place of a retired store under the same id. That store is deleted later from the
    // event loop, so the table does not keep a pointer to it.
    taskStores().insert(project.id, made);
    return *made;
}

void TaskStore::forget(const QUuid& projectID)
{
    // Taken out before it retires, so a later store() call makes a new one while this one may
    // still be finishing its writes.
    if (TaskStore* removed = taskStores().take(projectID))
        removed->retire();
}

TaskStore* TaskStore::existing(const QUuid& projectID)
{
    return taskStores().value(projectID);
}

TaskStore::TaskStore(const QUuid& projectID, const QString& projectPath, std::shared_ptr<ProjectHost> host)
    : m_projectID(projectID)
    , m_projectPath(projectPath)
    , m_host(std::move(host))
{
    // Starting a running timer again pushes its one timeout back, which is how bursts of edits and
    // of changes are gathered.
    for (QTimer* timer : {&m_saveTimer, &m_reloadTimer, &m_retryTimer})
        timer->setSingleShot(true);
    connect(&m_saveTimer, &QTimer::timeout, this, [this] { saveNow(); });
    connect(&m_reloadTimer, &QTimer::timeout, this, &TaskStore::reload);
    connect(&m_retryTimer, &QTimer::timeout, this, [this] { load(); });
    // The promise must exist before start(), since the load begun there ends in setAnswered().
    m_answer = std::make_shared<QPromise<void>>();
    m_answer->start();
    start();
}

TaskStore::~TaskStore() = default;

void TaskStore::setSelectedTaskID(const std::optional<QString>& taskID)
{
    if (taskID == m_selectedTaskID)
        return;
    m_selectedTaskID = taskID;
    Q_EMIT selectedTaskIDChanged();
}

std::optional<int> TaskStore::scheduledRetryMs() const
{
    // This is the delay the timer was started with, not the time that is left.
    return m_retryTimer.isActive() ? std::optional(m_retryTimer.interval()) : std::nullopt;
}

bool TaskStore::isLocal() const
{
    // The host's type decides between a file watch on this machine and a watch opened through the
    // host.
    return dynamic_cast<BlockingProjectHost*>(m_host.get()) != nullptr;
}

TaskFile TaskStore::file() const
{
    // Made anew on each call, so it uses the present host; a running save keeps the one it began
    // with.
    return TaskFile(m_projectPath, m_host);
}

// ---- Life cycle ------------------------------------------------------------------

void TaskStore::rebind(std::shared_ptr<ProjectHost> host)
{
    // Both store() and the connect observer come here. Without this test a call with the host
    // already in use would drop the watch and read the board again.
    if (isSameProjectHost(m_host.get(), host.get()))
        return;
    stopWatching();
    m_reloadTimer.stop();
    m_retryTimer.stop();
    m_failedLoads = 0;
    m_remoteWatchFailed = false;
    m_host = std::move(host);
    m_watchedPath.reset();
    // The snapshot was taken through the old host; kept, it could make reload() take an unread
    // board for our own write.
    m_lastWrittenSnapshot.reset();
    // Edits are ignored until the new host's board has been read, though the old plan stays on
    // show.
    m_loaded = false;
    // A finished promise cannot be used again, so those who ask from now on wait for the new host.
    // An unfinished one is kept for those already waiting on it.
    if (m_answer->future().isFinished()) {
        m_answer = std::make_shared<QPromise<void>>();
        m_answer->start();
    }
    // A waiting save is kept: it writes through the new host.
    start();
}

void TaskStore::start()
{
    // Through other hosts the read does not wait for the watch: both are begun side by side.
    if (!isLocal()) {
        load();
        startRemoteWatching();
        return;
    }
    // Read once the watch stands: no change between the read and the watch goes unseen.
    const quint64 generation = m_watchGeneration;
    receivedBy(this, watchTarget()).then(this, [this, generation](QFuture<QString> probed) {
        if (generation != m_watchGeneration)
            return;
        // A probe that failed watches the project's folder: the board is read all the same.
        QString target = m_projectPath;
        try {
            target = awaitHostResult(probed);
        } catch (const std::exception&) {
        }
        watchLocally(target);
        load();
    });
}

QFuture<TaskPlan> TaskStore::answeredPlan()
{
    // The plan is taken when the answer comes, not at the call. A failed read is an answer too,
    // and then gives the plan the store holds.
    return receivedBy(this, answered()).then(this, [this] { return m_plan; });
}

void TaskStore::setAnswered()
{
    if (!m_answer->future().isFinished())
        m_answer->finish();
}

void TaskStore::close()
{
    // The save is queued here because the stopped timer would no longer bring it about. close()
    // does not wait for the write to end.
    if (m_pendingSave)
        saveNow();
    m_saveTimer.stop();
    m_reloadTimer.stop();
    m_retryTimer.stop();
    m_hostObservation.reset();
    stopWatching();
}

void TaskStore::retire()
{
    close();
    m_retiring = true;
    // While a write runs the store must stay alive for its answer; finishSave() then deletes it
    // once the queue is empty.
    if (!m_saving)
        deleteLater();
}

void TaskStore::follow(const QString& hostID)
{
    // A guarded pointer turns null with the store, so a host that connects later does not reach a
    // deleted one.
    QPointer<TaskStore> self(this);
    m_hostObservation = HostRegistry::shared().onConnect(hostID, [self](std::shared_ptr<ProjectHost> host) {
        if (self)
            self->rebind(std::move(host));
    });
}

// ---- Reading ---------------------------------------------------------------------

QFuture<void> TaskStore::load()
{
    const std::shared_ptr<ProjectHost> started = m_host;
    // Host and ticket are noted before the read starts and compared when it ends. An edit in
    // between makes the ticket stale.
    const NewestAnswer::Ticket ticket = m_boardAnswers.ask();
    return receivedBy(this, file().readAsync()).then(this, [this, started, ticket](QFuture<TaskPlan> read) {
        // A read that began on a host the store has since left is dropped.
        if (!isSameProjectHost(m_host.get(), started.get()))
            return;
        // An edit made while the board was read stands; what changed outside
        // is read again once the edit is written (a newer read tells at once).
        if (!m_boardAnswers.isCurrent(ticket)) {
            if (m_pendingSave)
                m_changedUnderEdit = true;
            else
                scheduleReload();
            return;
        }
        try {
            // A failed read throws here, before anything is replaced, so the plan and m_base stay
            // as they were.
            const TaskPlan board = awaitHostResult(read);
            const TaskPlan before = m_plan;
            m_base = board;
            publish(board);
            setLoadError(std::nullopt);
            m_loaded = true;
            m_failedLoads = 0;
            // A read begun for another reason may succeed while a retry is still waiting.
            m_retryTimer.stop();
            announceStatusChanges(before, m_plan);
            setAnswered();
            // A successful read shows that the host answers again, so a watch that could not be
            // opened is tried once more.
            if (m_remoteWatchFailed) {
                m_remoteWatchFailed = false;
                stopWatching();
                startRemoteWatching();
            }
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            setLoadError(describeFailure(error));
            // Failure counts as an answer, or those waiting on answered() would be held through
            // the retries.
            setAnswered();
            scheduleRetry(error);
        }
    });
}

void TaskStore::scheduleRetry(const std::exception_ptr& error)
{
    if (!isTransient(error))
        return;
    const std::array<int, 5>& retries = delays().retryMs;
    // The first five failures in a row take entries 0 to 4; for the sixth, min(5, 4) = 4 repeats
    // the last delay, as for those after it.
    const int delay = retries[std::min<std::size_t>(m_failedLoads, retries.size() - 1)];
    ++m_failedLoads;
    m_retryTimer.start(delay);
}

// ---- Editing ---------------------------------------------------------------------

void TaskStore::edit(const std::function<void(TaskPlan&)>& change)
{
    // Before the board's first answer there is nothing to edit: a write of
    // what was made on an empty plan would stand over tasks not yet read.
    if (m_loadError || !m_loaded)
        return;
    TaskPlan copy = m_plan;
    // The change runs before edit() returns, so callers may capture locals by reference and bring
    // an id back out.
    change(copy);
    if (copy == m_plan)
        return;
    // Stamped after the comparison, so an edit that changes nothing leaves the time alone and
    // causes no signal or save.
    copy.updatedAt = QDateTime::currentDateTimeUtc();
    // Makes the tickets of reads under way stale, so a board read before this edit cannot replace
    // it.
    m_boardAnswers.change();
    publish(copy);
    scheduleSave();
}

void TaskStore::publish(const TaskPlan& plan)
{
    m_plan = plan;
    Q_EMIT planChanged();
}

void TaskStore::setLoadError(const std::optional<QString>& error)
{
    if (error == m_loadError)
        return;
    m_loadError = error;
    Q_EMIT loadErrorChanged();
}

void TaskStore::setGoal(const QString& goal)
{
    edit([&](TaskPlan& plan) { plan.setGoal(goal); });
}

QString TaskStore::addPhase(const QString& title)
{
    QString id;
    // The id stays empty when the store does not take edits, since the change is then not run.
    edit([&](TaskPlan& plan) { id = plan.addPhase(title); });
    return id;
}

void TaskStore::renamePhase(const QString& phaseID, const QString& title)
{
    edit([&](TaskPlan& plan) { plan.renamePhase(phaseID, title); });
}

void TaskStore::removePhase(const QString& phaseID)
{
    edit([&](TaskPlan& plan) { plan.removePhase(phaseID); });
}

void TaskStore::toggleCollapsed(const QString& phaseID)
{
    edit([&](TaskPlan& plan) { plan.toggleCollapsed(phaseID); });
}

std::optional<QString> TaskStore::addTask(const QString& phaseID, const QString& title)
{
    std::optional<QString> id;
    // None also stands for a store that does not take edits at the moment.
    edit([&](TaskPlan& plan) { id = plan.addTask(phaseID, title); });
    return id;
}

std::optional<QString> TaskStore::addTaskAnywhere(const QString& title)
{
    std::optional<QString> id;
    edit([&](TaskPlan& plan) { id = plan.addTaskAnywhere(title); });
    return id;
}

void TaskStore::update(const QString& taskID, const std::function<void(ProjectTask&)>& change)
{
    edit([&](TaskPlan& plan) { plan.updateTask(taskID, change); });
}

void TaskStore::setStatus(TaskStatus status, const QString& taskID)
{
    // Copied first, because update() replaces m_plan. When the edit is refused both plans are
    // equal and nothing is announced.
    const TaskPlan before = m_plan;
    update(taskID, [status](ProjectTask& task) { task.status = status; });
    announceStatusChanges(before, m_plan);
}

void TaskStore::advanceStatus(const QString& taskID)
{
    if (const std::optional<ProjectTask> task = m_plan.task(taskID))
        setStatus(nextStatus(task->status), taskID);
}

void TaskStore::removeTask(const QString& taskID)
{
    edit([&](TaskPlan& plan) { plan.removeTask(taskID); });
}

void TaskStore::moveTask(const QString& taskID, const QString& phaseID)
{
    edit([&](TaskPlan& plan) { plan.moveTask(taskID, phaseID); });
}

void TaskStore::addSubtask(const QString& title, const QString& taskID)
{
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty())
        return;
    update(taskID, [&](ProjectTask& task) { task.subtasks.push_back({Subtask::freshID(), trimmed, false}); });
}

void TaskStore::toggleSubtask(const QString& stepID, const QString& taskID)
{
    // An unknown step leaves the copy equal to the plan, so edit() neither publishes nor saves.
    update(taskID, [&](ProjectTask& task) {
        for (Subtask& step : task.subtasks)
            if (step.id == stepID) {
                step.done = !step.done;
                return;
            }
    });
}

void TaskStore::removeSubtask(const QString& stepID, const QString& taskID)
{
    update(taskID, [&](ProjectTask& task) {
        std::erase_if(task.subtasks, [&](const Subtask& step) { return step.id == stepID; });
    });
}

TaskStore::TextBinding TaskStore::goalBinding()
{
    // Value and error are read from the store on each call, so a binding does not go stale. It
    // holds a bare this and must not be used after the store is gone.
    return {[this] { return m_plan.goal; }, [this](const QString& goal) { setGoal(goal); }, [this] { return m_loadError; }};
}

TaskStore::TextBinding TaskStore::phaseTitleBinding(const QString& phaseID)
{
    return {[this, phaseID] {
                const std::optional<int> index = m_plan.phaseIndex(phaseID);
                return index ? m_plan.phases[*index].title : QString();
            },
            [this, phaseID](const QString& title) { renamePhase(phaseID, title); },
            [this] { return m_loadError; }};
}

TaskStore::TextBinding TaskStore::binding(const QString& taskID, QString ProjectTask::*field, const QString& fallback)
{
    // The member pointer picks which text of the task is bound; the fallback is shown when the
    // task is no longer on the board.
    return {[this, taskID, field, fallback] {
                const std::optional<ProjectTask> task = m_plan.task(taskID);
                return task ? (*task).*field : fallback;
            },
            [this, taskID, field](const QString& text) {
                update(taskID, [&](ProjectTask& task) { task.*field = text; });
            },
            [this] { return m_loadError; }};
}

void TaskStore::announceStatusChanges(const TaskPlan& before, const TaskPlan& after) const
{
    TeamPresence* presence = TeamPresence::existing(m_projectID);
    if (!presence)
        return;
    for (const ProjectTask& task : after.allTasks())
        if (const std::optional<ProjectTask> old = before.task(task.id); old && old->status != task.status)
            presence->task(task.id, task.status == TaskStatus::doing);
}

// ---- Saving ----------------------------------------------------------------------

void TaskStore::scheduleSave()
{
    if (m_loadError)
        return;
    // Marks edits that are not on disk yet; load() and reload() give way to it.
    m_pendingSave = true;
    // A burst of edits less than the delay apart gives one write.
    m_saveTimer.start(delays().saveMs);
}

QFuture<void> TaskStore::saveNow()
{
    m_saveTimer.stop();
    if (m_loadError)
        return QtFuture::makeReadyFuture();
    // The save holds the plan as it is now; an edit made later needs a save of its own.
    Save save {m_plan, std::make_shared<QPromise<void>>()};
    save.done->start();
    // Taken before the save is moved into the queue, which leaves its promise pointer empty.
    QFuture<void> done = save.done->future();
    m_saves.push_back(std::move(save));
    if (!m_saving)
        startSave();
    return done;
}

void TaskStore::startSave()
{
    // The queue must not be empty. The save is taken out before it is written, so takeInWrite()
    // finds in m_saves just those still waiting.
    const Save save = m_saves.front();
    m_saves.pop_front();
    m_saving = true;
    saveAsync(save);
}

void TaskStore::finishSave(const Save& save)
{
    m_saving = false;
    save.done->finish();
    // A retired store still writes what is queued and is deleted after the last one.
    if (!m_saves.empty())
        startSave();
    else if (m_retiring)
        deleteLater();
}

void TaskStore::saveAsync(const Save& save)
{
    // A write that failed earlier in the queue leaves its error here; those behind it are finished
    // without writing, so no one waits on them forever.
    if (m_loadError) {
        finishSave(save);
        return;
    }
    // A board the store has not read is never overwritten.
    if (!m_loaded) {
        m_pendingSave = false;
        finishSave(save);
        return;
    }
    // A change seen before the write began is another writer's; what is seen
    // while it runs may be its own, told apart by the snapshot once it is done.
    if (m_reloadTimer.isActive())
        m_changedUnderEdit = true;
    const TaskFile target = file();
    receivedBy(this, target.writeEditAsync(save.board, m_base.value_or(save.board)))
        .then(this, [this, target, save](QFuture<TaskBoardMerge> written) {
            TaskBoardMerge stored;
            try {
                stored = awaitHostResult(written);
            } catch (const std::exception& failure) {
                // Recorded as the load error, so that edit() and the queued saves stop as well.
                setLoadError(QStringLiteral("Couldn't write ") + TaskFile::relativePath + QStringLiteral(": ")
                             + QString::fromUtf8(failure.what()));
                finishSave(save);
                return;
            }
            // Compared before takeInWrite(), which may replace m_plan with the merged board.
            const bool editedSince = !(m_plan == save.board);
            m_base = stored.board;
            takeInWrite(save.board, stored);
            // Taken after the merge. If the plan still equals it once the snapshot is there, no
            // edit came in between and the pending mark may go.
            const TaskPlan shown = m_plan;
            receivedBy(this, target.snapshotAsync())
                .then(this, [this, save, editedSince, shown](const TaskFile::Snapshot& snapshot) {
                    m_lastWrittenSnapshot = snapshot;
                    if (!editedSince && m_plan == shown)
                        m_pendingSave = false;
                    // The write may have made the tasks folder; the watch then moves to it from
                    // the folder watched until now.
                    rearmIfFolderAppeared(false);
                    if (!m_pendingSave)
                        catchUpAfterWrite();
                    finishSave(save);
                });
        });
}

void TaskStore::takeInWrite(const TaskPlan& sent, const TaskBoardMerge& stored)
{
    // Each waiting write, then the board on screen, is carried onto what the
    // one before it left, so each holds only its own edits over what others
    // did and follows the identifiers given anew.
    QStringList notices = stored.notices;
    TaskPlan previous = sent;
    TaskBoardMerge carried = stored;
    for (Save& waiting : m_saves) {
        TaskBoardMerge next = rebaseBoardEdit(previous, waiting.board, carried);
        // The exchange stores the carried board and gives back the one the save held before. With
        // A sent and B waiting, the edits from A to B go onto the stored board, and the old B is
        // the start for the next step.
        previous = std::exchange(waiting.board, next.board);
        notices << next.notices;
        carried = std::move(next);
    }
    // When the plan equals the last queued board, `carried` already holds its edits.
    if (!(m_plan == previous)) {
        carried = rebaseBoardEdit(previous, m_plan, carried);
        notices << carried.notices;
    }
    // The selection is held by id and must follow a task that was given a new one.
    if (m_selectedTaskID)
        setSelectedTaskID(renumbered(carried.renumberedTasks, *m_selectedTaskID));
    if (!(carried.board == m_plan)) {
        // Older reads still out would put back the board before the write.
        m_boardAnswers.change();
        const TaskPlan before = m_plan;
        publish(carried.board);
        // Statuses changed elsewhere reach the team as a read's would.
        announceStatusChanges(before, m_plan);
    }
    addNotices(notices);
}

void TaskStore::addNotices(const QStringList& notices)
{
    bool added = false;
    // A notice already listed is not added again, and the whole batch gives one signal.
    for (const QString& notice : notices)
        if (!m_notices.contains(notice)) {
            m_notices.append(notice);
            added = true;
        }
    if (added)
        Q_EMIT noticesChanged();
}

void TaskStore::dismissNotices()
{
    if (m_notices.isEmpty())
        return;
    m_notices.clear();
    Q_EMIT noticesChanged();
}

void TaskStore::catchUpAfterWrite()
{
    // An outside change that waited for the edit may have added tasks the
    // write kept; the snapshot no longer tells.
    if (!m_changedUnderEdit)
        return;
    // Cleared before the read starts, so a change that comes during it can set the mark again.
    m_changedUnderEdit = false;
    // The read that follows takes the place of the reload still waiting.
    m_reloadTimer.stop();
    load();
}

// ---- Reloading -------------------------------------------------------------------

void TaskStore::scheduleReload()
{
    // Each further change restarts the delay, so a burst leads to one reload after it has gone
    // quiet.
    m_reloadTimer.start(delays().reloadMs);
}

void TaskStore::reload()
{
    // A waiting edit goes first: its save carries it onto the change on disk.
    if (m_pendingSave) {
        m_changedUnderEdit = true;
        return;
    }
    const std::shared_ptr<ProjectHost> started = m_host;
    receivedBy(this, file().snapshotAsync()).then(this, [this, started](const TaskFile::Snapshot& snapshot) {
        // An active timer means another change was seen since; its own reload takes over.
        if (!isSameProjectHost(m_host.get(), started.get()) || m_reloadTimer.isActive())
            return;
        // An edit can also arrive while the snapshot is being taken, so the mark is tested a
        // second time.
        if (m_pendingSave) {
            m_changedUnderEdit = true;
            return;
        }
        if (m_lastWrittenSnapshot && *m_lastWrittenSnapshot == snapshot)
            return; // our own write
        load();
    });
}

// ---- Watching --------------------------------------------------------------------

void TaskStore::watchLocally(const QString& path)
{
    m_watcher.reset();
    try {
        // The handler runs on the watch thread and never after the watch is
        // gone; what it posts is dropped with the store.
        m_watcher = std::make_unique<FileWatch>(path, [this](FileWatch::Changes changes) {
            // Posted to the store's own thread, where its fields are used; the watch thread
            // touches none of them.
            QMetaObject::invokeMethod(
                this,
                [this, changes] {
                    // After a rename or removal the same path may name another folder, so a new
                    // watch is forced even when the target is unchanged.
                    rearmIfFolderAppeared(changes.testAnyFlags(FileWatch::Rename | FileWatch::Delete));
                    scheduleReload();
                },
                Qt::QueuedConnection);
        });
        m_watchedPath = path;
    } catch (const std::exception& failure) {
        // Without a watch the store still works; the next write tries again.
        qInfo("Tasks: cannot watch %s: %s", qUtf8Printable(path), failure.what());
    }
}

void TaskStore::rearmIfFolderAppeared(bool force)
{
    // A retired store starts no more watches; one stopped meanwhile (the
    // store retired or left the host) stays stopped.
    if (m_retiring)
        return;
    const quint64 generation = m_watchGeneration;
    receivedBy(this, watchTarget()).then(this, [this, force, generation](const QString& target) {
        if (generation != m_watchGeneration)
            return;
        if (!force && m_watchedPath && *m_watchedPath == target)
            return;
        if (isLocal()) {
            watchLocally(target);
            return;
        }
        // Ends the old subscription first; startRemoteWatching() would otherwise overwrite it
        // without cancelling.
        stopWatching();
        startRemoteWatching();
    });
}

QFuture<QString> TaskStore::watchTarget() const
{
    return withHostFiles(m_host, m_projectPath, [root = m_projectPath](HostFiles& files) {
        const QString folder = ProjectDirectory::resolve(root, files);
        // The tasks folder comes first, then the folder that would hold it, then the project's
        // root, so that the making of a missing folder can be seen from the nearest one that
        // exists.
        for (const QString& candidate : {ProjectDirectory::child(folder, QStringLiteral("tasks")), folder}) {
            try {
                files.stat(candidate);
                return candidate;
            } catch (const HostError& failure) {
                // Only "not found" moves on to the next folder. After another error the folder may
                // well exist, so it is chosen.
                if (failure.kind() != HostError::Kind::NotFound)
                    return candidate;
            }
        }
        return root;
    });
}

void TaskStore::startRemoteWatching()
{
    if (m_retiring)
        return;
    // Raising the generation makes an earlier opening that is still under way void, so two
    // openings cannot both install their watch.
    const quint64 generation = ++m_watchGeneration;
    const std::shared_ptr<ProjectHost> host = m_host;
    receivedBy(this, watchTarget()).then(this, [this, generation, host](const QString& target) {
        if (generation != m_watchGeneration)
            return;
        receivedBy(this,
            host->watch(target, HostWatchEvents::Write | HostWatchEvents::Rename | HostWatchEvents::Remove, false))
            .then(this, [this, generation, target](QFuture<std::shared_ptr<HostWatchSubscription>> opened) {
                std::shared_ptr<HostWatchSubscription> subscription;
                try {
                    subscription = awaitHostResult(opened);
                } catch (const std::exception&) {
                    // The mark makes the next successful load() try again; a failure from an
                    // outdated opening must not set it.
                    if (generation == m_watchGeneration)
                        m_remoteWatchFailed = true;
                    return;
                }
                // This subscription was opened for a state the store has left. It was not stored
                // anywhere, so stopWatching() could not cancel it.
                if (generation != m_watchGeneration) {
                    subscription->cancel();
                    return;
                }
                m_watchedPath = target;
                m_remoteWatch = subscription;
                subscription->events()->consume(this, [this, generation](const HostWatchEvent& event) {
                    // An event already on its way when the watch was stopped is dropped here.
                    if (generation != m_watchGeneration)
                        return;
                    const HostWatchEvents kinds {event.events};
                    rearmIfFolderAppeared(kinds.contains(HostWatchEvents::Rename)
                                          || kinds.contains(HostWatchEvents::Remove));
                    scheduleReload();
                });
            });
    });
}

void TaskStore::stopWatching()
{
    // Besides ending open watches, this makes probes and openings under way ignore their answers.
    ++m_watchGeneration;
    m_watcher.reset();
    // The member is emptied before the cancel, so a repeated call finds nothing left to cancel.
    if (const std::shared_ptr<HostWatchSubscription> watch = std::exchange(m_remoteWatch, {}))
        watch->cancel();
}

} // namespace mirovanti
