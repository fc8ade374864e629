/*
 * Checks how old transcript rows move from a session's live list into an archive file, how they
 * are read back, and when a compaction is refused. Rows get there in two ways: a session opened on
 * a long stored transcript archives the older ones while restoring, and compactTranscript archives
 * what lies before the newest root rows it is told to keep. Both feed the same file, so the counts
 * in the compaction record cover the whole archive and not just the last move. Expected totals are
 * worked out from generated turns of three rows each, so 25 archived turns are 75 rows.
 */
#include "HeadlessFixture.h"

#include "core/Harness/CompactionPolicy.h"
#include "core/Harness/TranscriptArchiveFile.h"

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

class HeadlessArchiveTest : public HeadlessFixture {
protected:
    QString archiveFile() const { return path(QStringLiteral("archived.jsonl")); }

    static QStringList ids(const std::vector<HarnessItem>& rows)
    {
        QStringList out;
        for (const HarnessItem& row : rows)
            out << row.id();
        return out;
    }

    // Rows of turns: a user row, a tool call under it, a reply.
    static std::vector<HarnessItem> turns(int count, int first = 1)
    {
        std::vector<HarnessItem> rows;
        // Numbering starts at `first` so that a later batch continues the IDs without a clash:
        // turns(10, 41) gives u41 to u50.
        for (int turn = first; turn < first + count; ++turn) {
            const QString user = QStringLiteral("u%1").arg(turn);
            rows.push_back(row(user, HarnessItem::Kind::user, QStringLiteral("Request %1").arg(turn)));
            // The parent ID makes this a child row, so a turn has three rows but only two root
            // rows. The number given to compactTranscript counts root rows.
            rows.push_back(HarnessItem({.id = QStringLiteral("t%1").arg(turn), .kind = HarnessItem::Kind::tool,
                                        .name = "Bash", .status = HarnessItem::Status::ok, .parentID = user}));
            rows.push_back(row(QStringLiteral("a%1").arg(turn), HarnessItem::Kind::assistant,
                               QStringLiteral("Reply %1").arg(turn)));
        }
        return rows;
    }
};

TEST_F(HeadlessArchiveTest, ReadingTheArchivePagesBackFromTheNewestRow)
{
    writeItems(alternating(300));
    HeadlessSession session(config());
    // Of the 300 rows the restore keeps the newest 100 live and archives h1 to h200.
    ASSERT_EQ(session.archivedRows(), 200);

    // No starting row means from the newest archived one. The page holds the last three rows but
    // lists them oldest first.
    const HeadlessSession::ArchivedPage newest = session.readArchived(std::nullopt, 3);
    EXPECT_EQ(ids(newest.rows), (QStringList {"h198", "h199", "h200"}));
    EXPECT_TRUE(newest.hasMore);
    // The given row itself is not part of the page, so h3 leaves h1 and h2. That is fewer than the
    // limit of 5, and nothing older remains.
    const HeadlessSession::ArchivedPage oldest = session.readArchived(QStringLiteral("h3"), 5);
    EXPECT_EQ(ids(oldest.rows), (QStringList {"h1", "h2"}));
    EXPECT_FALSE(oldest.hasMore);

    // A zero limit, an unknown row and a negative limit each give an empty page and no error.
    // hasMore has to be false as well, or a caller paging back would go on asking.
    for (const auto& [before, limit] : std::vector<std::pair<std::optional<QString>, int>> {
             {std::nullopt, 0}, {QStringLiteral("nowhere"), 10}, {std::nullopt, -1}}) {
        const HeadlessSession::ArchivedPage page = session.readArchived(before, limit);
        EXPECT_TRUE(page.rows.empty());
        EXPECT_FALSE(page.hasMore);
    }

    const std::vector<HarnessItem> whole = session.fullTranscript();
    ASSERT_EQ(whole.size(), 300u);
    EXPECT_EQ(whole.front().id(), "h1");
    // The archive comes first and the live rows follow without a gap or a repeat: index 200 is the
    // first live row.
    EXPECT_EQ(whole[200].id(), "h201");
}

TEST_F(HeadlessArchiveTest, WithoutAnArchiveThereIsNothingToRead)
{
    HeadlessSession session(config());
    const HeadlessSession::ArchivedPage page = session.readArchived(std::nullopt, 10);
    EXPECT_TRUE(page.rows.empty());
    EXPECT_FALSE(page.hasMore);
    EXPECT_TRUE(session.fullTranscript().empty());
}

TEST_F(HeadlessArchiveTest, AnArchiveErrorGivesAnEmptyPage)
{
    writeItems(alternating(300));
    HeadlessSession session(config());
    // Damage the oldest line: the newest rows still read, a page reaching it does not.
    QFile file(archiveFile());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // ReadWrite does not truncate, so this overwrites the first seven bytes of the file. The line
    // of h1 no longer parses, while its line break and the other rows stay as they were.
    file.write("{broken");
    file.close();
    EXPECT_THROW(session.readArchived(QStringLiteral("h2"), 10), Error);
    // archivedPage makes the same read as readArchived above but turns the error into an empty
    // page.
    const HeadlessSession::ArchivedPage page = session.archivedPage(QStringLiteral("h2"), 10);
    EXPECT_TRUE(page.rows.empty());
    EXPECT_FALSE(page.hasMore);
    // The file is still damaged, but a page of the two newest rows does not reach the bad line.
    EXPECT_EQ(session.archivedPage(std::nullopt, 2).rows.size(), 2u);
    // The whole transcript gives what it could read, newest first.
    EXPECT_EQ(session.fullTranscript().size(), 299u);
}

