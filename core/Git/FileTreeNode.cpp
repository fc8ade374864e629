#include "core/Git/FileTreeNode.h"

#include <QHash>
#include <algorithm>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace mirovanti {

namespace {

struct TreeDir {
    std::unordered_map<QString, std::unique_ptr<TreeDir>> dirs;
    std::unordered_set<QString> files;
};

// The comparison form of a name: compatibility-folded (width) and case-folded.
QString treeNameKey(const QString& name)
{
    bool plain = true;
    for (QChar c : name)
        if (c.unicode() >= 0x80) {
            plain = false;
            break;
        }
    return (plain ? name : name.normalized(QString::NormalizationForm_KC)).toCaseFolded();
}

bool isTreeDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// <0, 0, >0: runs of ASCII digits compare by value, the rest by code unit.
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
            if (ei - si != ej - sj)
                return ei - si < ej - sj ? -1 : 1;
            if (const int c = a.mid(si, ei - si).compare(b.mid(sj, ej - sj)); c != 0)
                return c;
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j] ? -1 : 1;
        ++i;
        ++j;
    }
    return a.size() - i == b.size() - j ? 0 : (a.size() - i < b.size() - j ? -1 : 1);
}

struct TreeName {
    QString key;
    QString name;
};

bool treeNameLess(const TreeName& a, const TreeName& b)
{
    if (const int c = naturalCompare(a.key, b.key); c != 0)
        return c < 0;
    return a.name < b.name;
}

std::vector<QString> sortedTreeNames(std::vector<QString> names)
{
    std::vector<TreeName> keyed;
    keyed.reserve(names.size());
    for (QString& name : names)
        keyed.push_back({treeNameKey(name), std::move(name)});
    std::stable_sort(keyed.begin(), keyed.end(), treeNameLess);
    std::vector<QString> result;
    result.reserve(keyed.size());
    for (TreeName& entry : keyed)
        result.push_back(std::move(entry.name));
    return result;
}

std::vector<FileTreeNode> treeNodes(
    const TreeDir& dir, const QString& prefix, const std::unordered_map<QString, const ChangedFile*>& changes)
{
    std::vector<FileTreeNode> nodes;
    std::vector<QString> dirNames;
    dirNames.reserve(dir.dirs.size());
    for (const auto& entry : dir.dirs)
        dirNames.push_back(entry.first);
    std::vector<QString> fileNames;
    fileNames.reserve(dir.files.size());
    for (const QString& name : dir.files)
        if (!dir.dirs.contains(name))
            fileNames.push_back(name);
    nodes.reserve(dirNames.size() + fileNames.size());
    for (const QString& name : sortedTreeNames(std::move(dirNames))) {
        FileTreeNode node;
        node.path = prefix + name;
        node.name = name;
        node.isDirectory = true;
        node.children = treeNodes(*dir.dirs.at(name), node.path + QLatin1Char('/'), changes);
        node.containsChanges = std::any_of(
            node.children.begin(), node.children.end(), [](const FileTreeNode& child) { return child.containsChanges; });
        nodes.push_back(std::move(node));
    }
    for (const QString& name : sortedTreeNames(std::move(fileNames))) {
        FileTreeNode node;
        node.path = prefix + name;
        node.name = name;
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
    for (const QStringView segment : QStringView(path).tokenize(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (!last.isEmpty()) {
            auto& child = dir->dirs[last.toString()];
            if (!child)
                child = std::make_unique<TreeDir>();
            dir = child.get();
        }
        last = segment;
    }
    if (!last.isEmpty())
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
    for (const ChangedFile& change : changes) {
        byPath.try_emplace(change.path, &change); // the first one wins
        placeTreePath(root, change.path);
    }
    for (const QString& path : paths)
        placeTreePath(root, path);
    return treeNodes(root, QString(), byPath);
}

} // namespace mirovanti
