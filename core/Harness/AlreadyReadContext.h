#pragma once

// The block that tells a thread opened by another thread which files its
// opener's tools recently read, searched or edited, so it does not rediscover
// them. Only references are listed; no file is opened.

#include "core/Harness/HarnessItem.h"

namespace mirovanti::AlreadyReadContext {

// Rows oldest first; the empty text when no reference qualifies.
QString block(const std::vector<HarnessItem>& items);

} // namespace mirovanti::AlreadyReadContext
