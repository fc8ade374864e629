/*
 * Names usage windows for display and carries usage reports to and from JSON. A report nests a
 * reading, which nests its windows, and each level has its own toJson and fromJson that call on
 * the level below. Dates pass through putUsageDate and usageDate, so they are stored as Unix
 * seconds throughout. Both directions must use the same keys, or a stored report would lose fields
 * or fail to decode.
 */
#include "core/Engines/EngineUsage.h"

#include "core/Foundation/Json.h"

namespace mirovanti {

namespace {

void putUsageDate(Json& object, const char* key, const QDateTime& date)
{
    object[key] = unixSeconds(date);
}

// An absent date gives none, but a number that makes no valid date is reported as corrupt data
// under its key, so it does not pass for a missing date.
std::optional<QDateTime> usageDate(const KeyedDecoder& keyed, const char* key)
{
    const auto seconds = keyed.decodeIfPresent<double>(key);
    if (!seconds)
        return std::nullopt;
    const QDateTime date = fromUnixSeconds(*seconds);
    if (!date.isValid())
        keyed.at(key).fail(DecodeError::Kind::DataCorrupted, QStringLiteral("date out of range"));
    return date;
}

} // namespace

// Chosen by kind; group plays no part. A scoped window adds its label when it has one. Any other
// kind shows the label alone, so a "custom" window labelled "24h" is titled "24h", and "Limit"
// without a label.
QString EngineUsageWindow::title() const
{
    const QString separator = QStringLiteral(" · ");
    if (kind == QLatin1String("session"))
        return QStringLiteral("Session");
    if (kind == QLatin1String("session_scoped"))
        return scopeLabel ? QStringLiteral("Session") + separator + *scopeLabel : QStringLiteral("Session");
    if (kind == QLatin1String("weekly_all"))
        return QStringLiteral("Weekly");
    if (kind == QLatin1String("weekly_scoped"))
        return scopeLabel ? QStringLiteral("Weekly") + separator + *scopeLabel : QStringLiteral("Weekly");
    return scopeLabel.value_or(QStringLiteral("Limit"));
}

Json EngineUsageWindow::toJson() const
{
    Json json = {{"kind", kind}, {"group", group}, {"percent", percent}};
    if (resetsAt)
        putUsageDate(json, "resetsAt", *resetsAt);
    putIfPresent(json, "scopeLabel", scopeLabel);
    return json;
}

EngineUsageWindow EngineUsageWindow::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    // The values are matched to the fields by position. Kind and group are both strings, so
    // swapping them would compile and go unnoticed.
    return {keyed.decode<QString>("kind"), keyed.decode<QString>("group"), keyed.decode<qint64>("percent"),
            usageDate(keyed, "resetsAt"), keyed.decodeIfPresent<QString>("scopeLabel")};
}

Json EngineUsageReading::toJson() const
{
    Json json = {{"windows", windows}};
    putUsageDate(json, "fetchedAt", fetchedAt);
    putIfPresent(json, "plan", plan);
    putIfPresent(json, "note", note);
    return json;
}

EngineUsageReading EngineUsageReading::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    auto windows = keyed.decode<std::vector<EngineUsageWindow>>("windows");
    keyed.decode<double>("fetchedAt"); // required: absent or null fails here
    // The dereference relies on the decode above: usageDate gives none only for an absent value,
    // and that has already failed.
    return {std::move(windows), *usageDate(keyed, "fetchedAt"), keyed.decodeIfPresent<QString>("plan"),
            keyed.decodeIfPresent<QString>("note")};
}

EngineUsageReport EngineUsageReport::missingRuntime(const QString& name)
{
    // The runtime "node" is shown under its product name, giving "needs Node.js"; other names are
    // shown as passed in.
    return unavailable(QStringLiteral("needs ") + (name == QLatin1String("node") ? QStringLiteral("Node.js") : name));
}

Json EngineUsageReport::toJson() const
{
    Json json = {{"status", status}};
    putIfPresent(json, "reading", reading);
    putIfPresent(json, "message", message);
    return json;
}

EngineUsageReport EngineUsageReport::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    // The status is taken as any string and is not checked against whether a reading or a message
    // came with it.
    return {keyed.decode<QString>("status"), keyed.decodeIfPresent<EngineUsageReading>("reading"),
            keyed.decodeIfPresent<QString>("message")};
}

} // namespace mirovanti
