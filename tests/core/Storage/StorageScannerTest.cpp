/*
 * Builds throwaway folder trees of files with real disk blocks, scans them and compares the
 * results with sizes read by lstat or known in advance. Tests of the walk alone use walkOf() or a
 * StorageWalk set up by hand; the others call StorageScanner::summary(), which also measures a
 * catalog of categories. Expected totals leave out the blocks that folders themselves take. A test
 * that cannot get the rights it needs is skipped, not failed.
 */
#include "core/Storage/StorageCatalogTable.h"
#include "core/Storage/StorageScanner.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <fcntl.h>
#include <sys/mount.h>
#include <thread>
#include <unistd.h>

using namespace mirovanti;

namespace {

// Sizes scaled down a thousandfold: the kept tree's threshold is 50 KB here.
constexpr int64_t kilobyte = 1024;
constexpr int64_t threshold = 50 * kilobyte;

// Allocated, not sparse: the walk counts blocks on disk.
void allocate(const QString& path, int64_t bytes)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    const int fd = open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path.toStdString();
    // posix_fallocate returns the error number itself, so the result is compared with 0. Merely
    // setting the length would leave a hole without blocks, and the expected sums would be 0.
    ASSERT_EQ(posix_fallocate(fd, 0, off_t(bytes)), 0);
    close(fd);
}

int64_t allocatedOf(const QString& path)
{
    struct stat values {};
    // lstat takes a link as itself, which is how the walk is expected to count it. st_blocks is in
    // units of 512 bytes whatever the block size of the file system.
    lstat(QFile::encodeName(path).constData(), &values);
    return int64_t(values.st_blocks) * 512;
}

StorageNode walkOf(const QString& root)
{
    // An atomic cannot be copied, so the walk is handed this very object; being static, it
    // outlives the walk. It stays false, so nothing is cancelled.
    static const std::atomic<bool> never = false;
    StorageWalk walk(root, threshold, StorageScanner::keptDepth, {}, never);
    return walk.run();
}

QStringList pathsOf(const std::vector<StorageNode>& nodes)
{
    QStringList paths;
    for (const StorageNode& node : nodes)
        paths << node.path;
    return paths;
}

// Searches direct children only. The pointer leads into the given tree and is valid only while
// that tree lives; an item that was not kept gives null.
const StorageNode* childNamed(const StorageNode& node, const QString& name)
{
    for (const StorageNode& child : node.children)
        if (child.name == name)
            return &child;
    return nullptr;
}

} // namespace

// Keeping and counting are separate: an item under 50 KB or below the depth limit gets no node of
// its own, yet its bytes and files still reach the totals of the folders above it.
TEST(StorageWalk, KeepsOnlyLargeItemsDownToTheDepthLimitAndCountsEverything)
{
    QTemporaryDir temporary;
    QTemporaryDir elsewhere;
    const QString home = temporary.path();
    allocate(home + "/big", 60 * kilobyte);
    allocate(home + "/small", 40 * kilobyte);
    allocate(home + "/almost/file", 48 * kilobyte);
    QString deep = home;
    for (int depth = 1; depth <= 12; ++depth)
        deep += QStringLiteral("/d%1").arg(depth);
    // The file lies thirteen levels below home. At 60 KB it is large enough, so only its depth
    // keeps it out.
    allocate(deep + "/at-depth-13", 60 * kilobyte);
    // One child holds 96 of the 100 KB, so that file is listed and its folder is not. In many, two
    // files of 32 KB make 64 KB, so only the folder can be listed.
    allocate(home + "/mostly/one", 96 * kilobyte);
    allocate(home + "/mostly/other", 4 * kilobyte);
    allocate(home + "/many/a", 32 * kilobyte);
    allocate(home + "/many/b", 32 * kilobyte);
    // Reached only through the link. A walk that followed links would add 500 KB to the total and
    // put this file first among the largest.
    allocate(elsewhere.path() + "/huge", 500 * kilobyte);
    ASSERT_EQ(symlink(QFile::encodeName(elsewhere.path()).constData(), QFile::encodeName(home + "/link").constData()), 0);

    const StorageNode tree = walkOf(home);
    const int64_t everything = allocatedOf(home + "/big") + allocatedOf(home + "/small")
        + allocatedOf(home + "/almost/file") + allocatedOf(deep + "/at-depth-13") + allocatedOf(home + "/mostly/one")
        + allocatedOf(home + "/mostly/other") + allocatedOf(home + "/many/a") + allocatedOf(home + "/many/b")
        + allocatedOf(home + "/link");
    EXPECT_EQ(tree.allocatedBytes, everything);
    // Two files directly in home, one in almost, one at depth 13, two each in mostly and many, and
    // the link itself make nine. Folders are not counted.
    EXPECT_EQ(tree.fileCount, 9);
    EXPECT_TRUE(childNamed(tree, "big"));
    EXPECT_FALSE(childNamed(tree, "small"));
    EXPECT_FALSE(childNamed(tree, "almost"));
    EXPECT_FALSE(childNamed(tree, "link"));

    const StorageNode* level = &tree;
    for (int depth = 1; depth <= 12; ++depth) {
        level = childNamed(*level, QStringLiteral("d%1").arg(depth));
        ASSERT_TRUE(level) << depth;
    }
    EXPECT_TRUE(level->children.empty());
    EXPECT_EQ(level->fileCount, 1);

    const QStringList files = pathsOf(StorageScanner::largestFiles(tree, 50));
    // Largest first, 96 KB before 60 KB. The other 60 KB file is below the kept depth and has no
    // node to list.
    EXPECT_EQ(files, (QStringList { home + "/mostly/one", home + "/big" }));
    // The chain down to d12 is each time one child holding everything: only
    // d12 itself counts, with the folder of many files.
    const auto folders = StorageScanner::largestDirectories(tree, 50);
    QStringList folderPaths = pathsOf(folders);
    // Sorted by path, so the check does not depend on whether the 60 KB or the 64 KB folder is
    // listed first.
    folderPaths.sort();
    EXPECT_EQ(folderPaths, (QStringList { deep, home + "/many" }));
    for (const StorageNode& folder : folders)
        EXPECT_TRUE(folder.children.empty());
    EXPECT_EQ(pathsOf(StorageScanner::largestFiles(tree, 1)), QStringList { home + "/mostly/one" });
}

