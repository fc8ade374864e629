/*
 * Keeps one store per project, holding the project's listed sessions and the parsed events of the
 * selected one. A listing picks a selection, a changed selection calls reload(), and a finished
 * reload starts a file watch. Writes seen by the watch restart a timer, whose end makes loadTail()
 * append the new events. Listing and parsing run through QtConcurrent, and their results come back
 * in continuations bound to the store. Separate counters for follows, loads and watches let a late
 * result see that newer work has replaced it, so a step that makes older work stale must raise the
 * matching counter first.
 */
#include "app/Trajectory/TrajectoryStore.h"

#include "core/Foundation/ReceivedFuture.h"
#include "core/Host/LocalHost.h"
#include "core/Sessions/SessionArchive.h"
#include "core/System/FileWatch.h"

#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace mirovanti {

namespace {

QHash<QUuid, TrajectoryStore*>& trajectoryStores()
{
    static QHash<QUuid, TrajectoryStore*> stores;
    return stores;
}

bool listsSession(const std::vector<ClaudeSessionLog>& sessions, const QString& sessionID)
{
    return std::any_of(
        sessions.begin(), sessions.end(), [&](const ClaudeSessionLog& log) { return log.id == sessionID; });
}

// What a tail read found: the new lines, or that the file is now shorter
// than what was read.
struct TrajectoryTail {
    // Left empty when the file shrank, since nothing is parsed in that case.
    TrajectoryParser::Batch batch;
    bool shrank = false;
};

} // namespace

// Returns a reference to one shared set of values. They are read at each use, so a change applies
// from the next timer start or retry, for existing stores too.
TrajectoryStore::Delays& TrajectoryStore::delays()
{
    static Delays values;
    return values;
}

// A project ID asked for with a different path gets a new store in place of the old one. The old
// one goes through deleteLater(), so it outlives this call, but callers should not keep the
// returned reference across a path change or forget().
TrajectoryStore& TrajectoryStore::store(const QUuid& projectID, const QString& projectPath)
{
    if (TrajectoryStore* existing = trajectoryStores().value(projectID)) {
        if (existing->m_projectPath == projectPath)
            return *existing;
        // Removed before close(), which can emit loadingChanged: a slot that looks up the project
        // then no longer finds the store being closed.
        trajectoryStores().remove(projectID);
        existing->close();
        existing->deleteLater();
    }
    auto* made = new TrajectoryStore(projectID, projectPath, LocalHost::shared());
    trajectoryStores().insert(projectID, made);
    made->refreshSessions();
    return *made;
}

void TrajectoryStore::forget(const QUuid& projectID)
{
    if (TrajectoryStore* removed = trajectoryStores().take(projectID)) {
        removed->close();
        removed->deleteLater();
    }
}

TrajectoryStore::TrajectoryStore(const QUuid& projectID, const QString& projectPath, BlockingProjectHost& host)
    : m_projectID(projectID)
    , m_projectPath(projectPath)
    , m_host(host)
{
    m_tailTimer.setSingleShot(true);
    connect(&m_tailTimer, &QTimer::timeout, this, &TrajectoryStore::loadTail);
}

TrajectoryStore::~TrajectoryStore() = default;

// ---- Sessions and selection -----------------------------------------------------------

void TrajectoryStore::refreshSessions()
{
    listSessions(std::nullopt);
}

// Falls back to the first listed session, or to none if the list is empty, when the selected one
// is not listed. A pending follow holds this back, so that another session isn't loaded while the
// wanted one is awaited.
void TrajectoryStore::listSessions(const std::optional<QString>& rereadSession)
{
    receivedBy(this, QtConcurrent::run(&ClaudeSessionIndex::sessions, m_projectPath))
        .then(this, [this, rereadSession](std::vector<ClaudeSessionLog> listed) {
            setSessions(std::move(listed));
            if (!m_pendingFollow && !selectedSession()) {
                setSelectedSessionID(m_sessions.empty() ? std::nullopt : std::optional(m_sessions.front().id));
                return;
            }
            // A transcript deleted or replaced under a session still listed
            // is read again from its start.
            if (rereadSession && m_selectedSessionID == rereadSession && selectedSession())
                reload();
        });
}

