#pragma once

// A project's memory: Markdown files with a front-matter block kept in
// ".mirovanti/memory" inside the project. This reader serves briefings: it
// reads the fields they show, from this machine's file system, afresh each time.

#include "Foundation/EnumNames.h"
#include "Foundation/Error.h"

#include <QString>
#include <optional>
#include <vector>

namespace mirovanti {

enum class MemoryKind { project, decision, fact };

template <>
struct EnumNames<MemoryKind> {
    static constexpr std::pair<MemoryKind, const char*> table[] = {
        {MemoryKind::project, "project"},
        {MemoryKind::decision, "decision"},
        {MemoryKind::fact, "fact"},
    };
};

enum class MemoryStatus { active, superseded, needsReview };

template <>
struct EnumNames<MemoryStatus> {
    static constexpr std::pair<MemoryStatus, const char*> table[] = {
        {MemoryStatus::active, "active"},
        {MemoryStatus::superseded, "superseded"},
        {MemoryStatus::needsReview, "needs-review"},
    };
};

struct MemoryEntry {
    QString id;
    MemoryKind kind = MemoryKind::decision;
    QString title;
    MemoryStatus status = MemoryStatus::active;
    QString date; // as written, "yyyy-MM-dd"
    QString updated; // as written
    QString body; // everything after the front matter, unchanged
    QString relativePath;

    bool operator==(const MemoryEntry&) const = default;
};

// A memory file that cannot be read or makes no entry; the text says which.
class MemoryStoreError : public Error {
public:
    using Error::Error;
};

namespace MemoryStore {

// "<project>/.mirovanti/memory".
QString root(const QString& projectPath);
// One file's entry; the relative path decides the kind unless the file names it.
MemoryEntry parse(const QString& text, const QString& relativePath);
// Every entry of the project, ordered by id. One file that cannot be read or
// parsed, or two entries with one id, fail the whole load.
std::vector<MemoryEntry> load(const QString& projectPath);
// The summary section of "project.md", at most 800 characters; none without one.
std::optional<QString> projectSummary(const QString& projectPath);

} // namespace MemoryStore
} // namespace mirovanti
