#pragma once

#include "core/Harness/HarnessItem.h"
#include "core/Harness/HarnessProvider.h"

#include <optional>
#include <vector>

namespace mirovanti {

// The texts that carry a conversation into a fresh engine session, on the
// same account after a compaction or on another one when its engine session
// cannot move there: what was asked first, what the middle of the
// conversation holds and the newest exchanges verbatim, within a byte
// budget. Pure.
namespace SessionHandoffSummary {

// What every hand-off summary is held to.
constexpr qsizetype byteLimit = 24000;

// The note that tells the conversation went on in a fresh engine session.
QString compactionNote(HarnessProvider engine);

// The conversation continues in a fresh session on the same account:
// decisions and open tasks from the replies, files touched and the user's
// standing rules in the middle. At most `limitBytes` bytes of UTF-8.
QString compaction(const std::vector<HarnessItem>& items, const std::optional<QString>& title, HarnessProvider engine,
                   qsizetype limitBytes);

// At most `limitBytes` bytes of UTF-8, cut only between characters.
QString text(const std::vector<HarnessItem>& items, const std::optional<QString>& title, HarnessProvider engine,
             const std::optional<QString>& fromProfile, const std::optional<QString>& toProfile, qsizetype limitBytes);

} // namespace SessionHandoffSummary
} // namespace mirovanti
