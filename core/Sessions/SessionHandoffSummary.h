#pragma once

#include "Harness/HarnessItem.h"
#include "Harness/HarnessProvider.h"

#include <optional>
#include <vector>

namespace mirovanti {

// The text that carries a conversation into a fresh engine session on
// another account, when its engine session cannot move there: what was asked
// first, which files and tools were involved, the earlier requests and the
// newest exchanges verbatim, within a byte budget. Pure.
namespace SessionHandoffSummary {

// At most `limitBytes` bytes of UTF-8, cut only between characters.
QString text(const std::vector<HarnessItem>& items, const std::optional<QString>& title, HarnessProvider engine,
             const std::optional<QString>& fromProfile, const std::optional<QString>& toProfile, qsizetype limitBytes);

} // namespace SessionHandoffSummary
} // namespace mirovanti