// Links met during a walk count as themselves, but a link given as the root has to be followed, or
// the scan would end there with nothing below it.
TEST(StorageWalk, AHomeFolderThatIsALinkIsWalkedAtItsTarget)
{
    QTemporaryDir temporary;
    allocate(temporary.path() + "/real/file", 8 * kilobyte);
    ASSERT_EQ(symlink("real", QFile::encodeName(temporary.path() + "/home").constData()), 0);
    const StorageNode tree = walkOf(temporary.path() + "/home");
    EXPECT_TRUE(tree.isDirectory);
    EXPECT_EQ(tree.fileCount, 1);
    EXPECT_EQ(tree.allocatedBytes, allocatedOf(temporary.path() + "/real/file"));
}

// Nested matches fold into the outermost: 8 KB and 4 KB under app/node_modules give one entry of
// 12 KB and none for the inner folder. The one under Documents has the right name but lies outside
// artifactRoots.
TEST(StorageWalk, RecordsWatchedPlacesAndOnlyTheOutermostProjectFolders)
{
    QTemporaryDir temporary;
    const QString home = temporary.path();
    allocate(home + "/Projects/app/node_modules/left-pad/node_modules/x/index.js", 8 * kilobyte);
    allocate(home + "/Projects/app/node_modules/y.js", 4 * kilobyte);
    allocate(home + "/Documents/x/node_modules/z.js", 4 * kilobyte);
    allocate(home + "/.cache/pip/wheel", 12 * kilobyte);
    static const std::atomic<bool> never = false;
    StorageWalk walk(home, threshold, StorageScanner::keptDepth, {}, never);
    // These lists are set before run(), which fills recorded and artifacts from them. One watched
    // path lies inside another and is a plain file; both get the full 12 KB. An absent path gets
    // no entry, which is not the same as an entry of 0.
    walk.watch = QStringList { home + "/.cache/pip", home + "/.cache/pip/wheel", home + "/absent" };
    walk.artifactRoots = QStringList { home + "/Projects" };
    walk.artifactNames = QStringList { "node_modules" };
    walk.run();
    EXPECT_EQ(walk.artifacts.keys(), QStringList { home + "/Projects/app/node_modules" });
    EXPECT_EQ(walk.artifacts.value(home + "/Projects/app/node_modules"), 12 * kilobyte);
    EXPECT_EQ(walk.recorded.value(home + "/.cache/pip"), 12 * kilobyte);
    EXPECT_EQ(walk.recorded.value(home + "/.cache/pip/wheel"), 12 * kilobyte);
    EXPECT_FALSE(walk.recorded.contains(home + "/absent"));
}

