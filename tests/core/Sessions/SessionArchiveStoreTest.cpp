/*
 * Exercises the session store: how records are merged, ordered, searched and deleted in memory,
 * and how they reach the index, the copies and the archive files. The usual path is to open the
 * archive, change it with upsert, saveCopy or delete_, let the batch finish with settleWrites or
 * flush, and compare the files with the records. Writes are delayed and batched, so a look at the
 * disk has to come after such a wait. Opening again over the same folder plays the part of a
 * restart. Other tests damage or block a file first and check that the remaining data still gets
 * through.
 */
#include "tests/core/Sessions/ArchiveFixture.h"

#include <QElapsedTimer>
#include <sys/stat.h>

using namespace mirovanti;
using namespace mirovanti::test;

TEST_F(ArchiveTest, UpsertsAreWrittenInOneCoalescedBatch)
{
    open();
    QElapsedTimer clock;
    clock.start();
    archive->upsert(paneRecord("A", "a", 1));
    // The second upsert falls within the delay begun by the first, so both records land in one
    // write.
    pause(100);
    archive->upsert(paneRecord("B", "b", 2));
    if (clock.elapsed() < 400) { // a machine this busy may already be past the delay
        EXPECT_FALSE(QFileInfo::exists(indexPath()));
    }
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(indexPath()); }));
    // The clock started just before the first upsert, so an index that appears sooner than 450 ms
    // was not held back for the batch.
    EXPECT_GE(clock.elapsed(), 450);
    const auto written = fileStamp(indexPath());
    // Nothing else was due: a wait starts no further write.
    ASSERT_TRUE(settleWrites());
    EXPECT_EQ(fileStamp(indexPath()), written);
    EXPECT_EQ(index().size(), 2u);
    EXPECT_EQ(recordIDs(), (QStringList {"B", "A"}));

    // The same values again change nothing and write nothing.
    int changes = 0;
    // An equal record must not raise the signal, and the unchanged stamp shows that the file was
    // not rewritten even with the same content.
    QObject::connect(archive.get(), &SessionArchive::recordsChanged, [&] { ++changes; });
    archive->upsert(paneRecord("A", "a", 1));
    ASSERT_TRUE(settleWrites());
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(fileStamp(indexPath()), written);
}

TEST_F(ArchiveTest, DeleteWritesAtOnceAndTheSessionNeverReturns)
{
    open();
    archive->upsert(paneRecord("A", "a", 1));
    archive->upsert(paneRecord("B", "b", 2));
    ASSERT_TRUE(settleWrites());
    archive->saveCopy("A", {userRow("u"), replyRow("r")});
    ASSERT_TRUE(settleWrites());
    ASSERT_TRUE(QFileInfo::exists(SessionArchive::copyURL("A", directory)));

    // From here the id A and the engine session a are both barred, each on its own.
    archive->delete_(*find("A"));
    EXPECT_EQ(recordIDs(), QStringList {"B"});
    // No event runs while this waits, so no timer can start the write: the
    // delete started it itself.
    ASSERT_TRUE(waitWithoutEvents([&] { return index().size() == 1; }));
    ASSERT_TRUE(settleWrites());
    EXPECT_FALSE(QFileInfo::exists(SessionArchive::copyURL("A", directory)));

    // Neither the id nor the engine session comes back, also after a restart.
    archive->upsert(paneRecord("A", "other", 3));
    // C is a new id but names the deleted engine session a, while the upsert before it had a new
    // engine session under the deleted id A. Either match is enough to refuse a record.
    archive->upsert(paneRecord("C", "a", 4));
    EXPECT_EQ(recordIDs(), QStringList {"B"});
    archive->flush();
    // The new archive object knows of the deletion only through what was stored, so the same
    // refusals must hold again.
    open();
    archive->upsert(paneRecord("A", std::nullopt, 5));
    archive->upsert(paneRecord("D", "a", 5));
    EXPECT_EQ(recordIDs(), QStringList {"B"});
    // The deletion is remembered in the settings under the project's id, with one key for the
    // engine session and one for the record. They are compared as sets because their order carries
    // no meaning.
    const QStringList deleted = Defaults::standard().value("sessionArchive.deleted." + uuidText(projectID)).toStringList();
    EXPECT_EQ(QSet<QString>(deleted.begin(), deleted.end()), (QSet<QString> {"claude:a", "record:A"}));
}

