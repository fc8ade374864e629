/*
 * Turns login statuses, and maps of them, into JSON and back. Writing visits the variant and wraps
 * the payload under the name of its case; reading looks for exactly one of those names, then
 * decodes the payload that belongs to it. The names in caseNames, in the visitor and in the
 * comparisons of fromJson have to agree, or a written status can't be read back.
 */
#include "core/CLI/ProjectCLIStatus.h"

#include "core/Foundation/Overloaded.h"

namespace mirovanti {

namespace {

constexpr const char* caseNames[] = {"notInstalled", "signedOut", "signedIn", "unsupported", "unknown"};

} // namespace

Json ProjectCLIStatus::toJson() const
{
    return std::visit(Overloaded {
                          [](const NotInstalled&) { return Json {{"notInstalled", Json::object()}}; },
                          [](const SignedOut&) { return Json {{"signedOut", Json::object()}}; },
                          [](const SignedIn& in) {
                              Json payload {{"account", in.account}};
                              putIfPresent(payload, "detail", in.detail);
                              return Json {{"signedIn", payload}};
                          },
                          [](const Unsupported& unsupported) {
                              return Json {{"unsupported", {{"reason", unsupported.reason}}}};
                          },
                          [](const Unknown& unknown) {
                              // Starts as an empty object, not null, so that without a warning the
                              // payload is still an object for fromJson to open.
                              Json payload = Json::object();
                              putIfPresent(payload, "warning", unknown.warning);
                              return Json {{"unknown", payload}};
                          },
                      },
        value);
}

ProjectCLIStatus ProjectCLIStatus::fromJson(const JsonDecoder& decoder)
{
    const auto d = decoder.keyed();
    const char* found = nullptr;
    int count = 0;
    for (const char* name : caseNames)
        if (d.contains(name)) {
            found = name;
            ++count;
        }
    // Nothing below may run with a count of 0, as found would still be null. Two case names
    // together are refused as well, while a key outside caseNames isn't counted: {"signedOut": {},
    // "x": 1} reads as signed out.
    if (count != 1)
        decoder.fail(DecodeError::Kind::DataCorrupted, QStringLiteral("Invalid number of keys found, expected one."));
    const auto payload = d.at(found).keyed();
    // A view compares the text; == on the bare pointer would compare addresses.
    const std::string_view name(found);
    if (name == "notInstalled")
        return {NotInstalled {}};
    if (name == "signedOut")
        return {SignedOut {}};
    if (name == "signedIn")
        return {SignedIn {payload.decode<QString>("account"), payload.decodeIfPresent<QString>("detail")}};
    if (name == "unsupported")
        return {Unsupported {payload.decode<QString>("reason")}};
    // Only "unknown" is left here, since found always comes from caseNames. A new case needs its
    // own branch above, or it would be read as Unknown.
    return {Unknown {payload.decodeIfPresent<QString>("warning")}};
}

Json ProjectCLIStatusMap::toJson() const
{
    // Makes an empty map come out as {} and not as null.
    Json object = Json::object();
    for (auto it = statuses.begin(); it != statuses.end(); ++it)
        object[it.key().toStdString()] = it.value().toJson();
    return object;
}

ProjectCLIStatusMap ProjectCLIStatusMap::fromJson(const JsonDecoder& decoder)
{
    const auto d = decoder.keyed();
    ProjectCLIStatusMap map;
    for (auto it = d.json().begin(); it != d.json().end(); ++it)
        map.statuses.insert(QString::fromStdString(it.key()), d.decode<ProjectCLIStatus>(it.key().c_str()));
    return map;
}

} // namespace mirovanti