TEST(StorageWalk, ListsRefusedFoldersAsUnreadableSortedAndUnique)
{
    QTemporaryDir temporary;
    const QString home = temporary.path();
    allocate(home + "/open/file", 4 * kilobyte);
    for (const char* name : { "/b-shut", "/a-shut" }) {
        allocate(home + name + "/secret", 4 * kilobyte);
        ASSERT_EQ(chmod(QFile::encodeName(home + name).constData(), 0), 0);
    }
    // QTemporaryDir makes its folder for the owner alone, but the identity taken below has to
    // enter and list it.
    chmod(QFile::encodeName(home).constData(), 0755);
    // Root reads any folder: the walk runs as nobody for the while.
    const bool asRoot = geteuid() == 0;
    if (asRoot && seteuid(65534) != 0)
        GTEST_SKIP() << "running as root and unable to take another identity, so a chmod 000 folder stays readable";
    const auto catalog = StorageCatalog::catalog(home, [](const QString&) { return false; });
    const StorageScanSummary summary = StorageScanner().summary(home, catalog, threshold, {});
    // Root is taken back before the permissions are restored, because the other identity does not
    // own these folders. Without the restored permissions, an ordinary user could not empty them
    // at cleanup.
    if (asRoot)
        ASSERT_EQ(seteuid(0), 0);
    for (const char* name : { "/b-shut", "/a-shut" })
        chmod(QFile::encodeName(home + name).constData(), 0700);
    EXPECT_EQ(summary.tree->allocatedBytes, allocatedOf(home + "/open/file"));
    QStringList inHome;
    // The summary also measures places outside home, which may have refused folders of their own,
    // so only paths under home are compared exactly.
    for (const QString& path : summary.unreadable)
        if (path.startsWith(home + "/"))
            inHome << path;
    EXPECT_EQ(inHome, (QStringList { home + "/a-shut", home + "/b-shut" }));
    QStringList sorted = summary.unreadable;
    // Removing duplicates and sorting leaves the list equal only if it was already unique and in
    // the order of sortPaths().
    sorted.removeDuplicates();
    StorageCatalog::sortPaths(sorted);
    EXPECT_EQ(summary.unreadable, sorted);
}

TEST(StorageWalk, DoesNotEnterAnotherVolumeMountedInside)
{
    QTemporaryDir temporary;
    const QString home = temporary.path();
    allocate(home + "/file", 8 * kilobyte);
    ASSERT_TRUE(QDir().mkpath(home + "/mounted"));
    if (mount("tmpfs", QFile::encodeName(home + "/mounted").constData(), "tmpfs", 0, "size=4m") != 0)
        GTEST_SKIP() << "mounting a tmpfs is refused here (" << strerror(errno) << "), so no second volume can be made";
    allocate(home + "/mounted/inside", 200 * kilobyte);
    const StorageNode tree = walkOf(home);
    // A mount point cannot be removed, so the volume has to go before the temporary folder is
    // cleaned up.
    umount(QFile::encodeName(home + "/mounted").constData());
    EXPECT_EQ(tree.allocatedBytes, allocatedOf(home + "/file"));
    EXPECT_EQ(tree.fileCount, 1);
}

TEST(StorageScanner, ReportsProgressEveryTwoThousandEntriesAndStopsWhenCancelled)
{
    QTemporaryDir temporary;
    const QString home = temporary.path();
    // One folder: a cancellation is seen within it, not only at the next folder.
    ASSERT_TRUE(QDir().mkpath(home + "/many"));
    // The unnamed QFile closes at the end of each statement and leaves an empty file. With 5,001
    // entries the marks at 2,000 and 4,000 are passed, hence two reports.
    for (int file = 0; file < 5000; ++file)
        QFile(home + QStringLiteral("/many/%1").arg(file)).open(QIODevice::WriteOnly);
    const std::vector<StorageCategory> catalog = StorageCatalog::catalog(home, [](const QString&) { return false; });
    std::vector<QString> reached;
    const auto walkingThread = std::this_thread::get_id();
    // Turns false at the first call from another thread and stays false. Calls on the caller's own
    // thread may change reached without a lock.
    bool onWalkingThread = true;
    StorageScanner scanner;
    const StorageScanSummary summary = scanner.summary(home, catalog, threshold, [&](int64_t, const QString& path) {
        reached.push_back(path);
        onWalkingThread = onWalkingThread && std::this_thread::get_id() == walkingThread;
    });
    // 5,001 entries: the folder and its files.
    EXPECT_EQ(reached.size(), 2u);
    EXPECT_TRUE(onWalkingThread);
    EXPECT_EQ(summary.tree->fileCount, 5000);

    StorageScanner cancelled;
    int calls = 0;
    // The first report comes at 2,000 entries and cancels. The scan has to throw before the one
    // due at 4,000, so calls stays at 1.
    EXPECT_THROW(cancelled.summary(home, catalog, threshold,
                                   [&](int64_t, const QString&) {
                                       ++calls;
                                       cancelled.cancel();
                                   }),
                 StorageScanCancelled);
    EXPECT_EQ(calls, 1);
}