TEST_F(ArchiveTest, AConversationThatMovesToAnotherEngineSessionSplitsOffTheEarlierOne)
{
    open();
    SessionRecord first = paneRecord("CONV", "session-A", 10);
    first.title = "Old title";
    archive->upsert(first);
    archive->saveCopy("CONV", {userRow("u1"), replyRow("r1", "old reply"), userRow("u2"), replyRow("r2")});
    const QDateTime created = find("CONV")->created;
    ASSERT_EQ(find("CONV")->turns, 2);

    // The same conversation id now names another engine session. The earlier session must not be
    // overwritten, so it becomes a closed record of its own under the id session-A.
    SessionRecord moved = paneRecord("CONV", "session-B", 20);
    moved.title = "New title";
    moved.turns = 0;
    archive->upsert(moved);

    const SessionRecord* split = find("session-A");
    ASSERT_TRUE(split);
    EXPECT_TRUE(split->isClosed);
    EXPECT_EQ(split->cliID, "session-A");
    // Title, turns, creation date and last activity are those from before the move; the new
    // values, such as time 20, belong to CONV alone.
    EXPECT_EQ(split->title, "Old title");
    EXPECT_EQ(split->turns, 2);
    EXPECT_EQ(split->created, created);
    EXPECT_EQ(split->lastActivity, at(10));
    EXPECT_EQ(rowIDs(*archive->liveTranscript("session-A")), (QStringList {"u1", "r1", "u2", "r2"}));
    const SessionRecord* conversation = find("CONV");
    ASSERT_TRUE(conversation);
    EXPECT_EQ(conversation->cliID, "session-B");
    EXPECT_EQ(conversation->title, "New title");
    EXPECT_FALSE(conversation->isClosed);
    // Its old copy went with the split, so the next save writes again.
    EXPECT_FALSE(archive->liveTranscript("CONV"));
    archive->saveCopy("CONV", {userRow("n1")});
    EXPECT_EQ(rowIDs(*archive->liveTranscript("CONV")), QStringList {"n1"});

    // A split id equal to the conversation id is prefixed with the engine.
    archive->upsert(paneRecord("X", "X", 30));
    // The conversation keeps the id X while it moves on to Y, so the record split off cannot be
    // called X as well and becomes claude-X.
    archive->upsert(paneRecord("X", "Y", 31));
    EXPECT_TRUE(find("claude-X"));
    EXPECT_EQ(find("X")->cliID, "Y");
}

TEST_F(ArchiveTest, MergeKeepsWhatLaterUpsertsMustNotLose)
{
    open();
    SessionRecord stored = paneRecord("R", "cli-1", 10);
    stored.engine = HarnessProvider::codex;
    stored.account = "Work";
    stored.model = "gpt";
    stored.transcriptPath = "/codex/rollout.jsonl";
    stored.provenance = SessionProvenance {.home = "/codex"};
    stored.turns = 5;
    archive->upsert(stored);
    // The name is stored without the surrounding spaces and line end, and it is marked as chosen,
    // so a later automatic title loses against it.
    archive->rename(*find("R"), "  Named  \n");
    const QDateTime created = find("R")->created;

    // This update is poorer than the stored record: older (5 against 10), without an engine
    // session and with fewer turns (2 against 5). Merging must keep the known values, the higher
    // turn count, the later activity and the first creation date.
    SessionRecord update = paneRecord("R", std::nullopt, 5);
    update.title = "Automatic";
    update.turns = 2;
    update.created = at(500);
    archive->upsert(update);
    const SessionRecord* r = find("R");
    EXPECT_EQ(r->cliID, "cli-1");
    EXPECT_EQ(r->engine, HarnessProvider::codex);
    EXPECT_EQ(r->account, "Work");
    EXPECT_EQ(r->model, "gpt");
    EXPECT_EQ(r->transcriptPath, "/codex/rollout.jsonl");
    EXPECT_EQ(r->provenance->home, "/codex");
    EXPECT_EQ(r->title, "Named");
    EXPECT_EQ(r->titleRenamed, true);
    EXPECT_EQ(r->turns, 5);
    EXPECT_EQ(r->created, created);
    EXPECT_EQ(r->lastActivity, at(10));

    // An update that is itself marked as renamed does replace the chosen title.
    update.titleRenamed = true;
    update.title = "Chosen again";
    archive->upsert(update);
    EXPECT_EQ(find("R")->title, "Chosen again");

    // A blank name empties the title but still counts as a choice, so titleRenamed stays true.
    archive->rename(*find("R"), " \t ");
    EXPECT_EQ(find("R")->title, "");
    EXPECT_EQ(find("R")->titleRenamed, true);
}

