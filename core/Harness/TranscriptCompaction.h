#pragma once

#include "Foundation/Json.h"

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

    friend bool operator==(const TranscriptCompaction&, const TranscriptCompaction&) = default;
};

} // namespace mirovanti
