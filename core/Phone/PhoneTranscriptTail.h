#pragma once

#include "core/Harness/HarnessItem.h"

namespace mirovanti::PhoneTranscriptTail {

// The last `limit` rows of a transcript copy (a JSON array of stored rows),
// oldest first, read from the end of the file in growing windows; rows that
// do not decode are skipped, and any failure gives none.
std::vector<HarnessItem> archive(const QString& path, int limit);

} // namespace mirovanti::PhoneTranscriptTail
