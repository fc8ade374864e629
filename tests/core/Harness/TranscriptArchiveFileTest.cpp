/*
 * Checks a file that keeps one JSON row per line, and the paging that joins such rows with newer
 * ones held in memory. The fixture gives each test its own temporary folder and sends appends and
 * page reads through the same path and id function, so one call reads what an earlier one wrote.
 * Several tests also compare raw bytes, because an append that fails must leave the file exactly
 * as it was. The last test needs no disk: its archive is a callback that builds rows in memory and
 * records what it was asked.
 */
#include "core/Harness/TranscriptArchiveFile.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/resource.h>

using namespace mirovanti;

namespace {

using Row = TranscriptArchiveRow;

QString archiveRowID(const Row& row) { return row.id; }

Row archiveRow(const QString& id, const QString& text = QStringLiteral("x"))
{
    return TranscriptArchiveRow(HarnessItem(id, HarnessItem::Kind::assistant, text));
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
    // A file that cannot be opened reads as empty, the same as a file with nothing in it.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TranscriptArchiveFileTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    // Neither subfolder exists at the start, so the first append that has rows must create both.
    // The initialiser reads folder, which must therefore stay declared above it.
    QString path = folder.path() + QStringLiteral("/deep/folder/s.archived.jsonl");

    int append(const std::vector<Row>& rows) { return TranscriptArchiveFile::append(rows, path, archiveRowID); }
    // The pending rows are newer ones that may not have reached the file yet. They default to
    // none, so a test reads the file alone unless it passes some.
    TranscriptArchiveFile::Page<Row> page(const std::optional<QString>& before, int limit, std::vector<Row> pending = {})
    {
        return TranscriptArchiveFile::page(path, pending, archiveRowID, before, limit);
    }
};

TEST_F(TranscriptArchiveFileTest, AppendsOnlyWhatFollowsTheNewestRow)
{
    EXPECT_EQ(append({}), 0);
    // An append without rows must not even create the parent folder.
    EXPECT_FALSE(QFileInfo::exists(folder.path() + "/deep"));
    EXPECT_EQ(append(archiveRows({"A", "B", "C"})), 3);
    EXPECT_EQ(archiveBytes(path).count('\n'), 3);
    // The newest row in the file is C. It stands third among the five rows given, so only D and E
    // are written.
    EXPECT_EQ(append(archiveRows({"A", "B", "C", "D", "E"})), 2);
    const QByteArray before = archiveBytes(path);
    // E is now the newest and nothing follows it in the list, so the bytes must not change.
    EXPECT_EQ(append(archiveRows({"A", "B", "C", "D", "E"})), 0);
    EXPECT_EQ(archiveBytes(path), before);
    // Neither is the newest row, so both are written again.
    EXPECT_EQ(append(archiveRows({"A", "B"})), 2);
    // The mask keeps two permission bits and both must be clear: neither the group nor others may
    // read the archive.
    EXPECT_EQ(QFile(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

TEST_F(TranscriptArchiveFileTest, AFailedWriteLeavesTheFileAsItWas)
{
    ASSERT_EQ(append(archiveRows({"A", "B"})), 2);
    const QByteArray before = archiveBytes(path);
    std::vector<Row> rows;
    for (int i = 0; i < 5; ++i)
        rows.push_back(archiveRow(QStringLiteral("N%1").arg(i), QString(120, QLatin1Char('y'))));
    // The file may grow by two and a half of the new lines: the third fails.
    const qsizetype line = dumpJson(rows.front().toJson()).size() + 1;
    // The limit holds for the whole process, so the old one is kept and put back for the tests
    // that follow.
    rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // The limit applies to the size of the whole file, so the bytes already there are added. With
    // 100 bytes present and lines of 200, it is 100 + 400 + 100 = 600, while the third line would
    // end at 700. The ids N0 to N4 are equally long, so one line's size holds for all five.
    small.rlim_cur = rlim_t(before.size() + 2 * line + line / 2);
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write return an error, which append can turn into an exception.
    std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    EXPECT_THROW(append(rows), Error);
    setrlimit(RLIMIT_FSIZE, &old);
    // Two whole lines fitted under the limit, so equal bytes mean that they were taken back too,
    // not just the half line.
    EXPECT_EQ(archiveBytes(path), before);
}

TEST_F(TranscriptArchiveFileTest, ATornLastLineIsSkippedByReadersAndCutByTheNextAppend)
{
    ASSERT_EQ(append(archiveRows({"A", "B"})), 2);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        // The text stops inside a key and has no line feed, like a write that was interrupted.
        file.write(R"({"id":"C","ki)");
    }
    const auto read = page(std::nullopt, 10);
    EXPECT_EQ(idsOf(read.rows), (QStringList {"A", "B"}));
    EXPECT_EQ(TranscriptArchiveFile::lastID<Row>(path, archiveRowID), "B");
    EXPECT_EQ(TranscriptArchiveFile::count(path), 2);
    // The newest whole row is B, so C still counts as new although the torn piece carries its id.
    EXPECT_EQ(append(archiveRows({"B", "C"})), 1);
    const QByteArray bytes = archiveBytes(path);
    EXPECT_TRUE(bytes.endsWith("\n"));
    // Three line feeds stand for A, B and C. Had the torn piece stayed, the new C would have been
    // joined to it in one line that cannot be decoded.
    EXPECT_EQ(bytes.count('\n'), 3);
    EXPECT_EQ(idsOf(page(std::nullopt, 10).rows), (QStringList {"A", "B", "C"}));
}

TEST_F(TranscriptArchiveFileTest, LongLinesAndLinesAcrossChunksReadBackWhole)
{
    // At 100000 characters this text is longer than a 64 KiB chunk (65536 bytes), so its line must
    // be put together from more than one read.
    const QString huge(100000, QLatin1Char('h'));
    std::vector<Row> rows {archiveRow("small"), archiveRow("huge", huge)};
    // Pads the file so a line straddles the 64 KiB boundary from the end.
    for (int i = 0; i < 60; ++i)
        rows.push_back(archiveRow(QStringLiteral("pad%1").arg(i), QString(1000, QLatin1Char('p'))));
    ASSERT_EQ(append(rows), 62);
    std::vector<Row> all;
    // Rows arrive newest first, and returning true asks for the next older one.
    TranscriptArchiveFile::reverse<Row>(path, [&](const Row& row) {
        all.push_back(row);
        return true;
    });
    ASSERT_EQ(all.size(), 62u);
    EXPECT_EQ(all.back().id, "small");
    // The order is reversed, so the second row written is the second from the end here.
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
    // A page ends just short of the row named by before, and its ids run from old to new. Before
    // row 5 with a limit of 4 gives 1 to 4, which reaches the oldest row, so there is no more. An
    // id that is not in the file gives an empty page, not the newest rows.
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
    // The file ends with 9 and 10, which are pending as well. Without dropping the repeats, the
    // last four would be 10, 9, 10, 11.
    EXPECT_EQ(idsOf(withPending.rows), (QStringList {"8", "9", "10", "11"}));
}

TEST_F(TranscriptArchiveFileTest, PagingBackFindsTheRowByItsOwnIdNotANestedOne)
{
    std::vector<Row> rows = archiveRows({"1", "2"});
    // The tool input of row 3 holds the ids of rows 2 and 1, one at its top level and one nested.
    rows.push_back(TranscriptArchiveRow(HarnessItem({.id = "3", .kind = HarnessItem::Kind::tool, .name = "Read",
                                                     .input = Json::parse(R"({"id":"2","nested":{"id":"1"}})"),
                                                     .status = HarnessItem::Status::ok})));
    rows.push_back(archiveRow("4"));
    ASSERT_EQ(append(rows), 4);
    // A search from the end passes row 3 first. If its inner id were taken for row 2, the page
    // would wrongly hold 1 and 2.
    EXPECT_EQ(idsOf(page(QStringLiteral("2"), 4).rows), QStringList {"1"});
    EXPECT_EQ(idsOf(page(QStringLiteral("4"), 4).rows), (QStringList {"1", "2", "3"}));
}

TEST_F(TranscriptArchiveFileTest, ACorruptNewestLineFailsAppendsAndPagesThatReadTheFile)
{
    ASSERT_EQ(append(archiveRows({"A"})), 1);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        // The line feed makes this a complete line, so it is not cut off as a torn one would be.
        file.write("not json\n");
    }
    const QByteArray corrupt = archiveBytes(path);
    // An append must decode the newest row to know which of its rows are new, so it fails before
    // it writes anything.
    EXPECT_THROW(append(archiveRows({"B"})), Error);
    EXPECT_EQ(archiveBytes(path), corrupt);
    EXPECT_THROW(page(std::nullopt, 2), Error);
    EXPECT_THROW(TranscriptArchiveFile::lastID<Row>(path, archiveRowID), Error);
    EXPECT_EQ(TranscriptArchiveFile::count(path), 2) << "lines are counted, not decoded";
    // Pending rows that fill the page and tell there are more need no file.
    const auto pendingOnly = page(std::nullopt, 1, archiveRows({"P", "Q"}));
    EXPECT_EQ(idsOf(pendingOnly.rows), QStringList {"Q"});
    EXPECT_TRUE(pendingOnly.hasMore);
}

TEST_F(TranscriptArchiveFileTest, ALineHoldsOneRowInTheStoredShape)
{
    HarnessItem tool({.id = "t1", .kind = HarnessItem::Kind::tool, .name = "Bash",
                      .input = Json::parse(R"({"command":"ls","options":{"all":true,"depth":[1,2]}})"),
                      .status = HarnessItem::Status::ok, .result = "a\nb", .parentID = QStringLiteral("u1")});
    HarnessItem user("u1", HarnessItem::Kind::user, QStringLiteral("Line one\nline two"));
    ASSERT_EQ(append({Row(user), Row(tool)}), 2);

    const QList<QByteArray> lines = archiveBytes(path).split('\n');
    // Two lines that each end with a line feed split into three pieces, the last one empty. The
    // line feeds inside the texts are escaped by JSON and add no pieces.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[2].isEmpty()) << "every line ends with a line feed";
    const Json first = Json::parse(lines[0].toStdString());
    EXPECT_EQ(first, Json::parse(R"({"id":"u1","kind":{"user":{}},"text":"Line one\nline two","foldsBeforeTool":false,
        "attachments":[],"name":"","summary":"","status":{"pending":{}},"result":"","isError":false})"))
        << "no input for an empty object, no parentID for a root row";
    const Json second = Json::parse(lines[1].toStdString());
    EXPECT_EQ(second["kind"], Json::parse(R"({"tool":{}})"));
    EXPECT_EQ(second["status"], Json::parse(R"({"ok":{}})"));
    EXPECT_EQ(second["parentID"], "u1");
    // The tool input is stored as a base64 string of its JSON bytes, not as a nested object.
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(second["input"].get<std::string>())),
              dumpJson(tool.input()));

