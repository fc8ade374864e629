#pragma once

#include <QString>
#include <optional>

namespace mirovanti {

// A project's file on this machine as UTF-8 text: reached below the project's
// folder without following a link, a regular file of at most `limit` bytes;
// none when it cannot be read so or is not UTF-8.
std::optional<QString> readProjectText(const QString& projectRoot, const QString& path, qint64 limit);

} // namespace mirovanti
