#pragma once

#include "Foundation/Json.h"

#include <QString>
#include <optional>

namespace mirovanti {

// A JSON object file that we share with another program (an engine's own
// configuration): we change our keys and keep everything else as it stands.
namespace JsonConfigFile {

struct Contents {
    Json root = Json::object();
    bool hadContent = false; // false: missing or blank
};

// The object the file holds. A missing or blank file reads as an empty
// object; anything else that is not a JSON object (an unreadable file
// included) gives none, and the caller must then leave the file alone.
std::optional<Contents> read(const QString& path);

// Writes `root` (sorted keys, indented, one trailing line break) unless the
// file already holds an equal value. Creates the folder. New files get
// `permissions` when given; a rewrite keeps the file's mode unless
// `permissions` is given. False when anything fails; never throws.
bool update(const QString& path, const Contents& before, const Json& root, std::optional<int> permissions = {});

} // namespace JsonConfigFile
} // namespace mirovanti
