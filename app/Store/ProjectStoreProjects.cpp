// Projects, areas, their order, remote projects and moves.
#include "app/Store/ProjectStore.h"

#include "core/Foundation/PathText.h"
#include "app/Host/HostRegistry.h"
#include "core/Host/HostdProjectRecord.h"
#include "app/Host/MoveResult.h"
#include "app/Models/AppSettings.h"

#include <algorithm>

namespace mirovanti {

Project ProjectStore::newProject(const QString& name, const QString& path) const
{
    Project project;
    project.name = name;
    project.path = path;
    project.tint = EnumNames<TintColor>::table[m_projects.size() % std::size(EnumNames<TintColor>::table)].first;
    project.agentModel = enumFromString<HarnessModel>(AppSettings::shared().newProjectModel()).value_or(HarnessModel::opus);
    return project;
}

namespace {

// What an add answers while the store is read-only.
Project refusedProject()
{
    Project refused;
    refused.id = QUuid();
    return refused;
}

} // namespace

Project ProjectStore::addProject(const QString& folder, const std::optional<QString>& name,
                                 const std::optional<QUuid>& areaID)
{
    if (isReadOnly())
        return refusedProject();
    const QString path = standardizedPath(folder);
    if (const auto it = std::find_if(m_projects.begin(), m_projects.end(), [&](const Project& p) { return p.path == path; });
        it != m_projects.end()) {
        setSelectedProjectID(it->id);
        return *it;
    }
    Project project = newProject(name.value_or(lastPathComponent(folder)), path);
    project.areaID = areaID;
    project.sessions.push_back(AppSettings::shared().autoClaudeSession()
                                   ? SessionSpec::make(QStringLiteral("claude"), SessionSpec::Kind::claude())
                                   : SessionSpec::make(QStringLiteral("shell"), SessionSpec::Kind::shell()));
    editProjects([&](std::vector<Project>& list) { list.push_back(project); });
    setSelectedProjectID(project.id);
    setSelectedSession(project.id, project.sessions.front().id);
    return project;
}

void ProjectStore::removeProject(const QUuid& id)
{
    const auto i = index(id);
    if (!i || isReadOnly())
        return;
    const Project project = m_projects[*i];
    if (project.hostID) {
        // The host's own listing must not bring it back.
        m_dismissedRemoteIDs[*project.hostID].insert(project.id);
        m_dismissedRemotePaths[*project.hostID].insert(standardizedPath(project.path));
    }
    Q_EMIT projectClosing(project);
    Q_EMIT projectForgotten(project.id);
    editProjects([&](std::vector<Project>& list) { std::erase_if(list, [&](const Project& p) { return p.id == id; }); });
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

bool ProjectStore::changeArea(const QUuid& id, const std::function<void(Area&)>& change)
{
    const int at = indexOfID(m_areas, id);
    if (at < 0)
        return false;
    editAreas([&](std::vector<Area>& list) { change(list[at]); });
    return true;
}

void ProjectStore::renameArea(const QUuid& id, const QString& name)
{
    const QString newName = name.trimmed();
    if (!newName.isEmpty())
        changeArea(id, [&](Area& a) { a.name = newName; });
}

void ProjectStore::setAreaSymbol(const QString& symbol, const QUuid& id)
{
    changeArea(id, [&](Area& a) { a.symbol = symbol; });
}

void ProjectStore::setAreaCollapsed(bool collapsed, const QUuid& id)
{
    if (const auto current = area(id); current && current->isCollapsed != collapsed)
        changeArea(id, [&](Area& a) { a.isCollapsed = collapsed; });
}

void ProjectStore::setAreaTint(TintColor tint, const QUuid& id)
{
    changeArea(id, [&](Area& a) { a.tint = tint; });
}

void ProjectStore::removeArea(const QUuid& id)
{
    if (std::any_of(m_projects.begin(), m_projects.end(), [&](const Project& p) { return p.areaID == id; })) {
        editProjects([&](std::vector<Project>& list) {
            for (Project& p : list)
                if (p.areaID == id)
                    p.areaID.reset();
        });
    }
    editAreas([&](std::vector<Area>& list) { std::erase_if(list, [&](const Area& a) { return a.id == id; }); });
}

void ProjectStore::moveProject(const QUuid& id, const std::optional<QUuid>& areaID)
{
    const auto i = index(id);
    if (!i || isReadOnly())
        return;
    editProjects([&](std::vector<Project>& list) { list[*i].areaID = areaID; });
}

bool ProjectStore::moveProject(const QUuid& id, const std::optional<QUuid>& areaID, const std::optional<QUuid>& beforeID)
{
    const auto from = index(id);
    if (!from || isReadOnly())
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
    editProjects([&](std::vector<Project>& list) {
        Project moving = std::move(list[*from]);
        list.erase(list.begin() + *from);
        moving.areaID = areaID;
        auto at = list.end();
        if (beforeID) {
            at = list.begin() + indexOfID(list, *beforeID);
        } else {
            const auto last = std::find_if(list.rbegin(), list.rend(), [&](const Project& p) { return p.areaID == areaID; });
            if (last != list.rend())
                at = last.base();
        }
        list.insert(at, std::move(moving));
    });
    return true;
}

// ---- Remote projects and moves ------------------------------------------------------

void ProjectStore::registerWithHost(const Project& project)
{
    const QPointer<HostSessionBinding> binding = HostRegistry::shared().sessionBindings.value(*project.hostID);
    if (!binding)
        return;
    QMetaObject::invokeMethod(
        binding, [binding, project] { binding->registerProject(project); }, Qt::QueuedConnection);
}

Project ProjectStore::addRemoteProject(const QString& hostID, const QString& path, const QString& name,
                                       const std::optional<QUuid>& areaID)
{
    if (isReadOnly())
        return refusedProject();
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
    editProjects([&](std::vector<Project>& list) { list.push_back(project); });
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

    if (isReadOnly())
        return std::nullopt;
    const auto it = std::find_if(m_projects.begin(), m_projects.end(), [&](const Project& p) {
        return p.hostID == hostID && standardizedPath(p.path) == listedPath;
    });
    if (it != m_projects.end()) {
        // Adopt the hand-added entry under the host's own id.
        const QUuid oldID = it->id;
        m_dismissedRemoteIDs[hostID].insert(oldID);
        Project result;
        editProjects([&](std::vector<Project>& list) {
            Project& adopted = list[it - m_projects.begin()];
            adopted.id = record.id;
            adopted.path = listedPath;
            adopted.name = record.name;
            result = adopted;
        });
        if (m_selectedProjectID == oldID)
            setSelectedProjectID(record.id);
        rekeyMemoryState(oldID, record.id);
        return result;
    }

    Project project = newProject(record.name, listedPath);
    project.id = record.id;
    project.hostID = hostID;
    editProjects([&](std::vector<Project>& list) { list.push_back(project); });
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
    editProjects([&](std::vector<Project>& list) { list[*i] = moved; });
    rekeyMemoryState(old.id, std::nullopt);
    setSelectedProjectID(moved.id);
    setSelectedSession(moved.id, std::nullopt);
    registerWithHost(moved);
    return moved;
}

} // namespace mirovanti
