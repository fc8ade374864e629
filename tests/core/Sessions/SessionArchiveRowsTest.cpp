/*
 * Exercises how rows cut from a live transcript move into a session's archive, and how they are
 * then counted, paged and read back. A test registers a session with upsert, queues rows with
 * archiveCompacted or lazyArchive, and checks the answers before and after the rows reach the
 * disk. Queued and written rows must give the same answers, and one row must end up in the file
 * once. Order matters: rows for an id that was never upserted are not taken.
 */
#include "tests/core/Sessions/ArchiveFixture.h"

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Both ends are included, odd ids are user rows and even ids are replies. The ids double as
// positions, so an expected page can be read straight off the numbers.
std::vector<HarnessItem> numberedRows(int from, int to)
{
    std::vector<HarnessItem> rows;
    for (int i = from; i <= to; ++i)
        rows.push_back(i % 2 ? userRow(QString::number(i)) : replyRow(QString::number(i)));
    return rows;
}

// Counts line ends, so a last line that was cut off before its end is not counted.
qsizetype archivedLines(const QString& path) { return fileBytes(path).count('\n'); }

} // namespace

TEST_F(ArchiveTest, ArchivedRowsAreCountedQueuedOnceAndPaged)
{
    open();
    archive->upsert(paneRecord("S", "s", 1));
    // An empty list for a known session and real rows for an unknown one both leave no trace: the
    // count stays 0 and hasCopy stays false.
    archive->archiveCompacted("S", {}, std::nullopt);
    archive->archiveCompacted("nobody", numberedRows(1, 2), std::nullopt);
    EXPECT_EQ(archive->archivedRowCount("S"), 0);
    EXPECT_FALSE(find("S")->hasCopy);

    const TranscriptCompaction compaction {.archivedCount = 10, .archivedUserTurns = 5, .compactedAt = at(1), .generation = 1};
    archive->archiveCompacted("S", numberedRows(1, 10), compaction);
    // The same ten rows again must not raise the count to 20, and passing no compaction record
    // must not clear the one stored by the call before.
    archive->archiveCompacted("S", numberedRows(1, 10), std::nullopt);
    EXPECT_EQ(archive->archivedRowCount("S"), 10);
    EXPECT_EQ(archive->compaction("S"), compaction);
    // Archived rows alone are enough to set hasCopy; no copy was saved here.
    EXPECT_TRUE(find("S")->hasCopy);

    // Pending rows page like written ones.
    auto page = archive->archivedPage("S", std::nullopt, 4);
    // With no anchor a page holds the newest rows, still in oldest-first order. Rows 1 to 6
    // remain, so there is more.
    EXPECT_EQ(rowIDs(page.rows), (QStringList {"7", "8", "9", "10"}));
    EXPECT_TRUE(page.hasMore);
    archive->flush();
    EXPECT_EQ(archivedLines(SessionArchive::archiveURL("S", directory)), 10);
    // The anchor row itself is left out: four rows before 10 are 6 to 9, and before 1 there is
    // nothing.
    page = archive->archivedPage("S", "10", 4);
    EXPECT_EQ(rowIDs(page.rows), (QStringList {"6", "7", "8", "9"}));
    page = archive->archivedPage("S", "1", 4);
    EXPECT_TRUE(page.rows.empty());
    EXPECT_FALSE(page.hasMore);
    // With a limit of 0, hasMore still tells whether the session has archived rows at all.
    EXPECT_TRUE(archive->archivedPage("S", std::nullopt, 0).hasMore);
    EXPECT_FALSE(archive->archivedPage("nobody", std::nullopt, 0).hasMore);

    // Two rows before 5 are 3 and 4, which leaves 1 and 2 for a further page. The result is taken
    // after the future has finished, because result() would otherwise block.
    QFuture<SessionArchive::Page> async = archive->archivedPageAsync("S", "5", 2);
    ASSERT_TRUE(waitUntil([&] { return async.isFinished(); }));
    EXPECT_EQ(rowIDs(async.result().rows), (QStringList {"3", "4"}));
    EXPECT_TRUE(async.result().hasMore);
}

