/*
 * Checks a requested engine, model and effort against a list of roles, and converts that list to
 * and from JSON. A request goes through parse, which either returns a ThreadRole that the list
 * allows or throws a PhoneInput::Problem carrying 400. In the other direction roleJSON describes a
 * ThreadRole with the label the list gives it. Both look roles up by engine and model together.
 */
#include "core/Host/HostdBrainCatalog.h"

#include "core/Phone/PhoneInput.h"

namespace mirovanti {

namespace {

// When two roles share engine and model the first one wins. The pointer leads into the given
// vector, so it holds only while that vector is unchanged; null means not listed.
const HostdBrainCatalog::Role* firstRole(const std::vector<HostdBrainCatalog::Role>& roles, const QString& engine,
                                         const QString& model)
{
    for (const HostdBrainCatalog::Role& role : roles)
        if (role.engine == engine && role.model == model)
            return &role;
    return nullptr;
}

PhoneInput::Problem refusal(const char* text)
{
    return PhoneInput::Problem(QString::fromLatin1(text), 400);
}

} // namespace

Json HostdBrainCatalog::Role::json() const
{
    return {{"engine", engine}, {"model", model},   {"effort", effort},
            {"label", label},   {"enabled", enabled}, {"efforts", std::vector<QString>(efforts.begin(), efforts.end())}};
}

HostdBrainCatalog::Role HostdBrainCatalog::Role::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    const auto efforts = keyed.decode<std::vector<QString>>("efforts");
    return {keyed.decode<QString>("engine"), keyed.decode<QString>("model"),  keyed.decode<QString>("effort"),
            keyed.decode<QString>("label"),  keyed.decode<bool>("enabled"), QStringList(efforts.begin(), efforts.end())};
}

HostdBrainCatalog::Kind HostdBrainCatalog::Kind::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    return {keyed.decode<QString>("kind"), keyed.decode<QString>("label"), keyed.decode<QString>("detail")};
}

ThreadRole HostdBrainCatalog::parse(const Json& change) const
{
    // A missing key and a value that is not a string both come back as none.
    const auto text = [&](const char* key) -> std::optional<QString> {
        const auto it = change.find(key);
        if (it == change.end() || !it->is_string())
            return std::nullopt;
        return QString::fromStdString(it->get<std::string>());
    };
    if (!change.is_object())
        throw refusal("Unknown or disabled model");
    const auto engineText = text("engine");
    const auto engine = engineText ? enumFromString<HarnessProvider>(*engineText) : std::nullopt;
    const auto model = text("model");
    if (!engine || !model)
        throw refusal("Unknown or disabled model");
    const Role* role = firstRole(roles, *engineText, *model);
    // A disabled role gets the same answer as one that is not listed.
    if (!role || !role->enabled)
        throw refusal("Unknown or disabled model");
    // The helper would pass a number off as a missing effort, so a wrong type is refused here with
    // its own message.
    if (change.contains("effort") && !change["effort"].is_string())
        throw refusal("effort must be a string");
    const QString effort = text("effort").value_or(QString());
    // A request without an effort is looked up as the empty string, so it passes only for a role
    // that lists an empty effort.
    if (!role->efforts.contains(effort))
        throw refusal("Unknown effort for this model");
    return {*engine, *model, effort};
}

// Nothing is refused here: a disabled role still gives its label, and a role no longer listed
// shows its model name instead.
Json HostdBrainCatalog::roleJSON(const ThreadRole& role) const
{
    const QString engine = toString(role.provider);
    const Role* listed = firstRole(roles, engine, role.model);
    return {{"engine", engine}, {"model", role.model}, {"effort", role.effort},
            {"label", listed ? listed->label : role.model}};
}

Json HostdBrainCatalog::toJson() const
{
    // Starting from an object makes an empty map come out as {} and not null, which fromJson would
    // not accept as a dictionary.
    Json agy = Json::object();
    for (auto it = agyRoles.cbegin(); it != agyRoles.cend(); ++it)
        agy[it.key().toStdString()] = it.value();
    return {{"roles", roles}, {"kinds", kinds}, {"agyRoles", agy}};
}

HostdBrainCatalog HostdBrainCatalog::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    HostdBrainCatalog catalog {keyed.decode<std::vector<Role>>("roles"), keyed.decode<std::vector<Kind>>("kinds"), {}};
    const JsonDecoder agy = keyed.at("agyRoles");
    // Only an object's entries have keys, so the shape is checked before the loop reads them.
    if (!agy.json().is_object())
        agy.typeMismatch("Dictionary");
    for (auto it = agy.json().begin(); it != agy.json().end(); ++it)
        catalog.agyRoles.insert(QString::fromStdString(it.key()), agy.inner(it.value()).decode<QString>());
    return catalog;
}

} // namespace mirovanti
