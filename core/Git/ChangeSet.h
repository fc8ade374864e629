#pragma once

// A branch's changed files and the readers that build them from git's text
// listings (`diff --numstat`, `diff --name-status`, `ls-files`). Pure values
// and functions: any thread may call them.

#include "core/Foundation/Json.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace mirovanti {

enum class ChangeKind { added, modified, deleted, renamed, copied, typeChanged, unmerged, untracked };
template <> struct EnumNames<ChangeKind> {
    static constexpr std::pair<ChangeKind, const char*> table[] = {
        {ChangeKind::added, "added"},
        {ChangeKind::modified, "modified"},
        {ChangeKind::deleted, "deleted"},
        {ChangeKind::renamed, "renamed"},
        {ChangeKind::copied, "copied"},
        {ChangeKind::typeChanged, "typeChanged"},
        {ChangeKind::unmerged, "unmerged"},
        {ChangeKind::untracked, "untracked"},
    };
};

struct ChangedFile {
    QString path; // for a rename or copy, the new path
    std::optional<QString> oldPath;
    ChangeKind kind = ChangeKind::modified;
    std::optional<qint64> added; // absent for a binary file or without a numstat row
    std::optional<qint64> removed;
    bool binary = false;

    const QString& id() const { return path; }
    QString fileName() const;
    QString directory() const;

    bool operator==(const ChangedFile&) const = default;
    Json toJson() const;
    static ChangedFile fromJson(const JsonDecoder& decoder);
};

struct ChangeSummary {
    explicit ChangeSummary(std::vector<ChangedFile> files);

    std::vector<ChangedFile> files;
    qint64 added = 0;
    qint64 removed = 0;

    qsizetype count() const { return qsizetype(files.size()); }
    bool operator==(const ChangeSummary&) const = default;
};

namespace ChangeSetParser {

struct NumstatRow {
    QString path;
    std::optional<QString> oldPath;
    std::optional<qint64> added;
    std::optional<qint64> removed;

    bool binary() const { return !added && !removed; }
    bool operator==(const NumstatRow&) const = default;
};

struct NameStatusRow {
    QString path;
    std::optional<QString> oldPath;
    ChangeKind kind = ChangeKind::modified;

    bool operator==(const NameStatusRow&) const = default;
};

std::vector<NumstatRow> parseNumstat(const QString& text);
std::vector<NameStatusRow> parseNameStatus(const QString& text);
std::vector<ChangedFile> merge(
    const std::vector<NumstatRow>& numstat, const std::vector<NameStatusRow>& nameStatus, const QStringList& untracked);
// `files` with every path git lists as unmerged (`diff --name-only
// --diff-filter=U`) marked so: a diff against a commit names a conflicted
// path "M". One the files lack joins them ahead of the untracked ones.
std::vector<ChangedFile> markUnmerged(std::vector<ChangedFile> files, const QStringList& unmerged);
// The path field of one numstat line → (path, old path).
std::pair<QString, std::optional<QString>> splitRename(const QString& text);

// A listing cut at every line break, empty lines dropped.
QStringList lines(const QString& text);
// The paths of an `ls-files` listing, one per line, git's quoted names unquoted.
QStringList listedPaths(const QString& text);
// A field git printed in C-style double quotes ("caf\303\251.txt") as the real
// UTF-8 name; any other field unchanged.
QString unquoted(const QString& field);

} // namespace ChangeSetParser

} // namespace mirovanti
