#pragma once

#include <QString>
#include <optional>

namespace mirovanti {

// The team's standing rules for a project's agents: ".mirovanti/team.md",
// Markdown after an optional front-matter block.
namespace TeamBriefing {

struct Loaded {
    std::optional<QString> name;
    std::optional<QString> updated; // as written
    QString body; // trimmed, at most 2000 characters
    bool truncated = false;

    bool operator==(const Loaded&) const = default;
};

QString path(const QString& projectPath);
// None when the file is missing, unreadable or still the untouched template
// (an empty body, or one HTML comment alone).
std::optional<Loaded> load(const QString& projectPath);
Loaded parse(const QString& text);

} // namespace TeamBriefing
} // namespace mirovanti
