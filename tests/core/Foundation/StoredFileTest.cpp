/*
 * Writes, damages and reads back real files to check atomic writing, setting unreadable files
 * aside and reading without waiting. It then checks that Defaults stores its values by domain and
 * treats a damaged domain file the same way. Two helpers look at bytes and permission bits on disk
 * directly, so the results are not judged by the functions under test.
 */
#include "core/Foundation/Defaults.h"
#include "core/Foundation/Error.h"
#include "core/Foundation/StoredFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace mirovanti;

namespace {

// Empty bytes come back both for an empty file and for one that cannot be opened, so a test that
// expects empty bytes has to check separately that the file is there.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The mask drops the file type from st_mode and keeps the permission, set-id and sticky bits, so
// the result compares directly with an octal mode.
int mode(const QString& path)
{
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return int(info.st_mode & 07777);
}

TEST(StoredFile, AtomicWriteKeepsPermissionBitsAndLeavesNoTemporaries)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.toml"));
    writeFileAtomically(path, "first", 0600);
    EXPECT_EQ(mode(path), 0600);
    writeFileAtomically(path, "second"); // an existing file keeps 0600
    EXPECT_EQ(readAll(path), "second");
    EXPECT_EQ(mode(path), 0600);
    writeFileAtomically(dir.filePath(QStringLiteral("fresh")), "x");
    EXPECT_EQ(mode(dir.filePath(QStringLiteral("fresh"))), 0644);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList {QStringLiteral("config.toml"), QStringLiteral("fresh")}));
    // The missing parent folder is not made on the way; the failure is reported by throwing.
    EXPECT_THROW(writeFileAtomically(dir.filePath(QStringLiteral("missing/x")), "x"), Error);
}

TEST(StoredFile, AFileDamagedAgainWithinASecondIsKeptAsideBesideTheFirst)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("index.json"));
    QStringList kept;
    // More set-asides than one second holds on any machine that is not stalled.
    for (const QByteArray& damage : {QByteArray("{\"garbage\": [1,2"), QByteArray("[]"), QByteArray()}) {
        // The previous round moved the file away, so each round makes it anew. The last one writes
        // nothing: an empty file is kept aside like a garbled one.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damage);
        file.close();
        const QString aside = setAsideUnreadable(path, QStringLiteral("the session index"));
        ASSERT_FALSE(aside.isEmpty());
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_EQ(readAll(aside), damage);
        kept << aside;
    }
    // Three names remain only if all differ. A name made from the second alone would repeat here,
    // and a later file could replace an earlier one.
    kept.removeDuplicates();
    EXPECT_EQ(kept.size(), 3);
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("index.json.unreadable-*")}, QDir::Files).size(), 3);
}

// Whatever stands in a stored file's place is read without waiting: only a
// missing file reads as nothing yet, anything else that is no regular file of
// a sane size cannot be opened, and says why.
TEST(StoredFile, AStoredFileIsReadWithoutWaitingAndOnlyAMissingOneIsNothingYet)
{
    QTemporaryDir dir;
    const QString regular = dir.filePath(QStringLiteral("hosts.json"));
    writeFileAtomically(regular, "[]");
    // A plain open of a FIFO for reading waits until a writer comes, and none ever does here, so a
    // blocking read would hang the test.
    const QString fifo = dir.filePath(QStringLiteral("fifo.json"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Opening this link fails with the same error as a missing file, yet something does stand at
    // the path, so it must not read as nothing yet.
    const QString dangling = dir.filePath(QStringLiteral("dangling.json"));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("nowhere")), dangling));
    const QString folder = dir.filePath(QStringLiteral("folder.json"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Unset bytes have two meanings, told apart by unopenable: false means there is no file yet,
    // true means something is in the way and why says what.
    struct Row {
        QString path;
        qint64 limit;
        std::optional<QByteArray> bytes;
        bool unopenable;
        QString why;
    };
    // The last row reads the same two-byte file as the first, now with a limit of 1, so its size
    // alone gets it refused.
    const Row rows[] = {
        {regular, storedFileLimit, QByteArray("[]"), false, {}},
        {dir.filePath(QStringLiteral("missing.json")), storedFileLimit, std::nullopt, false, {}},
        {fifo, storedFileLimit, std::nullopt, true, QStringLiteral("it is not a regular file")},
        {dangling, storedFileLimit, std::nullopt, true, QStringLiteral("No such file or directory")},
        {folder, storedFileLimit, std::nullopt, true, QStringLiteral("it is a folder")},
        {regular, 1, std::nullopt, true, QStringLiteral("it is larger than 1 bytes")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path.toStdString());
        const StoredRead read = readStoredFile(row.path, row.limit);
        EXPECT_EQ(read.bytes, row.bytes);
        EXPECT_EQ(read.unopenable, row.unopenable);
        // Every string contains the empty one, so rows without an expected reason pass whatever
        // why holds.
        EXPECT_TRUE(read.why.contains(row.why)) << read.why.toStdString();
    }
}

TEST(Defaults, KeepsValueTypesAcrossReopening)
{
    {
        // The inner scope ends this object before the domain is opened again, so the values have
        // to outlive the object that set them.
        Defaults defaults(QStringLiteral("typed"));
        defaults.setValue(QStringLiteral("flag"), true);
        defaults.setValue(QStringLiteral("count"), 7);
        defaults.setValue(QStringLiteral("ratio"), 0.25);
        // The length is given because the first byte is zero, where a plain C string would end and
        // leave the blob empty.
        defaults.setValue(QStringLiteral("blob"), QByteArray("\x00\x01", 2));
        defaults.setValue(QStringLiteral("map"), QVariantMap {{QStringLiteral("a"), QStringLiteral("b")}});
    }
    const Defaults reopened(QStringLiteral("typed"));
    // The type itself is compared, since a flag that came back as a number or text could still
    // convert to true.
    EXPECT_EQ(reopened.value(QStringLiteral("flag")).typeId(), QMetaType::Bool);
    EXPECT_EQ(reopened.value(QStringLiteral("count")).toInt(), 7);
    EXPECT_EQ(reopened.value(QStringLiteral("ratio")).toDouble(), 0.25);
    EXPECT_EQ(reopened.value(QStringLiteral("blob")).toByteArray(), QByteArray("\x00\x01", 2));
    EXPECT_EQ(reopened.value(QStringLiteral("map")).toMap().value(QStringLiteral("a")).toString(), QStringLiteral("b"));
}

TEST(Defaults, UnreadableDomainIsSetAsideNotOverwritten)
{
    const QString path = Defaults::domainPath(QStringLiteral("broken"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{not json");
    file.close();
    {
        Defaults defaults(QStringLiteral("broken"));
        // Storing a value must not write over the damaged file: its bytes are expected in the file
        // set aside, and the new value in a fresh one.
        defaults.setValue(QStringLiteral("k"), 1);
    }
    const QStringList aside = QDir(QFileInfo(path).absolutePath())
                                  .entryList({QStringLiteral("broken.json.unreadable-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readAll(QFileInfo(path).absolutePath() + QLatin1Char('/') + aside.first()), "{not json");
    EXPECT_EQ(Defaults(QStringLiteral("broken")).value(QStringLiteral("k")).toInt(), 1);
}

} // namespace
