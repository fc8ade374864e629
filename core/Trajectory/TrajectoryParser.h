#pragma once

// Reads a Claude Code transcript into trajectory events, incrementally: each
// call reads the complete lines added since the state's offset.

#include "core/Trajectory/TrajectoryEvent.h"

#include <QHash>

namespace mirovanti::TrajectoryParser {

struct State {
    qint64 consumed = 0; // start of the first line not yet read
    int turn = 0;
    int step = 0;
    std::optional<QString> lastPromptID;
    QHash<QString, QString> toolNames; // tool-use id → tool name
    QDateTime lastTimestamp = distantPast();
};

struct Batch {
    std::vector<TrajectoryEvent> events;
    State state;
};

// Never fails: an unreadable file gives no events and the state unchanged.
// A last line without its line feed is still being written and stays unread.
// Image blocks are restored once into the support folder's
// "attachments/transcripts" (HarnessTranscriptImageCache).
Batch parse(const QString& path, State state);

// The step for one JSON line of `transcript` at bytes [start, end): appends
// its events and advances the state. For readers that pick their own lines.
void emitLine(const Json& line, const QString& transcript, qint64 start, qint64 end,
              std::vector<TrajectoryEvent>& events, State& state);

} // namespace mirovanti::TrajectoryParser