TEST_F(ArchiveTest, TheCountFallsBackToTheCompactionRecord)
{
    open();
    SessionRecord r = paneRecord("S", "s", 1);
    // No row was archived in this test, so the 12 can come only from the record's archivedCount.
    r.compaction = TranscriptCompaction {.archivedCount = 12, .compactedAt = at(1)};
    archive->upsert(r);
    EXPECT_EQ(archive->archivedRowCount("S"), 12);
    EXPECT_EQ(archive->archivedRowCount("none"), 0);
}

TEST_F(ArchiveTest, RowsQueuedWhileABatchAppendsAreWrittenByTheNextOnce)
{
    open();
    archive->upsert(paneRecord("S", "s", 1));
    archive->archiveCompacted("S", numberedRows(1, 5), std::nullopt);
    // This batch takes rows 1 to 5. Rows 6 to 8 are queued after it has begun, so they must wait
    // for the next one, and the file holds 5 lines when the first future finishes.
    const QFuture<void> first = archive->waitForWrites();
    archive->archiveCompacted("S", numberedRows(6, 8), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return first.isFinished(); }));
    EXPECT_EQ(archivedLines(SessionArchive::archiveURL("S", directory)), 5);
    // Five written rows and three queued ones count and page as eight.
    EXPECT_EQ(archive->archivedRowCount("S"), 8);
    EXPECT_EQ(rowIDs(archive->archivedPage("S", std::nullopt, 8).rows).size(), 8);
    ASSERT_TRUE(settleWrites());
    EXPECT_EQ(archivedLines(SessionArchive::archiveURL("S", directory)), 8);
    // A flush with nothing left to append must not write the last rows a second time.
    archive->flush();
    EXPECT_EQ(archivedLines(SessionArchive::archiveURL("S", directory)), 8);
}

TEST_F(ArchiveTest, LazyArchivingOnRestore)
{
    open();
    archive->upsert(paneRecord("S", "s", 1));
    // A session without a record gets its rows back whole, since there is nowhere to archive them.
    EXPECT_EQ(archive->lazyArchive("nobody", numberedRows(1, 3)).size(), 3u);

    archive->archiveCompacted("S", numberedRows(1, 4), std::nullopt);
    // The first rows are archived already: dropped even without a new cut.
    EXPECT_EQ(rowIDs(archive->lazyArchive("S", numberedRows(1, 6))), (QStringList {"5", "6"}));
    // The newest archived row is not among them: nothing is dropped.
    EXPECT_EQ(archive->lazyArchive("S", numberedRows(7, 9)).size(), 3u);

    // A long transcript keeps its last 100 root rows live, from a user row.
    archive->upsert(paneRecord("L", "l", 2));
    // The last 100 of 250 rows begin at 151, an odd id and so a user row, which means the cut need
    // not move. The 150 rows before it go to the archive.
    const std::vector<HarnessItem> live = archive->lazyArchive("L", numberedRows(1, 250));
    ASSERT_EQ(live.size(), 100u);
    EXPECT_EQ(live.front().id(), "151");
    EXPECT_EQ(archive->archivedRowCount("L"), 150);
    // The live transcript is only the kept part, while the saved one joins archive and copy again:
    // 150 + 100 = 250.
    EXPECT_EQ(rowIDs(*archive->liveTranscript("L")).size(), 100);
    EXPECT_EQ(archive->savedTranscript("L")->size(), 250u);
}

TEST_F(ArchiveTest, TailTakesArchivedRowsBeforeAShortCopy)
{
    open();
    archive->upsert(paneRecord("S", "s", 1));
    EXPECT_TRUE(archive->tailTranscript("S", 0).empty());
    archive->archiveCompacted("S", numberedRows(1, 30), std::nullopt);
    archive->saveCopy("S", numberedRows(31, 55));
    // The copy holds 25 rows, 31 to 55, so 15 more come from the end of the archive, 16 to 30.
    std::vector<HarnessItem> tail = archive->tailTranscript("S", 40);
    ASSERT_EQ(tail.size(), 40u);
    EXPECT_EQ(tail.front().id(), "16");
    EXPECT_EQ(tail.back().id(), "55");
    // The same from the files once written.
    archive->flush();
    tail = archive->tailTranscript("S", 40);
    EXPECT_EQ(rowIDs(tail), rowIDs(numberedRows(16, 55)));
    // Ten rows fit within the copy, so none from the archive may appear.
    EXPECT_EQ(rowIDs(archive->tailTranscript("S", 10)), rowIDs(numberedRows(46, 55)));
}

