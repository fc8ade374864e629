/*
 * Pins down how ignore rules are parsed from .gitignore text, matched against entries, and fetched
 * from a host. The matching and parsing tests work on strings alone. The loading tests write real
 * files into temporary folders and read them through the local host, a relay that counts reads, or
 * a fake server that logs its calls. Those counts and logs are what prove that the cache spares a
 * read and that the synchronous paths leave a server alone.
 */
#include "app/Editor/IgnoreRules.h"
#include "core/Host/LocalHost.h"
#include "tests/support/FakeRemoteHost.h"
#include "tests/support/RelayHost.h"
#include "tests/support/TestEnvironment.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace mirovanti;

namespace {

// One row of the decision table: file is the whole text of the .gitignore, name the entry's last
// path component, and relativePath its path below the root. Both are passed because a pattern
// without a slash is tried on the name, while one with a slash looks at the path.
struct IgnoreCase {
    const char* file;
    const char* name;
    const char* relativePath;
    bool isDirectory;
    bool ignored;
};

} // namespace

TEST(IgnoreRules, DecidesEntriesAsTheLastMatchingPatternSays)
{
    const IgnoreCase cases[] = {
        { "", "node_modules", "a/node_modules", true, true },
        { "!node_modules\n", "node_modules", "node_modules", true, true },
        { "", "build", "build", false, true },
        { "", ".DS_Store", "x/.DS_Store", false, true },
        { "*.log\n!keep.log\n", "a.log", "a.log", false, true },
        { "*.log\n!keep.log\n", "keep.log", "keep.log", false, false },
        { "!keep.log\n*.log\n", "keep.log", "keep.log", false, true },
        { "docs/\n", "docs", "x/docs", true, true },
        { "docs/\n", "docs", "docs", false, false },
        { "/out\n", "out", "out", true, true },
        { "/out\n", "out", "src/out", true, false },
        { "src/*.js\n", "a.js", "src/a.js", false, true },
        { "src/*.js\n", "b.js", "src/x/b.js", false, true },
        { "src/*.js\n", "a.js", "lib/a.js", false, false },
        { "   \t\n# *.tmp\n  *.tmp  \n", "x.tmp", "x.tmp", false, true },
        { "README\n", "readme", "readme", false, false },
        { "**/foo\n", "foo", "a/b/foo", false, true },
        { "**/foo\n", "foo", "foo", false, false },
    };
    for (const IgnoreCase& c : cases) {
        const IgnoreRules rules = IgnoreRules::parse(QString::fromUtf8(c.file));
        EXPECT_EQ(rules.isIgnored(QLatin1String(c.name), QLatin1String(c.relativePath), c.isDirectory), c.ignored)
            << "file " << c.file << " entry " << c.relativePath;
    }
}

TEST(IgnoreRules, ParsesMarkersAndSkipsEmptyLines)
{
    // The lines "!", "/" and "!/" have nothing left once their markers are taken off, and "#c" is
    // a comment even with a carriage return behind it. That leaves two patterns: "!/a/b/" becomes
    // the glob a/b with all three flags set, and "\#x" keeps its backslash in the glob.
    const IgnoreRules rules = IgnoreRules::parse(QStringLiteral("!\n/\n!/\n#c\r\n!/a/b/\n\\#x\n"));
    ASSERT_EQ(rules.patterns.size(), 2u);
    EXPECT_EQ(rules.patterns[0], (IgnoreRules::Pattern { QStringLiteral("a/b"), true, true, true }));
    EXPECT_EQ(rules.patterns[1].glob, QStringLiteral("\\#x"));
}

