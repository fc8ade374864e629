// The sidebar's view state, lists and activity model.
#include "app/Views/Sidebar/SidebarModel.h"

#include "core/Agent/BuildJob.h"
#include "app/Harness/Workspaces/DesignWorkspace.h"
#include "core/Foundation/Defaults.h"
#include "core/Foundation/Json.h"
#include "app/Harness/Session/HarnessPanels.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Harness/Parts/HarnessThreads.h"
#include "app/Models/AppSettings.h"
#include "app/Store/ProjectStore.h"
#include "app/Terminal/TerminalController.h"
#include "app/Terminal/TerminalRegistry.h"

#include <algorithm>

namespace mirovanti {

// Two paths lead to refreshActiveSessions(). Changes of the store and the terminals go through
// scheduleRefresh() and its debounce, while the conversation registry's signal and the expiry
// timer reach it without one. Both timers are single shot, so each needs a new start before it can
// fire again.
SidebarModel::SidebarModel(ProjectStore& store, TerminalRegistry& terminals, AppSettings& settings, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_terminals(terminals)
    , m_settings(settings)
{
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(refreshDebounceMs);
    connect(&m_debounce, &QTimer::timeout, this, &SidebarModel::refreshActiveSessions);
    m_expiry.setSingleShot(true);
    connect(&m_expiry, &QTimer::timeout, this, &SidebarModel::refreshActiveSessions);

    // Queued even within one thread: the rebuild runs from the event loop, after the code that
    // emitted the signal has returned, and not in the middle of its change.
    connect(&HarnessThreads::shared(), &HarnessThreads::revisionChanged, this, &SidebarModel::refreshActiveSessions,
            Qt::QueuedConnection);
    connect(&terminals, &TerminalRegistry::changed, this, &SidebarModel::scheduleRefresh);
    // One loop can hold these signals because their member pointers share a type; a signal with
    // other parameters needs its own connect.
    for (auto signal : {&ProjectStore::projectsChanged, &ProjectStore::areasChanged, &ProjectStore::generalChanged,
                        &ProjectStore::selectedProjectIDChanged, &ProjectStore::selectedSessionChanged,
                        &ProjectStore::presentationChanged})
        connect(&store, signal, this, &SidebarModel::scheduleRefresh);
}

void SidebarModel::scheduleRefresh()
{
    // Starting a running timer restarts it, so a burst of changes ends in one refresh, 50 ms after
    // the last of them.
    m_debounce.start();
}

// ---- View state ----------------------------------------------------------------------

void SidebarModel::togglePinned()
{
    m_pinnedCollapsed = !m_pinnedCollapsed;
    Q_EMIT changed();
}

void SidebarModel::setQuery(const QString& query)
{
    // The comparison is exact, so going from "ab" to "AB" still emits although the filter ignores
    // case.
    if (query == m_query)
        return;
    m_query = query;
    Q_EMIT changed();
}

// ---- Lists -----------------------------------------------------------------------------

bool SidebarModel::passesFilter(const Project& project) const
{
    // Used as typed, surrounding spaces included.
    return m_query.isEmpty() || project.name.contains(m_query, Qt::CaseInsensitive)
        || project.displayPath().contains(m_query, Qt::CaseInsensitive);
}

std::vector<Project> SidebarModel::projects(const std::optional<QUuid>& areaID) const
{
    std::vector<Project> listed = m_store.projects(areaID);
    std::erase_if(listed, [this](const Project& p) { return !passesFilter(p); });
    return listed;
}

std::vector<Project> SidebarModel::pinnedProjects() const
{
    std::vector<Project> pinned;
    for (const Project& p : m_store.projects())
        if (p.isPinned && passesFilter(p))
            pinned.push_back(p);
    return pinned;
}

// Reads the entries of the last refresh. A project the store gained since then has no key yet and
// is left out until the next one.
std::vector<Project> SidebarModel::activeProjects() const
{
    std::vector<Project> active;
    for (const Project& p : m_store.projects()) {
        const auto entry = m_activeSessions.constFind(p.id);
        if (passesFilter(p) && entry != m_activeSessions.cend() && !entry->empty())
            active.push_back(p);
    }
    return active;
}

bool SidebarModel::hasAnyVisibleProject() const
{
    return std::any_of(m_store.projects().begin(), m_store.projects().end(),
                       [this](const Project& p) { return passesFilter(p); });
}

// ---- Activity ----------------------------------------------------------------------------

std::optional<QDateTime> SidebarModel::nextWaitingExpiry() const
{
    // Stays empty when no entry carries an expiry, which leaves the expiry timer unarmed.
    std::optional<QDateTime> earliest;
    for (const auto& entries : m_activeSessions)
        for (const SidebarSessionItem& item : entries)
            if (item.expiresAt && (!earliest || *item.expiresAt < *earliest))
                earliest = item.expiresAt;
    return earliest;
}

void SidebarModel::refreshActiveSessions()
{
    // This run covers whatever a pending debounce was waiting for.
    m_debounce.stop();
    QHash<QUuid, std::vector<HarnessSession*>> designsByProject;
    for (HarnessSession* session : DesignWorkspace::liveSessions())
        if (session->designContext)
            designsByProject[session->designContext->workProjectID].push_back(session);
    // A fixed order by id: the lists are compared element by element below, so the order in which
    // live sessions happen to arrive should not count as a change.
    for (auto& designs : designsByProject)
        std::sort(designs.begin(), designs.end(),
                  [](const HarnessSession* a, const HarnessSession* b) { return uuidText(a->id) < uuidText(b->id); });

    // Taken once, so that all projects are judged against the same moment.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto isLive = [this](const QUuid& id) {
        const TerminalController* controller = m_terminals.existingController(id);
        return controller && controller->isRunning();
    };
    // Built from nothing, so projects gone from the store drop out, and each remaining one gets a
    // key even when its list is empty.
    QHash<QUuid, std::vector<SidebarSessionItem>> rebuilt;
    for (const Project& project : m_store.projects())
        // Terminals are counted on the rows, never listed as entries.
        rebuilt.insert(project.id, SidebarSessions::items(HarnessSession::conversations(project.id),
                                                          designsByProject.value(project.id), {}, isLive, now));
    // Must come before the move, which replaces the old lists.
    const bool differs = rebuilt != m_activeSessions;
    m_activeSessions = std::move(rebuilt);
    // Needs the new lists in place, since it reads m_activeSessions. It runs even when nothing
    // differs, because a timer that has just fired is no longer armed.
    armExpiryTimer();
    if (differs)
        Q_EMIT changed();
}

void SidebarModel::armExpiryTimer()
{
    const std::optional<QDateTime> next = nextWaitingExpiry();
    // Keeps a running timer whose expiry is unchanged. The isActive() test matters after a firing:
    // if the same expiry is still the earliest, the timer has to be started again.
    if (next == m_expiryKey && (m_expiry.isActive() || !next))
        return;
    m_expiryKey = next;
    m_expiry.stop();
    if (!next)
        return;
    // A second after the expiry, so the entry is past its window for sure.
    const qint64 wait = std::max<qint64>(0, QDateTime::currentDateTimeUtc().msecsTo(*next)) + 1000;
    // An expiry 4 s ahead waits 5000 ms; one 3 s past gives -3000, raised to 0, and waits 1000 ms.
    // The upper bound keeps the value within the int QTimer takes; a timer cut short this way
    // merely refreshes early and is armed again.
    m_expiry.start(int(std::min<qint64>(wait, std::numeric_limits<int>::max())));
}

QSet<QString> SidebarModel::collapsedIDs() const
{
    QSet<QString> ids;
    const QString stored = m_settings.defaults().storedString(collapsedActiveProjectsKey).value_or(QString());
    // Skipping empty parts matters for a missing or empty setting, which would otherwise split
    // into one empty id.
    for (const QString& piece : stored.split(QLatin1Char(','), Qt::SkipEmptyParts))
        ids.insert(piece);
    return ids;
}

// Only folded projects are stored, so one never touched counts as expanded. The setting is read
// anew on each call.
bool SidebarModel::isExpanded(const QUuid& projectID) const
{
    return !collapsedIDs().contains(uuidText(projectID));
}

void SidebarModel::setExpanded(const QUuid& projectID, bool expanded)
{
    QSet<QString> ids = collapsedIDs();
    if (expanded)
        ids.remove(uuidText(projectID));
    else
        ids.insert(uuidText(projectID));
    // A QSet has no fixed order; sorting makes the same folds give the same stored text.
    QStringList sorted(ids.begin(), ids.end());
    sorted.sort();
    m_settings.defaults().setValue(collapsedActiveProjectsKey, sorted.join(QLatin1Char(',')));
    Q_EMIT changed();
}

ProjectRowActivity SidebarModel::rowActivity(const Project& project, const std::vector<SidebarSessionItem>* activity,
                                             bool hasDisclosure) const
{
    ProjectRowActivity figures;
    // The Active section's row never reports itself selected; the project's row elsewhere does.
    figures.isSelected = !hasDisclosure && m_store.selectedProjectID() == project.id;
    const auto entry = m_activeSessions.constFind(project.id);
    if (!hasDisclosure && entry != m_activeSessions.cend() && !entry->empty())
        return figures; // the Active section's row carries the figures
    if (activity) {
        // Terminals are not listed as entries: the count is the registry's.
        figures.liveCount = m_terminals.liveCount(project);
        // A working conversation counts itself and its threads: one with 2 threads and one with
        // none give 3 + 1 = 4. Terminal entries add nothing here, but a waiting or failed entry of
        // any destination marks the row as waiting.
        for (const SidebarSessionItem& item : *activity) {
            if (item.destination != SidebarSessionItem::Destination::terminal
                && item.status == SidebarSessionItem::Status::working)
                figures.agentCount += 1 + item.threadCount;
            if (item.status == SidebarSessionItem::Status::waiting || item.status == SidebarSessionItem::Status::failed)
                figures.isWaiting = true;
        }
    } else {
        // Without a list of entries, the figures come straight from the registry and the sessions.
        figures.liveCount = m_terminals.liveCount(project);
        figures.agentCount = HarnessSession::workingCount(project.id);
        figures.isWaiting = HarnessSession::waitingSince(project.id, QDateTime::currentDateTimeUtc()).has_value();
    }
    return figures;
}

namespace {

void showWorkSection(AppSettings& settings)
{
    settings.setAppSectionName(QStringLiteral("work"));
}

} // namespace

// The work section and the project are selected first, then the destination is opened within them.
void SidebarModel::open(const SidebarSessionItem& item, const Project& project)
{
    showWorkSection(m_settings);
    m_store.setSelectedProjectID(project.id);
    switch (item.destination) {
    case SidebarSessionItem::Destination::agent:
        m_store.setViewMode(ProjectViewMode::agent, project.id);
        HarnessSession::select(item.id, project.id);
        break;
    case SidebarSessionItem::Destination::design:
        DesignWorkspace::openLiveSession(item.id, project.id);
        break;
    case SidebarSessionItem::Destination::terminal:
        m_store.setViewMode(ProjectViewMode::agent, project.id);
        m_store.selectSession(item.id, project.id);
        // The panel is opened under the id of the project's session; item.id names the terminal
        // selected in the store just before.
        HarnessPanels::shared().open(HarnessPanels::Panel::terminal, HarnessSession::session(project).id);
        break;
    }
}

void SidebarModel::openBuildJob(const Project& project, const BuildJob& job)
{
    showWorkSection(m_settings);
    m_store.setSelectedProjectID(project.id);
    // A job with no thread id, or one that does not parse, still shows its project and stops
    // there.
    const std::optional<QUuid> thread = job.threadID ? parseUuid(*job.threadID) : std::nullopt;
    if (!thread)
        return;
    HarnessSession::sessions(project);
    HarnessSession::select(*thread, project.id);
}

} // namespace mirovanti
