/*
 * Checks what a HeadlessSession makes of the files in its storage folder when it is constructed.
 * The tests write a record, rows, turns or an archive by hand, construct a session on the same
 * folder and compare its rows, counters and markers with what was written. A refusal shows as an
 * exception from the constructor, and snapshots of the folder taken before and after prove that
 * the refused restore wrote nothing. The folder is the state that sessions within one test share,
 * so a test that needs a fresh start empties it first.
 */
#include "HeadlessFixture.h"

#include "core/Brisenta/BrisentaError.h"
#include "core/Harness/RowIDFloor.h"
#include "core/Harness/TranscriptArchiveFile.h"
#include "core/Session/SessionCore.h"

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

class HeadlessRestoreTest : public HeadlessFixture {
protected:
    // Turns the constructor's outcome into text: the message of the Error it throws, or a null
    // QString when it accepts the configuration. The session is destroyed at once, so only its
    // files remain.
    QString refusal(const HeadlessSession::Config& given)
    {
        try {
            HeadlessSession session(given);
        } catch (const Error& error) {
            return error.message();
        }
        return {};
    }

    QString archiveFile() const { return path(QStringLiteral("archived.jsonl")); }

    static QString archivedID(const TranscriptArchiveRow& row) { return row.id; }

    // Creates the folder first, because a test may archive rows before any session or other helper
    // has made it.
    void archive(const std::vector<HarnessItem>& rows) const
    {
        QDir().mkpath(folder);
        std::vector<TranscriptArchiveRow> lines(rows.begin(), rows.end());
        TranscriptArchiveFile::append(lines, archiveFile(), archivedID);
    }

    // Counts only rows without a parent. The limit of a hundred live rows is checked against this
    // number, so rows that hang below another row do not count towards it.
    static int rootRows(const std::vector<HarnessItem>& rows)
    {
        return int(std::count_if(rows.begin(), rows.end(), [](const HarnessItem& row) { return !row.parentID(); }));
    }
};

// The text is the same whichever field differs, so the case name printed with a failure is what
// tells the cases apart.
const char* const mismatch = "Stored session identity or provider does not match its configuration.";

TEST_F(HeadlessRestoreTest, ARecordOfAnotherSessionIsRefused)
{
    const QUuid design = QUuid::createUuid();
    struct Case {
        const char* name;
        std::function<void(Json&)> record;
        std::function<void(HeadlessSession::Config&)> config;
    };
    // Each case bends one side only: the first five change the stored record and the last changes
    // the configuration. A design must therefore agree in both directions, and one that is set on
    // a single side is already a mismatch.
    const Case cases[] = {
        {"another provider", [](Json& r) { r["provider"] = "codex"; }, [](HeadlessSession::Config&) {}},
        {"an unknown provider", [](Json& r) { r["provider"] = "mystery"; }, [](HeadlessSession::Config&) {}},
        {"another id", [](Json& r) { r["id"] = uuidText(QUuid::createUuid()).toStdString(); },
         [](HeadlessSession::Config&) {}},
        {"another project", [](Json& r) { r["projectID"] = uuidText(QUuid::createUuid()).toStdString(); },
         [](HeadlessSession::Config&) {}},
        {"a design in the record only", [&](Json& r) { r["designID"] = uuidText(design).toStdString(); },
         [](HeadlessSession::Config&) {}},
        {"a design in the configuration only", [](Json&) {}, [&](HeadlessSession::Config& c) { c.designID = design; }},
    };
    for (const Case& c : cases) {
        // Every case starts from a new record, so that the change of one case cannot cause the
        // refusal of the next.
        Json record = recordJson();
        c.record(record);
        writeRecord(record);
        // Taken after the record is written and before the session is constructed, so a difference
        // can only come from the refused restore.
        const QMap<QString, QByteArray> before = folderBytes();
        HeadlessSession::Config given = config();
        c.config(given);
        EXPECT_EQ(refusal(given), mismatch) << c.name;
        EXPECT_EQ(folderBytes(), before) << c.name;
    }

    // The counterpart that must pass: the same design on both sides, and a random parent the
    // configuration does not know. The parent is not part of the identity that is compared.
    Json same = recordJson();
    same["designID"] = uuidText(design).toStdString();
    same["parent"] = uuidText(QUuid::createUuid()).toStdString();
    writeRecord(same);
    HeadlessSession::Config given = config();
    given.designID = design;
    EXPECT_EQ(refusal(given), QString());
}

