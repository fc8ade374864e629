/*
 * Checks how the last rows of a saved copy, one JSON array in a file, are read from its end. Each
 * test turns rows into the copy's JSON, writes them to a file of their own and compares what comes
 * back with the rows that went in.
 */
#include "tests/core/Sessions/ArchiveFixture.h"

#include "core/Harness/BrowserTranscriptRow.h"
#include "core/Phone/PhoneTranscriptTail.h"

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// The prefix is put before the array's text, which lets a test place damaged JSON ahead of good
// rows.
QString tailCopy(const std::vector<HarnessItem>& items, const QByteArray& prefix = {})
{
    Json rows = Json::array();
    for (const HarnessItem& item : items)
        rows.push_back(BrowserTranscriptRow::from(item).toJson());
    const QString path = QDir::homePath() + "/tail-" + QUuid::createUuid().toString(QUuid::WithoutBraces) + ".json";
    writeFile(path, prefix + QByteArray::fromStdString(rows.dump()));
    return path;
}

} // namespace

TEST(PhoneTranscriptTail, LastRowsOfACopy)
{
    std::vector<HarnessItem> items;
    for (int i = 0; i < 50; ++i)
        items.push_back(replyRow(QString::number(i)));
    // Braces, quotes and a closing backslash inside a string would mislead a search for row
    // boundaries that did not keep track of strings and escapes.
    items.push_back(replyRow("tricky", R"(braces { } "quoted" \ and a last backslash\)"));
    const QString path = tailCopy(items);
    const auto tail = PhoneTranscriptTail::archive(path, 20);
    ASSERT_EQ(tail.size(), 20u);
    // There are 51 rows, 0 to 49 and "tricky", so the last 20 begin at index 31.
    EXPECT_EQ(tail.front().id(), "31");
    EXPECT_EQ(tail.back().text(), R"(braces { } "quoted" \ and a last backslash\)");
    EXPECT_TRUE(PhoneTranscriptTail::archive(path, 0).empty());
    EXPECT_TRUE(PhoneTranscriptTail::archive(QDir::homePath() + "/missing.json", 5).empty());
}

TEST(PhoneTranscriptTail, TheWindowGrowsUntilEnoughRowsAreFound)
{
    // Two rows of 300 KiB each: the first 512 KiB window holds only one.
    const std::vector<HarnessItem> items {replyRow("a", QString(300 * 1024, 'a')), replyRow("b", QString(300 * 1024, 'b'))};
    const auto tail = PhoneTranscriptTail::archive(tailCopy(items), 40);
    EXPECT_EQ(rowIDs(tail), (QStringList {"a", "b"}));
    // A row that does not decode is passed over.
    const auto damaged = PhoneTranscriptTail::archive(tailCopy({replyRow("ok")}, R"([{"id":"broken"},)"), 5);
    EXPECT_EQ(rowIDs(damaged), QStringList {"ok"});
}