TEST(IgnoreRules, LoadsTheRootsGitignoreOnlyWhenItIsText)
{
    QTemporaryDir root;
    QFile file(root.filePath(QStringLiteral(".gitignore")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("*.o\n");
    file.close();
    // The root is given with a trailing slash here and without one below, and both must lead to
    // the same file.
    EXPECT_EQ(IgnoreRules::load(root.path() + u'/', LocalHost::shared()).patterns.size(), 1u);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The bytes 0xFF and 0xFE never occur in UTF-8, so the file does not count as text, and its
    // otherwise good "*.o" gives no pattern either.
    file.write("\xff\xfe*.o\n");
    file.close();
    EXPECT_TRUE(IgnoreRules::load(root.path(), LocalHost::shared()).patterns.empty());
    EXPECT_TRUE(IgnoreRules::load(root.filePath(QStringLiteral("missing")), LocalHost::shared()).patterns.empty());
    // A project's file: one linked out of the project, or a FIFO, gives no rules (and never waits).
    QTemporaryDir elsewhere;
    QFile outside(elsewhere.filePath(QStringLiteral("rules")));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("*.o\n");
    outside.close();
    // The old file has to go first, since QFile::link does not replace an existing name.
    ASSERT_TRUE(file.remove());
    ASSERT_TRUE(QFile::link(outside.fileName(), file.fileName()));
    EXPECT_TRUE(IgnoreRules::load(root.path(), LocalHost::shared()).patterns.empty());
    ASSERT_TRUE(QFile::remove(file.fileName()));
    // Opening a FIFO for reading normally blocks until a writer comes, so a loader that simply
    // opened it would hang the test here. Mode 0600 lets the owner read it, which rules out a
    // permission error as the reason for the empty result.
    ASSERT_EQ(mkfifo(QFile::encodeName(file.fileName()).constData(), 0600), 0);
    EXPECT_TRUE(IgnoreRules::load(root.path(), LocalHost::shared()).patterns.empty());
}

TEST(IgnoreRules, CachedRulesAreReadAgainOnlyWhenTheFilesDateChanges)
{
    QTemporaryDir root;
    test::RelayHost relay;
    const QString path = root.filePath(QStringLiteral(".gitignore"));
    // A missing file stays cached as no patterns until it appears.
    EXPECT_TRUE(IgnoreRules::cached(root.path(), relay).patterns.empty());
    EXPECT_TRUE(IgnoreRules::cached(root.path(), relay).patterns.empty());
    // Two lookups cost one read: the absence of the file is itself a cached answer.
    EXPECT_EQ(relay.reads, 1);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("*.o\n");
    file.close();
    // ReadWrite keeps the contents, where WriteOnly alone would truncate them. The date is set in
    // a second step so that writing the text cannot move it afterwards.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::fromSecsSinceEpoch(1000000000), QFileDevice::FileModificationTime));
    file.close();
    EXPECT_EQ(IgnoreRules::cached(root.path(), relay).patterns.size(), 1u);
    EXPECT_EQ(IgnoreRules::cached(root.path(), relay).patterns.size(), 1u);
    EXPECT_EQ(relay.reads, 2);

    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("*.o\n*.a\n");
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // The two fixed dates lie 100 seconds apart, so the change is seen whatever the file system's
    // time resolution or the speed of the test.
    ASSERT_TRUE(file.setFileTime(QDateTime::fromSecsSinceEpoch(1000000100), QFileDevice::FileModificationTime));
    file.close();
    EXPECT_EQ(IgnoreRules::cached(root.path(), relay).patterns.size(), 2u);
    EXPECT_EQ(relay.reads, 3);
}

TEST(IgnoreRules, AServerIsReadAsynchronouslyAndNeverThroughTheCache)
{
    QTemporaryDir folder;
    QDir().mkpath(folder.filePath(QStringLiteral("srv")));
    QFile file(folder.filePath(QStringLiteral("srv/.gitignore")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("*.log\n!keep.log\nout/\n");
    file.close();
    // The fake server serves the temporary folder as its root, so /srv/.gitignore there is
    // srv/.gitignore in the folder.
    auto server = std::make_shared<test::FakeRemoteHost>(QStringLiteral("srv"), folder.path());
    EXPECT_TRUE(IgnoreRules::cached(QStringLiteral("/srv"), *server).patterns.empty());
    EXPECT_TRUE(IgnoreRules::load(QStringLiteral("/srv"), *server).patterns.empty());
    // Both synchronous calls give empty rules at once, without a single request to the server.
    EXPECT_TRUE(server->calls().isEmpty());

    QFuture<IgnoreRules> loading = IgnoreRules::loadAsync(QStringLiteral("/srv/"), server);
    ASSERT_TRUE(test::waitUntil([&] { return loading.isFinished(); }));
    // The same file read through the local host serves as the reference, so both routes must yield
    // equal patterns in equal order.
    const IgnoreRules here = IgnoreRules::load(folder.filePath(QStringLiteral("srv")), LocalHost::shared());
    EXPECT_EQ(here.patterns.size(), 3u);
    EXPECT_EQ(loading.result().patterns, here.patterns);
    // Read up to one byte past its cap, as this machine reads it.
    EXPECT_EQ(server->calls(), (QStringList { "read /srv/.gitignore", "range /srv/.gitignore 0-4000001" }));

    // A missing file on the server finishes the future with empty rules.
    QFuture<IgnoreRules> missing = IgnoreRules::loadAsync(QStringLiteral("/nowhere"), server);
    ASSERT_TRUE(test::waitUntil([&] { return missing.isFinished(); }));
    EXPECT_TRUE(missing.result().patterns.empty());
}
