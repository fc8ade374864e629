#pragma once

#include "core/Harness/HarnessItem.h"

#include <optional>

namespace mirovanti::PhoneTranscriptTail {

// A Claude Code session log found for a project folder.
struct ClaudeLog {
    QString id;
    QString path;
};

// Without `wanted`, the project's newest session; with it, that session's
// log in the first projects root that has it, and none when `wanted` is not
// a UUID.
std::optional<ClaudeLog> claudeLog(const QString& projectPath, const std::optional<QString>& wanted);

// The last `limit` rows of a Claude Code session log, oldest first, read
// from the end of the file in growing windows; any failure gives none.
std::vector<HarnessItem> claude(const QString& path, int limit);

// The last `limit` rows of a transcript copy (a JSON array of stored rows),
// oldest first, read from the end of the file in growing windows; rows that
// do not decode are skipped, and any failure gives none.
std::vector<HarnessItem> archive(const QString& path, int limit);

} // namespace mirovanti::PhoneTranscriptTail