void TrajectoryStore::setSessions(std::vector<ClaudeSessionLog> sessions)
{
    // A side chat run in this folder is no session of the project.
    const QSet<QString> elsewhere = SessionArchive::conversations().keptElsewhere();
    // The lookup uses the lower-case ID, so the set must hold its IDs in lower case to match.
    std::erase_if(sessions, [&](const ClaudeSessionLog& log) { return elsewhere.contains(log.id.toLower()); });
    // Every listing is announced, also an unchanged one.
    m_sessions = std::move(sessions);
    // Emitted before the caller adjusts the selection, so a slot may see a selected ID that is not
    // in the new list.
    Q_EMIT sessionsChanged();
}

void TrajectoryStore::setSelectedSessionID(const std::optional<QString>& sessionID)
{
    if (sessionID == m_selectedSessionID)
        return;
    // Must be set before reload(), which finds the transcript through selectedSession().
    m_selectedSessionID = sessionID;
    Q_EMIT selectedSessionChanged();
    reload();
}

void TrajectoryStore::follow(const QString& sessionID)
{
    // Raised even if the session is already listed, so that the retries of an earlier follow stop.
    const quint64 generation = ++m_followGeneration;
    if (listsSession(m_sessions, sessionID)) {
        m_pendingFollow.reset();
        setSelectedSessionID(sessionID);
        return;
    }
    m_pendingFollow = sessionID;
    followAttempt(sessionID, 1, generation);
}

void TrajectoryStore::followAttempt(const QString& sessionID, int attempt, quint64 generation)
{
    receivedBy(this, QtConcurrent::run(&ClaudeSessionIndex::sessions, m_projectPath))
        .then(this, [this, sessionID, attempt, generation](std::vector<ClaudeSessionLog> listed) {
            if (generation != m_followGeneration || m_pendingFollow != sessionID)
                return;
            setSessions(std::move(listed));
            if (listsSession(m_sessions, sessionID)) {
                m_pendingFollow.reset();
                setSelectedSessionID(sessionID);
                return;
            }
            QTimer::singleShot(delays().followRetryMs, this, [this, sessionID, attempt, generation] {
                if (generation != m_followGeneration)
                    return;
                // Attempts count from 1. With followAttempts at 3, the third failed listing still
                // waits once more, then 3 < 3 is false and the follow ends.
                if (attempt < delays().followAttempts)
                    followAttempt(sessionID, attempt + 1, generation);
                else
                    m_pendingFollow.reset(); // given up; the selection stays
            });
        });
}

// The pending follow is cleared before listing, which lets that listing choose a default session
// again.
void TrajectoryStore::unfollow()
{
    ++m_followGeneration;
    m_pendingFollow.reset();
    refreshSessions();
}

void TrajectoryStore::close()
{
    ++m_followGeneration;
    ++m_loadGeneration;
    m_tailTimer.stop();
    stopWatching();
    setLoading(false);
}

// Empty both when nothing is selected and when the selected ID is missing from the current list.
std::optional<ClaudeSessionLog> TrajectoryStore::selectedSession() const
{
    if (!m_selectedSessionID)
        return std::nullopt;
    for (const ClaudeSessionLog& log : m_sessions)
        if (log.id == *m_selectedSessionID)
            return log;
    return std::nullopt;
}

// ---- Loading and following the transcript ------------------------------------------------

void TrajectoryStore::setLoading(bool loading)
{
    if (loading == m_isLoading)
        return;
    m_isLoading = loading;
    Q_EMIT loadingChanged();
}

