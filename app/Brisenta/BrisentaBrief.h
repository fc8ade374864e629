#pragma once

#include <QString>
#include <optional>

namespace mirovanti {

// What a person tells the canvas design agent: kept in the design folder's
// `_design` folder.
namespace BrisentaBrief {

inline const QString codebaseFile = QStringLiteral(".mirovanti/design/_design/CODEBASE.md");

// The reference codebase folder named in the brief, trimmed; none when the
// file is missing, unreadable or blank.
std::optional<QString> codebase(const QString& projectRoot);

} // namespace BrisentaBrief
} // namespace mirovanti
