/*
 * Builds a sorted folder tree from flat slash-separated paths. Changed and listed paths are first
 * placed into a tree of hashed names, which drops duplicates, and that tree is then turned
 * recursively into nodes, folders before files. Changes are attached to file nodes by full path,
 * and each folder learns from its children whether anything below it changed. One comparison
 * orders the names at every level and is also offered to callers as nameLess.
 */
#include "core/Git/FileTreeNode.h"

#include <QHash>
#include <algorithm>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace mirovanti {

namespace {

// Folder names are looked up by view, so placing a path allocates only for
// a folder or file met for the first time.
struct TreeNameHash {
    using is_transparent = void;
    // Takes a view so that a stored QString and a looked-up segment hash alike; lookup without an
    // allocation depends on this and on the matching equality.
    std::size_t operator()(QStringView name) const { return qHash(name); }
};
struct TreeNameEqual {
    using is_transparent = void;
    bool operator()(QStringView a, QStringView b) const { return a == b; }
};

// A name can be in both sets, for instance when a deleted file's path is now a folder. Subfolders
// are held by pointer, since the type is still incomplete here.
struct TreeDir {
    std::unordered_map<QString, std::unique_ptr<TreeDir>, TreeNameHash, TreeNameEqual> dirs;
    std::unordered_set<QString, TreeNameHash, TreeNameEqual> files;
};

bool isPlainTreeName(const QString& name)
{
    // ASCII text is unchanged by the normalization, so such names skip its cost.
    return std::all_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// The comparison form of a name: compatibility-composed (so width does not count).
QString treeNameKey(const QString& name)
{
    return isPlainTreeName(name) ? name : name.normalized(QString::NormalizationForm_KC);
}

bool isTreeDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// <0, 0, >0: runs of ASCII digits compare by value, the rest by folded case.
int naturalCompare(QStringView a, QStringView b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isTreeDigit(a[i]) && isTreeDigit(b[j])) {
            qsizetype si = i, sj = j;
            while (si < a.size() && a[si] == QLatin1Char('0'))
                ++si;
            while (sj < b.size() && b[sj] == QLatin1Char('0'))
                ++sj;
            qsizetype ei = si, ej = sj;
            while (ei < a.size() && isTreeDigit(a[ei]))
                ++ei;
            while (ej < b.size() && isTreeDigit(b[ej]))
                ++ej;
            // With leading zeros skipped, the longer run is the larger number, so no conversion is
            // needed and no run can overflow. "file2" sorts before "file10" because 1 digit is
            // fewer than 2; "007" and "7" compare equal.
            if (ei - si != ej - sj)
                return ei - si < ej - sj ? -1 : 1;
            if (const int c = a.mid(si, ei - si).compare(b.mid(sj, ej - sj)); c != 0)
                return c;
            i = ei;
            j = ej;
            continue;
        }
        const QChar x = a[i].toCaseFolded(), y = b[j].toCaseFolded();
        if (x != y)
            return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    // At least one side is used up here; the one with text left sorts later, so "a" comes before
    // "ab".
    return a.size() - i == b.size() - j ? 0 : (a.size() - i < b.size() - j ? -1 : 1);
}

struct TreeName {
    QString key;
    QString name;
};

bool treeNameLess(const TreeName& a, const TreeName& b)
{
    // Names such as "A" and "a", or "a01" and "a1", tie in the natural order. The raw name decides
    // then, because the hashed containers supply names in no dependable order.
    if (const int c = naturalCompare(a.key, b.key); c != 0)
        return c < 0;
    return a.name < b.name;
}

template <typename Names>
std::vector<QString> sortedTreeNames(const Names& names, const TreeDir* skipDirs)
{
    std::vector<TreeName> keyed;
    keyed.reserve(names.size());
    for (const auto& entry : names) {
        const QString& name = [&]() -> const QString& {
            if constexpr (std::is_same_v<std::decay_t<decltype(entry)>, QString>)
                return entry;
            else
                return entry.first;
        }();
        // A name that is also a folder is shown only as the folder, so siblings never share a
        // path.
        if (skipDirs && skipDirs->dirs.contains(name))
            continue;
        keyed.push_back({treeNameKey(name), name});
    }
    std::sort(keyed.begin(), keyed.end(), treeNameLess);
    std::vector<QString> result;
    result.reserve(keyed.size());
    for (TreeName& entry : keyed)
        result.push_back(std::move(entry.name));
    return result;
}

// The prefix is empty at the root and otherwise ends in a slash, so a node's path is simply prefix
// plus name. Recursion goes as deep as the folders nest.
std::vector<FileTreeNode> treeNodes(
    const TreeDir& dir, const QString& prefix, const std::unordered_map<QString, const ChangedFile*>& changes)
{
    const std::vector<QString> dirNames = sortedTreeNames(dir.dirs, nullptr);
    const std::vector<QString> fileNames = sortedTreeNames(dir.files, &dir);
    std::vector<FileTreeNode> nodes;
    nodes.reserve(dirNames.size() + fileNames.size());
    for (const QString& name : dirNames) {
        FileTreeNode node;
        node.path = prefix + name;
        node.name = name;
        node.isDirectory = true;
        node.children = treeNodes(*dir.dirs.find(QStringView(name))->second, node.path + QLatin1Char('/'), changes);
        // Must follow the building of the children, whose flags already cover everything beneath
        // them.
        node.containsChanges = std::any_of(
            node.children.begin(), node.children.end(), [](const FileTreeNode& child) { return child.containsChanges; });
        nodes.push_back(std::move(node));
    }
    for (const QString& name : fileNames) {
        FileTreeNode node;
        node.path = prefix + name;
        node.name = name;
        if (!changes.empty())
            if (const auto found = changes.find(node.path); found != changes.end())
                node.change = *found->second;
        node.containsChanges = node.change.has_value();
        nodes.push_back(std::move(node));
    }
    return nodes;
}

void placeTreePath(TreeDir& root, const QString& path)
{
    TreeDir* dir = &root;
    QStringView last;
    // Runs one segment behind: a segment becomes a folder only once another follows it, and the
    // last one left is the file. "a/b/c" makes folders a and b and file c; an empty path places
    // nothing.
    for (const QStringView segment : QStringView(path).tokenize(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (!last.isEmpty()) {
            auto found = dir->dirs.find(last);
            if (found == dir->dirs.end())
                found = dir->dirs.emplace(last.toString(), std::make_unique<TreeDir>()).first;
            dir = found->second.get();
        }
        last = segment;
    }
    if (!last.isEmpty() && dir->files.find(last) == dir->files.end())
        dir->files.insert(last.toString());
}

} // namespace

bool FileTreeNode::nameLess(const QString& a, const QString& b)
{
    return treeNameLess({treeNameKey(a), a}, {treeNameKey(b), b});
}

std::vector<FileTreeNode> FileTreeNode::build(const QStringList& paths, const std::vector<ChangedFile>& changes)
{
    std::unordered_map<QString, const ChangedFile*> byPath;
    byPath.reserve(changes.size());
    TreeDir root;
    // Changed paths are placed as well as listed ones, so a deleted file that paths no longer
    // holds still gets a node. The map points into changes, while the nodes receive copies and do
    // not depend on it after the return.
    for (const ChangedFile& change : changes) {
        byPath.try_emplace(change.path, &change); // the first one wins
        placeTreePath(root, change.path);
    }
    for (const QString& path : paths)
        placeTreePath(root, path);
    return treeNodes(root, QString(), byPath);
}

} // namespace mirovanti
