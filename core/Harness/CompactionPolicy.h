#pragma once

#include "core/Harness/HarnessItem.h"

#include <optional>
#include <span>

namespace mirovanti::CompactionPolicy {

// The root rows (rows without a parent) every compaction leaves live.
inline constexpr int defaultKeepRootRows = 120;

// Where a transcript is cut for compaction: the index of the user row without
// parent at or before the `keepRootRows`-th root row from the end (at least
// one), so the live part starts with a turn. None when there are fewer root
// rows, no such user row, or it would move fewer than 20 rows.
std::optional<std::size_t> boundary(std::span<const HarnessItem> items, int keepRootRows);

// Where a long transcript being restored is cut: the index of the first row
// that stays live, so that at most `maxRootRows` rows without parent and
// `byteLimit` estimated bytes stay, starting at a user row. None when the
// whole transcript fits or no user row follows the first row.
std::optional<std::size_t> restoreBoundary(std::span<const HarnessItem> items, qint64 maxRootRows, qint64 byteLimit);

// A cheap size estimate: 64 bytes a row plus the UTF-8 lengths of its texts
// and of its input's JSON.
qint64 estimatedBytes(std::span<const HarnessItem> items);

// What archived rows held, in at most 600 bytes: the title, the first
// request, the last reply and the counts of rows and tool calls.
QString summary(std::span<const HarnessItem> items, const std::optional<QString>& title);

} // namespace mirovanti::CompactionPolicy
