// Projects, areas, their order, remote projects and moves.
#include "Store/ProjectStore.h"

#include "Host/HostRegistry.h"
#include "Host/HostdProjectRecord.h"
#include "Host/MoveResult.h"
#include "Models/AppSettings.h"

#include <algorithm>

namespace mirovanti {

namespace {

QString lastPathComponent(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

Project ProjectStore::newProject(const QString& name, const QString& path) const
{
    Project project;
    project.name = name;
    project.path = path;
    project.tint = EnumNames<TintColor>::table[m_projects.size() % std::size(EnumNames<TintColor>::table)].first;
    project.agentModel = enumFromString<HarnessModel>(AppSettings::shared().newProjectModel).value_or(HarnessModel::Opus);
    return project;
}

Project ProjectStore::addProject(const QString& folder, const std::optional<QString>& name,
                                 const std::optional<QUuid>& areaID)
{
    const QString path = standardizedPath(folder);
    if (const auto it = std::find_if(m_projects.begin(), m_projects.end(), [&](const Project& p) { return p.path == path; });
        it != m_projects.end()) {
        setSelectedProjectID(it->id);
        return *it;
    }
    Project project = newProject(name.value_or(lastPathComponent(folder)), path);
    project.areaID = areaID;
    project.sessions.push_back(AppSettings::shared().autoClaudeSession
                                   ? SessionSpec::make(QStringLiteral("claude"), SessionSpec::Kind::claude())
                                   : SessionSpec::make(QStringLiteral("shell"), SessionSpec::Kind::shell()));
    auto projects = m_projects;
    projects.push_back(project);
    setProjects(std::move(projects));
    setSelectedProjectID(project.id);
    setSelectedSession(project.id, project.sessions.front().id);
    return project;
}

void ProjectStore::removeProject(const QUuid& id)
{
    const auto i = index(id);
    if (!i)
        return;
    const Project project = m_projects[*i];
    if (project.hostID) {
        // The host's own listing must not bring it back.
        m_dismissedRemoteIDs[*project.hostID].insert(project.id);
        m_dismissedRemotePaths[*project.hostID].insert(standardizedPath(project.path));
    }
    Q_EMIT projectClosing(project);
    Q_EMIT projectForgotten(project.id);
    auto projects = m_projects;
    std::erase_if(projects, [&](const Project& p) { return p.id == id; });
    setProjects(std::move(projects));
    rekeyMemoryState(id, std::nullopt);
    if (m_selectedProjectID == id)
        setSelectedProjectID(m_projects.empty() ? std::nullopt : std::optional(m_projects.front().id));
}

void ProjectStore::rename(const QUuid& id, const QString& name)
{
    const QString newName = name.trimmed();
    if (newName.isEmpty())
        return;
    update(id, [&](Project& p) { p.name = newName; });
}

void ProjectStore::setPinned(bool pinned, const QUuid& id)
{
    update(id, [&](Project& p) { p.isPinned = pinned; });
}

void ProjectStore::setTint(TintColor tint, const QUuid& id)
{
    update(id, [&](Project& p) { p.tint = tint; });
}

std::vector<Project> ProjectStore::projects(const std::optional<QUuid>& areaID) const
{
    std::vector<Project> inArea;
    std::copy_if(m_projects.begin(), m_projects.end(), std::back_inserter(inArea),
                 [&](const Project& p) { return p.areaID == areaID; });
    return inArea;
}

namespace {
// Changes the first area with the id; false when there is none.
bool changeArea(std::vector<Area>& areas, const QUuid& id, const std::function<void(Area&)>& change)
{
    const auto it = std::find_if(areas.begin(), areas.end(), [&](const Area& a) { return a.id == id; });
    if (it == areas.end())
        return false;
    change(*it);
    return true;
}
} // namespace

void ProjectStore::renameArea(const QUuid& id, const QString& name)
{
    const QString newName = name.trimmed();
    auto areas = m_areas;
    if (!newName.isEmpty() && changeArea(areas, id, [&](Area& a) { a.name = newName; }))
        setAreas(std::move(areas));
}

void ProjectStore::setAreaSymbol(const QString& symbol, const QUuid& id)
{
    auto areas = m_areas;
    if (changeArea(areas, id, [&](Area& a) { a.symbol = symbol; }))
        setAreas(std::move(areas));
}

void ProjectStore::setAreaCollapsed(bool collapsed, const QUuid& id)
{
    const auto current = area(id);
    if (!current || current->isCollapsed == collapsed)
        return;
    auto areas = m_areas;
    changeArea(areas, id, [&](Area& a) { a.isCollapsed = collapsed; });
    setAreas(std::move(areas));
}

void ProjectStore::setAreaTint(TintColor tint, const QUuid& id)
{
    auto areas = m_areas;
    if (changeArea(areas, id, [&](Area& a) { a.tint = tint; }))
        setAreas(std::move(areas));
}

void ProjectStore::removeArea(const QUuid& id)
{
    auto projects = m_projects;
    bool changed = false;
    for (Project& p : projects) {
        if (p.areaID == id) {
            p.areaID.reset();
            changed = true;
        }
    }
    if (changed)
        setProjects(std::move(projects));
    auto areas = m_areas;
    std::erase_if(areas, [&](const Area& a) { return a.id == id; });
    setAreas(std::move(areas));
}

void ProjectStore::moveProject(const QUuid& id, const std::optional<QUuid>& areaID)
{
    const auto i = index(id);
    if (!i)
        return;
    auto projects = m_projects;
    projects[*i].areaID = areaID;
    setProjects(std::move(projects));
}

bool ProjectStore::moveProject(const QUuid& id, const std::optional<QUuid>& areaID, const std::optional<QUuid>& beforeID)
{
    const auto from = index(id);
    if (!from)
        return false;
    if (areaID && !area(areaID))
        return false;
    if (beforeID) {
        const auto before = index(*beforeID);
        if (!before || m_projects[*before].areaID != areaID)
            return false;
        if (*beforeID == id)
            return true;
    }
    auto projects = m_projects;
    Project moving = projects[*from];
    projects.erase(projects.begin() + *from);
    moving.areaID = areaID;
    auto at = projects.end();
    if (beforeID) {
        at = std::find_if(projects.begin(), projects.end(), [&](const Project& p) { return p.id == *beforeID; });
    } else {
        const auto last = std::find_if(projects.rbegin(), projects.rend(), [&](const Project& p) { return p.areaID == areaID; });
        if (last != projects.rend())
            at = last.base();
    }
    projects.insert(at, std::move(moving));
    setProjects(std::move(projects));
    return true;
}

// ---- Remote projects and moves ------------------------------------------------------

void ProjectStore::registerWithHost(const Project& project)
{
    const QPointer<RemoteSessionBinding> binding = HostRegistry::shared().sessionBindings.value(*project.hostID);
    if (!binding)
        return;
    QMetaObject::invokeMethod(
        binding, [binding, project] { binding->registerProject(project); }, Qt::QueuedConnection);
}

Project ProjectStore::addRemoteProject(const QString& hostID, const QString& path, const QString& name,
                                       const std::optional<QUuid>& areaID)
{
    if (const auto it = std::find_if(m_projects.begin(), m_projects.end(),
                                     [&](const Project& p) { return p.hostID == hostID && p.path == path; });
        it != m_projects.end()) {
        const Project existing = *it;
        registerWithHost(existing);
        setSelectedProjectID(existing.id);
        return existing;
    }
    Project project = newProject(name, path);
    project.areaID = areaID;
    project.hostID = hostID;
    auto projects = m_projects;
    projects.push_back(project);
    setProjects(std::move(projects));
    setSelectedProjectID(project.id);
    setSelectedSession(project.id, std::nullopt);
    registerWithHost(project);
    return project;
}

std::optional<Project> ProjectStore::importRemoteProject(const HostdProjectRecord& record, const QString& hostID)
{
    const QString listedPath = standardizedPath(record.path);
    if (m_dismissedRemoteIDs.value(hostID).contains(record.id) || m_dismissedRemotePaths.value(hostID).contains(listedPath))
        return std::nullopt;
    if (const auto i = index(record.id))
        return m_projects[*i].hostID == hostID ? std::optional(m_projects[*i]) : std::nullopt;

    const auto it = std::find_if(m_projects.begin(), m_projects.end(), [&](const Project& p) {
        return p.hostID == hostID && standardizedPath(p.path) == listedPath;
    });
    if (it != m_projects.end()) {
        // Adopt the hand-added entry under the host's own id.
        const QUuid oldID = it->id;
        m_dismissedRemoteIDs[hostID].insert(oldID);
        auto projects = m_projects;
        Project& adopted = projects[it - m_projects.begin()];
        adopted.id = record.id;
        adopted.path = listedPath;
        adopted.name = record.name;
        const Project result = adopted;
        setProjects(std::move(projects));
        if (m_selectedProjectID == oldID)
            setSelectedProjectID(record.id);
        rekeyMemoryState(oldID, record.id);
        return result;
    }

    Project project = newProject(record.name, listedPath);
    project.id = record.id;
    project.hostID = hostID;
    auto projects = m_projects;
    projects.push_back(project);
    setProjects(std::move(projects));
    return project;
}

std::optional<Project> ProjectStore::completeMove(const QUuid& id, const QString& hostID, const QString& path,
                                                  const MoveResult& result)
{
    const auto i = index(id);
    if (!i)
        return std::nullopt;
    const Project old = m_projects[*i];
    const QDateTime now = QDateTime::currentDateTimeUtc();

    Project moved;
    moved.id = result.projectID;
    moved.name = old.name;
    moved.tint = old.tint;
    moved.isPinned = old.isPinned;
    moved.areaID = old.areaID;
    moved.browserAddress = old.browserAddress;
    moved.claudeProfileID = old.claudeProfileID;
    moved.codexProfileID = old.codexProfileID;
    moved.geminiProfileID = old.geminiProfileID;
    moved.designProjectID = old.designProjectID;
    moved.teamID = old.teamID;
    moved.agentModel = old.agentModel;
    moved.claudeAgents = old.claudeAgents;
    moved.codexAgents = old.codexAgents;
    moved.geminiAgents = old.geminiAgents;
    moved.path = path;
    moved.hostID = hostID;
    moved.createdAt = now;
    moved.movedFromPath = old.path;
    moved.movedFromProjectID = old.id;
    moved.movedAt = now;

    Q_EMIT projectClosing(old);
    auto projects = m_projects;
    projects[*i] = moved;
    setProjects(std::move(projects));
    rekeyMemoryState(old.id, std::nullopt);
    setSelectedProjectID(moved.id);
    setSelectedSession(moved.id, std::nullopt);
    registerWithHost(moved);
    return moved;
}

} // namespace mirovanti
