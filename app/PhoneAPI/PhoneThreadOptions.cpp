/*
 * A request is checked for its method and its conversation, then either passed on to the host of a
 * remote session or handled here. Handling applies a new main model when a POST carries one, and
 * in the end answers with the conversation's current options. The list of offered roles serves
 * twice, for showing the choices and for parsing the one made, so both work from the same source.
 * A model change can produce a new root conversation, and the answer then describes that one.
 */
#include "app/PhoneAPI/PhoneThreadOptions.h"

#include "app/Engines/GeminiModels.h"
#include "app/Engines/ProjectEngineRoster.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Harness/Session/RemoteSessionBinding.h"
#include "app/Harness/Session/RemoteSessionLink.h"
#include "app/Models/GeminiProfiles.h"
#include "app/PhoneAPI/PhoneAPI.h"
#include "app/PhoneAPI/PhoneBrain.h"
#include "core/Engines/CodexModels.h"
#include "core/Phone/PhoneInput.h"

#include <QDir>
#include <QSet>

namespace mirovanti::PhoneThreadOptions {

namespace {

// Where Codex's efforts of a model are read: the account's home, else the shared one.
QString codexEffortHome(const HarnessSession& session)
{
    return session.codexModelHome().value_or(QDir::homePath() + QStringLiteral("/.codex"));
}

// The project's id is captured by value, so the returned function does not depend on the session
// staying alive. It asks the roster anew at each call.
std::function<bool(HarnessProvider)> rosterOf(const HarnessSession& session)
{
    const QUuid projectID = session.projectID;
    return [projectID](HarnessProvider engine) { return ProjectEngineRoster::isEnabled(engine, std::optional(projectID)); };
}

} // namespace

QFuture<PhoneResponse> route(const PhoneRequest& request)
{
    if (request.method != QLatin1String("GET") && request.method != QLatin1String("POST"))
        return QtFuture::makeReadyFuture(PhoneResponse::error(405, QStringLiteral("Use GET or POST")));
    const Project* project = PhoneAPI::project(request);
    const std::optional<QUuid> id = parseUuid(request.string("conversation").value_or(QString()));
    // An unknown project, a malformed id and a conversation not found all end in the same
    // not-found answer.
    HarnessSession* session = project && id ? HarnessSession::thread(*id, project->id) : nullptr;
    if (!session)
        return QtFuture::makeReadyFuture(PhoneResponse::notFound());
    // A linked session is not answered from local state: without a live connection the phone gets
    // a 503.
    if (session->remoteLink) {
        RemoteSessionBinding* binding = session->remoteLink->connection();
        if (!binding || !binding->isLive())
            return QtFuture::makeReadyFuture(PhoneResponse::error(503, QStringLiteral("Host disconnected")));
        return binding->phoneControl(request, project->id, session->id);
    }
    return QtFuture::makeReadyFuture(handle(request, *session));
}

PhoneResponse handle(const PhoneRequest& request, HarnessSession& session)
{
    const auto asked = request.json.find("model");
    if (request.method != QLatin1String("POST") || asked == request.json.end())
        return PhoneResponse::ok(payload(session));
    // This comes after the read path, so options can still be read while a turn runs; only
    // changing them is refused.
    if (session.isBusy())
        return PhoneResponse::error(409, QStringLiteral("The conversation is running. Stop it before changing options."));
    if (!session.canChooseMainModel() || !asked->is_object())
        return PhoneResponse::error(400, QStringLiteral("This conversation cannot choose a model"));
    ThreadRole chosen;
    try {
        // Parsing comes before any change, so a rejected choice leaves the conversation as it was
        // and answers with the problem's own status.
        chosen = PhoneBrain::parse(*asked, models(session), rosterOf(session), codexEffortHome(session));
    } catch (const PhoneInput::Problem& problem) {
        return PhoneResponse::error(problem.status(), problem.message());
    }
    const QUuid projectID = session.projectID;
    // The ids are noted before the change so that a conversation created by it can be told apart.
    // With A and B before and A, B and C after, C is answered if it has no parent; a new thread
    // that has one is passed over.
    QSet<QUuid> before;
    for (const HarnessSession* live : HarnessSession::conversations(projectID))
        before.insert(live->id);
    session.chooseMainRole(chosen);
    // Another engine may have put a new root conversation in this one's place.
    HarnessSession* answered = &session;
    for (HarnessSession* live : HarnessSession::conversations(projectID))
        if (!before.contains(live->id) && !live->parentID) {
            answered = live;
            break;
        }
    answered->setPermission(HarnessPermission::bypassPermissions);
    answered->persistSession();
    return PhoneResponse::ok(payload(*answered));
}

Json payload(const HarnessSession& session)
{
    const auto enabled = rosterOf(session);
    const QString effortHome = codexEffortHome(session);
    Json offered = Json::array();
    // Roles of a disabled engine stay in the list, marked "enabled": false, rather than being left
    // out.
    for (const ThreadRole& role : models(session)) {
        Json shown = PhoneBrain::role(role);
        shown["enabled"] = enabled(role.provider);
        Json efforts = Json::array();
        for (const QString& effort : PhoneBrain::efforts(role, effortHome))
            efforts.push_back(effort.toStdString());
        shown["efforts"] = std::move(efforts);
        offered.push_back(std::move(shown));
    }
    Json answer { { "conversation", uuidText(session.id).toStdString() }, { "busy", session.isBusy() },
        { "canChooseModel", session.canChooseMainModel() && !session.remoteLink },
        { "model", PhoneBrain::role(session.selectedMainRole()) }, { "models", std::move(offered) } };
    // The permission fields are merged into the same object, and a key present in both would take
    // the value from here.
    answer.update(PhoneInput::permissions(session.provider(), session.permission()));
    return answer;
}

std::vector<ThreadRole> models(const HarnessSession& session)
{
    std::vector<ThreadRole> roles;
    for (const auto& [model, name] : EnumNames<HarnessModel>::table)
        roles.push_back({ HarnessProvider::claude, QString::fromLatin1(name), QString() });
    // The entry with an empty model name comes before the catalogue, so Codex can be offered even
    // when the catalogue is empty. Gemini's list below is built the same way.
    roles.push_back({ HarnessProvider::codex, QString(), QString() });
    for (const CodexModels::Model& model : CodexModels::catalog(session.codexModelHome()).models)
        roles.push_back({ HarnessProvider::codex, model.slug, QString() });
    roles.push_back({ HarnessProvider::gemini, QString(), QString() });
    const Environment environment
        = GeminiProfiles::shared().environment(session.launchProfileID(HarnessProvider::gemini));
    // An unset HOME is passed as no value, which keeps it distinct from a HOME set to an empty
    // path.
    const std::optional<QString> home = environment.contains(QStringLiteral("HOME"))
        ? std::optional(environment.value(QStringLiteral("HOME")))
        : std::nullopt;
    for (const GeminiModels::Model& model : GeminiModels::catalog(home, environment).models)
        roles.push_back({ HarnessProvider::gemini, model.slug, QString() });
    return roles;
}

} // namespace mirovanti::PhoneThreadOptions
