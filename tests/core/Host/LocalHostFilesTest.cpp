/*
 * Runs the file operations of the local host, and of HostFiles on top of it, against real
 * temporary folders. A test prepares files with plain Qt or POSIX calls, runs an operation, then
 * inspects the disk through the small helpers, so the host's own reading code does not vouch for
 * its writing. Operations come in a blocking form and one whose result is awaited, and the tests
 * use both. Two link rules run through the file: a plain write refuses a link at the item itself,
 * while work below a project refuses links on the way as well. Failed operations are also checked
 * for what they leave behind.
 */
#include "core/Host/LocalHost.h"
#include "core/Host/HostFiles.h"
#include "tests/core/Host/HostTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <climits>
#include <functional>
#include <sys/stat.h>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace mirovanti;
using test::await;
using test::expectHostError;

namespace {

// Truncates an existing file and follows links. The ASSERT leaves just this helper, so a test
// carries on after a failed open, with the failure recorded.
void put(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The marker keeps a file that cannot be opened apart from an empty one. Opening follows links, so
// a link yields its target's content.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Hidden and System entries are included so that dot files, FIFOs and dangling links show up; a
// leftover temporary file would otherwise go unnoticed.
QStringList namesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

mode_t modeOf(const QString& path)
{
    // Zeroed first, so a failed stat gives mode 0 and not stray memory. The mask drops the file
    // type and keeps the permission and special bits.
    struct stat info { };
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

// GoogleTest builds a new fixture object for each test, so tests do not see each other's files,
// and the folder is deleted with the object.
class LocalHostFiles : public ::testing::Test {
protected:
    QString path(const QString& relative) const { return m_folder.filePath(relative); }
    QTemporaryDir m_folder;
};

} // namespace

TEST_F(LocalHostFiles, ReadsWholeFilesAndRanges)
{
    put(path("ten"), "0123456789");
    put(path("empty"), "");
    // Ranges are half-open: 2 to 5 gives bytes 2, 3 and 4. An end past the file is cut back, and a
    // start at or past the end gives no bytes and no error. With LLONG_MAX as the end, the length
    // asked for is enormous, yet just the seven bytes from "3" on come back.
    const struct {
        const char* file;
        std::optional<HostByteRange> range;
        QByteArray expected;
    } cases[] = {
        { "ten", std::nullopt, "0123456789" },
        { "empty", std::nullopt, "" },
        { "ten", HostByteRange { 2, 5 }, "234" },
        { "ten", HostByteRange { 0, 0 }, "" },
        { "ten", HostByteRange { 8, 100 }, "89" }, // crosses the end
        { "ten", HostByteRange { 10, 20 }, "" }, // starts at the end
        { "ten", HostByteRange { 50, 60 }, "" }, // starts past it
        { "ten", HostByteRange { 3, LLONG_MAX }, "3456789" },
    };
    for (const auto& c : cases) {
        // Both forms run on the same row, so they cannot drift apart in how they treat ranges.
        EXPECT_EQ(LocalHost::shared().readFileBlocking(path(c.file), c.range), c.expected) << c.file;
        EXPECT_EQ(await(LocalHost::shared().readFile(path(c.file), c.range)), c.expected) << c.file;
    }
    EXPECT_EQ(await(LocalHost::shared().readFile(path("ten"))), QByteArray("0123456789"));
}

TEST_F(LocalHostFiles, ReadFailuresFollowTheErrorRule)
{
    expectHostError(
        [&] { LocalHost::shared().readFileBlocking(path("missing"), std::nullopt); }, HostError::notFound(path("missing")));
    expectHostError([&] { await(LocalHost::shared().readFile(path("missing"))); }, HostError::notFound(path("missing")));
    // Only a regular file is read: a folder, a FIFO or a device is refused on its open descriptor.
    expectHostError([&] { LocalHost::shared().readFileBlocking(m_folder.path(), std::nullopt); },
        HostError::notRegularFile(m_folder.path()));
    // No writer has this FIFO open, so an ordinary blocking open for reading would wait forever.
    // If this test hangs, look at how the file is opened.
    ASSERT_EQ(mkfifo(QFile::encodeName(path("fifo")).constData(), 0600), 0);
    expectHostError([&] { LocalHost::shared().readFileBlocking(path("fifo"), std::nullopt); },
        HostError::notRegularFile(path("fifo")));
    // This device has no end, so reading it "whole" would not finish; it has to be refused before
    // the first read.
    expectHostError([&] { LocalHost::shared().readFileBlocking(QStringLiteral("/dev/zero"), std::nullopt); },
        HostError::notRegularFile(QStringLiteral("/dev/zero")));
    put(path("ten"), "0123456789");
    // A negative start is refused and not clamped to 0; the message writes the range in half-open
    // form.
    expectHostError(
        [&] {
            LocalHost::shared().readFileBlocking(path("ten"), HostByteRange { -1, 4 });
        },
        HostError::transport(path("ten") + QStringLiteral(": the byte range -1..<4 is not valid.")));
}

TEST_F(LocalHostFiles, WritesAsTheModeAsks)
{
    // One hour back, so a file written just now counts as changed since then.
    const QDateTime past = QDateTime::currentDateTimeUtc().addSecs(-3600);
    // The mode's fields are, in order: atomic, permissions, create missing folders, and the date
    // for a conditional write. Empty braces mean an atomic write with no condition. The in-place
    // row shrinks "old content" to "new", which fails if the old tail is not cut off. A condition
    // on a missing file passes, as there is no change to protect.
    const struct {
        const char* name;
        std::optional<QByteArray> before; // the file's content beforehand, if any
        const char* target;
        HostWriteMode mode;
        std::optional<HostError::Kind> error;
        QByteArray after;
    } cases[] = {
        { "atomic, new file", std::nullopt, "a.txt", {}, std::nullopt, "new" },
        { "atomic, replacing", QByteArray("old"), "a.txt", {}, std::nullopt, "new" },
        { "in place", QByteArray("old content"), "a.txt", HostWriteMode { false, std::nullopt, false, std::nullopt },
            std::nullopt, "new" },
        { "into new folders", std::nullopt, "x/y/z.txt", HostWriteMode { true, std::nullopt, true, std::nullopt },
            std::nullopt, "new" },
        { "into a missing folder", std::nullopt, "x/y/z.txt", {}, HostError::Kind::NotFound, "<missing>" },
        { "unmodified since a past date", QByteArray("old"), "a.txt", HostWriteMode { true, std::nullopt, false, past },
            HostError::Kind::ModifiedSince, "old" },
        { "in place, unmodified since a past date", QByteArray("old"), "a.txt",
            HostWriteMode { false, std::nullopt, false, past }, HostError::Kind::ModifiedSince, "old" },
        { "conditional, to a missing file", std::nullopt, "a.txt", HostWriteMode { true, std::nullopt, false, past },
            std::nullopt, "new" },
    };
    for (const auto& c : cases) {
        // A folder of its own for each row, since the check at the end counts what is left in it.
        QTemporaryDir folder;
        const QString target = folder.filePath(QString::fromUtf8(c.target));
        if (c.before)
            put(target, *c.before);
        // When a parent folder is missing, the error still names the full target and not the
        // folder.
        if (!c.error)
            EXPECT_NO_THROW(LocalHost::shared().writeFileBlocking(target, "new", c.mode)) << c.name;
        else if (*c.error == HostError::Kind::NotFound)
            expectHostError([&] { LocalHost::shared().writeFileBlocking(target, "new", c.mode); }, HostError::notFound(target));
        else
            expectHostError([&] { LocalHost::shared().writeFileBlocking(target, "new", c.mode); }, HostError::modifiedSince(target));
        // A refused write must leave the old bytes, or no file at all, as they were.
        EXPECT_EQ(contents(target), c.after) << c.name;
        // Nothing but the target is left in the folder.
        const QString top = QString::fromUtf8(c.target).section(QLatin1Char('/'), 0, 0);
        // For x/y/z.txt the top entry is "x". The row that fails for want of a folder expects an
        // empty list, so a failed write may not leave half of the path behind.
        EXPECT_EQ(namesIn(folder.path()), c.after == "<missing>" ? QStringList() : QStringList { top }) << c.name;
    }
}

// Outside a project a write still never goes through a link at the item nor
// waits for a FIFO's reader, atomic or in place; the door for a file the
// person picked writes the file their link leads to.
TEST_F(LocalHostFiles, AWriteTakesNoLinkAndWaitsForNoFIFO)
{
    const QString target = path("target.txt");
    put(target, "kept");
    const QString link = path("link.txt");
    ASSERT_TRUE(QFile::link(target, link));
    const QString fifo = path("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const HostWriteMode inPlace {false, std::nullopt, false, std::nullopt};
    // The two modes would go wrong in different ways: renaming a new file onto the link would
    // replace the link, and opening it in place would write into its target. The checks below
    // cover both.
    for (const HostWriteMode& mode : {HostWriteMode {}, inPlace}) {
        SCOPED_TRACE(mode.atomic ? "atomic" : "in place");
        expectHostError([&] { LocalHost::shared().writeFileBlocking(link, "new", mode); }, HostError::linkNotFollowed(link));
        EXPECT_EQ(contents(target), "kept");
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        // Opening a FIFO for writing blocks until a reader comes, and there is none here, so the
        // refusal must come without waiting.
        if (!mode.atomic)
            expectHostError([&] { LocalHost::shared().writeFileBlocking(fifo, "new", mode); }, HostError::notRegularFile(fifo));
    }
    // The exception to the rule: the target gets the new bytes and the link stays a link.
    HostFiles picked = HostFiles::pickedByPerson(LocalHost::shared());
    picked.write(link, "picked");
    EXPECT_EQ(contents(target), "picked");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    // An empty project folder is refused on construction, so it cannot be mistaken for a project
    // without limits.
    expectHostError([&] { HostFiles(LocalHost::shared(), QString()); },
                    HostError::transport(QStringLiteral("No project folder was given for its files.")));
}

// Below a project's folder nothing is reached through a link, on the way or
// at the last step, for reads, writes, listings and new folders alike; what
// is not a link works as anywhere else.
TEST_F(LocalHostFiles, BelowAProjectNoLinkIsFollowed)
{
    const QString project = path("project");
    // A sibling of the project, reachable from it through the two links made below; its content
    // shows whether anything got through.
    const QString outside = path("outside");
    ASSERT_TRUE(QDir().mkpath(project + QStringLiteral("/inner")));
    ASSERT_TRUE(QDir().mkpath(outside));
    put(outside + QStringLiteral("/victim"), "outside");
    put(project + QStringLiteral("/inner/own"), "own");
    ::chmod(QFile::encodeName(project + QStringLiteral("/inner/own")).constData(), 0640);
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/victim"), project + QStringLiteral("/inner/file-link")));
    ASSERT_TRUE(QFile::link(outside, project + QStringLiteral("/folder-link")));
    LocalHost& host = LocalHost::shared();
    // The expected error names the path that was asked for, even when the link is an earlier step
    // of it.
    const auto linked = [&](const QString& relative) { return HostError::linkInProject(project + u'/' + relative); };

    EXPECT_EQ(host.readFileNoFollowBlocking(project + QStringLiteral("/inner/own"), std::nullopt, project), "own");
    // Bytes 1 and 2 of "own".
    EXPECT_EQ(host.readFileNoFollowBlocking(project + QStringLiteral("/inner/own"), HostByteRange {1, 3}, project), "wn");
    // The first has the link at the last step, the second on the way to an ordinary file.
    for (const char* relative : {"inner/file-link", "folder-link/victim"}) {
        const QString target = project + u'/' + QString::fromLatin1(relative);
        expectHostError([&] { host.readFileNoFollowBlocking(target, std::nullopt, project); },
                        linked(QString::fromLatin1(relative)));
        HostWriteMode mode;
        // This field switches a write to the project rule; without it only the item itself is
        // looked at.
        mode.noFollowBelow = project;
        expectHostError([&] { host.writeFileBlocking(target, "written", mode); }, linked(QString::fromLatin1(relative)));
    }
    expectHostError([&] { host.listDirectoryNoFollowBlocking(project + QStringLiteral("/folder-link"), project); },
                    linked(QStringLiteral("folder-link")));
    expectHostError(
        [&] { host.createDirectoryNoFollowBlocking(project + QStringLiteral("/folder-link/new"), project, true); },
        linked(QStringLiteral("folder-link/new")));
    // On a real folder this call succeeds when the folder is already there. A link to a folder
    // must not count as that folder.
    expectHostError([&] { host.createDirectoryNoFollowBlocking(project + QStringLiteral("/folder-link"), project, true); },
                    linked(QStringLiteral("folder-link")));
    // The content shows that no write came through, and the name list that no new folder or
    // temporary file did either.
    EXPECT_EQ(contents(outside + QStringLiteral("/victim")), QByteArray("outside"));
    EXPECT_EQ(namesIn(outside), QStringList {QStringLiteral("victim")});

    // The rest of the mode holds below a project too.
    HostWriteMode mode;
    mode.noFollowBelow = project;
    host.writeFileBlocking(project + QStringLiteral("/inner/own"), "replaced", mode);
    EXPECT_EQ(contents(project + QStringLiteral("/inner/own")), QByteArray("replaced"));
    // The write replaced the file atomically, yet the 0640 set at the start is still there.
    EXPECT_EQ(modeOf(project + QStringLiteral("/inner/own")), 0640u);
    mode.ifUnmodifiedSince = QDateTime::currentDateTimeUtc().addSecs(-3600);
    expectHostError([&] { host.writeFileBlocking(project + QStringLiteral("/inner/own"), "late", mode); },
                    HostError::modifiedSince(project + QStringLiteral("/inner/own")));
    // Dropped so that the next failure is due to the missing folders alone.
    mode.ifUnmodifiedSince.reset();
    expectHostError([&] { host.writeFileBlocking(project + QStringLiteral("/x/y/new"), "new", mode); },
                    HostError::notFound(project + QStringLiteral("/x/y/new")));
    mode.createIntermediateDirectories = true;
    host.writeFileBlocking(project + QStringLiteral("/x/y/new"), "new", mode);
    EXPECT_EQ(contents(project + QStringLiteral("/x/y/new")), QByteArray("new"));
    // Called twice on purpose: with the recursive flag, finding the folder already there is a
    // success.
    host.createDirectoryNoFollowBlocking(project + QStringLiteral("/a/b/c"), project, true);
    host.createDirectoryNoFollowBlocking(project + QStringLiteral("/a/b/c"), project, true);
    EXPECT_TRUE(QFileInfo(project + QStringLiteral("/a/b/c")).isDir());
    // Listing the real folder works, and the link inside it is reported as a link, not followed
    // and not left out. "file-link" sorts before "own", which fixes the indices below.
    const std::vector<HostFileEntry> listed = host.listDirectoryNoFollowBlocking(project + QStringLiteral("/inner"), project);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].name, QStringLiteral("file-link"));
    EXPECT_EQ(listed[0].attributes.kind, HostFileKind::Symlink);
    EXPECT_EQ(listed[1].path, project + QStringLiteral("/inner/own"));
}

// A project's folder may come from elsewhere: a linked folder on the way never lets a move, a removal or
// the trash reach what lies outside, and a link at the item itself is the item.
TEST_F(LocalHostFiles, BelowAProjectMovesRemovalsAndTheTrashFollowNoLink)
{
    const QString project = path("project");
    const QString outside = path("outside");
    ASSERT_TRUE(QDir().mkpath(project));
    ASSERT_TRUE(QDir().mkpath(outside));
    put(outside + QStringLiteral("/victim"), "outside");
    ASSERT_TRUE(QFile::link(outside, project + QStringLiteral("/folder-link")));
    // Bound to the project, so the calls below carry its folder without being given it.
    HostFiles files(LocalHost::shared(), project);
    const QString through = project + QStringLiteral("/folder-link/victim");
    const QString linked = project + QStringLiteral("/folder-link");
    // "move in" has a source that does not exist, yet the link in the destination is what must be
    // reported. That shows the destination is checked too, not just the source.
    const struct {
        const char* what;
        std::function<void()> call;
    } refused[] = {
        {"move out", [&] { files.move(through, project + QStringLiteral("/taken")); }},
        {"move in", [&] { files.move(project + QStringLiteral("/missing"), project + QStringLiteral("/folder-link/new")); }},
        {"remove", [&] { files.remove(through); }},
        {"trash", [&] { files.trash(through); }},
    };
    for (const auto& row : refused) {
        // A return without an exception is a failure as well, hence the explicit report after the
        // call. Just the kind is compared, which leaves open which path the error names.
        try {
            row.call();
            ADD_FAILURE() << row.what << " went through the linked folder";
        } catch (const HostError& error) {
            EXPECT_EQ(error.kind(), HostError::linkInProject(linked).kind()) << row.what;
        }
        // Checked after each call, so a leak is pinned to the row that caused it.
        EXPECT_EQ(contents(outside + QStringLiteral("/victim")), QByteArray("outside")) << row.what;
        EXPECT_EQ(namesIn(outside), QStringList {QStringLiteral("victim")}) << row.what;
    }

    // A link at the item is moved or removed itself; what it leads to stays.
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/victim"), project + QStringLiteral("/file-link")));
    // The item is the link, so its name changes while its target text stays the same.
    files.move(project + QStringLiteral("/file-link"), project + QStringLiteral("/moved-link"));
    EXPECT_EQ(QFileInfo(project + QStringLiteral("/moved-link")).symLinkTarget(), outside + QStringLiteral("/victim"));
    files.remove(project + QStringLiteral("/moved-link"));
    // This link leads to a folder. Removing it must unlink it and not empty the folder behind it,
    // which the check of the victim below confirms.
    files.remove(linked);
    EXPECT_EQ(namesIn(project), QStringList());
    EXPECT_EQ(contents(outside + QStringLiteral("/victim")), QByteArray("outside"));

    // Inside the project they work as ever, folders and all.
    ASSERT_TRUE(QDir().mkpath(project + QStringLiteral("/a/b")));
    put(project + QStringLiteral("/a/b/own"), "own");
    files.move(project + QStringLiteral("/a"), project + QStringLiteral("/c"));
    EXPECT_EQ(contents(project + QStringLiteral("/c/b/own")), QByteArray("own"));
    files.trash(project + QStringLiteral("/c/b/own"));
    EXPECT_FALSE(QFile::exists(project + QStringLiteral("/c/b/own")));
    // Still holds the folder "b", so this removes a tree and not just an empty folder.
    files.remove(project + QStringLiteral("/c"));
    EXPECT_EQ(namesIn(project), QStringList());
}

TEST_F(LocalHostFiles, ConditionalWriteAtTheReadDatePasses)
{
    put(path("a.txt"), "old");
    const HostFileAttributes read = LocalHost::shared().statBlocking(path("a.txt"));
    HostWriteMode mode;
    // The file's date equals the condition exactly, and that passes: only a date that differs from
    // the one read stands for someone else's change.
    mode.ifUnmodifiedSince = read.modified;
    await(LocalHost::shared().writeFile(path("a.txt"), "mine", mode));
    EXPECT_EQ(contents(path("a.txt")), QByteArray("mine"));

    // Someone else writes, at a later date than the one read; the next conditional write
    // from the old date is refused.
    ASSERT_TRUE(test::waitUntil([&] {
        // Timestamps have a limited resolution, so one quick write can land on the date already
        // read and look like no change. The file is rewritten until the date differs.
        put(path("a.txt"), "theirs");
        return LocalHost::shared().statBlocking(path("a.txt")).modified != read.modified;
    }));
    expectHostError(
        [&] { await(LocalHost::shared().writeFile(path("a.txt"), "mine again", mode)); }, HostError::modifiedSince(path("a.txt")));
    // The refusal came before anything was written, so the other writer's content survives.
    EXPECT_EQ(contents(path("a.txt")), QByteArray("theirs"));
}

TEST_F(LocalHostFiles, AtomicWritesKeepOrSetPermissions)
{
    put(path("secret"), "token=1");
    ::chmod(QFile::encodeName(path("secret")).constData(), 0600);
    // An atomic write puts a new file in the old one's place, and a new file would get default
    // permissions. The 0600 has to be carried over, or a private file would become readable to
    // others.
    LocalHost::shared().writeFileBlocking(path("secret"), "token=2", {});
    EXPECT_EQ(modeOf(path("secret")), 0600u);

    // Permissions given in the mode apply as they are to a file that did not exist.
    LocalHost::shared().writeFileBlocking(path("script"), "#!/bin/sh\n", HostWriteMode { true, quint16(0750), false, std::nullopt });
    EXPECT_EQ(modeOf(path("script")), 0750u);

    // The mask can be read only by setting it, so it is set to 0 and put back at once. It belongs
    // to the whole process, and files made in between would get wider permissions.
    const mode_t mask = umask(0);
    umask(mask);
    LocalHost::shared().writeFileBlocking(path("plain"), "x", {});
    // With the common mask 022 this is 0644, the same as for a file made by an ordinary program.
    EXPECT_EQ(modeOf(path("plain")), 0666u & ~mask);
}

TEST_F(LocalHostFiles, AWriterKilledMidWriteLeavesTheOldFileWhole)
{
    const QString target = path("big.bin");
    put(target, "the old content");
    // The write runs in a child process, because the test needs a writer it can kill without
    // warning.
    const pid_t writer = fork();
    if (writer == 0) {
        try {
            // 256 << 20 is 268,435,456 bytes, large enough for the parent to catch the write while
            // it is under way.
            LocalHost::shared().writeFileBlocking(target, QByteArray(256 << 20, 'n'), {});
        } catch (...) {
        }
        // Leaves at once, without exit handlers or a return into the test runner, which would
        // otherwise continue as a second copy. The catch above serves the same end for exceptions.
        _exit(0);
    }
    // Must come before the kill: a failed fork returns -1, and kill with -1 signals every process
    // this user may signal.
    ASSERT_GT(writer, 0);
    // Kill it once part of the bytes are in its temporary file.
    const bool midWrite = test::waitUntil(
        [&] {
            // Each entry here is a link to a file the child has open. Looking through them finds
            // the file being written without knowing its name, or whether it has one.
            const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(writer));
            for (const QString& fd : descriptors.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
                const QByteArray link = QFile::encodeName(descriptors.filePath(fd));
                // readlink does not end the text with a zero; the cleared buffer and the byte held
                // back do.
                char file[PATH_MAX] = {};
                struct stat written { };
                // A descriptor may close between the listing and this line, and then the calls
                // fail and the entry is skipped. The link's text is compared by its start, since
                // the kernel may add a note after the path. The stat goes through the link to the
                // open file itself, so it sees the bytes written so far.
                if (readlink(link.constData(), file, sizeof file - 1) > 0
                    && QFile::decodeName(file).startsWith(m_folder.path()) && ::stat(link.constData(), &written) == 0
                    && written.st_size > 0)
                    return true;
            }
            return false;
        });
    kill(writer, SIGKILL);
    // Waiting makes sure the child is gone and its descriptors are closed before the folder is
    // looked at; it also clears the finished process.
    waitpid(writer, nullptr, 0);
    // Checked after the kill, so a failure here does not leave the child running.
    EXPECT_TRUE(midWrite);
    // Compared as a plain condition, so that a failure prints a size and not up to 256 MiB of
    // content.
    EXPECT_TRUE(contents(target) == "the old content") << contents(target).size() << " bytes";
    // No cleanup code runs after SIGKILL, so the partial file has to vanish by itself once its
    // descriptor closes. A temporary file with a name in this folder would still be listed.
    EXPECT_EQ(namesIn(m_folder.path()), QStringList { QStringLiteral("big.bin") });
}