TEST_F(ArchiveTest, RecordsStayNewestFirst)
{
    open();
    archive->upsert(paneRecord("A", "a", 1));
    archive->upsert(paneRecord("B", "b", 1));
    archive->upsert(paneRecord("C", "c", 1));
    // Records of the same time keep the order in which they came. When C moves to 9 it goes to the
    // front, and A and B stay as they were.
    EXPECT_EQ(recordIDs(), (QStringList {"A", "B", "C"}));
    archive->upsert(paneRecord("C", "c", 9));
    EXPECT_EQ(recordIDs(), (QStringList {"C", "A", "B"}));
}

TEST_F(ArchiveTest, TakingOverARecordedEngineSessionKeepsItsHistory)
{
    open();
    // This record stands under the engine session's own id, before any conversation has claimed
    // it.
    SessionRecord found = paneRecord("cli-9", "cli-9", 3);
    found.origin = SessionRecord::Origin::terminal;
    found.title = "Found title";
    found.titleRenamed = true;
    archive->upsert(found);
    archive->saveCopy("cli-9", {userRow("u"), replyRow("r")});
    archive->archiveCompacted("cli-9", {userRow("old")}, std::nullopt);
    const QDateTime created = find("cli-9")->created;

    // CONV names the same engine session, so the two records become one. The old id disappears,
    // and the title marked as renamed wins over the automatic one.
    SessionRecord conversation = paneRecord("CONV", "cli-9", 8);
    conversation.title = "Automatic";
    archive->upsert(conversation);
    EXPECT_FALSE(find("cli-9"));
    const SessionRecord* r = find("CONV");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->title, "Found title");
    EXPECT_EQ(r->created, created);
    EXPECT_TRUE(r->hasCopy);
    // The archived row and the copy follow the record to its new id. The saved transcript puts the
    // archived row first: old, then u and r.
    EXPECT_EQ(archive->archivedRowCount("CONV"), 1);
    EXPECT_EQ(rowIDs(*archive->savedTranscript("CONV")), (QStringList {"old", "u", "r"}));
}

TEST_F(ArchiveTest, Search)
{
    open();
    SessionRecord titled = paneRecord("T", "cli-title", 1);
    titled.title = "Fix the Parser";
    archive->upsert(titled);
    archive->upsert(paneRecord("U", "cli-untitled", 2));
    archive->saveCopy("U", {userRow("u", "where is the needle"), replyRow("r")});
    // These are copies of the records, since find gives a pointer into the store and later calls
    // change what is stored there.
    const SessionRecord t = *find("T");
    const SessionRecord u = *find("U");
    // A query of white space alone matches, case is ignored, and part of the engine session id is
    // enough.
    EXPECT_TRUE(archive->matches(t, " \n "));
    EXPECT_TRUE(archive->matches(t, "parser"));
    EXPECT_TRUE(archive->matches(u, "TITLED SESS"));
    EXPECT_FALSE(archive->matches(t, "titled sess"));
    EXPECT_TRUE(archive->matches(t, "cli-ti"));
    // The transcript is read off the main thread: no match until its text arrives.
    int arrived = 0;
    // The signals are counted so that the wait for more than one can tell the second reading of
    // the text from the first.
    QObject::connect(archive.get(), &SessionArchive::searchTextsChanged, [&] { ++arrived; });
    EXPECT_FALSE(archive->matches(u, "NEEDLE"));
    ASSERT_TRUE(waitUntil([&] { return arrived > 0; }));
    EXPECT_TRUE(archive->matches(u, "NEEDLE"));
    EXPECT_FALSE(archive->matches(t, "needle"));

    // A new copy replaces the kept text; the old one never matches again.
    archive->saveCopy("U", {userRow("u", "a haystack now"), replyRow("r")});
    // The old text must be out of use as soon as the new copy is saved, before the new text has
    // been read.
    EXPECT_FALSE(archive->matches(u, "needle"));
    ASSERT_TRUE(waitUntil([&] { return arrived > 1; }));
    EXPECT_FALSE(archive->matches(u, "needle"));
    EXPECT_TRUE(archive->matches(u, "haystack"));
}

