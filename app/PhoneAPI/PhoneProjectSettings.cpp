#include "app/PhoneAPI/PhoneProjectSettings.h"

#include "app/Harness/Session/HarnessSession.h"
#include "app/Harness/Commands/ManagerGit.h"
#include "app/Harness/Session/ProjectEngineChoice.h"
#include "app/Models/ClaudeProfiles.h"
#include "app/Models/CodexProfiles.h"
#include "app/Models/EngineProfileStore.h"
#include "app/Models/GeminiProfiles.h"
#include "app/Models/Project.h"
#include "app/Store/ProjectStore.h"
#include "app/Terminal/TerminalController.h"
#include "app/Terminal/TerminalRegistry.h"
#include "core/Foundation/ReceivedFuture.h"

#include <QCoreApplication>
#include <algorithm>

namespace mirovanti::PhoneProjectSettings {

namespace {

std::optional<QString> bodyMember(const Json& body, const char* name)
{
    const auto member = body.find(name);
    if (member == body.end() || !member->is_string())
        return std::nullopt;
    return QString::fromStdString(member->get<std::string>());
}

constexpr HarnessProvider engines[] = { HarnessProvider::claude, HarnessProvider::codex, HarnessProvider::gemini };

Json optionalText(const std::optional<QString>& text)
{
    return text ? Json(text->toStdString()) : Json(nullptr);
}

// The "5h" and "7d" windows of a loaded reading, those it has.
Json limits(const EngineUsageState& usage)
{
    Json found = Json::array();
    if (usage.kind != EngineUsageState::Kind::loaded || !usage.reading)
        return found;
    for (const auto& [kind, window] : { std::pair { "session", "5h" }, std::pair { "weekly_all", "7d" } }) {
        const auto& windows = usage.reading->windows;
        const auto it = std::find_if(windows.begin(), windows.end(),
            [kind](const EngineUsageWindow& each) { return each.kind == QLatin1String(kind); });
        if (it == windows.end())
            continue;
        Json entry { { "window", window }, { "percent", it->percent } };
        if (it->resetsAt)
            entry["resetsAt"] = it->resetsAt->toUTC().toString(Qt::ISODate).toStdString();
        found.push_back(std::move(entry));
    }
    return found;
}

Json profileRow(const EngineProfile& profile, const std::optional<QString>& label, const QUuid& selected,
    const EngineUsageState* usage)
{
    Json row { { "id", uuidText(profile.id).toStdString() }, { "name", profile.name.toStdString() },
        { "label", optionalText(label) }, { "selected", profile.id == selected } };
    if (usage) {
        Json found = limits(*usage);
        if (!found.empty())
            row["limits"] = std::move(found);
    }
    return row;
}

template <class Account> const Account* signedInAccount(const SignInProfileStore<Account>& store, const QUuid& id)
{
    const auto it = store.signInState().find(id);
    if (it == store.signInState().end() || it->kind != EngineSignInState<Account>::Kind::signedIn || !it->account)
        return nullptr;
    return &*it->account;
}

std::optional<QString> label(HarnessProvider provider, const EngineProfile& profile)
{
    switch (provider) {
    case HarnessProvider::claude:
        if (const ClaudeAccount* account = signedInAccount(ClaudeProfiles::shared(), profile.id))
            return account->email;
        return std::nullopt;
    case HarnessProvider::codex:
        if (const CodexAccount* account = signedInAccount(CodexProfiles::shared(), profile.id))
            return account->method;
        return std::nullopt;
    case HarnessProvider::gemini:
        if (const GeminiAccount* account = signedInAccount(GeminiProfiles::shared(), profile.id))
            return account->email;
        return profile.cachedEmail;
    }
    return std::nullopt;
}

PhoneResponse settled(const QUuid& projectID, const std::optional<QString>& branch, const std::optional<qint64>& dirty)
{
    const ProjectStore* store = ProjectStore::current();
    const std::optional<Project> project = store ? store->project(projectID) : std::nullopt;
    return project ? PhoneResponse::ok(payload(*project, branch, dirty)) : PhoneResponse::notFound();
}

} // namespace

const Project* project(const PhoneRequest& request)
{
    const ProjectStore* store = ProjectStore::current();
    const std::optional<QString> named = request.string("project");
    if (!store || !named)
        return nullptr;
    for (const Project& each : store->projects())
        if (uuidText(each.id) == *named || each.name == *named)
            return &each;
    return nullptr;
}

QFuture<PhoneResponse> settings(const PhoneRequest& request)
{
    if (request.method != QLatin1String("GET"))
        return QtFuture::makeReadyFuture(PhoneResponse::error(405, QStringLiteral("Use GET")));
    const Project* found = project(request);
    if (!found)
        return QtFuture::makeReadyFuture(PhoneResponse::notFound());
    const QUuid id = found->id;
    const QString path = found->path;
    const std::shared_ptr<ProjectHost> host = ProjectStore::host(*found);
    QObject* gui = QCoreApplication::instance();
    return receivedBy(gui, ManagerGit::run(
        { QStringLiteral("rev-parse"), QStringLiteral("--abbrev-ref"), QStringLiteral("HEAD") }, path, host))
        .then(gui,
            [=](const ManagerGit::Result& branch) {
                if (branch.failed)
                    return QtFuture::makeReadyFuture(settled(id, std::nullopt, std::nullopt));
                return receivedBy(gui, ManagerGit::run({ QStringLiteral("status"), QStringLiteral("--porcelain") },
                    path, host))
                    .then(gui, [=](const ManagerGit::Result& status) {
                        const std::optional<qint64> dirty = status.failed
                            ? std::nullopt
                            : std::optional<qint64>(status.output.split(u'\n', Qt::SkipEmptyParts).size());
                        return settled(id, branch.output, dirty);
                    });
            })
        .unwrap();
}

Json payload(const Project& project, const std::optional<QString>& branch, const std::optional<qint64>& dirty,
    const QHash<QUuid, EngineUsageState>* claudeUsage)
{
    const ProjectStore* store = ProjectStore::current();
    Json area = nullptr;
    if (store && project.areaID)
        for (const Area& each : store->areas())
            if (each.id == *project.areaID) {
                area = each.name.toStdString();
                break;
            }
    int activeThreads = 0;
    for (const HarnessSession* conversation : HarnessSession::conversations(project.id))
        activeThreads += conversation->isBusy() ? 1 : 0;
    int activeSessions = 0;
    for (const SessionSpec& session : project.sessions) {
        const TerminalController* controller = TerminalRegistry::shared().existingController(session.id);
        activeSessions += controller && controller->isRunning() ? 1 : 0;
    }
    const QHash<QUuid, EngineUsageState>& usage = claudeUsage ? *claudeUsage : ClaudeProfiles::shared().usage();
    Json conversations = Json::object();
    Json profiles = Json::object();
    for (const HarnessProvider provider : engines) {
        const std::string engine = toString(provider).toStdString();
        conversations[engine] = HarnessSession::profileMoveCandidates(provider, project).size();
        const EngineProfileStore& accounts = EngineProfileStore::of(provider);
        const QUuid selected = accounts.profile(project.profileID(provider)).id;
        Json rows = Json::array();
        for (const EngineProfile& profile : accounts.profiles()) {
            const auto found = usage.find(profile.id);
            const EngineUsageState* state
                = provider == HarnessProvider::claude && found != usage.end() ? &*found : nullptr;
            rows.push_back(profileRow(profile, label(provider, profile), selected, state));
        }
        profiles[engine] = std::move(rows);
    }
    return { { "id", uuidText(project.id).toStdString() }, { "name", project.name.toStdString() },
        { "path", project.displayPath().toStdString() }, { "area", std::move(area) },
        { "color", toString(project.tint).toStdString() }, { "branch", optionalText(branch) },
        { "dirty", dirty ? Json(*dirty) : Json(nullptr) }, { "activeThreads", activeThreads },
        { "activeSessions", activeSessions }, { "conversations", std::move(conversations) },
        { "profiles", std::move(profiles) } };
}

PhoneResponse changeProfile(const PhoneRequest& request)
{
    if (request.method != QLatin1String("POST"))
        return PhoneResponse::error(405, QStringLiteral("Use POST"));
    ProjectStore* store = ProjectStore::current();
    const Project* found = project(request);
    if (!store || !found)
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
        const HarnessSession* current = HarnessSession::existing(found->id);
        if (current && current->provider() == *provider && current->isBusy())
            return PhoneResponse::error(409, QStringLiteral("Stop the running turn before switching accounts."));
    }
    const std::optional<QUuid> chosen
        = profileID == profiles.defaultProfileID() ? std::nullopt : std::optional<QUuid>(profileID);
    ProjectEngineChoice::setProfile(*store, *provider, chosen, found->id, true, *scope);
    return PhoneResponse::ok({ { "ok", true } });
}

} // namespace mirovanti::PhoneProjectSettings