TEST_F(HeadlessRestoreTest, ARunningSessionIsNotRestored)
{
    HeadlessSession session(config());
    session.setBusy(true);
    EXPECT_THROW(HeadlessSessionProbe::restore(session), BrisentaError);
    // The second attempt exists to read the message. If it did not throw, nothing would be
    // compared here, which is why the check above demands the exception first.
    try {
        HeadlessSessionProbe::restore(session);
    } catch (const BrisentaError& error) {
        EXPECT_EQ(error.message(), "Cannot restore a running session.");
    }
    // With busy cleared, the process id alone has to cause the refusal. Either condition is
    // enough.
    session.setBusy(false);
    HeadlessSessionProbe::setProcess(session, QUuid::createUuid());
    EXPECT_THROW(HeadlessSessionProbe::restore(session), BrisentaError);
}

TEST_F(HeadlessRestoreTest, RowsWithoutARecordComeBackWithoutAnIdentityCheck)
{
    writeItems({row("h1", HarnessItem::Kind::user, "Hi"), row("h2", HarnessItem::Kind::assistant, "Hello")});
    // No record was written, so there is no stored provider that gemini could contradict. The
    // session then writes a record from its configuration, and the last check reads that back. The
    // counter of 2 comes from the row id h2.
    HeadlessSession session(config(HarnessProvider::gemini));
    ASSERT_EQ(session.items().size(), 2u);
    EXPECT_EQ(session.items()[1].text(), "Hello");
    EXPECT_EQ(session.core().counter, 2);
    EXPECT_EQ(stored(QStringLiteral("record.json"))["provider"], "gemini");
}

TEST_F(HeadlessRestoreTest, TheRecordDecidesModelAndEffortButOnlyAPresentName)
{
    Json record = recordJson();
    record["effort"] = "low";
    writeRecord(record);
    // Model and effort follow the record even where that takes a value away: the configured opus
    // ends as no model, and high becomes low. The name goes the other way: the configured one
    // stays, and the stored title is reachable only through storedTitle().
    HeadlessSession::Config given = config();
    given.model = QStringLiteral("opus");
    given.effort = QStringLiteral("high");
    given.name = QStringLiteral("Configured");
    HeadlessSession session(given);
    EXPECT_FALSE(session.config().model);
    EXPECT_EQ(session.config().effort, "low");
    EXPECT_EQ(session.config().name, "Configured");
    EXPECT_EQ(session.storedTitle(), "Stored");
}

TEST_F(HeadlessRestoreTest, StoredTurnsComeBackPreparingAsUncertainAndQueuedAsQueued)
{
    const auto turns = [](const char* state) {
        return QByteArray(R"([{"id":"0A0A0A0A-0000-0000-0000-000000000001","prompt":"Go","attachments":[],)"
                          R"("fromPeer":false,"state":")")
            + state + R"("}])";
    };
    write(QStringLiteral("turns.json"), turns("preparing"));
    {
        // The block ends this session before turns.json is rewritten, so only one session at a
        // time works on the folder.
        HeadlessSession session(config());
        ASSERT_EQ(session.uncertainTurns().size(), 1u);
        EXPECT_TRUE(session.queuedTurns().empty());
        EXPECT_EQ(session.enginePhase(), SessionEnginePhase::failed);
    }
    write(QStringLiteral("turns.json"), turns("queued"));
    HeadlessSession session(config());
    ASSERT_EQ(session.queuedTurns().size(), 1u);
    EXPECT_TRUE(session.uncertainTurns().empty());
    // The phase is still idle here, since the constructor returns before a restored queued turn
    // has started.
    EXPECT_EQ(session.enginePhase(), SessionEnginePhase::idle);
}