TEST_F(ArchiveTest, AnIndexThatIsNoListIsSetAsideNeverOverwritten)
{
    // The first content is valid JSON but an object instead of a list, the second is JSON that
    // breaks off. Both must end the same way: no records, and the file moved to a new name.
    for (const QByteArray& bytes : {QByteArray(R"({"sessions": []})"), QByteArray("[{")}) {
        // Each round needs an empty folder, or the file set aside in the first round would be
        // counted in the second.
        QDir(directory).removeRecursively();
        writeFile(indexPath(), bytes);
        open();
        EXPECT_TRUE(archive->records().empty()) << bytes.toStdString();
        const QStringList aside = QDir(directory).entryList({"index.json.unreadable-*"});
        ASSERT_EQ(aside.size(), 1) << bytes.toStdString();
        EXPECT_EQ(archive->unreadableIndex, directory + "/" + aside[0]);
        archive->upsert(paneRecord("B", "b", 1));
        ASSERT_TRUE(settleWrites());
        // The write after the upsert creates a fresh index. It must neither set a second file
        // aside nor touch the bytes of the first.
        EXPECT_EQ(QDir(directory).entryList({"index.json.unreadable-*"}), aside);
        EXPECT_EQ(fileBytes(directory + "/" + aside[0]), bytes);
        EXPECT_EQ(index().size(), 1u);
        EXPECT_FALSE(archive->storageError());
    }
}

// A record of the index that does not decode stays in it as the same value
// through every write, beside the records in use, and is told once.
TEST_F(ArchiveTest, ARecordThatDoesNotDecodeIsKeptAsItWasBesideTheOthers)
{
    // This record decodes. The ones tested beside it fail on a single field each, a missing
    // hasCopy or an origin that is not known.
    const QByteArray good = R"({"id":"A","engine":"claude","origin":"pane","created":0,"lastActivity":0,"turns":0,"isClosed":false,"hasCopy":false})";
    const struct {
        const char* name;
        Json record;
        // The notice names a record by its title if it has one, as in Kept, and otherwise by its
        // id, as in K.
        QString cause;
    } cases[] = {
        {"no hasCopy", parseJson(R"({"id":"K","title":"Kept","engine":"claude","origin":"pane","created":0,"lastActivity":0,"turns":0,"isClosed":false})"),
         "Kept (damaged): hasCopy is missing."},
        {"an unknown origin", parseJson(R"({"id":"K","engine":"claude","origin":"window","created":0,"lastActivity":0,"turns":0,"isClosed":false,"hasCopy":false})"),
         "K (damaged): origin: Cannot initialize from invalid String value window."},
    };
    for (const auto& c : cases) {
        QDir(directory).removeRecursively();
        writeFile(indexPath(), "[" + good + "," + QByteArray::fromStdString(c.record.dump()) + "]");
        open();
        ASSERT_EQ(archive->records().size(), 1u) << c.name;
        EXPECT_EQ(archive->records()[0].id, "A");
        archive->upsert(paneRecord("B", "b", 1));
        ASSERT_TRUE(settleWrites());
        archive->refresh();
        ASSERT_TRUE(waitUntil([&] { return archive->refreshTask().isFinished(); }));
        archive->upsert(paneRecord("C", "c", 2));
        ASSERT_TRUE(settleWrites());
        const Json stored = parseJson(fileBytes(indexPath()));
        // Four values are A, B, C and the record that did not decode. Whole JSON values are
        // compared, so that record must come through two writes and a refresh neither changed nor
        // doubled.
        EXPECT_EQ(stored.size(), 4u) << stored.dump();
        EXPECT_EQ(std::count(stored.begin(), stored.end(), c.record), 1) << c.name << ": " << stored.dump();
        EXPECT_TRUE(QDir(directory).entryList({"index.json.unreadable-*"}).isEmpty()) << c.name;
        EXPECT_FALSE(archive->storageError()) << c.name;
        // Taking the notice also empties it, so the check after the second refresh would see a
        // repeated one.
        EXPECT_EQ(std::exchange(archive->indexNotice, QString()),
                  "1 session in index.json could not be read and is kept as it is: " + c.cause);
        archive->refresh();
        ASSERT_TRUE(waitUntil([&] { return archive->refreshTask().isFinished(); }));
        EXPECT_EQ(archive->indexNotice, QString()) << c.name << ": said again";
    }
}

// A FIFO in a copy's place is read without waiting for a writer: no rows,
// and it is kept aside as a copy that cannot be read is.
TEST_F(ArchiveTest, AFIFOInPlaceOfACopyIsPassedOverWithoutWaiting)
{
    open();
    // Nothing has been written yet, and mkfifo does not create parent folders.
    QDir().mkpath(directory + "/copies");
    const QString copy = SessionArchive::copyURL("A", directory);
    ASSERT_EQ(::mkfifo(QFile::encodeName(copy).constData(), 0600), 0);
    // Opening a FIFO for reading normally blocks until a writer opens the other end, and there is
    // no writer here, so a plain open would never return.
    EXPECT_FALSE(test::waitedOnFifo(copy, [&] { EXPECT_FALSE(archive->liveTranscript("A")); }))
        << "the read waited on the FIFO";
    EXPECT_EQ(archive->unreadableCopies.size(), 1);
}

