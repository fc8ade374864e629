/*
 * Checks appending, reading, listing and walking of support files against real files, FIFOs,
 * folders and links in a temporary folder. Appending, reading and making folders report failure by
 * their return value, and for reads an unset result differs from an empty one. Two helpers read
 * contents and permission bits straight from disk, so the functions under test do not vouch for
 * themselves.
 */
#include "core/Foundation/SupportFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace mirovanti;

namespace {

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The mask drops the file type from st_mode, leaving the bits that compare with an octal mode such
// as 0600.
int modeOf(const QString& path)
{
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return int(info.st_mode & 07777);
}

TEST(SupportFiles, ALogIsMadeWithItsModeAndAppendedTo)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("debug.log"));
    ASSERT_TRUE(appendSupportFile(log, "one\n", 0600));
    // No mode is passed this time, and the existing log keeps the 0600 it was made with.
    ASSERT_TRUE(appendSupportFile(log, "two\n"));
    EXPECT_EQ(contents(log), "one\ntwo\n");
    EXPECT_EQ(modeOf(log), 0600);
    EXPECT_FALSE(appendSupportFile(dir.filePath(QStringLiteral("missing/debug.log")), "x"));
}

TEST(SupportFiles, ALogOrAReadNeverWaitsOnAFifoNorTakesAFolder)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Nothing has the FIFO's other end open yet, so an ordinary blocking open, for writing or for
    // reading, would wait here forever.
    EXPECT_FALSE(appendSupportFile(fifo, "x"));
    EXPECT_FALSE(readSupportFilePart(fifo, 0, 10));
    EXPECT_FALSE(appendSupportFile(dir.path(), "x"));
    EXPECT_FALSE(readSupportFilePart(dir.path(), 0, 10));
    // A reader on the FIFO lets an open for writing succeed: the kind is still refused.
    const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_FALSE(appendSupportFile(fifo, "x"));
    char byte;
    // The read gives 0 when no writer is left and -1 on an error; 1 would mean the refused append
    // had put its byte into the FIFO after all.
    EXPECT_LE(::read(reader, &byte, 1), 0);
    ::close(reader);
}

TEST(SupportFiles, APartIsReadFromItsOffsetUpToItsLimit)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("transcript.jsonl"));
    writeSupportFile(path, "0123456789", 0600);
    EXPECT_EQ(modeOf(path), 0600);
    struct Case {
        qint64 offset, limit;
        std::optional<QByteArray> expected;
    };
    // The file holds ten bytes, so offset 3 with limit 4 gives bytes 3 to 6. Offset 10 is its end
    // and 20 lies beyond: both give empty bytes, while a negative offset gives no value at all.
    for (const Case& c : {Case {0, 100, "0123456789"}, Case {3, 4, "3456"}, Case {8, 100, "89"},
                          Case {10, 5, ""}, Case {20, 5, ""}, Case {-1, 5, std::nullopt}})
        EXPECT_EQ(readSupportFilePart(path, c.offset, c.limit), c.expected) << c.offset << ' ' << c.limit;
    EXPECT_FALSE(readSupportFilePart(dir.filePath(QStringLiteral("missing")), 0, 5));
}

TEST(SupportFiles, AFileIsReadInPiecesFromItsOffsetUntilTheReaderStops)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("usage.jsonl"));
    writeSupportFile(path, "0123456789");
    QByteArrayList pieces;
    // The reader's return value steers the loop: true asks for the next piece, false ends the
    // reading.
    const auto collect = [&](const QByteArray& piece) {
        pieces << piece;
        return true;
    };
    EXPECT_TRUE(readSupportFileInPieces(path, 2, 3, collect));
    // Eight bytes remain from offset 2, which makes two pieces of 3 and a last one of 2.
    EXPECT_EQ(pieces, (QByteArrayList {"234", "567", "89"}));
    pieces.clear();
    // Stopping early is the reader's choice and not a failure, so the call still returns true.
    EXPECT_TRUE(readSupportFileInPieces(path, 0, 4, [&](const QByteArray& piece) {
        pieces << piece;
        return false;
    }));
    EXPECT_EQ(pieces, QByteArrayList {"0123"});
    pieces.clear();
    // Starting at the very end succeeds too, without calling the reader even once.
    EXPECT_TRUE(readSupportFileInPieces(path, 10, 4, collect));
    EXPECT_TRUE(pieces.isEmpty());

    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(readSupportFileInPieces(fifo, 0, 4, collect));
    EXPECT_FALSE(readSupportFileInPieces(dir.filePath(QStringLiteral("missing")), 0, 4, collect));
    EXPECT_TRUE(pieces.isEmpty());
}

TEST(SupportFiles, FoldersAreMadeAndListedAndAWalkNeverGoesThroughALink)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("support/cache"));
    // Neither support nor cache exists yet, so one call has to make all three levels.
    ASSERT_TRUE(makeSupportFolder(root + QStringLiteral("/inner")));
    EXPECT_TRUE(makeSupportFolder(root));
    writeSupportFile(root + QStringLiteral("/b.json"), "{}");
    writeSupportFile(root + QStringLiteral("/A.json"), "{}");
    writeSupportFile(root + QStringLiteral("/inner/c.md"), "c");
    const QString outside = dir.filePath(QStringLiteral("outside"));
    ASSERT_TRUE(makeSupportFolder(outside));
    writeSupportFile(outside + QStringLiteral("/secret.md"), "s");
    ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("/linked")));
    // A folder that already exists counts as made, but a regular file in its place is a failure.
    EXPECT_FALSE(makeSupportFolder(root + QStringLiteral("/b.json")));

    EXPECT_EQ(supportFolderNames(root, QDir::Files, {QStringLiteral("*.json")}),
              (QStringList {QStringLiteral("A.json"), QStringLiteral("b.json")}));
    // The link to a folder is listed among the folders, and reversed name order puts it before
    // inner.
    EXPECT_EQ(supportFolderNames(root, QDir::Dirs | QDir::NoDotAndDotDot, {}, QDir::Name | QDir::Reversed),
              (QStringList {QStringLiteral("linked"), QStringLiteral("inner")}));
    // Only the root's own two JSON files count; c.md lies one level down.
    EXPECT_EQ(supportFolderEntries(root, QDir::Files).size(), 2);
    QStringList below;
    for (const QFileInfo& entry : supportEntriesBelow(root, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
        below << QDir(root).relativeFilePath(entry.filePath());
    // Sorting makes the comparison independent of the order in which the walk meets the entries.
    below.sort();
    // The link itself is reported, but linked/secret.md is not: the walk goes down into inner and
    // stops at the link.
    EXPECT_EQ(below, (QStringList {QStringLiteral("A.json"), QStringLiteral("b.json"), QStringLiteral("inner"),
                                   QStringLiteral("inner/c.md"), QStringLiteral("linked")}));
}

} // namespace