TEST_F(LocalHostFiles, ListsEveryEntrySortedCaseFirst)
{
    for (const char* name : { "b", "B", "a", "A", ".hidden", "Z", "é" })
        put(path(QString::fromUtf8(name)), name);
    ASSERT_TRUE(QDir(m_folder.path()).mkdir(QStringLiteral("sub")));
    // The target does not exist, so a listing that followed links would fail on this entry or lose
    // it.
    ASSERT_TRUE(QFile::link(QStringLiteral("nowhere"), path("dangling")));

    const auto entries = await(LocalHost::shared().listDirectory(m_folder.path()));
    QStringList names;
    for (const HostFileEntry& entry : entries)
        names << entry.name;
    // The order is by character code and not by language: the dot, then capitals, then small
    // letters, then "é". The indices below rely on it.
    EXPECT_EQ(names, QStringList({ ".hidden", "A", "B", "Z", "a", "b", "dangling", "sub", "é" }));
    EXPECT_EQ(entries[0].path, m_folder.path() + QStringLiteral("/.hidden"));
    EXPECT_EQ(entries[6].attributes.kind, HostFileKind::Symlink);
    EXPECT_EQ(entries[6].attributes.symlinkTarget, QStringLiteral("nowhere"));
    EXPECT_EQ(entries[7].attributes.kind, HostFileKind::Directory);

    // The folder's path is used as given.
    EXPECT_EQ(LocalHost::shared().listDirectoryBlocking(m_folder.path() + QLatin1Char('/'))[1].path, path("A"));
    expectHostError([&] { LocalHost::shared().listDirectoryBlocking(path("missing")); }, HostError::notFound(path("missing")));
    // The system's own text is passed on here as a transport error, naming the path.
    expectHostError([&] { LocalHost::shared().listDirectoryBlocking(path("a")); },
        HostError::transport(path("a") + QStringLiteral(": Not a directory")));
}

