/*
 * Measures disk usage by walking folder trees and assembles the scan summary from the results.
 * StorageScanner::summary gathers the paths to watch from the catalogue, runs one StorageWalk over
 * the home folder, then has measure walk the watched places outside it. Within a walk, run
 * prepares the lookup sets, and directory and list call each other once per folder level, adding
 * sizes upwards while keeping only nodes that are large and shallow enough. The public lists of a
 * walk must be filled before run, and its results read after it. One atomic flag, owned by the
 * scanner and referenced by its walks, stops them all.
 */
#include "core/Storage/StorageScanner.h"

#include "core/Storage/StorageCatalogTable.h"

#include <QFile>
#include <QTimeZone>
#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <cstring>
#include <limits>
#include <memory>
#include <unistd.h>

namespace mirovanti {

namespace {

std::string walkBytes(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

QString walkPath(const std::string& bytes)
{
    return QFile::decodeName(QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size())));
}

int64_t allocatedBytes(const struct stat& values)
{
    // st_blocks counts units of 512 bytes whatever the block size of the file system, so 8 blocks
    // are 4096 bytes. A sparse file therefore counts for less than its length.
    return int64_t(values.st_blocks) * 512;
}

QString lastComponent(const std::string& path)
{
    const size_t slash = path.rfind('/');
    // "/home/me" gives "me", while "/" alone is returned whole because nothing follows its slash.
    return walkPath(slash == std::string::npos || path.size() == 1 ? path : path.substr(slash + 1));
}

bool startsWithFolder(const std::string& path, const std::string& folder)
{
    // The slash test keeps siblings apart: "/home/me2/x" begins with "/home/me" but has a 2 where
    // the slash must be. The folder itself does not count as lying beneath itself.
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

void sortBySizeStably(std::vector<StorageNode>& nodes)
{
    std::stable_sort(nodes.begin(), nodes.end(),
                     [](const StorageNode& a, const StorageNode& b) { return a.allocatedBytes > b.allocatedBytes; });
}

struct DirectoryCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

} // namespace

StorageWalk::StorageWalk(QString root, int64_t threshold, int64_t maxDepth, Progress progress,
                         const std::atomic<bool>& cancelled)
    : m_root(std::move(root))
    , m_threshold(threshold)
    , m_maxDepth(maxDepth)
    , m_progress(std::move(progress))
    , m_cancelled(cancelled)
{
}

void StorageWalk::checkCancelled() const
{
    // Relaxed order is enough, as the flag carries no other data with it.
    if (m_cancelled.load(std::memory_order_relaxed))
        throw StorageScanCancelled();
}

StorageNode StorageWalk::fileNode(const std::string& path, const struct stat& values) const
{
    return { walkPath(path),
             lastComponent(path),
             allocatedBytes(values),
             false,
             QDateTime::fromSecsSinceEpoch(values.st_mtim.tv_sec, Qt::UTC),
             1,
             {} };
}

StorageNode StorageWalk::run()
{
    checkCancelled();
    // Paths are compared as encoded bytes, the form in which the system returns entry names, so
    // the walk need not decode each entry to look it up.
    for (const QString& path : excluded)
        m_excluded.insert(walkBytes(path));
    // The system's own trees are no files on disk.
    if (m_root == QLatin1String("/"))
        for (const char* path : { "/proc", "/sys", "/dev", "/run" })
            m_excluded.insert(path);
    for (const QString& path : watch)
        m_watch.insert(walkBytes(path));
    for (const QString& path : artifactRoots)
        m_artifactRoots.push_back(walkBytes(path));
    for (const QString& name : artifactNames)
        m_artifactNames.insert(walkBytes(name));

    const std::string root = walkBytes(m_root);
    struct stat values {};
    // The root is followed when it is a link (a home folder may be one); links beneath never are.
    if (stat(root.c_str(), &values) != 0)
        throw Error(QStringLiteral("“%1” could not be read: %2").arg(m_root, QString::fromLocal8Bit(strerror(errno))));
    // Must be set before the descent, since list compares the device of each folder with it.
    m_volume = values.st_dev;
    if (!S_ISDIR(values.st_mode)) {
        if (m_watch.count(root))
            recorded.insert(m_root, allocatedBytes(values));
        return fileNode(root, values);
    }
    return directory(AT_FDCWD, root, values, 0, false);
}

StorageNode StorageWalk::directory(int parentFd, const std::string& path, const struct stat& values, int64_t depth,
                                   bool insideArtifact)
{
    checkCancelled();
    StorageNode node { walkPath(path),
                       lastComponent(path),
                       0,
                       true,
                       QDateTime::fromSecsSinceEpoch(values.st_mtim.tv_sec, Qt::UTC),
                       0,
                       {} };
    const size_t slash = path.rfind('/');
    // A folder below the root is opened by its last component, relative to its parent's
    // descriptor; the root has no parent here and is opened by its full path.
    const std::string name = parentFd == AT_FDCWD ? path : path.substr(slash + 1);
    // A matching folder inside another artifact is not recorded again, because its bytes are
    // already in the total of the outer one.
    const bool isArtifact = !insideArtifact && m_artifactNames.count(name.substr(name.rfind('/') + 1))
        && std::any_of(m_artifactRoots.begin(), m_artifactRoots.end(),
                       [&](const std::string& root) { return startsWithFolder(path, root); });
    // Recorded on every way out, a cancellation included.
    const auto record = [&] {
        if (m_watch.count(path))
            recorded.insert(node.path, node.allocatedBytes);
        if (isArtifact)
            artifacts.insert(node.path, node.allocatedBytes);
    };
    try {
        list(parentFd, name, path, node, depth, insideArtifact || isArtifact);
    } catch (const StorageScanCancelled&) {
        record();
        throw;
    }
    record();
    return node;
}

// Adds the sizes and file counts of all entries to the node, but keeps as children only those that
// reach the threshold. A folder's total includes its files, so the folders above a kept file reach
// the threshold as well and the file stays attached to the tree.
void StorageWalk::list(int parentFd, const std::string& name, const std::string& path, StorageNode& node,
                       int64_t depth, bool insideArtifact)
{
    // O_NOFOLLOW makes the open fail if the entry has been replaced by a link since fstatat saw a
    // folder.
    const int fd = openat(parentFd, name.c_str(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC | (parentFd == AT_FDCWD ? 0 : O_NOFOLLOW));
    std::unique_ptr<DIR, DirectoryCloser> listing(fd >= 0 ? fdopendir(fd) : nullptr);
    if (!listing) {
        // errno is read before close can change it. Only refused access is reported; a folder that
        // fails for another reason, such as having vanished, just stays at zero bytes.
        if (errno == EACCES || errno == EPERM)
            unreadable << node.path;
        // closedir closes the descriptor once fdopendir has taken it over; when fdopendir fails it
        // is still ours to close.
        if (fd >= 0)
            close(fd);
        return;
    }
    // The listing stays open while its subfolders are walked, because they are opened relative to
    // this descriptor. That costs one open descriptor per level.
    const int folderFd = dirfd(listing.get());
    std::vector<StorageNode> kept;
    // For the root "/" the prefix is empty, so an entry becomes "/etc" and not "//etc", which
    // would match no watched path.
    const std::string prefix = path == "/" ? std::string() : path;
    while (const dirent* entry = readdir(listing.get())) {
        const char* entryName = entry->d_name;
        if (entryName[0] == '.' && (entryName[1] == 0 || (entryName[1] == '.' && entryName[2] == 0)))
            continue;
        std::string entryPath = prefix + '/' + entryName;
        ++m_entries;
        // The counter runs across the whole walk, so many small folders trigger the checks as
        // surely as one large one.
        if (m_entries % cancelCheckEvery == 0)
            checkCancelled();
        if (m_entries % progressEvery == 0 && m_progress)
            m_progress(m_bytesSeen, walkPath(entryPath));
        struct stat entryValues {};
        if (fstatat(folderFd, entryName, &entryValues, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        // The root has depth 0, so with a maximum of 12 the entries of levels 1 to 12 can be kept.
        // Deeper ones still count in the totals.
        const bool keepable = depth < m_maxDepth;
        if (!S_ISDIR(entryValues.st_mode)) {
            const int64_t size = allocatedBytes(entryValues);
            node.allocatedBytes += size;
            m_bytesSeen += size;
            node.fileCount += 1;
            if (m_watch.count(entryPath))
                recorded.insert(walkPath(entryPath), size);
            if (keepable && size >= m_threshold)
                kept.push_back(fileNode(entryPath, entryValues));
            continue;
        }
        // Another volume mounted inside the tree is not this volume's space.
        if (m_excluded.count(entryPath) || entryValues.st_dev != m_volume)
            continue;
        StorageNode child = directory(folderFd, entryPath, entryValues, depth + 1, insideArtifact);
        // The totals are taken before the child may be moved away.
        node.allocatedBytes += child.allocatedBytes;
        node.fileCount += child.fileCount;
        if (keepable && child.allocatedBytes >= m_threshold)
            kept.push_back(std::move(child));
    }
    sortBySizeStably(kept);
    node.children = std::move(kept);
}

StorageScanSummary StorageScanner::summary(const QString& home, const std::vector<StorageCategory>& catalog,
                                           int64_t keepChildrenAbove, const Progress& progress)
{
    // Nothing sets the flag back, so a scanner that was cancelled stays so and a new scan needs a
    // new scanner.
    const auto checkCancelled = [this] {
        if (m_cancelled)
            throw StorageScanCancelled();
    };
    StorageScanSummary summary;
    summary.volume = StorageVolume::current(home);
    summary.snapshots = LocalSnapshot::localSnapshots(QStringLiteral("/"));
    checkCancelled();
    // This system has no gate on reading the person's own folders.
    summary.fullDiskAccess = true;

    StorageWalk walk(home, keepChildrenAbove, keptDepth, progress, m_cancelled);
    for (const StorageCategory& category : catalog) {
        walk.watch << category.locations;
        if (!category.discovery)
            continue;
        if (std::holds_alternative<StorageDiscovery::TrashContents>(category.discovery->kind))
            for (const QString& location : category.locations)
                for (const QString& name : StorageCatalog::keptCacheNames())
                    walk.watch << location + QLatin1Char('/') + name;
        if (const auto* artifacts = std::get_if<StorageDiscovery::ProjectArtifacts>(&category.discovery->kind)) {
            walk.artifactRoots << artifacts->roots;
            walk.artifactNames << artifacts->names;
        }
    }
    walk.watch.removeDuplicates();
    StorageNode tree = walk.run();
    QStringList unreadable = walk.unreadable;

    QStringList outside;
    // The added slash makes "/home/me2" an outside path for the home "/home/me". The home itself
    // is skipped, as its walk has recorded it.
    for (const QString& path : walk.watch)
        if (path != home && !path.startsWith(home + QLatin1Char('/')))
            outside << path;
    StorageCatalog::sortPaths(outside);
    const QHash<QString, int64_t> measured = measure(outside, {home});
    for (auto it = measured.begin(); it != measured.end(); ++it)
        walk.recorded.insert(it.key(), it.value());
    // Must follow measure, which replaces m_unreadable with the folders of its own walks.
    unreadable << m_unreadable;
    // measure stops quietly when cancelled; this check keeps its partial sizes out of a summary.
    checkCancelled();

    unreadable.removeDuplicates();
    StorageCatalog::sortPaths(unreadable);
    m_unreadable = unreadable;

    summary.categories = StorageCatalog::resolve(catalog, walk.recorded, walk.artifacts, summary.snapshots, home);
    // Both lists are taken from the tree before it is moved into the summary.
    summary.largestFiles = largestFiles(tree, reportedCount);
    summary.largestDirectories = largestDirectories(tree, reportedCount);
    // Whole seconds, because the stored text holds no fraction and a finer time would not compare
    // equal after reading.
    summary.scannedAt = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
    summary.unreadable = m_unreadable;
    summary.tree = std::move(tree);
    return summary;
}

QHash<QString, int64_t> StorageScanner::measure(const QStringList& paths, const QStringList& counted)
{
    QHash<QString, int64_t> sizes;
    QStringList unreadable;
    for (const QString& path : paths) {
        if (m_cancelled)
            break;
        // With depth 0 and the highest threshold no child is kept; only the total and the
        // unreadable folders matter here.
        StorageWalk walk(path, std::numeric_limits<int64_t>::max(), 0, {}, m_cancelled);
        walk.excluded = counted;
        try {
            // A cancellation is an Error too, so the path it interrupts gets 0 and the check at
            // the top ends the loop.
            sizes.insert(path, walk.run().allocatedBytes);
        } catch (const Error&) {
            sizes.insert(path, 0);
        }
        unreadable << walk.unreadable;
    }
    m_unreadable = unreadable;
    return sizes;
}

// Sees only the kept tree, so files below the walk's threshold or depth cannot appear.
std::vector<StorageNode> StorageScanner::largestFiles(const StorageNode& tree, int count)
{
    std::vector<StorageNode> files;
    const std::function<void(const StorageNode&)> visit = [&](const StorageNode& node) {
        if (!node.isDirectory)
            files.push_back(node);
        for (const StorageNode& child : node.children)
            visit(child);
    };
    visit(tree);
    sortBySizeStably(files);
    if (files.size() > size_t(count))
        files.resize(size_t(count));
    return files;
}

std::vector<StorageNode> StorageScanner::largestDirectories(const StorageNode& tree, int count)
{
    std::vector<StorageNode> folders;
    const std::function<void(const StorageNode&, bool)> visit = [&](const StorageNode& node, bool isRoot) {
        for (const StorageNode& child : node.children)
            if (child.isDirectory)
                visit(child, false);
        if (isRoot)
            return;
        // Children are stored largest first.
        if (!node.children.empty()
            && double(node.allocatedBytes) * 0.9 <= double(node.children.front().allocatedBytes))
            return;
        StorageNode bare = node;
        bare.children.clear();
        folders.push_back(std::move(bare));
    };
    visit(tree, true);
    sortBySizeStably(folders);
    if (folders.size() > size_t(count))
        folders.resize(size_t(count));
    return folders;
}

} // namespace mirovanti
