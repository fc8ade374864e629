// Sessions, panes and view modes.
#include "Store/ProjectStore.h"

#include "Design/WorkDesignStudioController.h"

#include <QSet>
#include <algorithm>

namespace mirovanti {

namespace {

int sessionIndex(const Project& project, const QUuid& sessionID)
{
    const auto& sessions = project.sessions;
    const auto it = std::find_if(sessions.begin(), sessions.end(), [&](const SessionSpec& s) { return s.id == sessionID; });
    return it == sessions.end() ? -1 : int(it - sessions.begin());
}

// "shell", then "shell 2", "shell 3": a title no session of the project has.
QString uniqueTitle(const QString& wanted, const Project& project)
{
    QSet<QString> taken;
    for (const SessionSpec& session : project.sessions)
        taken.insert(session.title);
    if (!taken.contains(wanted))
        return wanted;
    for (int n = 2;; ++n) {
        const QString candidate = QStringLiteral("%1 %2").arg(wanted).arg(n);
        if (!taken.contains(candidate))
            return candidate;
    }
}

} // namespace

std::optional<SessionSpec> ProjectStore::addSession(const SessionSpec::Kind& kind, const std::optional<QString>& title,
                                                    const std::optional<QUuid>& profileID, const QUuid& projectID)
{
    const auto current = project(projectID);
    if (!current)
        return std::nullopt;
    const SessionSpec spec = SessionSpec::make(uniqueTitle(title.value_or(kind.defaultTitle()), *current), kind, profileID);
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
        const int at = sessionIndex(p, sessionID);
        if (at >= paneCount(p.layout))
            std::swap(p.sessions[at], p.sessions[focused]);
    });
    setSelectedSession(projectID, sessionID);
}

std::optional<QUuid> ProjectStore::selectedSessionID(const Project& project) const
{
    const auto it = m_selectedSession.constFind(project.id);
    if (it != m_selectedSession.cend() && sessionIndex(project, *it) >= 0)
        return *it;
    return project.sessions.empty() ? std::nullopt : std::optional(project.sessions.front().id);
}

int ProjectStore::focusedPaneIndex(const Project& project) const
{
    const auto it = m_selectedSession.constFind(project.id);
    if (it == m_selectedSession.cend())
        return 0;
    const int at = sessionIndex(project, *it);
    return at >= 0 && at < paneCount(project.layout) ? at : 0;
}

void ProjectStore::renameSession(const QUuid& sessionID, const QUuid& projectID, const QString& title)
{
    const QString newTitle = title.trimmed();
    if (newTitle.isEmpty())
        return;
    update(projectID, [&](Project& p) {
        if (const int at = sessionIndex(p, sessionID); at >= 0)
            p.sessions[at].title = newTitle;
    });
}

void ProjectStore::closeSession(const QUuid& sessionID, const QUuid& projectID)
{
    const auto current = project(projectID);
    if (!current)
        return;
    const int at = sessionIndex(*current, sessionID);
    if (at < 0)
        return;
    // The terminal is asked to stop before observers see the session go.
    Q_EMIT sessionClosing(sessionID);
    update(projectID, [&](Project& p) { p.sessions.erase(p.sessions.begin() + at); });
    if (m_selectedSession.value(projectID) != sessionID)
        return;
    const auto remaining = project(projectID)->sessions;
    if (remaining.empty())
        setSelectedSession(projectID, std::nullopt);
    else
        setSelectedSession(projectID, remaining[std::min<std::size_t>(at, remaining.size() - 1)].id);
}

void ProjectStore::setLayout(PaneLayout layout, const QUuid& projectID)
{
    update(projectID, [&](Project& p) { p.layout = layout; });
}

void ProjectStore::setViewMode(ProjectViewMode mode, const QUuid& projectID)
{
    const auto current = project(projectID);
    // A remote project has no terminals view.
    if (mode == ProjectViewMode::Terminals && current && current->isRemote())
        mode = ProjectViewMode::Agent;
    auto& studio = WorkDesignStudioController::shared();
    auto state = studio.state(projectID);
    state.isOpen = false;
    studio.save(state, projectID);
    if (!current || current->viewMode == mode)
        return;
    update(projectID, [&](Project& p) { p.viewMode = mode; });
}

} // namespace mirovanti
