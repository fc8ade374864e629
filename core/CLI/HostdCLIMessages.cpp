/*
 * Turns the three request bodies into JSON and back, and decides which token text may be sent.
 * Each toJson writes the keys its fromJson reads, so a key has to change in both. Only the record
 * status may be absent.
 */
#include "core/CLI/HostdCLIMessages.h"

#include "core/CLI/ProjectCLIEnvironment.h"

namespace mirovanti {

Json HostdCLIRecords::toJson() const
{
    Json json {{"records", Json(records)}};
    putIfPresent(json, "status", status);
    return json;
}

HostdCLIRecords HostdCLIRecords::fromJson(const JsonDecoder& decoder)
{
    const auto d = decoder.keyed();
    return {d.decode<std::vector<ProjectCLIRecord>>("records"), d.decodeIfPresent<ProjectCLIStatusMap>("status")};
}

std::optional<QString> HostdCLIToken::sendable(const QString& token)
{
    // Trimming comes first, so a line break at either end is dropped and only one inside refuses
    // the token: "abc\n" gives "abc", while "a\nb" gives nothing.
    const QString trimmed = token.trimmed();
    if (trimmed.isEmpty() || trimmed == ProjectCLIEnvironment::signedOutToken)
        return std::nullopt;
    for (const QChar c : trimmed)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0))
            return std::nullopt;
    return trimmed;
}

Json HostdCLIToken::toJson() const
{
    return Json {{"token", token}};
}

HostdCLIToken HostdCLIToken::fromJson(const JsonDecoder& decoder)
{
    return {decoder.keyed().decode<QString>("token")};
}

Json HostdCLIEnvironmentFile::toJson() const
{
    return Json {{"path", path}};
}

HostdCLIEnvironmentFile HostdCLIEnvironmentFile::fromJson(const JsonDecoder& decoder)
{
    return {decoder.keyed().decode<QString>("path")};
}

} // namespace mirovanti
