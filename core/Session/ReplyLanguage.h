#pragma once

#include <QString>
#include <optional>

namespace mirovanti::ReplyLanguage {

// The block asking the engine to reply in the person's language; empty when
// no language is known.
QString context(const std::optional<QString>& language);

} // namespace mirovanti::ReplyLanguage
