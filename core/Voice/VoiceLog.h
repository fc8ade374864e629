#pragma once

#include <QString>
#include <optional>

namespace mirovanti {

// "voice.log" in the support folder: what live voice did, for diagnosing
// audio that never reached the model, silence, a muted microphone or stalled
// replies. Callers on any thread never wait for the disk.
namespace VoiceLog {

// When set, the log goes to this file instead (tests).
void setFileOverride(std::optional<QString> path);
// The log file's path (its folder made when missing).
QString url();
// Queues "<ISO 8601 UTC stamp> <message>\n".
void write(const QString& message);
// Blocks until every line queued so far is written (tests).
void flush();

} // namespace VoiceLog
} // namespace mirovanti
