#include "Harness/BrowserTranscriptRow.h"
#include "Harness/TranscriptArchiveFile.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/resource.h>

using namespace mirovanti;

namespace {

using Row = BrowserTranscriptRow;

QString archiveRowID(const Row& row) { return row.id; }

Row archiveRow(const QString& id, const QString& text = QStringLiteral("x"))
{
    return BrowserTranscriptRow::from(HarnessItem(id, HarnessItem::Kind::assistant, text));
}

std::vector<Row> archiveRows(std::initializer_list<const char*> ids)
{
    std::vector<Row> rows;
    for (const char* id : ids)
        rows.push_back(archiveRow(QString::fromUtf8(id)));
    return rows;
}

QStringList idsOf(const std::vector<Row>& rows)
{
    QStringList ids;
    for (const Row& row : rows)
        ids << row.id;
    return ids;
}

QByteArray archiveBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TranscriptArchiveFileTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    QString path = folder.path() + QStringLiteral("/deep/folder/s.archived.jsonl");

    int append(const std::vector<Row>& rows) { return TranscriptArchiveFile::append(rows, path, archiveRowID); }
    TranscriptArchiveFile::Page<Row> page(const std::optional<QString>& before, int limit, std::vector<Row> pending = {})
    {
        return TranscriptArchiveFile::page(path, pending, archiveRowID, before, limit);
    }
};

TEST_F(TranscriptArchiveFileTest, AppendsOnlyWhatFollowsTheNewestRow)
{
    EXPECT_EQ(append({}), 0);
    EXPECT_FALSE(QFileInfo::exists(folder.path() + "/deep"));
    EXPECT_EQ(append(archiveRows({"A", "B", "C"})), 3);
    EXPECT_EQ(archiveBytes(path).count('\n'), 3);
    EXPECT_EQ(append(archiveRows({"A", "B", "C", "D", "E"})), 2);
    const QByteArray before = archiveBytes(path);
    EXPECT_EQ(append(archiveRows({"A", "B", "C", "D", "E"})), 0);
    EXPECT_EQ(archiveBytes(path), before);
    // Neither is the newest row, so both are written again.
    EXPECT_EQ(append(archiveRows({"A", "B"})), 2);
    EXPECT_EQ(QFile(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

TEST_F(TranscriptArchiveFileTest, AFailedWriteLeavesTheFileAsItWas)
{
    ASSERT_EQ(append(archiveRows({"A", "B"})), 2);
    const QByteArray before = archiveBytes(path);
    // The file may grow by fewer bytes than the new rows take.
    rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = rlim_t(before.size() + 300);
    std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    std::vector<Row> rows;
    for (int i = 0; i < 5; ++i)
        rows.push_back(archiveRow(QStringLiteral("N%1").arg(i), QString(120, QLatin1Char('y'))));
    EXPECT_THROW(append(rows), Error);
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(archiveBytes(path), before);
}

TEST_F(TranscriptArchiveFileTest, ATornLastLineIsSkippedByReadersAndCutByTheNextAppend)
{
    ASSERT_EQ(append(archiveRows({"A", "B"})), 2);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(R"({"id":"C","ki)");
    }
    const auto read = page(std::nullopt, 10);
    EXPECT_EQ(idsOf(read.rows), (QStringList {"A", "B"}));
    EXPECT_EQ(append(archiveRows({"B", "C"})), 1);
    const QByteArray bytes = archiveBytes(path);
    EXPECT_TRUE(bytes.endsWith("\n"));
    EXPECT_EQ(bytes.count('\n'), 3);
    EXPECT_EQ(idsOf(page(std::nullopt, 10).rows), (QStringList {"A", "B", "C"}));
}

TEST_F(TranscriptArchiveFileTest, LongLinesAndLinesAcrossChunksReadBackWhole)
{
    const QString huge(100000, QLatin1Char('h'));
    std::vector<Row> rows {archiveRow("small"), archiveRow("huge", huge)};
    // Pads the file so a line straddles the 64 KiB boundary from the end.
    for (int i = 0; i < 60; ++i)
        rows.push_back(archiveRow(QStringLiteral("pad%1").arg(i), QString(1000, QLatin1Char('p'))));
    ASSERT_EQ(append(rows), 62);
    std::vector<Row> all;
    TranscriptArchiveFile::reverse<Row>(path, [&](const Row& row) {
        all.push_back(row);
        return true;
    });
    ASSERT_EQ(all.size(), 62u);
    EXPECT_EQ(all.back().id, "small");
    EXPECT_EQ(all[all.size() - 2].text, huge);
    for (std::size_t i = 0; i < 60; ++i)
        EXPECT_EQ(all[i].text.size(), 1000) << i;
}

TEST_F(TranscriptArchiveFileTest, Pages)
{
    std::vector<Row> rows;
    for (int i = 1; i <= 10; ++i)
        rows.push_back(archiveRow(QString::number(i)));
    ASSERT_EQ(append(rows), 10);
    const struct {
        std::optional<QString> before;
        int limit;
        QStringList ids;
        bool hasMore;
    } cases[] = {
        {std::nullopt, 0, {}, false},
        {std::nullopt, 4, {"7", "8", "9", "10"}, true},
        {QStringLiteral("5"), 4, {"1", "2", "3", "4"}, false},
        {QStringLiteral("1"), 4, {}, false},
        {QStringLiteral("nowhere"), 4, {}, false},
    };
    for (const auto& c : cases) {
        const auto result = page(c.before, c.limit);
        EXPECT_EQ(idsOf(result.rows), c.ids) << c.before.value_or("none").toStdString() << " " << c.limit;
        EXPECT_EQ(result.hasMore, c.hasMore);
    }
    // Pending rows that already reached the file count once.
    const auto withPending = page(std::nullopt, 4, {archiveRow("9"), archiveRow("10"), archiveRow("11")});
    EXPECT_EQ(idsOf(withPending.rows), (QStringList {"8", "9", "10", "11"}));
}

TEST_F(TranscriptArchiveFileTest, ACorruptNewestLineFailsAppendsAndPagesThatReadTheFile)
{
    ASSERT_EQ(append(archiveRows({"A"})), 1);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("not json\n");
    }
    EXPECT_THROW(append(archiveRows({"B"})), Error);
    EXPECT_THROW(page(std::nullopt, 2), Error);
    // Pending rows that fill the page and tell there are more need no file.
    const auto pendingOnly = page(std::nullopt, 1, archiveRows({"P", "Q"}));
    EXPECT_EQ(idsOf(pendingOnly.rows), QStringList {"Q"});
    EXPECT_TRUE(pendingOnly.hasMore);
}
