#pragma once

// What the phone reads of a conversation whose rows are not in memory: the
// newest rows straight from disk, from the engine's own log or the saved copy.

#include "core/Harness/HarnessItem.h"
#include "core/Sessions/SessionRecord.h"
#include "core/Trajectory/TrajectoryEvent.h"

#include <QFuture>
#include <functional>
#include <optional>

namespace mirovanti {

class HarnessSession;
class SessionArchive;
struct Project;

namespace PhoneAPI {

// The engine's own id of the conversation's session, by its engine.
std::optional<QString> cliID(const HarnessSession& conversation);
// The archived record of that engine session that has a transcript: of the
// same engine first, else one kept under the conversation's own id.
std::optional<SessionRecord> archivedRecord(const HarnessSession& conversation, const QString& cliID,
    const SessionArchive& archive);
// The last `limit` rows, oldest first: from the Claude log of a project on
// this computer, else from the archive's copy; none without a session id.
std::vector<HarnessItem> tailItems(const HarnessSession& conversation, const Project& project, int limit);

// A project's Claude Code session log, parsed.
struct HomeTranscript {
    QString id;
    std::vector<TrajectoryEvent> events;
};
// The log of session `wanted`, else the newest one, of the project folder,
// read whole; none when there is no such log. Blocks: callers that must
// not wait run it on the thread pool.
std::optional<HomeTranscript> loadHomeTranscript(const QString& folder, const std::optional<QString>& wanted);

// Reads a conversation's whole transcript, finishing on the GUI thread.
using TranscriptLoader = std::function<QFuture<std::vector<HarnessItem>>(HarnessSession&, const Project&)>;
// Starts, once per engine session, a load of the whole transcript of an
// idle conversation without rows, put into it when it is still so and
// saved as its copy. True while such a load runs.
bool restoreItemsIfNeeded(HarnessSession& conversation, const Project& project, const TranscriptLoader& load);
// The Claude log of a project on this computer (parsed on the thread
// pool), else the archive's copy or transcript.
QFuture<std::vector<HarnessItem>> loadTranscript(HarnessSession& conversation, const Project& project);

} // namespace PhoneAPI
} // namespace mirovanti