TEST_F(HeadlessRestoreTest, AFileThatDoesNotDecodeFailsTheCreationAndIsLeftAlone)
{
    struct Case {
        const char* name;
        const char* file;
        QByteArray content;
    };
    QByteArray badQuestion = dumpJson(recordJson());
    // The replacement needs the exact text that dumpJson() writes for an empty question list. If
    // that spelling changed, nothing would be replaced, the record would stay valid and the case
    // would fail for want of an exception.
    badQuestion.replace(R"("questions":[])", R"("questions":[{"id":"q","questions":"bm90IGpzb24=","input":"e30=",)"
                                             R"("source":"inferred","answersAsTurn":true}])");
    const Case cases[] = {
        {"items that are not JSON", "items.json", "[{"},
        {"a row without its input", "items.json",
         R"([{"id":"h1","kind":{"user":{}},"text":"x","foldsBeforeTool":false,"attachments":[],"name":"",)"
         R"("summary":"","status":{"pending":{}},"result":"","isError":false}])"},
        {"a row whose input is not JSON", "items.json",
         R"([{"id":"h1","kind":{"user":{}},"text":"x","foldsBeforeTool":false,"attachments":[],"name":"","input":"bm8=",)"
         R"("summary":"","status":{"pending":{}},"result":"","isError":false}])"},
        {"a kind as a bare name", "items.json",
         R"([{"id":"h1","kind":"user","text":"x","foldsBeforeTool":false,"attachments":[],"name":"","input":"e30=",)"
         R"("summary":"","status":{"pending":{}},"result":"","isError":false}])"},
        {"a record without its title", "record.json", R"({"id":"x"})"},
        {"a question that is not JSON", "record.json", badQuestion},
        {"turns that are not a list", "turns.json", R"({"turns":[]})"},
    };
    for (const Case& c : cases) {
        QDir(folder).removeRecursively();
        // Three hundred rows are enough to make a restore move some into the archive. In the cases
        // that break the record or the turns, the unchanged folder thus shows that all files are
        // decoded before any row is moved.
        writeItems(alternating(300));
        archive({row("a1", HarnessItem::Kind::user)});
        write(QString::fromLatin1(c.file), c.content);
        const QMap<QString, QByteArray> before = folderBytes();
        EXPECT_THROW(HeadlessSession session(config()), Error) << c.name;
        EXPECT_EQ(folderBytes(), before) << c.name;
    }
}

TEST_F(HeadlessRestoreTest, ALongTranscriptKeepsItsNewestHundredRowsLive)
{
    writeItems(alternating(300));
    HeadlessSession session(config());
    const std::vector<HarnessItem>& live = session.items();
    // An upper bound and not an exact number, because the live part also has to begin with a user
    // row.
    EXPECT_LE(rootRows(live), 100);
    ASSERT_FALSE(live.empty());
    EXPECT_EQ(live.front().kind(), HarnessItem::Kind::user);
    EXPECT_EQ(live.back().id(), "h300");
    // The ids run from h1 to h300, so the number of moved rows is also the number in the last
    // archived id. If 100 rows stayed live, 200 would have moved, the marker would be h200 and the
    // first live row h201.
    const qint64 moved = 300 - qint64(live.size());
    EXPECT_EQ(session.archivedRows(), moved);
    EXPECT_EQ(TranscriptArchiveFile::count(archiveFile()), moved);
    EXPECT_EQ(session.archivedLastID(), QStringLiteral("h%1").arg(moved));
    EXPECT_EQ(stored(QStringLiteral("record.json"))["archivedRows"], moved);
    EXPECT_EQ(stored(QStringLiteral("items.json")).size(), live.size());
    EXPECT_EQ(session.core().counter, 300);

    // Nothing more moves when it comes back again.
    HeadlessSession again(config());
    EXPECT_EQ(again.items().size(), live.size());
    EXPECT_EQ(again.archivedRows(), moved);
}

TEST_F(HeadlessRestoreTest, ANewestTurnOverTheByteLimitStaysLiveFromItsUserRow)
{
    std::vector<HarnessItem> rows = alternating(10);
    rows.push_back(row("h11", HarnessItem::Kind::user, "Summarise the log"));
    // This reply alone has 614400 characters, which is over the byte limit. The turn is not split:
    // h11 and h12 stay live together and the ten older rows move.
    rows.push_back(row("h12", HarnessItem::Kind::assistant, QString(600 * 1024, QLatin1Char('x'))));
    writeItems(rows);
    HeadlessSession session(config());
    ASSERT_EQ(session.items().size(), 2u);
    EXPECT_EQ(session.items().front().id(), "h11");
    EXPECT_EQ(session.archivedRows(), 10);

    QDir(folder).removeRecursively();
    // With a single turn there is nothing older to move, so the oversized turn stays whole and no
    // archive file is created.
    writeItems({row("h1", HarnessItem::Kind::user, "Summarise"),
                row("h2", HarnessItem::Kind::assistant, QString(600 * 1024, QLatin1Char('x')))});
    HeadlessSession whole(config());
    EXPECT_EQ(whole.items().size(), 2u);
    EXPECT_EQ(whole.archivedRows(), 0);
    EXPECT_FALSE(QFile::exists(archiveFile()));
}

TEST_F(HeadlessRestoreTest, RowsAlreadyAtTheEndOfTheArchiveAreNotKeptTwice)
{
    const std::vector<HarnessItem> rows = alternating(30);
    // The archive already holds h1 to h20 while items.json still lists all thirty rows, as if the
    // rows had been appended but the live list not yet shortened. The restore has to drop the
    // overlap: ten rows stay live and the archive keeps 20 rows, not 40.
    archive(std::vector<HarnessItem>(rows.begin(), rows.begin() + 20));
    writeItems(rows);
    Json record = recordJson();
    record["archivedRows"] = 20;
    record["archivedLastID"] = "h20";
    writeRecord(record);
    HeadlessSession session(config());
    ASSERT_EQ(session.items().size(), 10u);
    EXPECT_EQ(session.items().front().id(), "h21");
    EXPECT_EQ(session.archivedRows(), 20);
    EXPECT_EQ(session.archivedLastID(), "h20");
}

