#pragma once

#include "app/Brisenta/BrisentaProjects.h"
#include "core/Foundation/NewestAnswer.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace mirovanti {

class BrisentaAgentSession;
class BrisentaProjects;
class FileWatch;

// The canvas project open in the canvas section, with its chat session,
// which is saved to the canvas database as each of its turns ends.
// Opening prepares the design folder (legacy move, the guide's managed block)
// and watches it: entries coming and going in the folder and in-place
// rewrites of its files raise `revision` once per burst, 0.35 s after the
// burst's last event, once the folder's files are listed again off the
// window's thread and watched (bursts whose listings overlap raise it once).
// Main thread.
class BrisentaWorkspace : public QObject {
    Q_OBJECT
public:
    // Runs `work` on the context's thread once `delay` has passed, unless the context went.
    using Timer = std::function<void(std::chrono::milliseconds delay, QObject* context, std::function<void()> work)>;
    static constexpr std::chrono::milliseconds settleTime { 350 };

    static BrisentaWorkspace& shared();
    // The app has one, `shared()`; tests make their own over their own projects.
    explicit BrisentaWorkspace(BrisentaProjects& projects, QObject* parent = nullptr);
    ~BrisentaWorkspace() override;

    const std::optional<BrisentaProject>& project() const { return m_project; }
    // Replaced by a fresh one each time a project closes.
    BrisentaAgentSession& session() const { return *m_session; }
    int revision() const { return m_revision; }
    const QHash<QString, double>& boardHeights() const { return m_boardHeights; }
    int snapshotRevision() const { return m_snapshotRevision; }

    // Opening the project that is open already does nothing. The project is open at once; its design
    // folder is prepared away from the window's thread, and `projectChanged` comes once it is.
    void open(const BrisentaProject& project);
    void close();
    // The open project's design folder; none without a project.
    std::optional<QString> designDir() const;
    // Keeps the larger of the height and 120 points; moves of 1 point or less,
    // and heights that are not positive, change nothing.
    void report(double height, const QString& artboardID);
    // The shot queue's word that a new shot was handed over for saving.
    void noteShotTaken();

    // The debounce's clock; QTimer by default (tests bring their own).
    Timer timer;

Q_SIGNALS:
    void projectChanged();
    void sessionChanged();
    void revisionChanged();
    void boardHeightsChanged();
    void snapshotRevisionChanged();

private:
    // The session's turns, each saved to the canvas database as it ends.
    void watchSession();
    void saveSession(const BrisentaAgentSession& session);
    void startWatching();
    void stopWatching();
    void scheduleReload();
    // Lists the folder on the host layer's pool, then watches each of its files
    // itself, for rewrites in place; `raise` raises `revision` after.
    void watchFiles(bool raise);
    void watchEach(const QStringList& names);
    void raiseRevision();
    void folderChanged(quint64 watchGeneration);

    BrisentaProjects& m_projects;
    std::optional<BrisentaProject> m_project;
    std::optional<QString> m_designDir;
    // The folder's preparation whose answer still counts: a close or another open makes it stale.
    NewestAnswer m_opening;
    BrisentaAgentSession* m_session;
    bool m_sessionWasBusy = false;
    int m_revision = 0;
    QHash<QString, double> m_boardHeights;
    int m_snapshotRevision = 0;
    std::unique_ptr<FileWatch> m_watcher;
    QHash<QString, std::shared_ptr<FileWatch>> m_fileWatches;
    // The folder's listing whose answer still counts: a later listing or the watch's end makes it stale.
    NewestAnswer m_listing;
    // Counts watches and waits: a late event or an ended wait of an older one does nothing.
    quint64 m_watchGeneration = 0;
    quint64 m_waits = 0;
    // The wait whose end raises `revision`; 0 when none is pending.
    quint64 m_pendingReload = 0;
};

} // namespace mirovanti
