#pragma once

#include <QString>
#include <functional>

namespace mirovanti {

// Where a download is written: inside `folder`, under the last path component
// of the suggested name (NUL and "/" removed; nothing, "." or ".." become
// "download"), with " 2", " 3"… before the extension while the name is taken.
QString downloadDestination(const QString& folder, const QString& suggestedName,
                            const std::function<bool(const QString& path)>& isTaken);

// The user's Downloads folder, else "Downloads" in the home folder.
QString downloadsFolder();

} // namespace mirovanti