// Two questions with two answers for a link: stat describes the link, existence asks about what it
// leads to. A dangling link therefore has attributes but counts as missing.
TEST_F(LocalHostFiles, StatDescribesTheItemWhileExistenceFollowsLinks)
{
    put(path("file"), "12345");
    ::chmod(QFile::encodeName(path("file")).constData(), 0640);
    ASSERT_TRUE(QDir(m_folder.path()).mkdir(QStringLiteral("folder")));
    // A relative target is resolved from the link's own folder, so this reaches the folder made
    // above.
    ASSERT_TRUE(QFile::link(QStringLiteral("folder"), path("to-folder")));
    ASSERT_TRUE(QFile::link(QStringLiteral("gone"), path("dangling")));

    const HostFileAttributes file = await(LocalHost::shared().stat(path("file")));
    EXPECT_EQ(file.kind, HostFileKind::File);
    EXPECT_EQ(file.size, 5);
    // Permission bits alone, without the file type that the system call returns with them.
    EXPECT_EQ(file.posixPermissions, 0640);
    ASSERT_TRUE(file.modified.has_value());
    // A wide margin: it shows that the date is recent and in the right unit without depending on
    // exact timing.
    EXPECT_LE(qAbs(file.modified->secsTo(QDateTime::currentDateTimeUtc())), 60);
    EXPECT_FALSE(file.symlinkTarget.has_value());

    const HostFileAttributes link = LocalHost::shared().statBlocking(path("to-folder"));
    EXPECT_EQ(link.kind, HostFileKind::Symlink);
    EXPECT_EQ(link.symlinkTarget, QStringLiteral("folder")); // as written, not resolved
    EXPECT_EQ(LocalHost::shared().cachedAttributes(path("to-folder")), link);

    // The flag tells whether the item is a folder, here judged after following the link.
    EXPECT_EQ(LocalHost::shared().existence(path("to-folder")), HostExistence::exists(true));
    EXPECT_EQ(LocalHost::shared().existence(path("file")), HostExistence::exists(false));
    EXPECT_EQ(LocalHost::shared().existence(path("dangling")), HostExistence::missing());
    EXPECT_EQ(LocalHost::shared().existence(path("missing")), HostExistence::missing());
    EXPECT_EQ(LocalHost::shared().statBlocking(path("dangling")).kind, HostFileKind::Symlink);

    // A missing item gives an empty result here, where stat throws.
    EXPECT_FALSE(LocalHost::shared().cachedAttributes(path("missing")).has_value());
    expectHostError([&] { await(LocalHost::shared().stat(path("missing"))); }, HostError::notFound(path("missing")));
}