    // Both come back equal to the rows that went out.
    std::vector<HarnessItem> back;
    TranscriptArchiveFile::reverse<Row>(path, [&](const Row& row) {
        // The newest row comes first, so inserting each at the front restores the order in which
        // they were written.
        back.insert(back.begin(), row.item());
        return true;
    });
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0], user);
    EXPECT_EQ(back[1], tool);
}

TEST_F(TranscriptArchiveFileTest, CountsLinesWithoutDecodingAndSkipsBlankOnes)
{
    EXPECT_EQ(TranscriptArchiveFile::count(path), 0) << "no file";
    EXPECT_FALSE(TranscriptArchiveFile::lastID<Row>(path, archiveRowID));
    // The test writes the file itself, so it must also make the folder that append would have
    // made.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray a = dumpJson(archiveRow("A").toJson());
    const QByteArray b = dumpJson(archiveRow("B").toJson());
    // Blank lines stand before, between and after the rows: six line feeds in all, but only two
    // rows.
    file.write("\n" + a + "\n\n\n" + b + "\n\n");
    // Closing flushes the buffered bytes, which the calls below read through the path.
    file.close();
    EXPECT_EQ(TranscriptArchiveFile::count(path), 2);
    EXPECT_EQ(idsOf(page(std::nullopt, 5).rows), (QStringList {"A", "B"}));
    EXPECT_EQ(TranscriptArchiveFile::lastID<Row>(path, archiveRowID), "B");
}

