#pragma once

// agy's answer to `agy -p /usage --output-format json`: the account's quota
// groups (a family of models each) and their buckets (one limit window each,
// with the share left and when it starts afresh), read into usage windows.
//
//   {"command": {"data": {"groups": [{"name": "Gemini Models", "buckets": [
//       {"id": "…", "window": "5h", "remaining_fraction": 0.25,
//        "reset_time": "2026-03-10T15:00:00Z", "description": "…"}]}]}}}

#include "core/Engines/EngineUsage.h"

#include <QByteArray>

namespace mirovanti::AgyUsageJSON {

// The report of agy's output, read at `now`. Never fails.
EngineUsageReport report(const QByteArray& output, const QDateTime& now);

} // namespace mirovanti::AgyUsageJSON