TEST_F(LocalHostFiles, CreatesFolders)
{
    put(path("file"), "x");
    // The rows share one folder and build on each other: the second fails because the first made
    // "new", and the third shows that the recursive flag accepts it. That flag does not accept a
    // file in the folder's place. For "file/below" the obstacle is on the way, and the system's
    // text is passed on.
    const struct {
        const char* target;
        bool recursive;
        std::optional<HostError> error;
    } cases[] = {
        { "new", false, std::nullopt },
        { "new", false, HostError::alreadyExists(path("new")) },
        { "new", true, std::nullopt },
        { "deep/er/still", false, HostError::notFound(path("deep/er/still")) },
        { "deep/er/still", true, std::nullopt },
        { "file", true, HostError::alreadyExists(path("file")) },
        { "file/below", true, HostError::transport(path("file/below") + QStringLiteral(": Not a directory")) },
    };
    for (const auto& c : cases) {
        const QString target = path(QString::fromUtf8(c.target));
        if (c.error)
            expectHostError([&] { await(LocalHost::shared().createDirectory(target, c.recursive)); }, *c.error);
        else
            EXPECT_NO_THROW(await(LocalHost::shared().createDirectory(target, c.recursive))) << c.target;
    }
    EXPECT_TRUE(QFileInfo(path("deep/er/still")).isDir());
}