TEST_F(HeadlessArchiveTest, CompactionIsRefusedWhenThereIsTooLittleOrTheSessionMustNotChange)
{
    HeadlessSession session(config());
    session.importSession(std::nullopt, turns(26));
    const QByteArray items = bytes(QStringLiteral("items.json"));

    // 6 turns before the 40 root rows kept: 18 rows, fewer than 20.
    EXPECT_FALSE(session.compactTranscript(40));
    session.setBusy(true);
    // Keeping 10 root rows would leave 5 turns live and move 21 turns, or 63 rows, which is well
    // above the minimum. Only the busy flag can refuse this one.
    EXPECT_FALSE(session.compactTranscript(10));
    session.setBusy(false);

    ASSERT_TRUE(session.journal());
    session.journal()->enqueue(QStringLiteral("Go"), {}, false, std::nullopt, std::nullopt, false);
    // Makes a turn active in the journal without running an engine. The busy flag is false here,
    // so the active turn alone has to stop the compaction.
    ASSERT_TRUE(session.journal()->takeNext());
    EXPECT_FALSE(session.compactTranscript(10));
    // Ends the turn before another session is opened on the same storage, so that the next refusal
    // comes from the closed flag.
    session.journal()->transition(session.journal()->active()->id, EngineTurn::State::completed);

    Json record = recordJson();
    record["closed"] = true;
    writeRecord(record);
    HeadlessSession closed(config());
    closed.setItems(turns(26));
    EXPECT_FALSE(closed.compactTranscript(10));

    // All 26 turns are still live, and the refused calls left neither a compaction record nor an
    // archive file.
    EXPECT_EQ(session.items().size(), 78u);
    EXPECT_FALSE(session.compaction());
    EXPECT_FALSE(QFile::exists(archiveFile()));
}

TEST_F(HeadlessArchiveTest, CompactionsArchiveOldRowsAndCountGenerations)
{
    HeadlessSession session(config());
    session.rename(QStringLiteral("Parser port"));
    session.importSession(std::nullopt, turns(40));
    ASSERT_TRUE(session.compactTranscript(30));
    // 30 root rows kept are the last 15 turns.
    EXPECT_EQ(session.items().front().id(), "u26");
    // 40 turns less the 15 kept are 25 turns, and at three rows each that makes 75.
    EXPECT_EQ(session.archivedRows(), 75);
    EXPECT_EQ(session.archivedLastID(), "a25");
    ASSERT_TRUE(session.compaction());
    const TranscriptCompaction first = *session.compaction();
    EXPECT_EQ(first.generation, 1);
    EXPECT_EQ(first.archivedCount, 75);
    EXPECT_EQ(first.archivedUserTurns, 25);
    EXPECT_EQ(first.archivedToolCalls, 25);
    const std::vector<HarnessItem> archived = turns(25);
    // The byte estimate and the summary depend on the archived rows alone, so both can be worked
    // out again from the first 25 turns.
    EXPECT_EQ(first.archivedBytes, CompactionPolicy::estimatedBytes(archived));
    EXPECT_EQ(first.summary, CompactionPolicy::summary(archived, QStringLiteral("Parser port")));
    EXPECT_EQ(session.storedTitle(), "Parser port");
    EXPECT_EQ(TranscriptArchiveFile::count(archiveFile()), 75);
    const Json record = stored(QStringLiteral("record.json"));
    EXPECT_EQ(record["archivedRows"], 75);
    EXPECT_EQ(record["compaction"]["generation"], 1);
    // The compaction itself saves the session: 15 live turns of three rows are 45 stored rows.
    EXPECT_EQ(stored(QStringLiteral("items.json")).size(), 45u);

    session.setItems([&] {
        std::vector<HarnessItem> rows = session.items();
        const std::vector<HarnessItem> more = turns(10, 41);
        rows.insert(rows.end(), more.begin(), more.end());
        return rows;
    }());
    // 15 kept and 10 added turns make 25, and 15 of them stay. The other 10 add 30 rows to the 75,
    // so the record shows 105 rows and 35 user turns.
    ASSERT_TRUE(session.compactTranscript(30));
    EXPECT_EQ(session.compaction()->generation, 2);
    EXPECT_EQ(session.compaction()->archivedCount, 105);
    EXPECT_EQ(session.compaction()->archivedUserTurns, 35);
    EXPECT_EQ(session.archivedRows(), 105);

    HeadlessSession again(config());
    // A session opened on the same storage gets the compaction record and the live rows back from
    // disk.
    EXPECT_EQ(again.compaction(), session.compaction());
    EXPECT_EQ(again.archivedRows(), 105);
    EXPECT_EQ(ids(again.items()), ids(session.items()));
}

TEST_F(HeadlessArchiveTest, AfterALazyRestoreTheNextCompactionCountsTheWholeArchive)
{
    // 150 turns of three rows: the restore moves the older ones.
    writeItems(turns(150));
    HeadlessSession session(config());
    const qint64 lazy = session.archivedRows();
    ASSERT_GT(lazy, 0);
    // The restore moves rows without writing a compaction record. The first compaction therefore
    // has to count rows that no earlier record describes.
    EXPECT_FALSE(session.compaction());
    ASSERT_TRUE(session.compactTranscript(30));
    const TranscriptCompaction& record = *session.compaction();
    const qint64 turnsArchived = record.archivedCount / 3;
    EXPECT_EQ(record.archivedCount, session.archivedRows());
    EXPECT_EQ(record.archivedUserTurns, turnsArchived);
    EXPECT_EQ(record.archivedToolCalls, turnsArchived);
    // Dividing by three is right only if the archive ends at a turn boundary. Comparing with the
    // estimate for exactly that many turns checks this too.
    EXPECT_EQ(record.archivedBytes, CompactionPolicy::estimatedBytes(turns(int(turnsArchived))));
    // The restore's own move is not counted as a generation.
    EXPECT_EQ(record.generation, 1);
}

} // namespace