TEST_F(HeadlessRestoreTest, AStoredCountThatDoesNotMatchTheArchiveIsCountedAgain)
{
    archive(alternating(12));
    Json record = recordJson();
    // Both the count and the marker disagree with the file, which has twelve rows ending in h12.
    // The file wins over the record.
    record["archivedRows"] = 7;
    record["archivedLastID"] = "somewhere-else";
    writeRecord(record);
    writeItems({row("n1", HarnessItem::Kind::user)});
    HeadlessSession session(config());
    EXPECT_EQ(session.archivedRows(), 12);
    EXPECT_EQ(session.archivedLastID(), "h12");
    EXPECT_EQ(session.items().size(), 1u);

    // A marker without an archive: the count is the file's, none.
    QDir(folder).removeRecursively();
    record["archivedLastID"] = "h5";
    writeRecord(record);
    HeadlessSession without(config());
    EXPECT_EQ(without.archivedRows(), 0);
    EXPECT_FALSE(without.archivedLastID());
}

TEST_F(HeadlessRestoreTest, AnArchiveWhoseNewestLineIsNotJSONKeepsEveryRowLive)
{
    archive(alternating(4));
    QFile file(archiveFile());
    ASSERT_TRUE(file.open(QIODevice::Append));
    // Makes the newest of five lines unreadable, so the end of the archive cannot be compared with
    // the live rows.
    file.write("{not json\n");
    file.close();
    Json record = recordJson();
    record["archivedRows"] = 4;
    record["archivedLastID"] = "h4";
    writeRecord(record);
    std::vector<HarnessItem> rows = alternating(300);
    // The new prefix keeps these ids apart from the archived h1 to h4. Otherwise the 300 rows
    // would be trimmed, so all of them staying live shows that nothing is moved behind a broken
    // line.
    for (HarnessItem& item : rows)
        item = HarnessItem({.id = "l" + item.id(), .kind = item.kind(), .text = item.text()});
    writeItems(rows);
    HeadlessSession session(config());
    EXPECT_EQ(session.items().size(), 300u);
    EXPECT_EQ(session.archivedRows(), 4);
    EXPECT_EQ(session.archivedLastID(), "h4");
}

TEST_F(HeadlessRestoreTest, TheCounterFloorReadsTheNumbersOfTheRowIds)
{
    const auto floor = [](std::initializer_list<const char*> ids) {
        std::vector<HarnessItem> rows;
        for (const char* id : ids)
            rows.push_back(row(id, HarnessItem::Kind::note));
        return RowIDFloor::of(rows).counter;
    };
    // The highest number counts, not the last one, and x99 is left out because of its prefix.
    EXPECT_EQ(floor({"h12", "h7", "x99"}), 12);
    // Only an h followed by digits up to the end of the id gives a number. A sign, a space or a
    // trailing letter rules the id out, and without a usable id the floor is 0.
    EXPECT_EQ(floor({"turn-1", "x99", "h", "h-3", "h1a", "h 4"}), 0);
    EXPECT_EQ(floor({}), 0);
    // Each id form feeds its own field. The turn numbers are compared as numbers, so 12 beats 3,
    // and codex-x-1 adds nothing because its turn is not a number.
    const RowIDFloor turns = RowIDFloor::of({row("codex-3-item_1", HarnessItem::Kind::tool),
                                             row("codex-12-item_0", HarnessItem::Kind::assistant),
                                             row("gemini-4-2", HarnessItem::Kind::assistant),
                                             row("codex-x-1", HarnessItem::Kind::note), row("h9", HarnessItem::Kind::note)});
    EXPECT_EQ(turns, (RowIDFloor {.counter = 9, .codexTurn = 12, .geminiTurn = 4}));

    // The stored counter of 40 lies below the row h55, so the row decides. Continuing from 40
    // would later hand out h55 a second time.
    Json record = recordJson();
    record["counter"] = 40;
    writeRecord(record);
    writeItems({row("h3", HarnessItem::Kind::user), row("h55", HarnessItem::Kind::assistant)});
    HeadlessSession session(config());
    EXPECT_EQ(session.core().counter, 55);
    EXPECT_EQ(session.core().nextID(), "h56");
}

} // namespace
