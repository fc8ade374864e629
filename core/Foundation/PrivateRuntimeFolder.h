#pragma once

#include <QString>
#include <optional>

namespace mirovanti {

// This user's own temporary root: "$XDG_RUNTIME_DIR/mirovanti", else
// "<temporary folder>/mirovanti-<uid>", made 0700 when missing. None when
// it is not a real folder (a link is refused), belongs to someone else or
// others may enter it, so files placed there cannot be swapped by another
// user. Never the shared temporary folder itself.
std::optional<QString> privateRuntimeFolder();

// Whether the folder is a real folder (not a link) owned by this user with
// no access for group or others.
bool isPrivateFolder(const QString& path);

} // namespace mirovanti
