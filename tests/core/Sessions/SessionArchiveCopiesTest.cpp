/*
 * Checks how an archive stores the transcript copy of a session and from where it later answers
 * for one. A record is put in first, then saveCopy changes the copy in memory and queues a file
 * write; tests wait with flush or settleWrites before they look at the disk. The later tests
 * follow the reading side, where archived rows, the copy and the engine's own transcript are
 * joined or stand in for each other.
 */
#include "tests/core/Sessions/ArchiveFixture.h"

#include "core/Harness/BrowserTranscriptRow.h"

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Parsing is told not to throw, so a missing or half-written file gives a discarded value and a
// failed expectation, not an exception.
Json copyFileJson(const QString& id, const QString& directory)
{
    return Json::parse(fileBytes(SessionArchive::copyURL(id, directory)).toStdString(), nullptr, false);
}

// A row's input is stored as base64 text around its JSON, so it has to be decoded before its size
// or content can be compared.
QByteArray copyInput(const Json& row)
{
    return QByteArray::fromBase64(QByteArray::fromStdString(row.at("input").get<std::string>()));
}

} // namespace

TEST(SessionArchiveCopyNames, EveryCharacterButLettersDigitsAndDashesIsPercentEncoded)
{
    // The slash must be encoded or the id would name a subfolder. The dot is encoded too, which
    // keeps the id apart from the suffix that follows it.
    EXPECT_EQ(SessionArchive::copyURL("a/b c.d", "/x"), "/x/copies/a%2Fb%20c%2Ed.json");
    EXPECT_EQ(SessionArchive::archiveURL("a/b c.d", "/x"), "/x/copies/a%2Fb%20c%2Ed.archived.jsonl");
    // Letters of any script stay as they are, and so does the underscore; the percent sign is
    // encoded because it introduces the codes themselves.
    EXPECT_EQ(SessionArchive::copyURL(QStringLiteral("Ünï-cödé_9%"), "/x"), QStringLiteral("/x/copies/Ünï-cödé_9%25.json"));
    // A character outside the basic plane is encoded as its four UTF-8 bytes, not as two surrogate
    // halves.
    EXPECT_EQ(SessionArchive::copyURL(QStringLiteral("a😀"), "/x"), "/x/copies/a%F0%9F%98%80.json");
}

TEST(SessionArchiveCopyNames, LimitedCutsToAValidUtf8Prefix)
{
    const QString text = QString(6666, QChar(0x20AC)) + QStringLiteral("tail"); // 20,002 bytes
    // The limit counts bytes. 16,384 is 5461 × 3 + 1, and the one byte left over cannot hold
    // another euro sign, so the cut falls short of the limit.
    const QString cut = SessionArchive::limited(text, 16384);
    const QByteArray bytes = cut.toUtf8();
    EXPECT_LE(bytes.size(), 16384);
    EXPECT_EQ(bytes.size(), 16383); // 5461 whole characters of three bytes
    EXPECT_TRUE(text.startsWith(cut));
    const QString exact = QString(16384, QLatin1Char('a'));
    EXPECT_EQ(SessionArchive::limited(exact, 16384), exact);
    // The emoji needs four bytes. Nothing fits in three, and half a character is not allowed, so
    // the result is empty.
    EXPECT_EQ(SessionArchive::limited(QStringLiteral("😀"), 3), QString());
}

TEST_F(ArchiveTest, CopiesCapResultsAndInputsAndLeaveOutThoughts)
{
    open();
    archive->upsert(paneRecord("S", "s", 1));
    const QString big = QString(20000, QLatin1Char('r'));
    // The frame {"text":""} takes 11 bytes. This input is one byte over the limit of 16,384 and
    // the next one meets it exactly, so the two sides of the boundary are covered.
    const QString bigInput = QString(16385 - 11, QLatin1Char('i')); // {"text":"..."} is 16,385 bytes
    const QString fitInput = QString(16384 - 11, QLatin1Char('i'));
    archive->saveCopy("S", {userRow("u"), HarnessItem("th", HarnessItem::Kind::thinking, "hmm"),
                            HarnessItem({.id = "t1", .kind = HarnessItem::Kind::tool, .name = "Bash",
                                         .input = {{"text", bigInput.toStdString()}}, .result = big}),
                            HarnessItem({.id = "t2", .kind = HarnessItem::Kind::tool, .input = {{"text", fitInput.toStdString()}},
                                         .result = QString(16384, 'e')})});
    archive->flush();
    const Json rows = copyFileJson("S", directory);
    // Four rows went in and the thought is left out, so index 1 is t1 and index 2 is t2.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].at("id"), "u");
    EXPECT_EQ(rows[1].at("result").get<std::string>().size(), 16384u);
    // An input over the limit is not simply cut, which would leave broken JSON. It is replaced by
    // an object with a single "preview" of 8000 characters that still parses.
    const Json preview = Json::parse(copyInput(rows[1]).toStdString());
    ASSERT_EQ(preview.size(), 1u);
    EXPECT_EQ(preview.at("preview").get<std::string>().size(), 8000u);
    EXPECT_EQ(copyInput(rows[2]).size(), 16384);
    EXPECT_EQ(rows[2].at("result").get<std::string>().size(), 16384u);
}

