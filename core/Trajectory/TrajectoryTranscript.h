#pragma once

// Transcript rows rebuilt from the events of an engine's own transcript, as
// the conversation views show them.

#include "core/Harness/HarnessProvider.h"
#include "core/Trajectory/TrajectoryEvent.h"

#include <QHash>

namespace mirovanti::TrajectoryTranscript {

// One user (or context) row per transcript line: the line's user texts
// joined by blank lines, with all its attachments; keyed by line offset.
QHash<qint64, HarnessItem> restoredUserItems(const std::vector<TrajectoryEvent>& events);

// The rows in transcript order: user and context rows, replies, thoughts and
// tool calls with their results. Codex and agy replies fold before tools.
std::vector<HarnessItem> transcriptItems(const std::vector<TrajectoryEvent>& events, HarnessProvider provider);

} // namespace mirovanti::TrajectoryTranscript
