#pragma once

#include "core/Foundation/Json.h"

#include <QString>

namespace mirovanti {

// Our tool-choice hook in agy's hooks file (<home>/.gemini/config/hooks.json),
// under one top-level key of its own; the person's hooks stay as they are.
namespace GeminiHooksConfig {

inline const QString key = QStringLiteral("mirovanti-tool-choice");

// The hook entry that runs `executable` with "--agy-hook" before a shell command.
Json entry(const QString& executable);
// True when the file holds the current entry afterwards. A missing home, or
// a file that is not a JSON object, is left untouched (false); the file is
// kept at mode 0600.
bool ensure(const QString& home, const QString& executable);

} // namespace GeminiHooksConfig
} // namespace mirovanti
