#pragma once

#include <QString>
#include <optional>

namespace mirovanti {

class HostFiles;

// What a person tells the canvas design agent: kept in the design folder's
// `_design` folder, paths relative to the canvas project's root.
namespace BrisentaBrief {

// The brief, as the person typed it.
inline const QString projectFile = QStringLiteral(".mirovanti/design/_design/PROJECT.md");
// One absolute folder path of existing source the agent may read.
inline const QString codebaseFile = QStringLiteral(".mirovanti/design/_design/CODEBASE.md");

// The brief's text, read below the project's root without following a link;
// none when the file is missing. Throws as BrisentaFiles::read.
std::optional<QString> brief(const QString& projectRoot, HostFiles& files);
// The reference codebase folder named in the brief, trimmed, read below the
// project's root without following a link; none when the file is missing,
// unreadable, refused or blank.
std::optional<QString> codebase(const QString& projectRoot, HostFiles& files);
// Replaces the brief with the text's UTF-8 bytes, unchanged, reached below
// the project's root without following a link. Throws BrisentaError for a
// root the design folder cannot be formed under, and the host's errors.
void write(const QString& projectRoot, const QString& text, HostFiles& files);
// Stores the path as `write` stores the brief; none or an empty path removes
// the file.
void setCodebase(const QString& projectRoot, const std::optional<QString>& path, HostFiles& files);

} // namespace BrisentaBrief
} // namespace mirovanti