TEST_F(LocalHostFiles, MovesWithoutReplacing)
{
    put(path("a"), "a");
    put(path("b"), "b");
    await(LocalHost::shared().moveItem(path("a"), path("c")));
    EXPECT_EQ(contents(path("c")), QByteArray("a"));
    EXPECT_FALSE(QFile::exists(path("a")));
    // Every failure of a move names its source.
    expectHostError([&] { await(LocalHost::shared().moveItem(path("c"), path("b"))); }, HostError::alreadyExists(path("c")));
    // A plain rename would have replaced "b" without a word. Both files must be intact after the
    // refusal.
    EXPECT_EQ(contents(path("b")), QByteArray("b"));
    EXPECT_EQ(contents(path("c")), QByteArray("a"));
    expectHostError([&] { LocalHost::shared().moveItemBlocking(path("missing"), path("d")); }, HostError::notFound(path("missing")));
}

TEST_F(LocalHostFiles, RemovesTreesWithoutFollowingLinks)
{
    // Lives apart from the fixture's folder, so its content survives unless the removal follows
    // the link.
    QTemporaryDir outside;
    put(outside.filePath(QStringLiteral("keep")), "keep");
    ASSERT_TRUE(QDir().mkpath(path("tree/a/b")));
    put(path("tree/a/b/file"), "x");
    put(path("tree/.hidden"), "x");
    // Removing the tree must delete this link as an entry; stepping into it would empty the other
    // folder.
    ASSERT_TRUE(QFile::link(outside.path(), path("tree/a/link")));
    put(path("single"), "x");

    await(LocalHost::shared().removeItem(path("tree")));
    LocalHost::shared().removeItemBlocking(path("single"));
    EXPECT_EQ(namesIn(m_folder.path()), QStringList());
    EXPECT_EQ(contents(outside.filePath(QStringLiteral("keep"))), QByteArray("keep"));
    // Removing something already gone is an error and not a silent success.
    expectHostError([&] { await(LocalHost::shared().removeItem(path("tree"))); }, HostError::notFound(path("tree")));
}

