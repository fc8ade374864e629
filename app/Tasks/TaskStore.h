#pragma once

// The one live copy of a project's task board in the app. It keeps the board
// in step with the board files (TaskFile): edits are saved 0.4 s after the
// last one, outside changes are reloaded 0.3 s after the last file event, and
// the store's own writes are told apart from outside edits by a snapshot of
// the files' modification dates. A write carries only what the store's edits
// changed onto the board on disk (TaskFile::writeEdit), so what others changed
// meanwhile stays and shows; a field changed on both sides keeps the store's
// value, and the store says so in a notice. The board is read and written asynchronously on
// every host, the newest read's answer winning; a server's failed reads are
// retried while they may pass, and the store follows the project to each new
// host object of its server. Main thread only.

#include "app/Host/HostRegistry.h"
#include "core/Foundation/NewestAnswer.h"
#include "core/Tasks/TaskFile.h"

#include <QHash>
#include <QObject>
#include <QPromise>
#include <QTimer>
#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace mirovanti {

class FileWatch;
class HostWatchSubscription;
struct Project;

class TaskStore : public QObject {
    Q_OBJECT
public:
    // The store of the project, made on first use; each call resolves the
    // project's host again and moves the store to it when it changed. A
    // project whose folder changed gets a new store (the old one is closed).
    static TaskStore& store(const Project& project);
    // Removes the project's store and closes it; nothing when there is none.
    static void forget(const QUuid& projectID);
    // The project's live store, never making one.
    static TaskStore* existing(const QUuid& projectID);

    // How long the store waits; tests shorten them.
    struct Delays {
        int saveMs = 400;
        int reloadMs = 300;
        // A failed read from a server is tried again after these, the last
        // one repeating without end.
        std::array<int, 5> retryMs {2000, 5000, 15000, 30000, 60000};
    };
    static Delays& delays();

    ~TaskStore() override;

    const QUuid& projectID() const { return m_projectID; }
    const QString& projectPath() const { return m_projectPath; }
    const std::shared_ptr<ProjectHost>& host() const { return m_host; }
    const TaskPlan& plan() const { return m_plan; }
    const std::optional<QString>& selectedTaskID() const { return m_selectedTaskID; }
    void setSelectedTaskID(const std::optional<QString>& taskID);
    // The text of the last failed read or write; none after a good read.
    const std::optional<QString>& loadError() const { return m_loadError; }
    // What the writes said of changes made here and elsewhere at once, until dismissed.
    const QStringList& notices() const { return m_notices; }
    void dismissNotices();
    // An edit is not yet on disk.
    bool hasPendingSave() const { return m_pendingSave; }
    // The delay of the waiting retry of a failed read from a server.
    std::optional<int> scheduledRetryMs() const;

    // The project's board files.
    TaskFile file() const;

    // Moves the store to another host object of the same project.
    void rebind(std::shared_ptr<ProjectHost> host);
    // Writes a waiting edit at once and stops every timer and watch.
    void close();

    // Finishes once the board has answered on the store's host (a read, or a
    // failure shown as the load error), at once when it has; cancelled when
    // the store goes first. A caller that edits or reads the board right
    // after store() continues on it: before the answer edits are refused.
    QFuture<void> answered() const { return m_answer->future(); }
    // The board once answered, as it then is.
    QFuture<TaskPlan> answeredPlan();
    // Starts a read of the board files into the plan; a failure is recorded.
    // An edit made before the answer stands over it. Finishes once the answer
    // is taken in or dropped.
    QFuture<void> load();
    // Starts a write of the plan, after the write in flight. Finishes once it
    // is on disk or failed; a failure is the load error.
    QFuture<void> saveNow();

    // Edits. Each is ignored while a load error is shown and before the
    // board's first answer (again after a move to another host); one that changes
    // nothing publishes and saves nothing.
    void setGoal(const QString& goal);
    // The new phase's id; "" while a load error is shown.
    QString addPhase(const QString& title);
    void renamePhase(const QString& phaseID, const QString& title);
    void removePhase(const QString& phaseID);
    void toggleCollapsed(const QString& phaseID);
    // The new task's id; none while a load error is shown.
    std::optional<QString> addTask(const QString& phaseID, const QString& title);
    std::optional<QString> addTaskAnywhere(const QString& title);
    // Edits the task in place; an existing task always counts as changed.
    void update(const QString& taskID, const std::function<void(ProjectTask&)>& edit);
    void setStatus(TaskStatus status, const QString& taskID);
    // todo → doing → done → todo; blocked → doing.
    void advanceStatus(const QString& taskID);
    void removeTask(const QString& taskID);
    void moveTask(const QString& taskID, const QString& phaseID);
    // A step with the title trimmed of white space; nothing for a blank one.
    void addSubtask(const QString& title, const QString& taskID);
    void toggleSubtask(const QString& stepID, const QString& taskID);
    void removeSubtask(const QString& stepID, const QString& taskID);

