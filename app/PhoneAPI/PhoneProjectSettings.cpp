#include "app/PhoneAPI/PhoneProjectSettings.h"

#include "app/Harness/HarnessSession.h"
#include "app/Harness/ProjectEngineChoice.h"
#include "app/Models/EngineProfileStore.h"
#include "app/Models/Project.h"
#include "app/Store/ProjectStore.h"

#include <algorithm>

namespace mirovanti::PhoneProjectSettings {

namespace {

const Project* settingsProject(const PhoneRequest& request)
{
    const ProjectStore* store = ProjectStore::current();
    const std::optional<QString> named = request.string("project");
    if (!store || !named)
        return nullptr;
    for (const Project& project : store->projects())
        if (uuidText(project.id) == *named || project.name == *named)
            return &project;
    return nullptr;
}

std::optional<QString> bodyMember(const Json& body, const char* name)
{
    const auto member = body.find(name);
    if (member == body.end() || !member->is_string())
        return std::nullopt;
    return QString::fromStdString(member->get<std::string>());
}

} // namespace

PhoneResponse changeProfile(const PhoneRequest& request)
{
    if (request.method != QLatin1String("POST"))
        return PhoneResponse::error(405, QStringLiteral("Use POST"));
    ProjectStore* store = ProjectStore::current();
    const Project* project = settingsProject(request);
    if (!store || !project)
        return PhoneResponse::notFound();
    const std::optional<QString> engine = bodyMember(request.json, "engine");
    const std::optional<QString> profileText = bodyMember(request.json, "profileID");
    const QUuid profileID = profileText ? QUuid::fromString(*profileText) : QUuid();
    if (!engine || profileID.isNull())
        return PhoneResponse::error(400, QStringLiteral("engine and profileID are required"));
    const std::optional<QString> scopeText = bodyMember(request.json, "scope");
    const std::optional<EngineProfileSwitch::Scope> scope
        = scopeText ? enumFromString<EngineProfileSwitch::Scope>(*scopeText) : EngineProfileSwitch::Scope::conversation;
    if (!scope)
        return PhoneResponse::error(400, QStringLiteral("Unknown scope"));
    const std::optional<HarnessProvider> provider = enumFromString<HarnessProvider>(*engine);
    if (!provider)
        return PhoneResponse::error(400, QStringLiteral("Unknown engine"));
    const EngineProfileStore& profiles = EngineProfileStore::of(*provider);
    if (std::none_of(profiles.profiles().begin(), profiles.profiles().end(),
            [&profileID](const EngineProfile& profile) { return profile.id == profileID; }))
        return PhoneResponse::error(400, QStringLiteral("Unknown profile"));
    if (*scope == EngineProfileSwitch::Scope::conversation) {
        const HarnessSession* current = HarnessSession::existing(project->id);
        if (current && current->provider() == *provider && current->isBusy())
            return PhoneResponse::error(409, QStringLiteral("Stop the running turn before switching accounts."));
    }
    const std::optional<QUuid> chosen
        = profileID == profiles.defaultProfileID() ? std::nullopt : std::optional<QUuid>(profileID);
    ProjectEngineChoice::setProfile(*store, *provider, chosen, project->id, true, *scope);
    return PhoneResponse::ok({ { "ok", true } });
}

} // namespace mirovanti::PhoneProjectSettings