TEST_F(LocalHostFiles, TrashesIntoTheFreedesktopTrash)
{
    put(path("old notes.txt"), "notes");
    await(LocalHost::shared().trashItem(path("old notes.txt")));
    EXPECT_FALSE(QFile::exists(path("old notes.txt")));

    // The freedesktop layout keeps the item in "files" and a record of its origin in "info", under
    // the same name plus ".trashinfo".
    const QString trash
        = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
    EXPECT_EQ(contents(trash + QStringLiteral("/files/old notes.txt")), QByteArray("notes"));
    const QList<QByteArray> info = contents(trash + QStringLiteral("/info/old notes.txt.trashinfo")).split('\n');
    EXPECT_EQ(info.value(0), QByteArray("[Trash Info]"));
    // The original path is percent-encoded with its slashes kept, so the space in "old notes.txt"
    // is written as %20.
    EXPECT_TRUE(info.contains("Path=" + QUrl::toPercentEncoding(path("old notes.txt"), "/")));
    // The date depends on the moment of the run, so just the presence of the key is checked.
    EXPECT_TRUE(
        std::any_of(info.begin(), info.end(), [](const QByteArray& line) { return line.startsWith("DeletionDate="); }));

    expectHostError([&] { LocalHost::shared().trashItemBlocking(path("missing")); }, HostError::notFound(path("missing")));
}

TEST(LocalHost, DescribesThisMachine)
{
    LocalHost& local = LocalHost::shared();
    EXPECT_EQ(local.id(), QStringLiteral("local"));
    EXPECT_FALSE(local.isRemote());
    const HostInfo info = await(local.info());
    EXPECT_EQ(info.id, QStringLiteral("local"));
    EXPECT_EQ(info.displayName, QStringLiteral("This Computer"));
    EXPECT_EQ(info.os, QStringLiteral("Linux"));
    // The expected value comes from the machine itself, so the test holds on any architecture. The
    // command's output ends in a line break, hence the trimming.
    HostProcessSpec unameM(QStringLiteral("uname"));
    unameM.arguments = { QStringLiteral("-m") };
    EXPECT_EQ(info.architecture, QString::fromUtf8(local.runBlocking(unameM).stdout).trimmed());
    EXPECT_EQ(info.home, QDir::homePath());
    // This host reports neither a daemon version nor a projects root, and callers must be ready
    // for both to be empty.
    EXPECT_FALSE(info.hostdVersion.has_value());
    EXPECT_FALSE(info.projectsRoot.has_value());
}
