#pragma once

// The folder tree of a working copy's files with its changed files marked:
// folders before files at each level, in natural name order.

#include "core/Git/ChangeSet.h"

#include <QStringList>
#include <optional>
#include <vector>

namespace mirovanti {

struct FileTreeNode {
    QString path; // segments joined by "/", no leading or trailing "/"
    QString name;
    bool isDirectory = false;
    std::vector<FileTreeNode> children; // folders first, then files
    std::optional<ChangedFile> change; // a file's change, if any
    bool containsChanges = false;

    const QString& id() const { return path; }
    bool operator==(const FileTreeNode&) const = default;

    // The top level of the tree of `paths` and of every change's path.
    static std::vector<FileTreeNode> build(const QStringList& paths, const std::vector<ChangedFile>& changes);
    // Name order: letter case and width ignored, runs of digits by value
    // (file2 before file10), with a fixed order for names that differ only so.
    static bool nameLess(const QString& a, const QString& b);
};

} // namespace mirovanti