    // A text field bound to the board: read from the plan each time, written
    // through the edits, so every keystroke is an edit.
    struct TextBinding {
        std::function<QString()> get;
        std::function<void(const QString&)> set;
        // Why a set is not taken now (the board cannot be read); none while sets are taken.
        std::function<std::optional<QString>()> refusal;
    };
    TextBinding goalBinding();
    TextBinding phaseTitleBinding(const QString& phaseID);
    // A text field of the task, or `fallback` when there is no such task.
    TextBinding binding(const QString& taskID, QString ProjectTask::*field, const QString& fallback = {});

Q_SIGNALS:
    void planChanged();
    void selectedTaskIDChanged();
    void loadErrorChanged();
    void noticesChanged();

private:
    TaskStore(const QUuid& projectID, const QString& projectPath, std::shared_ptr<ProjectHost> host);

    bool isLocal() const;
    // The common steps of every edit: nothing while a load error is shown or
    // when the edited copy equals the plan; else stamp, publish and save.
    void edit(const std::function<void(TaskPlan&)>& change);
    void publish(const TaskPlan& plan);
    void setLoadError(const std::optional<QString>& error);
    void announceStatusChanges(const TaskPlan& before, const TaskPlan& after) const;

    // A write waiting behind the one in flight, and who waits for it.
    struct Save {
        TaskPlan board;
        std::shared_ptr<QPromise<void>> done;
    };

    // Closes the store and deletes it once a server write in flight is done.
    void retire();
    // Reads the board and watches its files, on this machine once the watch stands.
    void start();
    void setAnswered();
    void scheduleSave();
    void startSave();
    void saveAsync(const Save& save);
    void finishSave(const Save& save);
    // A write's answer: the waiting writes and the board carried onto it.
    void takeInWrite(const TaskPlan& sent, const TaskBoardMerge& stored);
    void addNotices(const QStringList& notices);
    // After a write: reads the board when others changed it meanwhile.
    void catchUpAfterWrite();
    void scheduleReload();
    void reload();
    void scheduleRetry(const std::exception_ptr& error);

    void watchLocally(const QString& path);
    void rearmIfFolderAppeared(bool force);
    void startRemoteWatching();
    void stopWatching();
    // The tasks folder, else the metadata folder, else the project's, that exists.
    QFuture<QString> watchTarget() const;
    void follow(const QString& hostID);

    QUuid m_projectID;
    QString m_projectPath;
    std::shared_ptr<ProjectHost> m_host;
    TaskPlan m_plan;
    std::optional<QString> m_selectedTaskID;
    std::optional<QString> m_loadError;
    QStringList m_notices;

    QTimer m_saveTimer;
    bool m_pendingSave = false;
    std::unique_ptr<FileWatch> m_watcher;
    std::optional<QString> m_watchedPath;
    QTimer m_reloadTimer;
    std::optional<TaskFile::Snapshot> m_lastWrittenSnapshot;
    // The board as last read or written: what the edits are told against.
    std::optional<TaskPlan> m_base;
    // The files changed while an edit waited: after its write the board is
    // read once, so what others added beside the edit shows.
    bool m_changedUnderEdit = false;
    NewestAnswer m_boardAnswers;
    std::shared_ptr<HostWatchSubscription> m_remoteWatch;
    // Bumped to drop what a watch that was stopped still delivers.
    quint64 m_watchGeneration = 0;
    std::deque<Save> m_saves;
    bool m_saving = false;
    bool m_retiring = false;
    bool m_loaded = false;
    std::shared_ptr<QPromise<void>> m_answer;
    bool m_remoteWatchFailed = false;
    HostRegistry::Subscription m_hostObservation;
    QTimer m_retryTimer;
    int m_failedLoads = 0;
};

} // namespace mirovanti
