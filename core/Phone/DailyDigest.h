#pragma once

// The facts of a project's day for the phone and the evening call: the
// commits since the start of the span with the thread that signed each, the
// conversations as they are now, the board tasks changed within the span
// and the decisions whose files changed; and the Georgian text of a list of
// them, the input of the spoken summary. Collection blocks (git, files): run
// it off the GUI thread. Nothing here fails: what cannot be read is left out.

#include "core/Foundation/Json.h"
#include "core/Phone/PhoneStatus.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace mirovanti {

class BlockingProjectHost;

namespace DailyDigest {

struct Commit {
    QString hash;
    QString author;
    QString subject;
    // The first value of its "Mirovanti-Thread" trailer.
    std::optional<QString> thread;

    Json toJson() const;
    static Commit fromJson(const JsonDecoder& decoder);
    bool operator==(const Commit&) const = default;
};

struct TaskLine {
    QString id;
    QString title;
    QString status; // "todo", "doing", "blocked" or "done"

    Json toJson() const;
    static TaskLine fromJson(const JsonDecoder& decoder);
    bool operator==(const TaskLine&) const = default;
};

struct Decision {
    QString title;
    QString summary; // the first paragraph, at most 200 characters

    Json toJson() const;
    static Decision fromJson(const JsonDecoder& decoder);
    bool operator==(const Decision&) const = default;
};

struct ProjectFacts {
    QString id; // upper-case UUID
    QString name;
    std::vector<Commit> commits; // newest first
    QStringList finished;
    QStringList open;
    QStringList questions;
    std::vector<TaskLine> tasks; // board order
    std::vector<Decision> decisions; // by file name
    // On a server: its commits, tasks and decisions are not read from this
    // computer, so the facts hold only its conversations.
    bool onServer = false;

    bool isEmpty() const;
    Json toJson() const;
    static ProjectFacts fromJson(const JsonDecoder& decoder);
    bool operator==(const ProjectFacts&) const = default;
};

// The project as collection sees it. A project on a server has no folder
// here: its facts hold its conversation lines only.
struct FactsSource {
    QString id;
    QString name;
    std::optional<QString> localPath;
};

ProjectFacts collect(const FactsSource& project, const QDateTime& since, const std::vector<PhoneStatus::Entry>& entries,
    const QDateTime& now);
// The commits of the repository in the folder since `since`; none when git
// cannot run or fails.
std::vector<Commit> commits(const QString& folder, const QDateTime& since, BlockingProjectHost& host);
// The decisions of the project memory whose files changed since `since`.
std::vector<Decision> decisions(const QString& projectPath, const QDateTime& since);
// One decision file's title (front matter, else its first "# " heading, else
// the fallback) and first paragraph.
Decision decision(const QString& text, const QString& fallbackTitle);
// The line a project on a server carries in the raw text.
inline const QString serverLine = QStringLiteral("- პროექტი სერვერზეა: აქ მხოლოდ მისი საუბრებია");
// The raw facts text: the day line, then each project that has a fact.
QString raw(const std::vector<ProjectFacts>& facts, const QString& day);

} // namespace DailyDigest
} // namespace mirovanti
