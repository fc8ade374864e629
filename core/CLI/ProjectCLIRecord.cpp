/*
 * Validates a custom tool's folder variable, converts tool records to and from JSON, and works out
 * a record's isolation. The optional custom part decides each case: when present it is written out
 * and alone supplies the isolation; otherwise the id is looked up in the catalog.
 */
#include "core/CLI/ProjectCLIRecord.h"

#include <QRegularExpression>

namespace mirovanti {

bool CustomCLI::validConfigVariable(const QString& name)
{
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return shape.match(name).hasMatch() && name != QLatin1String("HOME") && name != QLatin1String("PATH")
        && name != QLatin1String("XDG_CONFIG_HOME");
}

Json CustomCLI::toJson() const
{
    return Json {{"name", name}, {"command", command}, {"signInCommand", signInCommand}, {"configEnvVar", configEnvVar}};
}

CustomCLI CustomCLI::fromJson(const JsonDecoder& decoder)
{
    const auto d = decoder.keyed();
    return {d.decode<QString>("name"), d.decode<QString>("command"), d.decode<QString>("signInCommand"),
            d.decode<QString>("configEnvVar")};
}

Json ProjectCLIRecord::toJson() const
{
    Json json {{"id", id}, {"agents", agents}};
    // The key is left out for a catalog tool rather than written as null; decodeIfPresent turns
    // its absence back into an empty optional.
    if (custom)
        json["custom"] = custom->toJson();
    return json;
}

CLIIsolation ProjectCLIRecord::isolation() const
{
    // Tested before the catalog, so a custom tool whose id equals a catalog id still gets only its
    // own folder variable.
    if (custom)
        return {{{CLIVariable::Directory {custom->configEnvVar}}}, std::nullopt, std::nullopt};
    if (const CLICatalogEntry* entry = CLICatalog::entry(id))
        return entry->isolation;
    return {{}, std::nullopt, QStringLiteral("Unknown CLI")};
}

ProjectCLIRecord ProjectCLIRecord::fromJson(const JsonDecoder& decoder)
{
    const auto d = decoder.keyed();
    ProjectCLIRecord record;
    record.id = d.decode<QString>("id");
    record.custom = d.decodeIfPresent<CustomCLI>("custom");
    record.agents = d.decode<bool>("agents", true);
    return record;
}

} // namespace mirovanti
