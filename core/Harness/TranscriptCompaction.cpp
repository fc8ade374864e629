/*
 * Converts a compaction record to and from two JSON forms with the same keys. `toJson` and
 * `fromJson` are the strict pair, `wireObject` and `fromWire` the lenient one. The pairs write
 * "compactedAt" differently, so a record must be read by the partner of the function that wrote
 * it.
 */
#include "core/Harness/TranscriptCompaction.h"

#include <cmath>
#include <cstdint>

namespace mirovanti {

Json TranscriptCompaction::toJson() const
{
    return {{"archivedCount", archivedCount},         {"archivedUserTurns", archivedUserTurns},
            {"archivedToolCalls", archivedToolCalls}, {"archivedBytes", archivedBytes},
            {"summary", summary},                     {"compactedAt", referenceSeconds(compactedAt)},
            {"generation", generation}};
}

TranscriptCompaction TranscriptCompaction::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    return {.archivedCount = keyed.decode<qint64>("archivedCount"),
            .archivedUserTurns = keyed.decode<qint64>("archivedUserTurns"),
            .archivedToolCalls = keyed.decode<qint64>("archivedToolCalls"),
            .archivedBytes = keyed.decode<qint64>("archivedBytes"),
            .summary = keyed.decode<QString>("summary"),
            .compactedAt = keyed.decode<QDateTime>("compactedAt"),
            .generation = keyed.decode<qint64>("generation")};
}

namespace {

// A JSON number's whole part, kept within 64 bits.
qint64 wholeNumber(const Json& value)
{
    // Integers skip the double below, which cannot hold every 64-bit value exactly. Unsigned
    // values above INT64_MAX are capped to it instead of turning negative.
    if (value.is_number_integer())
        return value.is_number_unsigned() ? qint64(std::min<std::uint64_t>(value.get<std::uint64_t>(), INT64_MAX))
                                          : value.get<std::int64_t>();
    // Cuts toward zero: 2.9 gives 2 and -2.9 gives -2.
    const double number = std::trunc(value.get<double>());
    if (std::isnan(number))
        return 0;
    // Converting a double outside the 64-bit range is undefined, so the bounds sit just inside it,
    // 2^63 being about 9.22e18. Anything at or beyond them becomes the extreme value.
    return number >= 9.2e18 ? INT64_MAX : number <= -9.2e18 ? INT64_MIN : qint64(number);
}

qint64 wireCount(const Json& object, const char* key)
{
    const auto member = object.find(key);
    return member != object.end() && member->is_number() ? wholeNumber(*member) : 0;
}

} // namespace

Json TranscriptCompaction::wireObject() const
{
    return {{"archivedCount", archivedCount},         {"archivedUserTurns", archivedUserTurns},
            {"archivedToolCalls", archivedToolCalls}, {"archivedBytes", archivedBytes},
            {"summary", summary},                     {"compactedAt", unixSeconds(compactedAt)},
            {"generation", generation}};
}

std::optional<TranscriptCompaction> TranscriptCompaction::fromWire(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    // The one member that decides whether the object is a record at all.
    const auto count = value.find("archivedCount");
    if (count == value.end() || !count->is_number())
        return std::nullopt;
    const auto summary = value.find("summary");
    const auto date = value.find("compactedAt");
    QDateTime compactedAt = fromUnixSeconds(date != value.end() && date->is_number() ? date->get<double>() : 0);
    // A number too large for a date gives an invalid one; replacing it means the result's date can
    // always be written out again.
    if (!compactedAt.isValid())
        compactedAt = fromUnixSeconds(0);
    return TranscriptCompaction {
        .archivedCount = wholeNumber(*count),
        .archivedUserTurns = wireCount(value, "archivedUserTurns"),
        .archivedToolCalls = wireCount(value, "archivedToolCalls"),
        .archivedBytes = wireCount(value, "archivedBytes"),
        .summary = summary != value.end() && summary->is_string() ? summary->get<QString>() : QString(),
        .compactedAt = compactedAt,
        .generation = wireCount(value, "generation"),
    };
}

} // namespace mirovanti
