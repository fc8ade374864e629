#pragma once

#include "core/Foundation/Json.h"

#include <QString>
#include <functional>
#include <optional>

namespace mirovanti {

// A JSON object file that we share with another program (an engine's own
// configuration): we change our keys and keep everything else as it stands.
namespace JsonConfigFile {

struct Contents {
    Json root = Json::object();
    bool hadContent = false; // false: missing or blank
};

// Whether a link in the file's place is followed: an engine's own file may
// be a person's link (a dotfile manager's); a project's file in its top
// folder (".mcp.json") comes with the project, and a link there could lead
// anywhere, so it is refused: the file's one step below the project's
// folder is taken without following a link.
enum class Links { followed, refused };

// The object the file holds. A missing or blank file reads as an empty
// object; anything else that is not a JSON object (an unreadable file, one
// that is not a regular file or is larger than the stored-file limit, a
// refused link included) gives none, and the caller must then leave the file
// alone. Never waits for a FIFO's writer.
std::optional<Contents> read(const QString& path, Links links = Links::followed);

// Writes `root` (sorted keys, indented, one trailing line break) unless the
// file already holds an equal value. Creates the folder. New files get
// `permissions` when given; a rewrite keeps the file's mode unless
// `permissions` is given. False when anything fails; never throws.
bool update(const QString& path, const Contents& before, const Json& root, std::optional<int> permissions = {});

// What an edit makes of the file.
enum class EditStep { keep, write, remove };

enum class EditOutcome {
    kept,
    written,
    removed,
    notAnObject, // there, but unreadable or not a JSON object: left alone
    busy, // the other program kept changing it: left as it stands
};

// One edit of a file that the other program may be writing at the same time.
// The file is read as `read` does; `edit` changes the object and says what to
// do. The encoded object replaces the file (or the file goes) only while the
// file still is what was read: same file, size, modification time and bytes.
// When the other program wrote in between, the edit is made again on its
// version, a few times at most, so its change is never lost. Throws
// SystemError when writing or removing fails.
EditOutcome edit(const QString& path, const std::function<EditStep(Contents& contents)>& edit,
                 const std::function<QByteArray(const Json&)>& encode, std::optional<int> permissions = {},
                 Links links = Links::followed);

} // namespace JsonConfigFile
} // namespace mirovanti
