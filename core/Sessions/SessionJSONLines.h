#pragma once

#include "core/Foundation/Json.h"

#include <functional>
#include <optional>

namespace mirovanti::SessionJSONLines {

// Visits each line of a JSON-lines file that is a JSON object, in order,
// until `visit` answers false; blank and malformed lines are passed over.
// False only when the file could not be loaded.
bool read(const QString& path, const std::function<bool(const Json& object)>& visit);

// A one-line title of at most 60 characters from a message text, without
// the context blocks the system adds; none when nothing is left.
std::optional<QString> title(const QString& text);

// The text of a message's content: a string itself, or the "text" strings of
// an array's objects joined by line feeds; anything else is empty.
QString messageText(const Json* content);

} // namespace mirovanti::SessionJSONLines
