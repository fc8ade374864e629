#pragma once

#include <QDate>
#include <QFuture>
#include <QString>
#include <memory>
#include <optional>

namespace mirovanti {

class HostFiles;
class ProjectHost;

// The team's standing rules for a project's agents: "team.md" in the
// project's metadata folder, Markdown after an optional front-matter block.
// The plain operations work on this machine; those given a host reach the
// project's files there (a server's are never looked for on this disk).
namespace TeamBriefing {

struct Loaded {
    std::optional<QString> name;
    std::optional<QString> updated; // as written
    QString body; // trimmed, at most 2000 characters
    bool truncated = false;

    bool operator==(const Loaded&) const = default;
};

inline constexpr qsizetype bodyLimit = 2000;

// The file a new briefing starts as: the folder's name, the date, and a hint.
QString templateText(const QString& projectName, const QDate& date);
Loaded parse(const QString& text);

// Writes the template unless the file exists; its path. Throws HostError.
QString create(const QString& projectPath);
bool exists(const QString& projectPath);
// None when the file is missing, unreadable or still the untouched template
// (an empty body, or one HTML comment alone).
std::optional<Loaded> load(const QString& projectPath);

QFuture<QString> create(const QString& projectPath, const std::shared_ptr<ProjectHost>& host);
QFuture<bool> exists(const QString& projectPath, const std::shared_ptr<ProjectHost>& host);
QFuture<std::optional<Loaded>> load(const QString& projectPath, const std::shared_ptr<ProjectHost>& host);

} // namespace TeamBriefing
} // namespace mirovanti
