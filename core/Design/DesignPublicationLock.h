#pragma once

#include <mutex>

namespace mirovanti {

// The one lock a design folder is read under as a whole and a remote design's
// local mirror is rewritten under, so no reader sees a half-written mirror.
// Held around synchronous work only; recursive, so a reader may nest.
std::recursive_mutex& publicationLock();

} // namespace mirovanti
