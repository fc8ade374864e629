#include "app/Engines/RemoteRosterPayload.h"

#include "app/Engines/BrainGeminiFamily.h"
#include "app/Engines/BrainModel.h"
#include "app/Engines/EngineAvailability.h"
#include "app/Engines/ProjectEngineRoster.h"
#include "app/Engines/ThreadRoleLabel.h"
#include "app/Host/RemoteEngineAccounts.h"
#include "app/Host/RemoteRosterSync.h"
#include "app/Models/AgyOnlyMode.h"
#include "app/Models/AppSettings.h"
#include "app/Store/ProjectStore.h"
#include "core/Engines/CodexModels.h"
#include "core/Foundation/Defaults.h"

namespace mirovanti::RemoteRoster {

namespace {

const QStringList rosterEfforts {QString(), QStringLiteral("low"), QStringLiteral("medium"), QStringLiteral("high")};

QString catalogLabel(const ThreadRole& role)
{
    if (role.provider == HarnessProvider::gemini)
        for (const BrainGeminiFamily& family : BrainGeminiFamily::group(GeminiModels::catalog(std::nullopt, {}).models))
            if (family.slug == role.model)
                return family.label();
    return roleLabel(role);
}

bool catalogEnabled(HarnessProvider engine, const QUuid& projectID)
{
    switch (engine) {
    case HarnessProvider::claude: {
        // An unset switch, or a project the store does not hold, counts as on.
        const ProjectStore* store = ProjectStore::current();
        const std::optional<Project> project = store ? store->project(projectID) : std::nullopt;
        return AppSettings::shared().claudeAgentsEnabled() && (!project || project->claudeAgents.value_or(true));
    }
    case HarnessProvider::codex: return CodexRoster::enabled(projectID);
    case HarnessProvider::gemini: return GeminiRoster::enabled(projectID);
    }
    return false;
}

QStringList catalogEfforts(const ThreadRole& role)
{
    if (role.provider != HarnessProvider::codex)
        return rosterEfforts;
    return QStringList {QString()} + CodexModels::efforts(role.model, std::nullopt);
}

HostdBrainCatalog catalog(const QUuid& projectID)
{
    HostdBrainCatalog catalog;
    for (const ThreadRole& role : BrainModel::registry())
        catalog.roles.push_back({toString(role.provider), role.model, role.effort, catalogLabel(role),
                                 catalogEnabled(role.provider, projectID), catalogEfforts(role)});
    for (ThreadKind kind : allCases<ThreadKind>())
        catalog.kinds.push_back({toString(kind), label(kind), detailText(kind)});
    for (const auto& [kind, role] : AgyOnlyMode::roles())
        catalog.agyRoles.insert(toString(kind), role.stored());
    return catalog;
}

} // namespace

QMap<QUuid, HostdProjectRoles> payloads(const QString& hostID)
{
    QMap<QUuid, HostdProjectRoles> out;
    if (const ProjectStore* store = ProjectStore::current())
        for (const Project& project : store->projects())
            if (project.hostID == hostID && !out.contains(project.id))
                out.insert(project.id, payload(project));
    return out;
}

HostdProjectRoles payload(const Project& project)
{
    const QString id = uuidText(project.id);
    Defaults& defaults = Defaults::standard();
    HostdProjectRoles roster;
    for (ThreadKind kind : allCases<ThreadKind>())
        if (const std::optional<ThreadRole> resolved = role(kind, project.id))
            roster.roles.insert(toString(kind), resolved->stored());
    for (HarnessProvider engine : allCases<HarnessProvider>())
        if (const std::optional<QString> profile = RemoteEngineAccounts::profileName(engine, project, std::nullopt))
            roster.profiles.insert(toString(engine), *profile);
    roster.profileConnectors = project.profileConnectors.value_or(false);
    roster.catalog = catalog(project.id);
    QMap<QString, double> stamped = stamps(project.id, defaults);
    if (const auto agyOnly = stamped.constFind(QStringLiteral("agyOnly")); agyOnly != stamped.cend()) {
        roster.agyOnlyUpdatedAt = *agyOnly;
        stamped.erase(agyOnly);
    }
    roster.updatedAt = stamped;
    roster.agyOnly = defaults.storedBool(QStringLiteral("agyOnly.") + id).value_or(false);
    if (const auto saved = defaults.storedStringMap(QStringLiteral("projectThreadRoles.") + id + QStringLiteral(".beforeAgyOnly"))) {
        QMap<QString, QString> before;
        for (auto role = saved->begin(); role != saved->end(); ++role)
            before.insert(role.key(), role.value().toString());
        roster.beforeAgyOnly = before;
    }
    return roster;
}

std::optional<ThreadRole> role(ThreadKind kind, const QUuid& projectID)
{
    Defaults& defaults = Defaults::standard();
    const ThreadRole stored = ThreadRole::fromStored(AppSettings::threadRoleRaw(kind, projectID, defaults));
    const bool chosen = AppSettings::hasExplicitThreadRole(kind, projectID, defaults);
    const EngineAvailability::Resolution resolution = EngineAvailability::shared().resolve(
        chosen ? std::optional(stored) : std::nullopt, kind, projectID, {}, !chosen, true, true);
    return resolution.selection ? std::optional(resolution.selection->role) : std::nullopt;
}

std::shared_ptr<RosterChanges> changes()
{
    auto feed = std::make_shared<RosterChanges>();
    RosterChanges* fed = feed.get();
    QObject::connect(&AppSettings::shared(), &AppSettings::changed, fed, [fed] { Q_EMIT fed->changed(); });
    if (ProjectStore* store = ProjectStore::current())
        QObject::connect(store, &ProjectStore::projectsChanged, fed, [fed] { Q_EMIT fed->changed(); });
    return feed;
}

} // namespace mirovanti::RemoteRoster
