// Sessions, panes and view modes.
#include "app/Store/ProjectStore.h"

#include "app/Design/WorkDesignStudioController.h"

#include <QSet>
#include <algorithm>

namespace mirovanti {

namespace {

// "shell", then "shell 2", "shell 3": a title no session of the project has.
QString uniqueTitle(const QString& wanted, const Project& project)
{
    QSet<QString> taken;
    for (const SessionSpec& session : project.sessions)
        taken.insert(session.title);
    if (!taken.contains(wanted))
        return wanted;
    for (int n = 2;; ++n) {
        const QString candidate = wanted + QLatin1Char(' ') + QString::number(n);
        if (!taken.contains(candidate))
            return candidate;
    }
}

} // namespace

std::optional<SessionSpec> ProjectStore::addSession(const SessionSpec::Kind& kind, const std::optional<QString>& title,
                                                    const std::optional<QUuid>& profileID, const QUuid& projectID,
                                                    const std::optional<SessionRole>& role)
{
    const auto current = project(projectID);
    if (!current)
        return std::nullopt;
    SessionSpec spec = SessionSpec::make(uniqueTitle(title.value_or(kind.defaultTitle()), *current), kind, profileID);
    spec.role = role;
    update(projectID, [&](Project& p) { p.sessions.push_back(spec); });
    // Brings a session beyond the visible panes into the focused one.
    selectSession(spec.id, projectID);
    return spec;
}

void ProjectStore::selectSession(const QUuid& sessionID, const QUuid& projectID)
{
    const auto current = project(projectID);
    if (!current)
        return;
    const int focused = focusedPaneIndex(*current);
    update(projectID, [&](Project& p) {
        const int at = indexOfID(p.sessions, sessionID);
        if (at >= paneCount(p.layout))
            std::swap(p.sessions[at], p.sessions[focused]);
    });
    setSelectedSession(projectID, sessionID);
}

std::optional<QUuid> ProjectStore::selectedSessionID(const Project& project) const
{
    const auto it = m_selectedSession.constFind(project.id);
    if (it != m_selectedSession.cend() && indexOfID(project.sessions, *it) >= 0)
        return *it;
    return project.sessions.empty() ? std::nullopt : std::optional(project.sessions.front().id);
}

int ProjectStore::focusedPaneIndex(const Project& project) const
{
    const auto it = m_selectedSession.constFind(project.id);
    if (it == m_selectedSession.cend())
        return 0;
    const int at = indexOfID(project.sessions, *it);
    return at >= 0 && at < paneCount(project.layout) ? at : 0;
}

void ProjectStore::renameSession(const QUuid& sessionID, const QUuid& projectID, const QString& title)
{
    const QString newTitle = title.trimmed();
    if (newTitle.isEmpty())
        return;
    update(projectID, [&](Project& p) {
        if (const int at = indexOfID(p.sessions, sessionID); at >= 0)
            p.sessions[at].title = newTitle;
    });
}

void ProjectStore::closeSession(const QUuid& sessionID, const QUuid& projectID)
{
    const auto current = project(projectID);
    if (!current)
        return;
    const int at = indexOfID(current->sessions, sessionID);
    if (at < 0)
        return;
    // The terminal is asked to stop before observers see the session go.
    Q_EMIT sessionClosing(sessionID);
    std::optional<SessionSpec> next;
    update(projectID, [&](Project& p) { next = removeAndFollow(p.sessions, at); });
    if (m_selectedSession.value(projectID) == sessionID)
        setSelectedSession(projectID, next ? std::optional(next->id) : std::nullopt);
}

void ProjectStore::setLayout(PaneLayout layout, const QUuid& projectID)
{
    update(projectID, [&](Project& p) { p.layout = layout; });
}

void ProjectStore::setViewMode(ProjectViewMode mode, const QUuid& projectID)
{
    const auto current = project(projectID);
    // A remote project has no terminals view.
    if (mode == ProjectViewMode::terminals && current && current->isRemote())
        mode = ProjectViewMode::agent;
    auto& studio = WorkDesignStudioController::shared();
    auto state = studio.state(projectID);
    state.isOpen = false;
    studio.save(state, projectID);
    if (!current || current->viewMode == mode)
        return;
    update(projectID, [&](Project& p) { p.viewMode = mode; });
}

} // namespace mirovanti
