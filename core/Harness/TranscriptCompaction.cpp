#include "Harness/TranscriptCompaction.h"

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

} // namespace mirovanti