// Nested categories do not overlap: .cache holds 32 KB, of which 24 KB go to the pip cache and
// only the other 8 KB to the user caches.
TEST(StorageScanner, SummarisesAFixtureHome)
{
    QTemporaryDir temporary;
    const QString home = temporary.path();
    allocate(home + "/.cache/pip/wheels/a.whl", 24 * kilobyte);
    allocate(home + "/.cache/other/blob", 8 * kilobyte);
    allocate(home + "/Projects/app/node_modules/m.js", 16 * kilobyte);
    allocate(home + "/video.mkv", 80 * kilobyte);
    const std::vector<StorageCategory> catalog = StorageCatalog::catalog(home, [](const QString&) { return false; });
    StorageScanner scanner;
    const StorageScanSummary summary = scanner.summary(home, catalog, threshold, {});
    ASSERT_EQ(summary.categories.size(), catalog.size());
    const auto category = [&](const char* id) {
        return *std::find_if(summary.categories.begin(), summary.categories.end(),
                             [&](const StorageCategory& c) { return c.id == QLatin1String(id); });
    };
    EXPECT_EQ(category("pip-cache").measuredBytes, 24 * kilobyte);
    EXPECT_EQ(category("user-caches").measuredBytes, 8 * kilobyte);
    EXPECT_EQ(category("project-node-modules").measuredBytes, 16 * kilobyte);
    EXPECT_EQ(category("project-node-modules").locations, QStringList { home + "/Projects/app/node_modules" });
    // /tmp lies outside the home folder and is measured by its own walk.
    EXPECT_GT(category("system-temporary").measuredBytes, 0);
    EXPECT_EQ(category("system-temporary").cleanup, std::nullopt);
    EXPECT_EQ(category("docker").measuredBytes, 0);
    EXPECT_TRUE(summary.fullDiskAccess);
    EXPECT_EQ(pathsOf(summary.largestFiles), QStringList { home + "/video.mkv" });
    // .cache adds up to 32 KB and Projects to 16 KB, both under 50 KB. Home itself holds 128 KB
    // but, as the root, is not listed.
    EXPECT_TRUE(summary.largestDirectories.empty());
    EXPECT_EQ(summary.scannedAt.time().msec(), 0);
    EXPECT_EQ(summary.volume.path, home);
    // Only the total is compared, since free space may change between the two readings.
    EXPECT_EQ(summary.volume.total, StorageVolume::current(home).total);
    ASSERT_TRUE(summary.tree);
    EXPECT_EQ(summary.tree->path, home);
    EXPECT_THROW(StorageScanner().summary(home + "/absent", catalog, threshold, {}), Error);
}

// Home lies inside the measured temporary folder, and its 132 KB must not count there as well:
// only the 12 KB of scratch.bin remain.
TEST(StorageScanner, AHomeInsideTheTemporaryFolderAndTheProgramsCachesAreCountedOnce)
{
    QTemporaryDir temporary;
    const QString outer = temporary.path() + "/tmp";
    const QString home = outer + "/home";
    allocate(outer + "/scratch.bin", 12 * kilobyte);
    allocate(home + "/video.mkv", 80 * kilobyte);
    allocate(home + "/.cache/an-app/blob", 8 * kilobyte);
    allocate(home + "/.cache/claude-cli-nodejs/blob", 40 * kilobyte);
    allocate(home + "/.cache/qtshadercache-" + QSysInfo::buildAbi() + "/blob", 4 * kilobyte);
    std::vector<StorageCategory> catalog = StorageCatalog::catalog(home, [](const QString&) { return false; });
    // Points the category at the fixture instead of the computer's real temporary folder, whose
    // content no test can know.
    for (StorageCategory& category : catalog)
        if (category.id == QLatin1String("system-temporary"))
            category.locations = QStringList { outer };
    StorageScanner scanner;
    const StorageScanSummary summary = scanner.summary(home, catalog, threshold, {});
    const auto category = [&](const char* id) {
        return *std::find_if(summary.categories.begin(), summary.categories.end(),
                             [&](const StorageCategory& c) { return c.id == QLatin1String(id); });
    };
    EXPECT_EQ(category("system-temporary").measuredBytes, 12 * kilobyte);
    // .cache holds 52 KB here; the folders of 40 KB and 4 KB are left out of this category.
    EXPECT_EQ(category("user-caches").measuredBytes, 8 * kilobyte);
}
