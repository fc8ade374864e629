/*
 * Keeps the open canvas project, its chat session and the watches on its design folder, and turns
 * file events into revision signals. Opening first closes whatever was open, then prepares the
 * folder on the host pool and starts watching when the answer comes back. An event travels by
 * queued call to folderChanged, waits in scheduleReload for the burst to end, has the folder
 * listed again by watchFiles and ends in raiseRevision. Tickets guard the opening and the
 * listings, and plain counters guard watches and waits, so results that belong to an earlier state
 * are dropped.
 */
#include "app/Canvas/BrisentaWorkspace.h"

#include "app/Agent/BrisentaAgentSession.h"
#include "app/Brisenta/BrisentaProjects.h"
#include "app/Brisenta/BrisentaStore.h"
#include "core/Brisenta/BrisentaDesign.h"
#include "core/Foundation/Error.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Host/HostFiles.h"
#include "core/Host/LocalHost.h"
#include "core/System/FileWatch.h"

#include <QDateTime>
#include <QTimer>
#include <cmath>

namespace mirovanti {

namespace {

constexpr double smallestBoardHeight = 120;

} // namespace

BrisentaWorkspace& BrisentaWorkspace::shared()
{
    // Never deleted, so the destructor does not run for this instance at exit.
    static BrisentaWorkspace* workspace = new BrisentaWorkspace(BrisentaProjects::shared());
    return *workspace;
}

BrisentaWorkspace::BrisentaWorkspace(BrisentaProjects& projects, QObject* parent)
    : QObject(parent)
    , timer([](std::chrono::milliseconds delay, QObject* context, std::function<void()> work) {
        QTimer::singleShot(delay, Qt::PreciseTimer, context, std::move(work));
    })
    , m_projects(projects)
    , m_session(new BrisentaAgentSession(this))
{
    watchSession();
}

// Call it after each change of m_session: the connection keeps the pointer it was made with, which
// tells a replaced session's late signals from the current one's.
void BrisentaWorkspace::watchSession()
{
    BrisentaAgentSession* session = m_session;
    m_sessionWasBusy = false;
    connect(session, &BrisentaChat::changed, this, [this, session] {
        // Saved as each turn ends; the table is written, never read back.
        const bool busy = session->isBusy();
        // Only the step from busy to idle saves; further changes while idle write nothing.
        if (session == m_session && m_sessionWasBusy && !busy)
            saveSession(*session);
        if (session == m_session)
            m_sessionWasBusy = busy;
    });
}

void BrisentaWorkspace::saveSession(const BrisentaAgentSession& session)
{
    Json items = Json::array();
    QString title;
    for (const BrisentaItem& item : session.items()) {
        // The title is the first user message with visible text, cut to 80 characters: a message
        // of blanks alone simplifies to an empty string, so the next one is tried.
        if (title.isEmpty() && item.kind == BrisentaItem::Kind::userMessage)
            title = item.text.simplified().left(80);
        items.push_back({{"id", item.id.toStdString()},
                         {"kind", toString(item.kind).toStdString()},
                         {"text", item.text.toStdString()},
                         {"name", item.name.toStdString()},
                         {"input", item.input},
                         {"status", toString(item.status).toStdString()},
                         {"result", item.result.toStdString()}});
    }
    Json record = {{"title", title.toStdString()},
                   {"provider", session.provider().toStdString()},
                   {"updatedAt", QDateTime::currentMSecsSinceEpoch()},
                   {"items", items}};
    if (const auto& id = session.claudeSessionID())
        record["claudeId"] = id->toStdString();
    if (m_project)
        record["projectName"] = m_project->name.toStdString();
    if (const auto& args = session.lastSpawnArgs()) {
        if (args->cwd)
            record["cwd"] = args->cwd->toStdString();
        if (args->model)
            record["model"] = args->model->toStdString();
    }
    m_projects.store().upsertSession(record);
}

BrisentaWorkspace::~BrisentaWorkspace()
{
    // The watches go before anything their events would reach.
    stopWatching();
}

void BrisentaWorkspace::open(const BrisentaProject& project)
{
    if (m_project && m_project->id == project.id)
        return;
    // Must come before m_project is set, since it resets it. Switching projects therefore signals
    // projectChanged twice: here with no project, and again once the new folder is ready.
    close();
    m_project = project;
    m_projects.touch(project.id);
    m_projects.setActiveProject(project.id);
    // The design folder is prepared on the host layer's pool: a project's files never hold the window.
    const NewestAnswer::Ticket opening = m_opening.ask();
    // The root is copied because the work runs after open() has returned, when the caller's
    // project may be gone.
    const auto prepare = [root = project.path](HostFiles& files) {
        BrisentaDesign::prepare(root, files);
        return BrisentaDesign::madeDesignDir(root, files);
    };
    receivedBy(this, withHostFiles(LocalHost::sharedHost(), project.path, prepare))
        .then(this, [this, opening](const QString& folder) {
            if (!m_opening.isCurrent(opening))
                return;
            m_designDir = folder;
            Q_EMIT projectChanged();
            startWatching();
        });
}

void BrisentaWorkspace::close()
{
    m_opening.change();
    // The new session is in place before the old one stops, so whatever the old one signals while
    // stopping no longer matches m_session and saves nothing. This happens even when no project
    // was open.
    BrisentaAgentSession* ended = std::exchange(m_session, new BrisentaAgentSession(this));
    watchSession();
    ended->stop();
    ended->deleteLater();
    Q_EMIT sessionChanged();
    stopWatching();
    const bool wasOpen = m_project.has_value();
    m_project.reset();
    m_designDir.reset();
    m_projects.setActiveProject(std::nullopt);
    if (wasOpen)
        Q_EMIT projectChanged();
}

std::optional<QString> BrisentaWorkspace::designDir() const
{
    return m_designDir;
}

void BrisentaWorkspace::report(double height, const QString& artboardID)
{
    // Written as a negation so that NaN is turned away too.
    if (!(height > 0))
        return;
    const double stored = m_boardHeights.value(artboardID, 0);
    if (std::abs(stored - height) <= 1)
        return;
    // With nothing stored, a height of 80 differs from 0 by more than 1 and is kept as 120; with
    // 300 stored, 300.8 is ignored and 302 replaces it.
    m_boardHeights.insert(artboardID, std::max(height, smallestBoardHeight));
    Q_EMIT boardHeightsChanged();
}

void BrisentaWorkspace::noteShotTaken()
{
    ++m_snapshotRevision;
    Q_EMIT snapshotRevisionChanged();
}

void BrisentaWorkspace::startWatching()
{
    if (!m_designDir)
        return;
    const quint64 generation = ++m_watchGeneration;
    try {
        m_watcher = std::make_unique<FileWatch>(*m_designDir, [this, generation](FileWatch::Changes) {
            // Queued so that the reaction never runs inside the watch's own callback, since it may
            // lead to watches being destroyed.
            QMetaObject::invokeMethod(
                this, [this, generation] { folderChanged(generation); }, Qt::QueuedConnection);
        });
    } catch (const SystemError& error) {
        // The canvas still reloads on its own triggers.
        qWarning("Canvas: cannot watch %s: %s", qUtf8Printable(*m_designDir), error.what());
        return;
    }
    // No revision is raised for this first listing: projectChanged has just announced the folder.
    watchFiles(false);
}

void BrisentaWorkspace::stopWatching()
{
    // Events already queued carry the old number: a watch started at 2 is stopped by raising the
    // count to 3, and folderChanged then drops its 2. The listing under way must turn stale as
    // well, because watchEach dereferences m_designDir, which close() resets.
    ++m_watchGeneration;
    m_listing.change();
    m_watcher.reset();
    m_fileWatches.clear();
    m_pendingReload = 0;
}

// Needs both the project and its design folder to be set. A failed listing yields no names, which
// clears the file watches but still raises the revision if asked.
void BrisentaWorkspace::watchFiles(bool raise)
{
    const NewestAnswer::Ticket listing = m_listing.ask();
    // A project's folder: listed without following a link, its regular files only.
    const auto list = [root = m_project->path, folder = *m_designDir](HostFiles& files) {
        QStringList names;
        try {
            for (const HostFileEntry& entry : files.below(root).list(folder))
                if (entry.attributes.kind == HostFileKind::File)
                    names.append(entry.name);
        } catch (const Error&) {
            // The folder's own watch still counts.
        }
        return names;
    };
    receivedBy(this, withHostFiles(LocalHost::sharedHost(), m_project->path, list))
        .then(this, [this, listing, raise](const QStringList& names) {
            if (!m_listing.isCurrent(listing))
                return;
            // Watches are renewed before the signal, so a rewrite that follows the listeners'
            // reaction is already covered.
            watchEach(names);
            if (raise)
                raiseRevision();
        });
}

void BrisentaWorkspace::watchEach(const QStringList& names)
{
    // Reuses the current number instead of raising it, which would silence the folder's own watch.
    const quint64 generation = m_watchGeneration;
    // An entry replaced by a rename is a new file: every watch is made afresh.
    m_fileWatches.clear();
    for (const QString& name : names) {
        try {
            m_fileWatches.insert(name,
                std::make_shared<FileWatch>(
                    *m_designDir + QLatin1Char('/') + name, [this, generation](FileWatch::Changes changes) {
                        if (changes & FileWatch::Write)
                            QMetaObject::invokeMethod(
                                this, [this, generation] { folderChanged(generation); }, Qt::QueuedConnection);
                    }));
        } catch (const SystemError&) {
            // Gone already, or out of watches: the folder's own events still count.
        }
    }
}

void BrisentaWorkspace::folderChanged(quint64 watchGeneration)
{
    if (watchGeneration == m_watchGeneration)
        scheduleReload();
}

// Earlier timers are not cancelled, only outdated. With events at 0 and 200 ms, the first wait
// ends at 350 ms, finds a newer number pending and returns; the second ends at 550 ms and reloads.
// Numbers start at 1, so 0 matches no wait.
void BrisentaWorkspace::scheduleReload()
{
    const quint64 wait = ++m_waits;
    m_pendingReload = wait;
    timer(settleTime, this, [this, wait] {
        if (m_pendingReload != wait)
            return;
        m_pendingReload = 0;
        if (m_watcher)
            watchFiles(true);
        else
            raiseRevision();
    });
}

void BrisentaWorkspace::raiseRevision()
{
    // Not reset when a project closes, so the next project's values continue from the last.
    ++m_revision;
    Q_EMIT revisionChanged();
}

} // namespace mirovanti
