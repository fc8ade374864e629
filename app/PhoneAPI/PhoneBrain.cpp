/*
 * Shows and changes which engine, model and effort a project uses for each kind of thread. route
 * finds the project and decides who answers: the project's host if it has the needed capability,
 * otherwise a BrainModel made here. handle reads or changes that model, with parse checking a
 * choice before anything is assigned, and a successful change answers with the full state, just as
 * a read does. Input problems are thrown as PhoneInput::Problem and turned into answers in one
 * place.
 */
#include "app/PhoneAPI/PhoneBrain.h"

#include "app/Engines/BrainModel.h"
#include "app/Harness/Session/RemoteSessionBinding.h"
#include "app/Models/Project.h"
#include "app/PhoneAPI/PhoneAPI.h"
#include "core/Engines/CodexModels.h"
#include "core/Host/HostdBrainCatalog.h"
#include "core/Phone/PhoneInput.h"

#include <QCoreApplication>
#include <QPointer>

namespace mirovanti::PhoneBrain {

namespace {

// "kinds" tells what is assigned now, "roles" what can be chosen. Roles of a disabled engine stay
// in the list with "enabled" false, though parse would refuse them.
PhoneResponse rolesAnswer(const BrainModel& model)
{
    Json kinds = Json::array();
    for (const auto& [kind, name] : EnumNames<ThreadKind>::table)
        kinds.push_back({ { "kind", name }, { "label", label(kind).toStdString() },
            { "detail", detailText(kind).toStdString() }, { "role", role(model.role(kind)) } });
    Json roles = Json::array();
    for (const ThreadRole& entry : model.roles()) {
        Json shown = role(entry);
        shown["enabled"] = model.isEnabled(entry.provider);
        shown["efforts"] = efforts(entry, std::nullopt);
        roles.push_back(std::move(shown));
    }
    return PhoneResponse::ok({ { "kinds", std::move(kinds) }, { "roles", std::move(roles) }, { "agyOnly", model.agyOnly() } });
}

// The model lives for this one request, so handle must be done with it when it returns, which it
// is, as it waits for nothing.
PhoneResponse answerLocally(const PhoneRequest& request, const QUuid& projectID)
{
    BrainModel model(projectID);
    return handle(request, model);
}

} // namespace

QFuture<PhoneResponse> route(const PhoneRequest& request)
{
    // The method is checked before the project, so a wrong method gets 405 even when the project
    // is unknown.
    if (request.method != QLatin1String("GET") && request.method != QLatin1String("POST"))
        return QtFuture::makeReadyFuture(PhoneResponse::error(405, QStringLiteral("Use GET or POST")));
    const Project* project = PhoneAPI::project(request);
    if (!project)
        return QtFuture::makeReadyFuture(PhoneResponse::notFound());
    // Copied because the continuation below runs later, when the project pointer may no longer
    // hold.
    const QUuid projectID = project->id;
    RemoteSessionBinding* binding = project->hostID ? RemoteSessionBinding::of(*project->hostID) : nullptr;
    if (!binding)
        return QtFuture::makeReadyFuture(answerLocally(request, projectID));
    // The binding may be deleted while its capabilities are read. The QPointer then turns null and
    // the request is answered locally.
    QPointer<RemoteSessionBinding> held(binding);
    return binding->readCapabilities(false)
        .then(qApp,
            [held, request, projectID](const RemoteSessionBinding::CapabilityState& capabilities) {
                // A host without this capability can't answer for its brain, so the local model
                // does.
                if (held && capabilities.has(QLatin1String(HostdBrainCatalog::capability)))
                    return held->phoneControl(request, projectID, std::nullopt);
                // Wrapped in a finished future because the other branch returns one and both must
                // have the same type; unwrap then flattens the nested future.
                return QtFuture::makeReadyFuture(answerLocally(request, projectID));
            })
        .unwrap();
}

PhoneResponse handle(const PhoneRequest& request, BrainModel& model)
{
    // route lets only GET and POST through, so this is the read.
    if (request.method != QLatin1String("POST"))
        return rolesAnswer(model);
    const Json& body = request.json;
    try {
        if (body.contains("agyOnly")) {
            // One request makes one change: with both given, nothing is changed.
            if (body.contains("kind"))
                throw PhoneInput::Problem(QStringLiteral("Supply agyOnly or a kind assignment"), 400);
            model.setAgyOnly(PhoneInput::boolean(body["agyOnly"], QStringLiteral("agyOnly")));
            return rolesAnswer(model);
        }
        const auto named = body.find("kind");
        // A missing kind, one that is not a string and an unknown name all end as none and get the
        // same 400.
        const std::optional<ThreadKind> kind = named != body.end() && named->is_string()
            ? enumFromString<ThreadKind>(QString::fromStdString(named->get<std::string>()))
            : std::nullopt;
        if (!kind)
            throw PhoneInput::Problem(QStringLiteral("Unknown thread kind"), 400);
        // parse throws before assign is reached, so a bad choice leaves the model as it was.
        const ThreadRole chosen
            = parse(body, model.roles(), [&model](HarnessProvider engine) { return model.isEnabled(engine); }, std::nullopt);
        if (!model.assign(chosen, *kind))
            throw PhoneInput::Problem(QStringLiteral("This engine is disabled"), 400);
    } catch (const PhoneInput::Problem& problem) {
        return PhoneResponse::error(problem.status(), problem.message());
    }
    return rolesAnswer(model);
}

// Turns the body into a role or throws a Problem with status 400; it changes nothing itself. The
// engine check is passed in, so parse doesn't depend on BrainModel for it.
ThreadRole parse(const Json& body, const std::vector<ThreadRole>& roles,
    const std::function<bool(HarnessProvider)>& enabled, const std::optional<QString>& codexHome)
{
    // Gives none both for a missing key and for a value that is not a string; where the difference
    // matters, as for "effort", the key is tested first.
    const auto text = [&body](const char* key) -> std::optional<QString> {
        const auto it = body.find(key);
        if (it == body.end() || !it->is_string())
            return std::nullopt;
        return QString::fromStdString(it->get<std::string>());
    };
    const std::optional<QString> engineName = text("engine");
    const std::optional<HarnessProvider> engine
        = engineName ? enumFromString<HarnessProvider>(*engineName) : std::nullopt;
    const std::optional<QString> model = text("model");
    // Engine and model must match in the same entry. With roles X/a and Y/b on offer, X with b is
    // refused although both names occur.
    const bool offered = engine && model && std::any_of(roles.begin(), roles.end(), [&](const ThreadRole& entry) {
        return entry.provider == *engine && entry.model == *model;
    });
    // offered is true only if the engine was read, so the test order keeps *engine from being used
    // while empty.
    if (!offered || !enabled(*engine))
        throw PhoneInput::Problem(QStringLiteral("Unknown or disabled model"), 400);
    ThreadRole chosen { *engine, *model, QString() };
    if (body.contains("effort")) {
        const std::optional<QString> effort = text("effort");
        if (!effort)
            throw PhoneInput::Problem(QStringLiteral("effort must be a string"), 400);
        chosen.effort = *effort;
    }
    // Without "effort" the text is empty, which efforts lists for every model, so leaving it out
    // is valid. For an engine other than codex "high" passes and "max" is refused.
    if (!efforts(chosen, codexHome).contains(chosen.effort))
        throw PhoneInput::Problem(QStringLiteral("Unknown effort for this model"), 400);
    return chosen;
}

Json role(const ThreadRole& role)
{
    return { { "engine", toString(role.provider).toStdString() }, { "model", role.model.toStdString() },
        { "effort", role.effort.toStdString() }, { "label", BrainModel::name(role).toStdString() } };
}

// The empty entry comes first and stands for no chosen effort. Only codex has a list that depends
// on the model; the other engines get the same four entries, the empty one included.
QStringList efforts(const ThreadRole& role, const std::optional<QString>& codexHome)
{
    QStringList offered { QString() };
    if (role.provider == HarnessProvider::codex)
        offered += CodexModels::efforts(role.model, codexHome);
    else
        offered += { QStringLiteral("low"), QStringLiteral("medium"), QStringLiteral("high") };
    return offered;
}

} // namespace mirovanti::PhoneBrain
