#pragma once

// Reading a thread's Claude Code transcript back into rows, for a thread
// chat that opens an idle, empty thread that remembers its Claude session.

#include "core/Harness/HarnessItem.h"

#include <QFuture>
#include <QString>
#include <vector>

namespace mirovanti {

class HarnessSession;

namespace ThreadTranscriptFill {

// The thread is empty, idle and remembers a Claude session.
bool wants(const HarnessSession& thread);
// The rows of that Claude session's transcript in the project, found in the
// Claude account homes and read on the thread pool; none when it is missing
// or unreadable.
QFuture<std::vector<HarnessItem>> read(const QString& sessionID, const QString& projectPath);
// Puts the rows into the thread when it is still empty: the session is
// attached quietly, then the rows adopted. False when nothing was taken.
bool apply(HarnessSession& thread, const QString& sessionID, std::vector<HarnessItem> rows);

} // namespace ThreadTranscriptFill
} // namespace mirovanti