TEST_F(ArchiveTest, DeletingASessionRemovesItsArchivedRows)
{
    open();
    archive->upsert(paneRecord("S", "s", 1));
    archive->archiveCompacted("S", numberedRows(1, 3), std::nullopt);
    archive->flush();
    // Rows 4 and 5 are still queued when the session is deleted. They must not bring the file
    // back, neither in the batch of the delete nor in the later flush.
    archive->archiveCompacted("S", numberedRows(4, 5), std::nullopt);
    archive->delete_(*find("S"));
    ASSERT_TRUE(settleWrites());
    EXPECT_FALSE(QFileInfo::exists(SessionArchive::archiveURL("S", directory)));
    archive->flush();
    EXPECT_FALSE(QFileInfo::exists(SessionArchive::archiveURL("S", directory)));
}

TEST_F(ArchiveTest, AnOpenConversationKeepsItsArchivedRowsUntilItCloses)
{
    bool open_ = true;
    SessionArchive::conversations().isOpen = [&](const QUuid&, const QString& id) { return open_ && id == "S"; };
    open();
    archive->upsert(paneRecord("S", "s", 1));
    archive->archiveCompacted("S", numberedRows(1, 3), std::nullopt);
    archive->flush();
    // While isOpen answers true, the delete leaves the archive file in place, even through a
    // flush.
    archive->delete_(*find("S"));
    archive->flush();
    EXPECT_TRUE(QFileInfo::exists(SessionArchive::archiveURL("S", directory)));
    EXPECT_FALSE(QFileInfo::exists(SessionArchive::copyURL("S", directory)));
    open_ = false;
    // The postponed removal follows this call, made once the hook answers false.
    archive->conversationClosed("S");
    ASSERT_TRUE(settleWrites());
    EXPECT_FALSE(QFileInfo::exists(SessionArchive::archiveURL("S", directory)));
    // The hook is reached through the class and outlives this test, while the earlier lambda
    // refers to the local open_, so it is replaced before that variable goes away.
    SessionArchive::conversations().isOpen = [](const QUuid&, const QString&) { return false; };
}

TEST_F(ArchiveTest, ABrokenArchiveFileHoldsBackOnlyItsOwnSession)
{
    open();
    archive->upsert(paneRecord("A", "a", 1));
    archive->upsert(paneRecord("B", "b", 2));
    // A's newest line is complete but not a row; B's last line was torn.
    writeFile(SessionArchive::archiveURL("A", directory), "garbage\n");
    writeFile(SessionArchive::archiveURL("B", directory), QByteArray(R"({"id":"x1","kind":{"user":{}},"text":"","foldsBeforeTool":false,"attachments":[],"name":"","summary":"","status":{"ok":{}},"result":"","isError":false})") + "\n{\"id\":");
    archive->archiveCompacted("A", numberedRows(1, 2), std::nullopt);
    archive->archiveCompacted("B", numberedRows(1, 2), std::nullopt);
    archive->saveCopy("A", {userRow("copy")});
    ASSERT_TRUE(settleWrites());
    // A's failure is reported, yet the index holds both records and A's own copy is written.
    EXPECT_TRUE(archive->storageError());
    EXPECT_EQ(index().size(), 2u);
    EXPECT_TRUE(QFileInfo::exists(SessionArchive::copyURL("A", directory)));
    const QByteArray b = fileBytes(SessionArchive::archiveURL("B", directory));
    // Three line ends are x1 and the two new rows. The torn piece is gone; had row 1 been appended
    // right behind it, that line would not decode and row 1 would be missing from the page.
    EXPECT_EQ(b.count('\n'), 3);
    EXPECT_TRUE(b.endsWith('\n'));
    EXPECT_EQ(rowIDs(archive->archivedPage("B", std::nullopt, 10).rows), (QStringList {"x1", "1", "2"}));
}
