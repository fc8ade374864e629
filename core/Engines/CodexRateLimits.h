#pragma once

// Codex's answer to "account/rateLimits/read" over its app-server: the
// account's primary and secondary limit windows, its plan and its credits.

#include "core/Engines/EngineUsage.h"

#include <QByteArray>

namespace mirovanti::CodexRateLimits {

// Whether an output line (without its line end) is the answer to the
// rate-limit request: a JSON object whose "id" is the integer 2.
bool isAnswer(const QByteArray& line);
// The report of that answer line, read at `now`. Never fails.
EngineUsageReport report(const QByteArray& line, const QDateTime& now);

} // namespace mirovanti::CodexRateLimits
