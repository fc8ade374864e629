#pragma once

#include <QDateTime>
#include <QString>

namespace mirovanti {

// The record of a conversation's last transcript compaction: what moved to
// the archive and the summary that stands in for it.
struct TranscriptCompaction {
    int archivedCount = 0;
    int archivedUserTurns = 0;
    int archivedToolCalls = 0;
    qint64 archivedBytes = 0;
    QString summary;
    QDateTime compactedAt;
    int generation = 0;

    friend bool operator==(const TranscriptCompaction&, const TranscriptCompaction&) = default;
};

} // namespace mirovanti