TEST_F(ArchiveTest, AFailedBatchIsReportedAndTheNextOneClearsIt)
{
    // With a plain file at the folder's path the folder cannot be created, so the whole batch
    // fails.
    writeFile(directory, "a file where the folder belongs");
    open();
    archive->upsert(paneRecord("A", "a", 1));
    ASSERT_TRUE(settleWrites());
    EXPECT_TRUE(archive->storageError());
    QFile::remove(directory);
    // The new upsert starts another batch, which must also carry A from the failed one, so the
    // index ends with two records.
    archive->upsert(paneRecord("B", "b", 2));
    ASSERT_TRUE(settleWrites());
    EXPECT_FALSE(archive->storageError());
    EXPECT_EQ(index().size(), 2u);
}

TEST_F(ArchiveTest, OneSessionsFailureDoesNotHoldBackTheOthers)
{
    open();
    archive->upsert(paneRecord("A", "a", 1));
    archive->upsert(paneRecord("B", "b", 2));
    // A's copy cannot be written: a folder stands at its name.
    QDir().mkpath(SessionArchive::copyURL("A", directory));
    archive->saveCopy("A", {userRow("a1")});
    archive->saveCopy("B", {userRow("b1")});
    ASSERT_TRUE(settleWrites());
    EXPECT_TRUE(archive->storageError());
    // The index and B's copy come through although A's copy failed beside them.
    EXPECT_EQ(index().size(), 2u);
    EXPECT_EQ(rowIDs(*archive->liveTranscript("B")), QStringList {"b1"});
    EXPECT_TRUE(QFileInfo::exists(SessionArchive::copyURL("B", directory)));
    // A's copy stays pending and is written once it can be.
    QDir(SessionArchive::copyURL("A", directory)).removeRecursively();
    // This upsert is there to start another batch. A's rows are not saved again, so the file can
    // come only from the copy that stayed pending.
    archive->upsert(paneRecord("C", "c", 3));
    ASSERT_TRUE(settleWrites());
    EXPECT_FALSE(archive->storageError());
    EXPECT_TRUE(QFileInfo(SessionArchive::copyURL("A", directory)).isFile());
}

TEST_F(ArchiveTest, FilesAreTheOwnersAlone)
{
    open();
    archive->upsert(paneRecord("A", "a", 1));
    archive->saveCopy("A", {userRow("u")});
    archive->archiveCompacted("A", {userRow("old")}, std::nullopt);
    archive->flush();
    // Gives the permission bits alone, or 0 when stat fails, so a file that is not there fails the
    // comparison too.
    const auto mode = [](const QString& path) {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 0777 : 0u;
    };
    // Folders need the execute bit to be entered, hence 0700, while files get 0600.
    EXPECT_EQ(mode(directory), 0700u);
    EXPECT_EQ(mode(directory + "/copies"), 0700u);
    for (const QString& file : {indexPath(), SessionArchive::copyURL("A", directory), SessionArchive::archiveURL("A", directory)})
        EXPECT_EQ(mode(file), 0600u) << file.toStdString();
}

TEST_F(ArchiveTest, FlushWritesTheIndexEvenWhenNothingChanged)
{
    open();
    archive->flush();
    // An archive without records is written as an empty list, not left without a file.
    EXPECT_EQ(index(), Json::array());
    const auto first = fileStamp(indexPath());
    // Both writes have the same content, so the pause lets the clock move on and the stamps can
    // differ.
    pause(5);
    archive->flush();
    EXPECT_NE(fileStamp(indexPath()), first);
}

TEST(SessionArchiveStore, OneArchivePerProjectWithTheLatestPath)
{
    const QUuid project = QUuid::createUuid();
    SessionArchive& first = SessionArchive::store(project, "/first");
    SessionArchive& second = SessionArchive::store(project, "/second");
    // The project id alone selects the archive. A second call with another path returns the same
    // object and updates its path.
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(second.projectPath(), "/second");
    // The folder is derived from the project id, so a changed project path does not move the
    // stored sessions.
    EXPECT_EQ(second.directory(), QDir::homePath() + "/.local/share/Mirovanti/sessions/" + uuidText(project));
}
