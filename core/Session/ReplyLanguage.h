#pragma once

#include <QString>
#include <optional>

namespace mirovanti::ReplyLanguage {

// The block asking the engine to reply in the person's language; empty when
// no language is known.
QString context(const std::optional<QString>& language);

// The text is one the system put into a user message (a thread message, a
// reminder, a command echo) rather than the person's own words.
bool isInjected(const QString& text);

} // namespace mirovanti::ReplyLanguage
