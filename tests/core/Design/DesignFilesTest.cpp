// Confined access to a design folder: refused paths, links in and out, and
// writes that race a folder swapped for a link.
#include "core/Design/DesignArtboards.h"
#include "core/Design/DesignFiles.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace mirovanti;

namespace {

using FileFailure = DesignFiles::Failure;

// Writes with plain Qt calls and not through DesignFiles, so a test can plant files outside the
// root as well as inside it. ASSERT_TRUE returns from this helper only; a failed open marks the
// test as failed but the caller carries on.
void putDesignFile(const QString& path, const QByteArray& bytes)
{
    // QFile creates no folders, so the parents have to exist before the open.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Runs the access and returns the kind of refusal, or nullopt when nothing was thrown, so one
// EXPECT_EQ catches both a missing refusal and one of the wrong kind. Other exception types pass
// through and fail the test.
std::optional<FileFailure::Kind> refusal(const std::function<void()>& access)
{
    try {
        access();
    } catch (const FileFailure& failure) {
        return failure.kind();
    }
    return std::nullopt;
}

// Each test gets its own temporary folder with the root and an outside folder side by side. The
// members initialise in declaration order and each builds on the ones above it, so they must not
// be reordered.
class DesignFolder : public ::testing::Test {
protected:
    QTemporaryDir folder;
    // The canonical path has any links in the temporary path resolved, so the absolute paths that
    // tests build from it can be compared with what url returns.
    QString base = QDir(folder.path()).canonicalPath();
    QString root = base + QStringLiteral("/design");
    QString outside = base + QStringLiteral("/outside");
    // Built before SetUp makes the folder, so the root does not exist yet when DesignFiles
    // receives it.
    DesignFiles files {root};

    void SetUp() override
    {
        QDir().mkpath(root);
        // The bait: tests that try to get out check that this content is neither read, changed nor
        // removed.
        putDesignFile(outside + QStringLiteral("/x"), "secret");
    }
    // The link always lies under the root, but its target is stored as given: a relative target
    // such as "sub" is resolved from the folder that holds the link.
    void link(const QString& target, const QString& name) { ASSERT_TRUE(QFile::link(target, root + '/' + name)); }
};

TEST_F(DesignFolder, MalformedPathsAreRefusedBeforeAnyAccess)
{
    // In order: empty, absolute, home-relative, nothing but dots, a parent step, and an embedded
    // NUL.
    const QString refused[] = {QString(), QStringLiteral("/etc/passwd"), QStringLiteral("~/x"), QStringLiteral("./."),
                               QStringLiteral("a/../b"), QStringLiteral("a") + QChar(0) + QStringLiteral("b")};
    // With this file in place "a/../b" would lead to something readable if it were resolved, so
    // the refusal must come from the way the path is written.
    putDesignFile(root + QStringLiteral("/b"), "b");
    for (const QString& path : refused) {
        // A malformed path is a plain false here, while url and read throw for the same input.
        EXPECT_FALSE(files.exists(path)) << path.toStdString();
        EXPECT_EQ(refusal([&] { files.url(path); }), FileFailure::Kind::invalidPath) << path.toStdString();
        EXPECT_EQ(refusal([&] { files.read(path); }), FileFailure::Kind::invalidPath) << path.toStdString();
    }
    EXPECT_EQ(refusal([&] { files.write("x", QStringLiteral("a/../b")); }), FileFailure::Kind::invalidPath);
    EXPECT_EQ(files.read(QStringLiteral("b")), QByteArray("b"));
    // Two dots inside a name are an ordinary name.
    EXPECT_NO_THROW(files.url(QStringLiteral("a..b/..c")));
}

TEST_F(DesignFolder, ALooselyWrittenPathNamesTheSameFile)
{
    // The leading "./", the doubled slash and the trailing slash are all dropped, so the write
    // lands in artboards/home.tsx.
    files.write("home", QStringLiteral("./artboards//home.tsx/"));
    EXPECT_EQ(files.url(QStringLiteral("./artboards//home.tsx/")), root + QStringLiteral("/artboards/home.tsx"));
    EXPECT_EQ(files.read(QStringLiteral("artboards/home.tsx")), QByteArray("home"));
    EXPECT_TRUE(files.exists(QStringLiteral("artboards/home.tsx")));
}

TEST_F(DesignFolder, LinksAreFollowedOnlyInsideTheRoot)
{
    QDir().mkpath(root + QStringLiteral("/sub"));
    putDesignFile(root + QStringLiteral("/sub/x"), "inside");
    // Three links: an absolute one that leaves the root, a relative one to a folder inside it, and
    // one to the root itself.
    link(outside, QStringLiteral("out"));
    link(QStringLiteral("sub"), QStringLiteral("in"));
    link(root, QStringLiteral("self"));

    EXPECT_EQ(refusal([&] { files.read(QStringLiteral("out/x")); }), FileFailure::Kind::outsideRoot);
    EXPECT_EQ(refusal([&] { files.write("x", QStringLiteral("out/y")); }), FileFailure::Kind::outsideRoot);
    EXPECT_FALSE(files.exists(QStringLiteral("out/x")));
    EXPECT_EQ(files.read(QStringLiteral("in/x")), QByteArray("inside"));
    // The link is checked but not replaced in the result: the url keeps "in/x" and does not become
    // "sub/x".
    EXPECT_EQ(files.url(QStringLiteral("in/x")), root + QStringLiteral("/in/x"));
    // A path that resolves to the root itself counts as outside, since it names nothing within the
    // root.
    EXPECT_EQ(refusal([&] { files.read(QStringLiteral("self")); }), FileFailure::Kind::outsideRoot);
    // The refusal has to come before the file is opened for writing, or an empty y would be left
    // behind.
    EXPECT_FALSE(QFile::exists(outside + QStringLiteral("/y")));
}

TEST_F(DesignFolder, AChainOfDanglingLinksDeeperThanTheBoundIsOutside)
{
    // Makes link0 to link15, each pointing at the next, while link16 never exists. From link0 that
    // is 16 hops, which is refused; from link10 it is 6, which is accepted.
    for (int index = 0; index < 16; ++index)
        link(QStringLiteral("link%1").arg(index + 1), QStringLiteral("link%1").arg(index));
    EXPECT_EQ(refusal([&] { files.url(QStringLiteral("link0")); }), FileFailure::Kind::outsideRoot);
    // A short chain is followed to where it points.
    EXPECT_EQ(files.url(QStringLiteral("link10")), root + QStringLiteral("/link10"));
}

TEST_F(DesignFolder, AWriteThroughADanglingLinkCreatesItsTarget)
{
    // Nothing named "made" exists yet, so the link dangles until the write creates the folder it
    // points to.
    link(QStringLiteral("made"), QStringLiteral("folder"));
    files.write("x", QStringLiteral("folder/x"));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/made")).isDir());
    EXPECT_EQ(files.read(QStringLiteral("made/x")), QByteArray("x"));
}

TEST_F(DesignFolder, CreatingRefusesWhatExistsAndWhatLiesOutside)
{
    files.create("new", QStringLiteral("assets/hero.png"));
    EXPECT_EQ(files.read(QStringLiteral("assets/hero.png")), QByteArray("new"));
    // The second create must throw and also leave the first bytes in place, which the next read
    // checks.
    EXPECT_THROW(files.create("again", QStringLiteral("assets/hero.png")), Error);
    EXPECT_EQ(files.read(QStringLiteral("assets/hero.png")), QByteArray("new"));
    // The target does not exist, so a test for existence alone would let create through; the link
    // has to be resolved to see that it leads outside.
    link(outside + QStringLiteral("/made.png"), QStringLiteral("assets/away.png"));
    EXPECT_EQ(refusal([&] { files.create("x", QStringLiteral("assets/away.png")); }), FileFailure::Kind::outsideRoot);
    EXPECT_FALSE(QFileInfo::exists(outside + QStringLiteral("/made.png")));
    // A parent step is refused by its form as invalidPath, before the question of outsideRoot
    // comes up.
    EXPECT_EQ(refusal([&] { files.create("x", QStringLiteral("../outside/y")); }), FileFailure::Kind::invalidPath);
}

TEST_F(DesignFolder, RemovingTakesAFileOrAnEmptyFolderAndNothingOutside)
{
    files.write("x", QStringLiteral("assets/.agy/hero.jpg"));
    // A folder that still holds a file is refused; once the file is gone, the same call succeeds
    // two lines below.
    EXPECT_THROW(files.remove(QStringLiteral("assets/.agy")), Error);
    files.remove(QStringLiteral("assets/.agy/hero.jpg"));
    files.remove(QStringLiteral("assets/.agy"));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/assets/.agy")));
    link(outside, QStringLiteral("out"));
    EXPECT_EQ(refusal([&] { files.remove(QStringLiteral("out/x")); }), FileFailure::Kind::outsideRoot);
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/x")));
}

TEST_F(DesignFolder, AWriteMakesEveryFolderOfANewRoot)
{
    // Neither "new" nor "design" exists, so the first write has to make the root and its parent as
    // well as a/b/c.
    const DesignFiles fresh(base + QStringLiteral("/new/design"));
    fresh.write("deep", QStringLiteral("a/b/c/x"));
    EXPECT_EQ(fresh.read(QStringLiteral("a/b/c/x")), QByteArray("deep"));
    fresh.write("again", QStringLiteral("a/b/c/x"));
    EXPECT_EQ(fresh.read(QStringLiteral("a/b/c/x")), QByteArray("again"));
    // Only the file: no temporary file is left beside it.
    EXPECT_EQ(QDir(base + QStringLiteral("/new/design/a/b/c")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList {"x"});
}

TEST_F(DesignFolder, TextThatIsNotUtf8IsRefused)
{
    // The bytes 0xFF and 0xFE never occur in valid UTF-8, so decoding cannot succeed.
    putDesignFile(root + QStringLiteral("/artboards/a.tsx"), "\xff\xfe bad");
    try {
        files.readText(QStringLiteral("artboards/a.tsx"));
        ADD_FAILURE() << "read";
    } catch (const Error& error) {
        EXPECT_EQ(error.message(), QStringLiteral("artboards/a.tsx is not UTF-8 text."));
    }
    files.writeText(QStringLiteral("Ébène"), QStringLiteral("artboards/b.tsx"));
    EXPECT_EQ(files.readText(QStringLiteral("artboards/b.tsx")), QStringLiteral("Ébène"));
}

TEST_F(DesignFolder, AFolderSwappedForALinkNeverLetsAnAccessOut)
{
    putDesignFile(root + QStringLiteral("/a/x"), "inside");
    std::atomic<bool> done = false;
    std::atomic<int> swaps = 0;
    // The paths are encoded before the thread starts, and the thread is joined before they go out
    // of scope, so it can use them by reference.
    const QByteArray folderA = QFile::encodeName(root + QStringLiteral("/a"));
    const QByteArray parked = QFile::encodeName(root + QStringLiteral("/a-parked"));
    const QByteArray target = QFile::encodeName(outside);
    // Each round parks the real folder, puts a link to the outside in its place, removes the link
    // and moves the folder back. The main thread can therefore find a real folder, a link or
    // nothing at all under "a".
    std::thread swapper([&] {
        while (!done) {
            ::rename(folderA.constData(), parked.constData());
            ::symlink(target.constData(), folderA.constData());
            ::unlink(folderA.constData());
            ::rename(parked.constData(), folderA.constData());
            ++swaps;
        }
    });
    int readSecret = 0;
    // Errors are expected, because an access may hit the moment when the folder is missing or is a
    // link. No ASSERT may stand between the thread's start and its join: returning early would
    // destroy a joinable thread, which ends the whole program.
    for (int index = 0; index < 1000; ++index) {
        try {
            files.write("inside", QStringLiteral("a/x"));
        } catch (const Error&) {
        }
        try {
            if (files.read(QStringLiteral("a/x")) == "secret")
                ++readSecret;
        } catch (const Error&) {
        }
    }
    // Must be set before the join, or the swapper would loop forever.
    done = true;
    swapper.join();
    EXPECT_GT(swaps.load(), 0);
    EXPECT_EQ(readSecret, 0);
    // The unchanged content shows that no write went through the link, and the listing below shows
    // that none left an extra file there.
    QFile secret(outside + QStringLiteral("/x"));
    ASSERT_TRUE(secret.open(QIODevice::ReadOnly));
    EXPECT_EQ(secret.readAll(), QByteArray("secret"));
    EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList {"x"});
}

// ---- Artboards --------------------------------------------------------------------------------

TEST_F(DesignFolder, ArtboardsAreListedInTheFileManagersOrder)
{
    // Numbers in names compare by value, so page2 comes before page10. The hidden file, the
    // upper-case extension and the other file type are left out.
    for (const char* name : {"page10.tsx", "page2.tsx", ".h.tsx", "UP.TSX", "notes.md"})
        putDesignFile(root + QStringLiteral("/artboards/") + QLatin1String(name), "x");
    // A folder whose name ends in .tsx is listed like a file.
    QDir().mkpath(root + QStringLiteral("/artboards/x.tsx"));
    // A FIFO and links, inside the folder or out of it, are no artboards.
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + QStringLiteral("/artboards/pipe.tsx")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), root + QStringLiteral("/artboards/zero.tsx")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/artboards/page2.tsx"), root + QStringLiteral("/artboards/again.tsx")));
    EXPECT_EQ(DesignArtboards::list(root), (QStringList {"artboards/page2.tsx", "artboards/page10.tsx", "artboards/x.tsx"}));
    EXPECT_TRUE(DesignArtboards::list(base + QStringLiteral("/none")).isEmpty());
    // Here "artboards" is a file and not a folder, which gives an empty list just as a missing
    // root does.
    putDesignFile(outside + QStringLiteral("/artboards"), "a plain file");
    EXPECT_TRUE(DesignArtboards::list(outside).isEmpty());
}

TEST(DesignArtboards, NamesDropOnlyTheTsxExtension)
{
    // The folder part goes in every case, but only .tsx is cut off: "a/b.jsx" gives "b.jsx".
    const std::pair<const char*, const char*> cases[] = {
        {"artboards/home.tsx", "home"}, {"home.tsx", "home"}, {"home", "home"}, {"a/b.jsx", "b.jsx"}};
    for (const auto& [path, name] : cases)
        EXPECT_EQ(DesignArtboards::name(QLatin1String(path)), QLatin1String(name)) << path;
}

TEST_F(DesignFolder, TheWelcomeSampleIsWrittenOnce)
{
    EXPECT_EQ(DesignArtboards::writeSample(root), QStringLiteral("artboards/welcome.tsx"));
    const QString written = files.readText(DesignArtboards::samplePath);
    EXPECT_EQ(written, DesignArtboards::sample);
    EXPECT_TRUE(written.contains(QStringLiteral("Design together")));
    // The second writeSample must return the same path yet keep this text, so a person's edits
    // survive it.
    files.writeText(QStringLiteral("changed by the person"), DesignArtboards::samplePath);
    EXPECT_EQ(DesignArtboards::writeSample(root), QStringLiteral("artboards/welcome.tsx"));
    EXPECT_EQ(files.readText(DesignArtboards::samplePath), QStringLiteral("changed by the person"));
}

} // namespace
