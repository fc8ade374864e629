/*
 * Turns agy's usage output into a report of how much of each quota window is used. The text is
 * decoded into groups of buckets, each bucket with a fraction becomes one window in document
 * order, and the windows form the reading. Output that yields no groups is searched for a sign-in
 * message before it is reported as unavailable.
 */
#include "core/Engines/AgyUsageJSON.h"

#include "core/Foundation/Json.h"

#include <algorithm>
#include <cmath>

namespace mirovanti::AgyUsageJSON {

namespace {

// Every field is optional, so a bucket lacking one still decodes; agyWindow then decides what can
// be shown.
struct AgyBucket {
    std::optional<QString> window;
    std::optional<double> remainingFraction;
    std::optional<QString> resetTime;

    static AgyBucket fromJson(const JsonDecoder& decoder)
    {
        const KeyedDecoder keyed = decoder.keyed();
        return {keyed.decodeIfPresent<QString>("window"), keyed.decodeIfPresent<double>("remaining_fraction"),
                keyed.decodeIfPresent<QString>("reset_time")};
    }
};

struct AgyGroup {
    std::optional<QString> name;
    std::vector<AgyBucket> buckets;

    static AgyGroup fromJson(const JsonDecoder& decoder)
    {
        const KeyedDecoder keyed = decoder.keyed();
        return {keyed.decodeIfPresent<QString>("name"), keyed.decode<std::vector<AgyBucket>>("buckets", {})};
    }
};

// The groups list of the document, every key decoded strictly by its JSON
// type; none when "command", "data" or "groups" is missing.
std::optional<std::vector<AgyGroup>> agyGroups(const Json& root)
{
    const KeyedDecoder envelope = JsonDecoder(root).keyed();
    if (!envelope.hasValue("command"))
        return std::nullopt;
    const KeyedDecoder command = envelope.nested("command");
    if (!command.hasValue("data"))
        return std::nullopt;
    return command.nested("data").decodeIfPresent<std::vector<AgyGroup>>("groups");
}

std::optional<EngineUsageWindow> agyWindow(const AgyBucket& bucket, const std::optional<QString>& groupName)
{
    // Without a fraction there is no percentage to show, so the bucket is dropped, not counted as
    // 0.
    if (!bucket.remainingFraction)
        return std::nullopt;
    EngineUsageWindow window;
    // The document gives the share left and the window holds the share used: 0.25 left gives 75.
    // Results are held within 0 to 100, so 1.2 left gives 0, not -20.
    window.percent = qint64(std::clamp(std::round((1 - *bucket.remainingFraction) * 100), 0.0, 100.0));
    if (bucket.resetTime)
        window.resetsAt = parseInternetDate(*bucket.resetTime);
    if (bucket.window == QLatin1String("5h")) {
        window.kind = QStringLiteral("session_scoped");
        window.group = QStringLiteral("session");
        window.scopeLabel = groupName;
    } else if (bucket.window == QLatin1String("weekly")) {
        window.kind = QStringLiteral("weekly_scoped");
        window.group = QStringLiteral("weekly");
        window.scopeLabel = groupName;
    } else {
        // Any other window name, or none at all, lands here, and the label keeps that name: group
        // "Pro" with window "daily" gives "Pro · daily". With neither, scopeLabel stays unset.
        window.kind = QStringLiteral("custom");
        window.group = QStringLiteral("session");
        QStringList parts;
        for (const auto& part : {groupName, bucket.window})
            if (part)
                parts << *part;
        if (const QString label = parts.join(QStringLiteral(" · ")); !label.isEmpty())
            window.scopeLabel = label;
    }
    return window;
}

} // namespace

EngineUsageReport report(const QByteArray& output, const QDateTime& now)
{
    std::optional<std::vector<AgyGroup>> groups;
    try {
        groups = agyGroups(parseJson(output));
    } catch (const DecodeError&) {
        // A decoding error anywhere gives up the whole document, so no partial list of groups is
        // reported.
        groups.reset();
    }
    if (!groups) {
        // No quota document: agy words a missing sign-in in plain text.
        if (QString::fromUtf8(output).toLower().contains(QLatin1String("authentication")))
            return EngineUsageReport::signedOut();
        return EngineUsageReport::unavailable(QStringLiteral("unrecognized output"));
    }
    EngineUsageReading reading;
    reading.fetchedAt = now;
    for (const AgyGroup& group : *groups)
        for (const AgyBucket& bucket : group.buckets)
            if (auto window = agyWindow(bucket, group.name))
                reading.windows.push_back(std::move(*window));
    // A document whose groups are empty or whose buckets all lack a fraction counts as
    // unrecognized, not as a reading with nothing used.
    if (reading.windows.empty())
        return EngineUsageReport::unavailable(QStringLiteral("unrecognized output"));
    return EngineUsageReport::ok(std::move(reading));
}

} // namespace mirovanti::AgyUsageJSON
