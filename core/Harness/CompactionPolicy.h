#pragma once

#include "Harness/HarnessItem.h"

#include <vector>

namespace mirovanti::CompactionPolicy {

// The estimated size of rows: 64 bytes each, plus the UTF-8 lengths of
// text, result, summary, name and, for a non-empty input, its JSON text.
qint64 estimatedBytes(const std::vector<HarnessItem>& rows);

} // namespace mirovanti::CompactionPolicy
