/*
 * Checks how a file index prepares paths, ranks them against a query, walks a folder and publishes
 * scans. The matching tests use made-up paths in memory; the walks and scans read temporary
 * folders, directly or through a fake server. A walk returns its result to the caller at once,
 * while a scan runs on and replaces the index's files when it ends, so the scan tests wait until
 * isScanning() is false. An index also remembers the root and host it last scanned, which decides
 * whether scanIfNeeded() does anything.
 */
#include "app/Editor/FileIndex.h"
#include "core/Host/LocalHost.h"
#include "core/Host/OfflineHost.h"
#include "tests/support/FakeRemoteHost.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace mirovanti;

namespace {

// Keeps the given order, which counts as index order in the blank query's test. The "/root/" paths
// need not exist, since matching works on the prepared strings alone.
std::vector<IndexedFile> indexedFiles(std::initializer_list<const char*> relativePaths)
{
    std::vector<IndexedFile> files;
    for (const char* relative : relativePaths)
        files.emplace_back(QStringLiteral("/root/") + QString::fromUtf8(relative), QString::fromUtf8(relative));
    return files;
}

// Doesn't sort, so a comparison with its result checks the ranking too. Tests that care only about
// the set sort it themselves.
QStringList relativePaths(const std::vector<IndexedFile>& files)
{
    QStringList out;
    for (const IndexedFile& file : files)
        out << file.relativePath;
    return out;
}

void touchIndexFile(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

std::shared_ptr<ProjectHost> localHostForIndex()
{
    return LocalHost::sharedHost();
}

} // namespace

TEST(IndexedFile, PreparesLowerCaseBytesAndWhereTheNameBegins)
{
    // "Src/" takes four bytes, so the name begins at offset 4. The capital Ü comes through
    // unchanged in the haystack while "TXT" becomes "txt".
    const IndexedFile file(QStringLiteral("/p/Src/Über.TXT"), QStringLiteral("Src/Über.TXT"));
    EXPECT_EQ(file.name, QStringLiteral("Über.TXT"));
    // Only A-Z lose their case.
    EXPECT_EQ(file.haystack, QStringLiteral("src/Über.txt").toUtf8());
    EXPECT_EQ(file.nameOffset, 4);
}

TEST(FileIndexMatching, ScoresConsecutiveWordStartAndNameLetters)
{
    const std::vector<IndexedFile> files = indexedFiles({ "src/file.txt", "File.swift", "lib/profile.rb" });
    const QByteArray needle("fi");
    // The paths are 12, 10 and 14 bytes long, so each loses one point for length. The gap of nine
    // between 56 and 47 comes from the f, which begins a word in the first two paths but stands
    // inside "profile" in the third.
    EXPECT_EQ(FileIndex::score(needle, files[0]), 56);
    EXPECT_EQ(FileIndex::score(needle, files[1]), 56);
    EXPECT_EQ(FileIndex::score(needle, files[2]), 47);
    // Equal scores go to the shorter path.
    EXPECT_EQ(relativePaths(FileIndex::matches(files, QStringLiteral("fi"), 40)),
        (QStringList { "File.swift", "src/file.txt", "lib/profile.rb" }));
}

TEST(FileIndexMatching, QueriesAreTrimmedLowerCasedAndWithoutSpaces)
{
    const std::vector<IndexedFile> files = indexedFiles({ "src/file.txt", "File.swift", "lib/profile.rb", "a.md" });
    // The plain query's own result is the yardstick, so this test covers only how a query is
    // normalised and doesn't depend on the scores.
    const QStringList expected = relativePaths(FileIndex::matches(files, QStringLiteral("fi"), 40));
    for (const QString& query : { QStringLiteral("FI"), QStringLiteral("f i"), QStringLiteral(" \tfi\t ") })
        EXPECT_EQ(relativePaths(FileIndex::matches(files, query, 40)), expected) << query.toStdString();
    // Blank: the first files in index order, up to the limit.
    EXPECT_EQ(relativePaths(FileIndex::matches(files, QStringLiteral(" \t "), 2)),
        (QStringList { "src/file.txt", "File.swift" }));
    // A limit of zero gives nothing even though three of the files match.
    EXPECT_TRUE(FileIndex::matches(files, QStringLiteral("fi"), 0).empty());
}

TEST(FileIndexMatching, MatchesOnlyWhatHoldsTheBytesInOrder)
{
    // "ba" has both letters in the wrong order. In "x/äb" the ä is the two UTF-8 bytes C3 A4,
    // neither of which is an a, so the query "ab" must not find it.
    const std::vector<IndexedFile> files = indexedFiles({ "ab", "ba", "x/äb" });
    EXPECT_EQ(relativePaths(FileIndex::matches(files, QStringLiteral("ab"), 40)), (QStringList { "ab" }));
    // Longer than the path: never a match.
    EXPECT_TRUE(FileIndex::matches(files, QStringLiteral("abc"), 40).empty());
    // Letters beyond ASCII keep their case.
    EXPECT_EQ(relativePaths(FileIndex::matches(files, QStringLiteral("äb"), 40)), (QStringList { "x/äb" }));
    // Ä is C3 84 and ä is C3 A4 in UTF-8. Lower-casing leaves both alone, so their second bytes
    // differ and nothing matches.
    EXPECT_TRUE(FileIndex::matches(files, QStringLiteral("Äb"), 40).empty());
}

TEST(FileIndexMatching, LongPathsLoseAPointPerEightBytes)
{
    const std::vector<IndexedFile> files = indexedFiles({ "a", "dir/sub/a" });
    // The path is one byte long, and 1 / 8 is 0 in whole numbers, so nothing is taken off.
    EXPECT_EQ(FileIndex::score("a", files[0]), 10 + 9 + 7);
    // "dir/sub/a" is nine bytes long and 9 / 8 is 1. The a again begins the file name, so the
    // length is the only difference between the two scores.
    EXPECT_EQ(FileIndex::score("a", files[1]), 10 + 9 + 7 - 1);
}

TEST(FileIndexWalk, LeavesOutHiddenAndIgnoredEntriesButKeepsDotEnv)
{
    QTemporaryDir root;
    for (const char* relative : { "src/main.cpp", ".env", ".env.local", ".gitignore", ".github/ci.yml",
             "node_modules/x/index.js", "deep/build/out.o", "notes.log", "keep.log" })
        touchIndexFile(root.filePath(QLatin1String(relative)));
    QFile::link(root.filePath(QStringLiteral("src")), root.filePath(QStringLiteral("linked")));
    QFile::link(root.filePath(QStringLiteral("keep.log")), root.filePath(QStringLiteral("linked.txt")));
    // A FIFO has a name like a file's, but opening one to read can block until somebody writes, so
    // the walk has to go by the entry's type.
    ASSERT_EQ(mkfifo(QFile::encodeName(root.filePath(QStringLiteral("pipe"))).constData(), 0600), 0);
    // The later "!keep.log" takes one file back out of "*.log". Neither pattern names node_modules
    // or build, so those two folders are left out without the project's rules asking for it.
    IgnoreRules rules = IgnoreRules::parse(QStringLiteral("*.log\n!keep.log\n"));
    const std::atomic_bool cancelled = false;
    // This root ends in a slash while the other walks' roots don't; the relative paths must come
    // out without a leading slash either way.
    const FileIndex::Walk walk = FileIndex::walk(root.path() + u'/', rules, LocalHost::shared(), cancelled);
    QStringList found = relativePaths(walk.files);
    found.sort();
    // A link (to a folder or a file), a FIFO or a device is no file to open: left out, and a
    // linked folder is not walked.
    EXPECT_EQ(found, (QStringList { ".env", "keep.log", "src/main.cpp" }));
    EXPECT_FALSE(walk.truncated);
}

TEST(FileIndexWalk, StopsAtTheFileLimit)
{
    QTemporaryDir root;
    for (int i = 0; i < FileIndex::fileLimit; ++i)
        touchIndexFile(root.filePath(QStringLiteral("f%1").arg(i)));
    const std::atomic_bool cancelled = false;
    FileIndex::Walk walk = FileIndex::walk(root.path(), {}, LocalHost::shared(), cancelled);
    EXPECT_EQ(walk.files.size(), size_t(FileIndex::fileLimit));
    // Exactly as many files as the limit allows is a complete result. Only a file beyond it, as
    // added below, sets `truncated`, and the list stays at the limit.
    EXPECT_FALSE(walk.truncated);
    touchIndexFile(root.filePath(QStringLiteral("one-more")));
    walk = FileIndex::walk(root.path(), {}, LocalHost::shared(), cancelled);
    EXPECT_EQ(walk.files.size(), size_t(FileIndex::fileLimit));
    EXPECT_TRUE(walk.truncated);
}

// A server folder whose listing ends without an answer is left out; the walk goes on with the others.
TEST(FileIndexWalk, AServerListingThatEndsCancelledIsLeftOut)
{
    // Only /srv/gone is answered with a cancelled future. Its b.txt does exist on disk, so the
    // file's absence from the result comes from the failed listing and not from an empty folder.
    struct Host : test::FakeRemoteHost {
        using FakeRemoteHost::FakeRemoteHost;
        QFuture<std::vector<HostFileEntry>> listDirectory(const QString& path) override
        {
            return path == QLatin1String("/srv/gone") ? cancelled<std::vector<HostFileEntry>>()
                                                      : FakeRemoteHost::listDirectory(path);
        }
    };
    QTemporaryDir folder;
    touchIndexFile(folder.filePath(QStringLiteral("srv/a.txt")));
    touchIndexFile(folder.filePath(QStringLiteral("srv/gone/b.txt")));
    touchIndexFile(folder.filePath(QStringLiteral("srv/kept/c.txt")));
    Host server(QStringLiteral("srv"), folder.path());
    const std::atomic_bool cancelled = false;
    QStringList found = relativePaths(FileIndex::walk(QStringLiteral("/srv"), {}, server, cancelled).files);
    found.sort();
    EXPECT_EQ(found, (QStringList {"a.txt", "kept/c.txt"}));
}

TEST(FileIndexScan, ScansOncePerRootAndHostAndPublishesWhenDone)
{
    QTemporaryDir root;
    touchIndexFile(root.filePath(QStringLiteral("a.txt")));
    FileIndex index;
    int changes = 0;
    QObject::connect(&index, &FileIndex::changed, [&] { ++changes; });
    index.scanIfNeeded(root.path(), {}, localHostForIndex());
    // True as soon as the call returns, so a false value right after a later scanIfNeeded() means
    // that no scan was started.
    EXPECT_TRUE(index.isScanning());
    ASSERT_TRUE(test::waitUntil([&] { return !index.isScanning(); }));
    EXPECT_EQ(relativePaths(index.files()), (QStringList { "a.txt" }));
    // Counted once the first scan is over. The second call has the same root and host, so b.txt
    // goes unnoticed and no further signal is sent.
    const int afterFirst = changes;
    touchIndexFile(root.filePath(QStringLiteral("b.txt")));
    index.scanIfNeeded(root.path(), {}, localHostForIndex());
    EXPECT_FALSE(index.isScanning());
    EXPECT_EQ(changes, afterFirst);
    // A new scan shows the old files until it publishes.
    index.scan(root.path(), {}, localHostForIndex());
    // scan() reads again even for the same root and host. Until it publishes, the list still has
    // one file and not two.
    EXPECT_EQ(index.files().size(), 1u);
    ASSERT_TRUE(test::waitUntil([&] { return !index.isScanning(); }));
    EXPECT_EQ(index.files().size(), 2u);
}

TEST(FileIndexScan, AServerThatReconnectsAsANewObjectIsScannedAgain)
{
    QTemporaryDir folder;
    touchIndexFile(folder.filePath(QStringLiteral("srv/a.txt")));
    FileIndex index;
    auto server = std::make_shared<test::FakeRemoteHost>(QStringLiteral("srv"), folder.path());
    index.scanIfNeeded(QStringLiteral("/srv"), {}, server);
    ASSERT_TRUE(test::waitUntil([&] { return !index.isScanning(); }));
    EXPECT_EQ(relativePaths(index.files()), (QStringList { "a.txt" }));
    index.scanIfNeeded(QStringLiteral("/srv"), {}, server);
    EXPECT_FALSE(index.isScanning());

    // Same id and same folder, but another object: a live host is compared by identity, so the
    // index must read again through the new one.
    auto successor = std::make_shared<test::FakeRemoteHost>(QStringLiteral("srv"), folder.path());
    index.scanIfNeeded(QStringLiteral("/srv"), {}, successor);
    EXPECT_TRUE(index.isScanning());
    ASSERT_TRUE(test::waitUntil([&] { return !index.isScanning(); }));
    // The files are the same as before, so only the successor's own record of calls proves that it
    // was asked.
    EXPECT_TRUE(successor->calls().contains(QStringLiteral("list /srv")));

    // Two stand-ins of one server that is down are one host.
    index.scanIfNeeded(QStringLiteral("/srv"), {}, std::make_shared<OfflineHost>(QStringLiteral("srv"), true));
    ASSERT_TRUE(test::waitUntil([&] { return !index.isScanning(); }));
    index.scanIfNeeded(QStringLiteral("/srv"), {}, std::make_shared<OfflineHost>(QStringLiteral("srv"), true));
    EXPECT_FALSE(index.isScanning());
}
