#pragma once

#include "core/Foundation/Json.h"

namespace mirovanti {

// What a conversation keeps after compacting its transcript: how much moved
// to its archive file over all compactions, and a summary of the last one.
struct TranscriptCompaction {
    qint64 archivedCount = 0;
    qint64 archivedUserTurns = 0;
    qint64 archivedToolCalls = 0;
    qint64 archivedBytes = 0;
    QString summary;
    QDateTime compactedAt;
    qint64 generation = 0;

    // Every member is written and required.
    Json toJson() const;
    static TranscriptCompaction fromJson(const JsonDecoder& decoder);

    // The form phone and host daemon replies carry: the same keys, with
    // "compactedAt" in seconds since 1970.
    Json wireObject() const;
    // Leniently: a record needs a number "archivedCount" (its whole part);
    // other members that are missing or of another kind read as 0, an empty
    // summary or 1970. None for anything else, a null value included.
    static std::optional<TranscriptCompaction> fromWire(const Json& value);

    friend bool operator==(const TranscriptCompaction&, const TranscriptCompaction&) = default;
};

} // namespace mirovanti
