// Engine accounts, engine switches and project tools.
#include "app/Store/ProjectStore.h"


#include <algorithm>

namespace mirovanti {

void ProjectStore::storeProfile(HarnessProvider provider, const std::optional<QUuid>& profileID,
                                const QUuid& projectID)
{
    update(projectID, [&](Project& p) { p.profileID(provider) = profileID; });
    // Only Claude terminals follow the project's account while they run.
    if (provider == HarnessProvider::claude)
        if (const auto updated = project(projectID))
            Q_EMIT claudeProfileApplied(*updated);
}

void ProjectStore::storeAgents(HarnessProvider provider, const std::optional<bool>& on, const QUuid& projectID)
{
    auto current = project(projectID);
    if (!current || current->agents(provider) == on)
        return;
    update(projectID, [&](Project& p) { p.agents(provider) = on; });
    save();
}

void ProjectStore::setAgentDefaults(HarnessModel model, HarnessPermission permission, const QUuid& projectID)
{
    const auto current = project(projectID);
    if (!current || (current->agentModel == model && current->agentPermission == permission))
        return;
    update(projectID, [&](Project& p) {
        p.agentModel = model;
        p.agentPermission = HarnessPermission::bypassPermissions;
    });
}

void ProjectStore::setProfileConnectors(bool on, const QUuid& projectID)
{
    if (const auto current = project(projectID); current && current->profileConnectors == on)
        return;
    if (update(projectID, [&](Project& p) { p.profileConnectors = on; }))
        save();
}

void ProjectStore::addCLI(const ProjectCLIRecord& record, const QUuid& projectID)
{
    update(projectID, [&](Project& p) {
        if (std::none_of(p.clis.begin(), p.clis.end(), [&](const ProjectCLIRecord& r) { return r.id == record.id; }))
            p.clis.push_back(record);
    });
}

void ProjectStore::removeCLI(const QString& cliID, const QUuid& projectID)
{
    update(projectID, [&](Project& p) { std::erase_if(p.clis, [&](const ProjectCLIRecord& r) { return r.id == cliID; }); });
}

void ProjectStore::setCLIAgents(bool agents, const QString& cliID, const QUuid& projectID)
{
    update(projectID, [&](Project& p) {
        const auto it = std::find_if(p.clis.begin(), p.clis.end(), [&](const ProjectCLIRecord& r) { return r.id == cliID; });
        if (it != p.clis.end())
            it->agents = agents;
    });
}

// ---- Folder lookups -----------------------------------------------------------------

namespace {
// The folder itself or anything inside it; the "/" keeps /work/application out of /work/app.
bool holds(const QString& folder, const QString& path)
{
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}
} // namespace

std::optional<QUuid> ProjectStore::profileFor(HarnessProvider provider, const std::optional<QString>& path) const
{
    if (path) {
        const QString wanted = standardizedPath(*path);
        for (const Project& p : m_projects)
            if (holds(p.path, wanted))
                return p.profileID(provider);
    }
    if (m_selectedProjectID)
        if (const auto selected = project(*m_selectedProjectID))
            return selected->profileID(provider);
    return std::nullopt;
}

std::optional<QUuid> ProjectStore::claudeProfileID(const std::optional<QString>& path)
{
    return current() ? current()->profileFor(HarnessProvider::claude, path) : std::nullopt;
}

std::optional<QUuid> ProjectStore::codexProfileID(const std::optional<QString>& path)
{
    return current() ? current()->profileFor(HarnessProvider::codex, path) : std::nullopt;
}

std::optional<QUuid> ProjectStore::geminiProfileID(const std::optional<QString>& path)
{
    return current() ? current()->profileFor(HarnessProvider::gemini, path) : std::nullopt;
}

std::optional<Project> ProjectStore::cliProject(const std::optional<QString>& path)
{
    const ProjectStore* store = current();
    if (!store || !path)
        return std::nullopt;
    const QString wanted = standardizedPath(*path);
    const Project* best = nullptr;
    for (const Project& p : store->m_projects)
        if (holds(standardizedPath(p.path), wanted) && (!best || p.path.size() > best->path.size()))
            best = &p;
    return best ? std::optional(*best) : std::nullopt;
}

} // namespace mirovanti
