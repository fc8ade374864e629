#pragma once

// One project's trajectory: the Claude Code sessions of its folder, the one
// selected, and that session's transcript read into events and followed
// live (a tail read 0.25 s after the last write), with durations, totals,
// filters and search. Listings and reads run on the thread pool and are
// published on the main thread; each carries a generation, so one that a
// newer follow, load or selection replaced commits nothing. Main thread only.

#include "core/Trajectory/ClaudeSessionIndex.h"
#include "core/Trajectory/TrajectoryDetail.h"
#include "core/Trajectory/TrajectoryParser.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QTimer>
#include <QUuid>
#include <memory>
#include <set>

namespace mirovanti {

class BlockingProjectHost;
class FileWatch;

class TrajectoryStore : public QObject {
    Q_OBJECT
public:
    using Source = TrajectoryEvent::Source;

    // The store of the project (its id and folder), made on first use. A
    // project whose folder changed gets a new store and the old one is
    // closed. A new store lists the sessions and selects the newest.
    static TrajectoryStore& store(const QUuid& projectID, const QString& projectPath);
    // Removes the project's store and closes it; nothing when there is none.
    static void forget(const QUuid& projectID);
    // The whole trajectory of one session of the project folder, read once
    // on the thread pool with timestamps backfilled and durations applied;
    // empty when the folder has no session with that id.
    static QFuture<std::vector<TrajectoryEvent>> eventsForSession(const QString& sessionID, const QString& projectPath);

    // How long the store waits; tests shorten them.
    struct Delays {
        int tailMs = 250; // after the last write, before a tail read
        int followRetryMs = 400; // between the listings of a pending follow
        int followAttempts = 20; // listings before a follow is given up
    };
    static Delays& delays();

    ~TrajectoryStore() override;

    const QUuid& projectID() const { return m_projectID; }
    const QString& projectPath() const { return m_projectPath; }
    // As last listed, newest first.
    const std::vector<ClaudeSessionLog>& sessions() const { return m_sessions; }
    // The selected session's events in transcript order.
    const std::vector<TrajectoryEvent>& events() const { return m_events; }
    // A full read of the selected session is running.
    bool isLoading() const { return m_isLoading; }
    // Bytes of the transcript read so far: up to the last complete line.
    qint64 loadedBytes() const { return m_loadedBytes; }
    const std::optional<QString>& selectedSessionID() const { return m_selectedSessionID; }
    // Another value reloads.
    void setSelectedSessionID(const std::optional<QString>& sessionID);
    const std::optional<QString>& selectedEventID() const { return m_selectedEventID; }
    void setSelectedEventID(const std::optional<QString>& eventID);
    const QString& search() const { return m_search; }
    void setSearch(const QString& search);
    // Whether meta events are shown.
    bool showsChatter() const { return m_showsChatter; }
    void setShowsChatter(bool shows);
    const std::set<Source>& hiddenSources() const { return m_hiddenSources; }
    void setHiddenSources(std::set<Source> sources);
    // A session waited for because it is not listed yet.
    const std::optional<QString>& pendingFollow() const { return m_pendingFollow; }

    // Lists the sessions again; a selection no longer listed becomes the
    // newest session, unless a follow is pending.
    void refreshSessions();
    // Selects that session now, or once a listing finds it (a listing every
    // 0.4 s, given up after 20); a newer follow replaces a pending one.
    void follow(const QString& sessionID);
    // Gives up a pending follow and lists the sessions again.
    void unfollow();
    // Stops the follow, the load, the waiting tail read and the watch; a
    // later change of selection loads and watches again.
    void close();

    std::optional<ClaudeSessionLog> selectedSession() const;
    std::optional<TrajectoryEvent> selectedEvent() const;
    // The events the filters and the search let through, in order.
    std::vector<TrajectoryEvent> visibleEvents() const;
    // Over all events, whatever the filters.
    TrajectoryUsage totalUsage() const;
    int toolCallCount() const;
    // From the first event's time to the last's, when that is later.
    std::optional<double> elapsed() const;

    // The event's transcript line as stored, read on the thread pool; none
    // without a selected session or when it cannot be read as UTF-8.
    QFuture<std::optional<QString>> rawLine(const TrajectoryEvent& event) const;
    // The event's whole texts, read back from the transcript on the thread
    // pool and kept until the next reload. A detail whose lines could not be
    // read, or a tool call's whose result has not arrived, is not kept.
    QFuture<TrajectoryDetail> inspect(const TrajectoryEvent& event);

Q_SIGNALS:
    void sessionsChanged();
    void selectedSessionChanged();
    // The events and `loadedBytes`.
    void eventsChanged();
    void loadingChanged();
    void selectedEventChanged();
    // The search, the chatter switch or the hidden sources.
    void filtersChanged();

private:
    TrajectoryStore(const QUuid& projectID, const QString& projectPath, BlockingProjectHost& host);

    void listSessions(const std::optional<QString>& rereadSession);
    void setSessions(std::vector<ClaudeSessionLog> sessions);
    void followAttempt(const QString& sessionID, int attempt, quint64 generation);
    void setLoading(bool loading);
    void reload();
    void startWatching(const QString& path);
    void stopWatching();
    void watched(quint64 generation, int changes);
    void loadTail();

    static std::vector<TrajectoryEvent> backfillTimestamps(std::vector<TrajectoryEvent> events);
    static std::vector<TrajectoryEvent> applyDurations(std::vector<TrajectoryEvent> events);

    QUuid m_projectID;
    QString m_projectPath;
    BlockingProjectHost& m_host;
    std::vector<ClaudeSessionLog> m_sessions;
    std::vector<TrajectoryEvent> m_events;
    bool m_isLoading = false;
    qint64 m_loadedBytes = 0;
    std::optional<QString> m_selectedSessionID;
    std::optional<QString> m_selectedEventID;
    QString m_search;
    bool m_showsChatter = false;
    std::set<Source> m_hiddenSources;
    std::optional<QString> m_pendingFollow;
    TrajectoryParser::State m_state;
    QHash<QString, TrajectoryDetail> m_detailCache;
    // Raised to cancel what runs: a follow, a load or tail read, a watch;
    // `m_reloads` counts reloads, so a detail read before one is not kept.
    quint64 m_followGeneration = 0;
    quint64 m_loadGeneration = 0;
    quint64 m_watchGeneration = 0;
    quint64 m_reloads = 0;
    std::unique_ptr<FileWatch> m_watch;
    QTimer m_tailTimer { this }; // the debounced tail read
};

} // namespace mirovanti