TEST_F(ArchiveTest, AnUnchangedCopyIsNotWrittenAgain)
{
    open();
    archive->upsert(paneRecord("S", "s", 1));
    const std::vector<HarnessItem> items {userRow("u1"), replyRow("r1", QString(300, 'w')), userRow("u2")};
    archive->saveCopy("S", items);
    // The preview is the start of the reply, 120 of its 300 characters, and the turns count the
    // two user rows.
    EXPECT_EQ(find("S")->preview, QString(120, 'w'));
    EXPECT_EQ(find("S")->turns, 2);
    EXPECT_TRUE(find("S")->hasCopy);
    // The write has to be finished before the file is stamped, or the comparison further down
    // would see the first write and not a second one.
    ASSERT_TRUE(settleWrites());
    const auto written = fileStamp(SessionArchive::copyURL("S", directory));
    ASSERT_NE(written.first, 0u);
    archive->rename(*find("S"), "Renamed"); // touches the record only
    int changes = 0;
    QObject::connect(archive.get(), &SessionArchive::recordsChanged, [&] { ++changes; });
    archive->saveCopy("S", items);
    // Saving the same rows is silent as well: no signal, so listeners do not redraw for nothing.
    EXPECT_EQ(changes, 0);
    ASSERT_TRUE(settleWrites());
    EXPECT_EQ(fileStamp(SessionArchive::copyURL("S", directory)), written);

    // No assistant row any more: no preview.
    archive->saveCopy("S", {userRow("u1")});
    EXPECT_FALSE(find("S")->preview);
    // Only thoughts: an empty copy, still a copy.
    archive->saveCopy("S", {HarnessItem("th", HarnessItem::Kind::thinking, "hmm")});
    archive->flush();
    EXPECT_EQ(copyFileJson("S", directory), Json::array());
    EXPECT_EQ(find("S")->turns, 0);
    EXPECT_TRUE(archive->liveTranscript("S")->empty());
    // Nothing saved for an empty list or an unknown session.
    archive->saveCopy("S", {});
    archive->saveCopy("nobody", items);
    // The empty list did not replace the copy saved before it. An empty transcript and no
    // transcript are different answers, as the next line shows.
    EXPECT_TRUE(archive->liveTranscript("S")->empty());
    EXPECT_FALSE(archive->liveTranscript("nobody"));
}

TEST_F(ArchiveTest, AnUnchangedSaveRetriesAFailedWrite)
{
    open();
    archive->upsert(paneRecord("S", "s", 1));
    // A folder standing at the copy's path makes the file write fail.
    QDir().mkpath(SessionArchive::copyURL("S", directory));
    const std::vector<HarnessItem> items {userRow("u1")};
    archive->saveCopy("S", items);
    ASSERT_TRUE(settleWrites());
    ASSERT_TRUE(archive->storageError());
    QDir(SessionArchive::copyURL("S", directory)).removeRecursively();
    // The rows equal those in memory, which would normally skip the write. The earlier failure
    // must override that, or the file would stay missing until the conversation changed; a
    // successful write also clears the error.
    archive->saveCopy("S", items);
    ASSERT_TRUE(settleWrites());
    EXPECT_FALSE(archive->storageError());
    EXPECT_EQ(copyFileJson("S", directory).size(), 1u);
}

TEST_F(ArchiveTest, ACopySavedWhileABatchRunsIsWrittenByTheNext)
{
    open();
    archive->upsert(paneRecord("S", "s", 1));
    archive->saveCopy("S", {userRow("first")});
    const QFuture<void> first = archive->waitForWrites(); // the batch is now in flight
    archive->saveCopy("S", {userRow("second")});
    ASSERT_TRUE(waitUntil([&] { return first.isFinished(); }));
    // Memory already holds the newer rows while the finished batch wrote the older ones, so the
    // second save has to remain queued for the next batch.
    EXPECT_EQ(rowIDs(*archive->liveTranscript("S")), QStringList {"second"});
    ASSERT_TRUE(settleWrites());
    EXPECT_EQ(copyFileJson("S", directory)[0].at("id"), "second");
}

