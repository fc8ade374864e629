/*
 * Gives sessions their default titles and their JSON form. A kind is saved as an object with one
 * key, the name of its case, whose value holds the text under "_0": a command reads {"command":
 * {"_0": "npm test"}}, while shell and claude have an empty body. SessionSpec wraps this with the
 * id, title and provider.
 */
#include "app/Models/SessionSpec.h"

#include <QUrl>

namespace mirovanti {

namespace {
// Must follow the order of the variant's alternatives, since toJson() picks the name by
// value.index().
constexpr const char* kCaseNames[] = {"shell", "claude", "command", "web"};
}

QString SessionSpec::Kind::defaultTitle() const
{
    if (std::holds_alternative<Shell>(value))
        return QStringLiteral("shell");
    if (std::holds_alternative<Claude>(value))
        return QStringLiteral("claude");
    if (const auto* command = std::get_if<Command>(&value)) {
        // Only U+0020 separates words: a leading tab stays part of the first.
        const QStringList words = command->line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // "npm run dev" gives "npm"; a line that is empty or only spaces gives "cmd".
        return words.isEmpty() ? QStringLiteral("cmd") : words.first();
    }
    // "localhost:3000" parses as a scheme and a path, so it has no host.
    const QString host = QUrl(std::get<Web>(value).address, QUrl::StrictMode).host();
    // So "localhost:3000" is titled "web", as is an address that strict parsing rejects.
    return host.isEmpty() ? QStringLiteral("web") : host;
}

Json SessionSpec::Kind::toJson() const
{
    Json body = Json::object();
    if (const auto* command = std::get_if<Command>(&value))
        body["_0"] = command->line;
    else if (const auto* web = std::get_if<Web>(&value))
        body["_0"] = web->address;
    return Json {{kCaseNames[value.index()], body}};
}

SessionSpec::Kind SessionSpec::Kind::fromJson(const JsonDecoder& decoder)
{
    const auto d = decoder.keyed();
    const char* found = nullptr;
    int count = 0;
    for (const char* name : kCaseNames) {
        if (d.contains(name)) {
            found = name;
            ++count;
        }
    }
    // Keys outside the four names are not counted. The code below relies on failing here, because
    // found is still null when no name matched.
    if (count != 1)
        decoder.fail(DecodeError::Kind::TypeMismatch, QStringLiteral("Invalid number of keys found, expected one."));
    const auto body = d.nested(found);
    const QString name = QString::fromLatin1(found);
    if (name == QLatin1String("shell"))
        return shell();
    if (name == QLatin1String("claude"))
        return claude();
    // Only command and web get this far, and both need their text.
    const auto text = body.decode<QString>("_0");
    return name == QLatin1String("command") ? command(text) : web(text);
}

SessionSpec SessionSpec::make(const QString& title, Kind kind, std::optional<QUuid> profileID)
{
    SessionSpec spec;
    spec.id = QUuid::createUuid();
    spec.title = title;
    spec.kind = std::move(kind);
    spec.profileID = profileID;
    return spec;
}

Json SessionSpec::toJson() const
{
    Json json {{"id", id}, {"title", title}, {"kind", kind.toJson()}, {"provider", provider}};
    putIfPresent(json, "role", role);
    putIfPresent(json, "profileID", profileID);
    return json;
}

SessionSpec SessionSpec::fromJson(const JsonDecoder& decoder)
{
    const auto d = decoder.keyed();
    SessionSpec spec;
    // Read without a fallback, unlike a project's id, so no new one is made up for a session.
    spec.id = d.decode<QUuid>("id");
    spec.title = d.decode<QString>("title");
    spec.kind = d.decode<Kind>("kind");
    spec.role = d.decodeIfPresent<SessionRole>("role");
    // A record without a provider counts as claude.
    spec.provider = d.decode<HarnessProvider>("provider", HarnessProvider::claude);
    spec.profileID = d.decodeIfPresent<QUuid>("profileID");
    return spec;
}

} // namespace mirovanti