void TrajectoryStore::reload()
{
    // Makes a load or tail read still running drop its result, which would otherwise land in the
    // cleared list.
    const quint64 generation = ++m_loadGeneration;
    ++m_reloads;
    m_tailTimer.stop();
    stopWatching();
    m_events.clear();
    // An empty state makes later parsing begin at the start of the file.
    m_state = {};
    m_detailCache.clear();
    m_loadedBytes = 0;
    Q_EMIT eventsChanged();
    setSelectedEventID(std::nullopt);
    const auto session = selectedSession();
    // A load cut off by a change to no selection is not left running.
    setLoading(session.has_value());
    if (!session)
        return;
    const QString path = session->url;
    receivedBy(this, QtConcurrent::run([path] {
        TrajectoryParser::Batch batch = TrajectoryParser::parse(path, {});
        batch.events = applyDurations(backfillTimestamps(std::move(batch.events)));
        return batch;
    })).then(this, [this, generation, path](TrajectoryParser::Batch batch) {
        // The loading flag is left alone here, because it now belongs to the newer reload or was
        // cleared by close().
        if (generation != m_loadGeneration)
            return;
        m_state = std::move(batch.state);
        m_events = std::move(batch.events);
        m_loadedBytes = m_state.consumed;
        Q_EMIT eventsChanged();
        setLoading(false);
        startWatching(path);
    });
}

void TrajectoryStore::startWatching(const QString& path)
{
    stopWatching();
    const quint64 generation = ++m_watchGeneration;
    try {
        // The handler runs on the watch thread and never after the watch is
        // gone; what it posts is dropped with the store.
        m_watch = std::make_unique<FileWatch>(path, [this, generation](FileWatch::Changes changes) {
            // Queued so that watched() runs on the store's thread, where the counters and the
            // timer are used without locks.
            QMetaObject::invokeMethod(
                this, [this, generation, changes] { watched(generation, int(changes)); }, Qt::QueuedConnection);
        });
    } catch (const std::exception&) {
        // Without a watch the loaded events stay, without live updates.
    }
}

void TrajectoryStore::stopWatching()
{
    // Changes already queued by the old watch carry the earlier number, so watched() ignores them.
    ++m_watchGeneration;
    m_watch.reset();
}

void TrajectoryStore::watched(quint64 generation, int changes)
{
    if (generation != m_watchGeneration)
        return;
    // Tested before Write because one report can carry several flags, and a tail read is no use
    // once the path has lost its file.
    if (changes & (FileWatch::Delete | FileWatch::Rename)) {
        stopWatching();
        listSessions(m_selectedSessionID);
    } else if (changes & FileWatch::Write) {
        // Starting a running timer restarts it, so a burst of writes leads to one read. With a
        // delay of 100 ms, writes at 0, 60 and 120 ms give a read at about 220 ms.
        m_tailTimer.start(delays().tailMs);
    }
}

void TrajectoryStore::loadTail()
{
    const auto session = selectedSession();
    // A tail read waiting from before a reload must not cut the new load off.
    if (!session || m_isLoading)
        return;
    // Also cancels an earlier tail read. Both would have started from the same m_state, and
    // appending both would duplicate events.
    const quint64 generation = ++m_loadGeneration;
    const QString path = session->url;
    receivedBy(this, QtConcurrent::run([path, state = m_state] {
        TrajectoryTail tail;
        // With 5000 bytes consumed, a size of 3000 counts as shrunk, while 5000 or more is parsed
        // onward. A missing file has size 0 and so counts as shrunk once anything was consumed.
        tail.shrank = QFileInfo(path).size() < state.consumed;
        if (!tail.shrank)
            tail.batch = TrajectoryParser::parse(path, state);
        return tail;
    })).then(this, [this, generation](TrajectoryTail tail) {
        if (generation != m_loadGeneration)
            return;
        // A transcript rewritten shorter than what was read is read again.
        if (tail.shrank) {
            reload();
            return;
        }
        // m_state is not advanced here, so the next read starts from the same place again.
        if (tail.batch.events.empty())
            return;
        m_state = std::move(tail.batch.state);
        std::vector<TrajectoryEvent> added = backfillTimestamps(std::move(tail.batch.events));
        m_events.insert(m_events.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
        // Given the joined list, not just the added part, so the new events are handled together
        // with the earlier ones.
        m_events = applyDurations(std::move(m_events));
        m_loadedBytes = m_state.consumed;
        Q_EMIT eventsChanged();
    });
}

} // namespace mirovanti
