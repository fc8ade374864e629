#pragma once

// One entry of a project's memory: the project summary, a decision or a fact,
// kept as a Markdown file with a front-matter block under ".mirovanti/memory".

#include "core/Foundation/EnumNames.h"
#include "core/Foundation/Error.h"

#include <QString>
#include <QStringList>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <variant>
#include <vector>

namespace mirovanti {

class JsonDecoder;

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

enum class MemoryFactKind { convention, deadEnd };

template <>
struct EnumNames<MemoryFactKind> {
    static constexpr std::pair<MemoryFactKind, const char*> table[] = {
        {MemoryFactKind::convention, "convention"},
        {MemoryFactKind::deadEnd, "dead-end"},
    };
};

// A file of the project, by its project-relative path, with the blob id its
// content had when it was cited.
struct MemoryFileSource {
    QString path;
    QString blob;
    bool operator==(const MemoryFileSource&) const = default;
};

// A commit, in the short form git prints for "rev-parse --short HEAD".
struct MemoryCommitSource {
    QString commit;
    bool operator==(const MemoryCommitSource&) const = default;
};

using MemorySource = std::variant<MemoryFileSource, MemoryCommitSource>;

// The verifier's mark: the day of the check and the cited paths it found
// changed or unreadable.
struct MemoryReview {
    QString at;
    QStringList changed;
    QStringList missing;

    bool operator==(const MemoryReview&) const = default;
    nlohmann::json toJson() const;
    static MemoryReview fromJson(const JsonDecoder& decoder);
};

struct MemoryEntry {
    QString id;
    MemoryKind kind = MemoryKind::decision;
    QString title;
    MemoryStatus status = MemoryStatus::active;
    QString date; // as written, "yyyy-MM-dd"
    QString updated; // as written
    QStringList tags;
    std::vector<MemorySource> sources;
    QStringList supersedes;
    std::optional<QString> supersededBy;
    std::optional<MemoryReview> review;
    std::optional<MemoryFactKind> factKind;
    QString body; // everything after the front matter, unchanged
    QString relativePath; // from the memory folder, "/"-separated; never written

    bool operator==(const MemoryEntry&) const = default;
};

namespace MemoryStore {

// The error of the memory files and of the store. The text is what is wrong
// (invalid), the id that already exists (duplicate) or the id or path that
// was not found (missing); the memory servers word it for the agents.
class Failure : public Error {
public:
    enum class Kind { invalid, duplicate, missing };

    static Failure invalid(const QString& text) { return Failure(Kind::invalid, text); }
    static Failure duplicate(const QString& id) { return Failure(Kind::duplicate, id); }
    static Failure missing(const QString& idOrPath) { return Failure(Kind::missing, idOrPath); }

    Kind kind() const { return m_kind; }
    QString text() const { return message(); }
    bool operator==(const Failure& other) const { return m_kind == other.m_kind && text() == other.text(); }

private:
    Failure(Kind kind, const QString& text)
        : Error(text)
        , m_kind(kind)
    {
    }
    Kind m_kind;
};

} // namespace MemoryStore
} // namespace mirovanti