TEST_F(ArchiveTest, SavedTranscriptJoinsArchivedRowsAndTheCopy)
{
    open();
    archive->upsert(paneRecord("S", "s", 1));
    EXPECT_FALSE(archive->savedTranscript("S"));
    // A file without the record's copy flag is not its copy.
    writeFile(SessionArchive::copyURL("S", directory), "[]");
    EXPECT_FALSE(archive->savedTranscript("S"));
    archive->archiveCompacted("S", {userRow("a1"), replyRow("a2")}, std::nullopt);
    // With the stray file gone, the archived rows alone must be enough for an answer.
    QFile::remove(SessionArchive::copyURL("S", directory));
    EXPECT_EQ(rowIDs(*archive->savedTranscript("S")), (QStringList {"a1", "a2"}));
    // Row a2 is both archived and in the copy. It is joined by its id and appears once, in its
    // archived place.
    archive->saveCopy("S", {replyRow("a2"), userRow("c1")});
    EXPECT_EQ(rowIDs(*archive->savedTranscript("S")), (QStringList {"a1", "a2", "c1"}));
}

TEST_F(ArchiveTest, CopiedTranscriptPrefersTheEngineSessionsRecord)
{
    open();
    // Both records carry the engine session "cli", but under different engines. The lookup first
    // matches engine and session together, which finds OTHER for Claude; no Gemini record has that
    // session, so the given record id THREAD decides; NONE matches neither way.
    SessionRecord thread = paneRecord("THREAD", "cli", 1);
    thread.engine = HarnessProvider::codex;
    archive->upsert(thread);
    archive->saveCopy("THREAD", {userRow("from-thread")});
    SessionRecord engine = paneRecord("OTHER", "cli", 2);
    archive->upsert(engine);
    archive->saveCopy("OTHER", {userRow("from-engine")});
    EXPECT_EQ(rowIDs(*archive->copiedTranscript(HarnessProvider::claude, "cli", "THREAD")), QStringList {"from-engine"});
    EXPECT_EQ(rowIDs(*archive->copiedTranscript(HarnessProvider::gemini, "cli", "THREAD")), QStringList {"from-thread"});
    EXPECT_FALSE(archive->copiedTranscript(HarnessProvider::gemini, "cli", "NONE"));
}

TEST_F(ArchiveTest, TheEngineTranscriptIsReadOnceThenTheCopyServes)
{
    open();
    const QString rollout = QDir::homePath() + "/rollout.jsonl";
    writeFile(rollout, R"({"type":"response_item","payload":{"role":"user","content":[{"type":"input_text","text":"Hi"}]}})"
                       "\n");
    SessionRecord r = paneRecord("S", "s", 1);
    r.engine = HarnessProvider::codex;
    r.transcriptPath = rollout;
    archive->upsert(r);
    // No copy exists yet, so the engine's file is read in the background and its rows are kept as
    // the copy.
    QFuture<std::vector<HarnessItem>> read = archive->transcript(*find("S"));
    ASSERT_TRUE(waitUntil([&] { return read.isFinished(); }));
    EXPECT_EQ(rowIDs(read.result()), QStringList {"codex-0"});
    EXPECT_TRUE(find("S")->hasCopy);
    // Removing the file proves that the second answer comes from the copy. That future is finished
    // when it is returned, with no wait in between.
    QFile::remove(rollout);
    read = archive->transcript(*find("S"));
    ASSERT_TRUE(read.isFinished());
    EXPECT_EQ(rowIDs(read.result()), QStringList {"codex-0"});

    // An empty saved transcript is an answer of its own.
    SessionRecord empty = paneRecord("E", "e", 2);
    empty.transcriptPath = "/nowhere.jsonl";
    archive->upsert(empty);
    // The thought is left out, so the copy is empty but present. It is returned at once, and the
    // transcript path, which leads nowhere, is not tried.
    archive->saveCopy("E", {HarnessItem("th", HarnessItem::Kind::thinking)});
    read = archive->transcript(*find("E"));
    ASSERT_TRUE(read.isFinished());
    EXPECT_TRUE(read.result().empty());
}
