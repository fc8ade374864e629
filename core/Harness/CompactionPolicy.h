#pragma once

#include "Harness/HarnessItem.h"

#include <optional>
#include <span>

namespace mirovanti::CompactionPolicy {

// Where a long transcript being restored is cut: the index of the first row
// that stays live, so that at most `maxRootRows` rows without parent and
// `byteLimit` estimated bytes stay, starting at a user row. None when the
// whole transcript fits or no user row follows the first row.
std::optional<std::size_t> restoreBoundary(std::span<const HarnessItem> items, qint64 maxRootRows, qint64 byteLimit);

// A cheap size estimate: 64 bytes a row plus the UTF-8 lengths of its texts
// and of its input's JSON.
qint64 estimatedBytes(std::span<const HarnessItem> items);

} // namespace mirovanti::CompactionPolicy