TEST(TranscriptPaging, CutsOnePageAcrossLiveRowsAndTheArchive)
{
    const auto rows = [](const QString& prefix, int from, int to) {
        std::vector<HarnessItem> out;
        for (int i = from; i <= to; ++i)
            out.emplace_back(prefix + QString::number(i), HarnessItem::Kind::assistant);
        return out;
    };
    const auto ids = [](const std::vector<HarnessItem>& items) {
        QStringList out;
        for (const HarnessItem& item : items)
            out << item.id();
        return out;
    };
    // An archive of rows a1..a100 that records what it was asked.
    QStringList asked;
    // Returns up to n rows that come just before the given id, or the newest n without one, and
    // tells whether older rows remain.
    const TranscriptPaging::ArchivedRows archived = [&](const std::optional<QString>& before, int n) {
        asked << before.value_or("newest") + "/" + QString::number(n);
        const std::vector<HarnessItem> all = rows("a", 1, 100);
        auto end = before ? std::find_if(all.begin(), all.end(), [&](const HarnessItem& r) { return r.id() == *before; })
                          : all.end();
        // The minimum keeps the start inside the list: 20 rows before a6 gives the five from a1 to
        // a5, and before a1 gives none.
        const auto start = end - std::min<std::ptrdiff_t>(n, end - all.begin());
        return TranscriptArchiveFile::Page<HarnessItem> {std::vector<HarnessItem>(start, end), start != all.begin()};
    };

    auto page = TranscriptPaging::page(rows("l", 1, 50), 100, 20, std::nullopt, archived);
    EXPECT_EQ(ids(page.rows), ids(rows("l", 31, 50)));
    EXPECT_TRUE(page.hasMore && page.found);
    page = TranscriptPaging::page(rows("l", 1, 20), 100, 20, std::nullopt, archived);
    EXPECT_EQ(page.rows.size(), 20u);
    // All 20 live rows are on the page, so it is the count of 100 archived rows that tells there
    // are more.
    EXPECT_TRUE(page.hasMore);
    EXPECT_TRUE(asked.isEmpty()) << "live rows that fill the page need no archive";

    page = TranscriptPaging::page(rows("l", 1, 5), 100, 20, std::nullopt, archived);
    // Five live rows leave 15 of the 20 places open, so the archive is asked for its newest 15,
    // a86 to a100.
    EXPECT_EQ(ids(page.rows), ids(rows("a", 86, 100)) + ids(rows("l", 1, 5)));
    EXPECT_TRUE(page.hasMore && page.found);
    EXPECT_EQ(asked, QStringList {"newest/15"});

    // Before a row the live rows do not hold: the archive alone.
    page = TranscriptPaging::page(rows("l", 1, 5), 100, 20, QStringLiteral("a50"), archived);
    EXPECT_EQ(ids(page.rows), ids(rows("a", 30, 49)));
    EXPECT_TRUE(page.found);
    page = TranscriptPaging::page(rows("l", 1, 5), 100, 20, QStringLiteral("a1"), archived);
    EXPECT_TRUE(page.rows.empty());
    EXPECT_FALSE(page.found) << "nothing is older than the oldest archived row";
    page = TranscriptPaging::page(rows("l", 1, 5), 0, 20, QStringLiteral("x"), archived);
    // The callback would answer an unknown id with its newest rows. The empty page shows that an
    // archived count of 0 keeps them out.
    EXPECT_TRUE(page.rows.empty());
    EXPECT_FALSE(page.hasMore || page.found);

    // A limit below 1 counts as 1.
    page = TranscriptPaging::page(rows("l", 1, 5), 0, 0, std::nullopt, archived);
    EXPECT_EQ(ids(page.rows), QStringList {"l5"});
    // The live rows l1 to l4 remain, so there is more even with nothing archived.
    EXPECT_TRUE(page.hasMore);

    // The archive's failure reaches the caller.
    const TranscriptPaging::ArchivedRows failing = [](const std::optional<QString>&, int) -> TranscriptArchiveFile::Page<HarnessItem> {
        throw Error(QStringLiteral("unreadable"));
    };
    EXPECT_THROW(TranscriptPaging::page(rows("l", 1, 5), 10, 20, std::nullopt, failing), Error);
}
