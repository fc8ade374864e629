/*
 * Feeds JSON lines to a SessionUsageReader and checks the usage snapshots it returns. Lines arrive
 * by two paths: appended to transcript files under a temporary root, where a descriptor's provider
 * and session lead the reader to them, or handed to ingest as a live stream. The reader keeps what
 * it has read between snapshots, so the order of append, ingest and take calls within a test is
 * part of what is tested. The static merge is checked directly, without a reader.
 */
#include "core/Usage/SessionUsageReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

class SessionUsageReaderTest : public ::testing::Test {
protected:
    QTemporaryDir home;
    SessionUsageReader reader;

    QString root() const { return home.filePath("projects"); }

    // Each call draws a new random id, so two descriptors for one session are two members of a
    // family. Providers other than codex get the Claude model, which is why the gemini tests
    // overwrite it.
    SessionUsageDescriptor descriptor(const QString& provider, const std::optional<QString>& session)
    {
        SessionUsageDescriptor d;
        d.id = QUuid::createUuid();
        d.name = "Main";
        d.provider = provider;
        d.model = provider == "codex" ? "gpt-5-codex" : "claude-sonnet-4-5";
        d.session = session;
        d.roots = { root() };
        return d;
    }

    QString transcript(const QString& relative)
    {
        const QString path = root() + '/' + relative;
        QDir().mkpath(QFileInfo(path).path());
        return path;
    }

    // ASSERT_TRUE needs a function returning void, and on failure it leaves this helper, not the
    // calling test. Append mode creates a missing file, and the QFile destructor flushes, so the
    // bytes are on disk once this returns.
    static void append(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(bytes);
    }

    SessionUsageSnapshot take(const std::vector<SessionUsageDescriptor>& members)
    {
        return reader.snapshot(members).result();
    }
};

// Builds one transcript line with its newline, since a line without one counts as half written;
// live lines are trimmed by the caller. The two-argument arg fills %1 and %2 in one go, the next
// fills %3. Input is fixed at 100, so an input total is 100 times the requests.
QByteArray readerClaudeLine(const QString& id, const QString& timestamp, int output = 20)
{
    return QStringLiteral(
               R"({"type":"assistant","sessionId":"s-1","timestamp":"%1","message":{"id":"%2","model":"claude-sonnet-4-5","usage":{"input_tokens":100,"output_tokens":%3}}})")
               .arg(timestamp, id)
               .arg(output)
               .toUtf8()
        + '\n';
}

} // namespace

TEST_F(SessionUsageReaderTest, EachRequestCountsOnceAcrossTranscriptAndLiveLines)
{
    const QString file = transcript("-work-alpha/s-1.jsonl");
    append(file, readerClaudeLine("msg_1", "2025-03-01T09:00:00Z") + readerClaudeLine("msg_2", "2025-03-01T09:00:05Z"));
    SessionUsageDescriptor d = descriptor("claude", "s-1");
    // The run starts between msg_1 at 09:00:00 and msg_2 at 09:00:05; msg_1 lies before it and
    // still has to count.
    d.runStarted = QDateTime::fromString("2025-03-01T09:00:03Z", Qt::ISODate);

    // The live stream repeats msg_2 with a grown count and brings msg_3.
    reader.ingest(readerClaudeLine("msg_2", "2025-03-01T09:00:05Z", 35).trimmed(), d, QDateTime::currentDateTimeUtc());
    reader.ingest(readerClaudeLine("msg_3", "2025-03-01T09:00:09Z").trimmed(), d, QDateTime::currentDateTimeUtc());
    reader.ingest("not json", d, QDateTime::currentDateTimeUtc());
    SessionUsageSnapshot snapshot = take({ d });
    EXPECT_EQ(snapshot.total.requests, 3);
    // msg_1 brings 20 from the file, msg_2 takes the larger of 20 and 35, msg_3 brings 20 from the
    // stream: 75. Adding both sightings of msg_2 would give 95.
    EXPECT_EQ(snapshot.total.output, 20 + 35 + 20);
    EXPECT_FALSE(snapshot.incomplete);

    // The transcript catches up with the live lines: still three requests.
    append(file, readerClaudeLine("msg_3", "2025-03-01T09:00:09Z"));
    snapshot = take({ d });
    EXPECT_EQ(snapshot.total.requests, 3);
    EXPECT_EQ(snapshot.total.input, 300);
    ASSERT_EQ(snapshot.threads.size(), 1u);
    EXPECT_EQ(snapshot.threads[0].name, "Main");
    EXPECT_EQ(snapshot.threads[0].model, "claude-sonnet-4-5");
}

TEST_F(SessionUsageReaderTest, GrowingTranscriptIsReadOnlyWhereItGrew)
{
    const QString file = transcript("a/s-1.jsonl");
    const QByteArray first = readerClaudeLine("msg_a", "2025-03-01T09:00:00Z");
    append(file, first);
    const SessionUsageDescriptor d = descriptor("claude", "s-1");
    EXPECT_EQ(take({ d }).total.requests, 1);

    // Rewriting the line already read, in place, goes unnoticed: it is not read again.
    {
        // ReadWrite without Truncate keeps the length, and msg_b makes a line exactly as long as
        // msg_a did, so the file size gives no hint of the change.
        QFile rewrite(file);
        ASSERT_TRUE(rewrite.open(QIODevice::ReadWrite));
        rewrite.write(readerClaudeLine("msg_b", "2025-03-01T09:00:00Z"));
    }
    EXPECT_EQ(take({ d }).total.requests, 1);

    // Half a line is left for later and marks the reading incomplete.
    const QByteArray next = readerClaudeLine("msg_c", "2025-03-01T09:01:00Z");
    append(file, next.left(40));
    SessionUsageSnapshot snapshot = take({ d });
    EXPECT_EQ(snapshot.total.requests, 1);
    EXPECT_TRUE(snapshot.incomplete);
    // The second half is not valid JSON alone, so the reader has to join it with the first 40
    // bytes instead of going on after them.
    append(file, next.mid(40));
    snapshot = take({ d });
    EXPECT_EQ(snapshot.total.requests, 2);
    EXPECT_FALSE(snapshot.incomplete);
}

TEST_F(SessionUsageReaderTest, ReplacedTranscriptIsReadFromItsStart)
{
    const QString file = transcript("a/s-1.jsonl");
    append(file, readerClaudeLine("old_1", "2025-03-01T09:00:00Z") + readerClaudeLine("old_2", "2025-03-01T09:00:01Z"));
    const SessionUsageDescriptor d = descriptor("claude", "s-1");
    EXPECT_EQ(take({ d }).total.requests, 2);
    const QString replacement = file + ".new";
    append(replacement, readerClaudeLine("new_1", "2025-03-01T09:05:00Z"));
    // QFile::rename does not overwrite an existing file, so the old one has to go first.
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QFile::rename(replacement, file));
    // Keeping the events of the old file would give 3; resuming at the old offset would miss
    // new_1.
    EXPECT_EQ(take({ d }).total.requests, 1);
}

// Without a session there is nothing to look for, so the reading is complete; a session whose file
// cannot be found is incomplete; an empty family is complete. The root folder itself does not
// exist in this test.
TEST_F(SessionUsageReaderTest, IncompleteOnlyWhenASessionHasNoReadableTranscript)
{
    EXPECT_FALSE(take({ descriptor("claude", std::nullopt) }).incomplete);
    EXPECT_TRUE(take({ descriptor("claude", "missing") }).incomplete);
    EXPECT_FALSE(take({}).incomplete);
}

// Matching goes by file name below the roots. For codex the session id ends a longer rollout name;
// for claude the name has to be the id itself plus .jsonl.
TEST_F(SessionUsageReaderTest, LocateFindsCodexRolloutsAndSkipsHiddenFolders)
{
    const QString rollout = transcript("2025/03/01/rollout-2025-03-01T09-00-00-thread-7.jsonl");
    append(rollout, "\n");
    // Three near misses for s-9: the right name in a hidden folder, the wrong extension, and extra
    // text before the id.
    append(transcript(".hidden/s-9.jsonl"), "\n");
    append(transcript("x/s-9.json"), "\n");
    append(transcript("x/prefix-s-9.jsonl"), "\n");
    EXPECT_EQ(SessionUsageReader::locate(descriptor("codex", "thread-7")), rollout);
    EXPECT_EQ(SessionUsageReader::locate(descriptor("claude", "thread-7")), std::nullopt);
    EXPECT_EQ(SessionUsageReader::locate(descriptor("claude", "s-9")), std::nullopt);
    EXPECT_EQ(SessionUsageReader::locate(descriptor("claude", "")), std::nullopt);
    SessionUsageDescriptor two = descriptor("claude", "s-9");
    // The first root does not exist, which must not end the search. The second holds just near
    // misses until the file in x/deeper appears, which also shows that subfolders are searched.
    two.roots = { home.filePath("absent"), root() + "/x" };
    EXPECT_EQ(SessionUsageReader::locate(two), std::nullopt);
    append(transcript("x/deeper/s-9.jsonl"), "\n");
    EXPECT_EQ(SessionUsageReader::locate(two), root() + "/x/deeper/s-9.jsonl");
}

// Live codex turns and rollout token counts have no id in common, so they cannot be matched one by
// one as Claude messages are. The two sides are compared as wholes and one of them is shown.
TEST_F(SessionUsageReaderTest, CodexShowsTheLargerOfFileAndLiveNeverTheirSum)
{
    const QString file = transcript("2025/rollout-x-thread-7.jsonl");
    append(file,
        R"({"timestamp":"2025-03-01T09:00:00Z","type":"session_meta","payload":{"id":"thread-7"}})"
        "\n");
    SessionUsageDescriptor d = descriptor("codex", "thread-7");
    d.runStarted = QDateTime::fromString("2025-03-01T09:00:00.500Z", Qt::ISODateWithMs);

    // Two live turns without ids: "live-<start>-1" and "-2".
    for (int turn = 1; turn <= 2; ++turn) {
        reader.ingest(R"({"type":"turn.started"})", d, QDateTime::currentDateTimeUtc());
        reader.ingest(
            R"({"type":"turn.completed","usage":{"input_tokens":1000,"cached_input_tokens":0,"output_tokens":100}})", d,
            QDateTime::currentDateTimeUtc());
    }
    SessionUsageSnapshot snapshot = take({ d });
    EXPECT_EQ(snapshot.total.requests, 2);
    EXPECT_EQ(snapshot.total.input, 2000);
    EXPECT_EQ(snapshot.threads[0].model, "gpt-5-codex");

    // The rollout catches up with more than the live lines: only its events show.
    append(file,
        R"({"timestamp":"2025-03-01T09:01:00Z","type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"input_tokens":2500,"output_tokens":200,"cached_input_tokens":0}}}})"
        "\n");
    snapshot = take({ d });
    // The file's 2500 beats the live 2000, and its single token_count event replaces both live
    // turns, so requests drop from 2 to 1. A sum would give 4500.
    EXPECT_EQ(snapshot.total.requests, 1);
    EXPECT_EQ(snapshot.total.input, 2500);
}

TEST_F(SessionUsageReaderTest, LiveTurnIdsCountWithinARunAndCarryItsStart)
{
    SessionUsageDescriptor d = descriptor("codex", "thread-8");
    d.runStarted = QDateTime::fromString("2025-03-01T09:00:00.500Z", Qt::ISODateWithMs);
    const QByteArray completed = R"({"type":"turn.completed","usage":{"input_tokens":10,"output_tokens":1}})";
    reader.ingest(R"({"type":"turn.started"})", d, QDateTime::currentDateTimeUtc());
    reader.ingest(completed, d, QDateTime::currentDateTimeUtc());
    reader.ingest(R"({"type":"turn.started"})", d, QDateTime::currentDateTimeUtc());
    reader.ingest(completed, d, QDateTime::currentDateTimeUtc());
    // Each live event is its own request; a repeated turn end is not.
    reader.ingest(completed, d, QDateTime::currentDateTimeUtc());
    EXPECT_EQ(take({ d }).total.requests, 2);

    // A new run starts the count again.
    d.runStarted = d.runStarted->addSecs(60);
    reader.ingest(R"({"type":"turn.started"})", d, QDateTime::currentDateTimeUtc());
    reader.ingest(completed, d, QDateTime::currentDateTimeUtc());
    // The run start moved by 60 seconds, so the two live turns of the earlier run are dropped. No
    // transcript exists for thread-8 to bring them back, which leaves the new turn alone.
    EXPECT_EQ(take({ d }).total.requests, 1);
}

TEST_F(SessionUsageReaderTest, AgyResultWithoutUsageMarksTheThreadUnavailable)
{
    SessionUsageDescriptor d = descriptor("gemini", "conv-1");
    d.model = "gemini-2.5-pro";
    reader.geminiInit(R"({"event":"init","init":{"model":"gemini-2.5-flash"}})", d);
    reader.ingest(R"({"event":"result","result":{"status":"ok"}})", d, QDateTime::currentDateTimeUtc());
    SessionUsageSnapshot snapshot = take({ d });
    EXPECT_TRUE(snapshot.incomplete);
    EXPECT_EQ(snapshot.total.money(), "N/A");
    EXPECT_TRUE(snapshot.threads[0].model.endsWith(" · usage N/A"));

    // A later result with usage clears the mark: one request counts and unavailable returns to 0.
    reader.ingest(R"({"event":"result","result":{"usage":{"input_tokens":1000,"output_tokens":10}}})", d,
        QDateTime::currentDateTimeUtc());
    snapshot = take({ d });
    EXPECT_EQ(snapshot.total.requests, 1);
    EXPECT_EQ(snapshot.total.unavailable, 0);
    // The model comes from the init event.
    ASSERT_EQ(snapshot.models.size(), 1u);
    EXPECT_EQ(snapshot.models[0].id, "gemini:gemini-2.5-flash");
}

TEST_F(SessionUsageReaderTest, AgyTranscriptLinesAreDatedAndNumberedByTheReader)
{
    const QString file = transcript("hash/chats/conv-2.jsonl");
    // None of these lines has a timestamp or an id, and the two results are identical, so the turn
    // number given by the reader is what keeps them apart. The second init opens a turn although
    // it names no model.
    append(file,
        R"({"event":"init","init":{"model":"gemini-2.5-pro"}})"
        "\n"
        R"({"event":"result","result":{"usage":{"input_tokens":100,"output_tokens":5}}})"
        "\n"
        R"({"event":"init"})"
        "\n"
        R"({"event":"result","result":{"usage":{"input_tokens":100,"output_tokens":5}}})"
        "\n");
    SessionUsageDescriptor d = descriptor("gemini", "conv-2");
    d.model = "gemini-2.5-pro";
    const SessionUsageSnapshot snapshot = take({ d });
    // Two results of two turns ("disk-1", "disk-2"): two requests, not one.
    EXPECT_EQ(snapshot.total.requests, 2);
    EXPECT_FALSE(snapshot.incomplete);
}

TEST_F(SessionUsageReaderTest, OverlongLineStopsTheReadingThere)
{
    const QString file = transcript("a/s-1.jsonl");
    append(file, readerClaudeLine("before", "2025-03-01T09:00:00Z"));
    append(file, QByteArray(9 * 1024 * 1024, 'x') + '\n');
    append(file, readerClaudeLine("after", "2025-03-01T09:00:01Z"));
    const SessionUsageDescriptor d = descriptor("claude", "s-1");
    // The second round checks that the reader stays stopped: skipping the long line on a later
    // snapshot would count the message after it and give 2.
    for (int i = 0; i < 2; ++i) {
        const SessionUsageSnapshot snapshot = take({ d });
        EXPECT_EQ(snapshot.total.requests, 1);
        EXPECT_TRUE(snapshot.incomplete);
    }
}

TEST_F(SessionUsageReaderTest, LongTranscriptIsTakenInOverSeveralSnapshots)
{
    const QString file = transcript("a/s-1.jsonl");
    QByteArray bytes;
    int lines = 0;
    // Each round adds one message that counts and about 64 KiB of padding that does not, so 40 MiB
    // take roughly 640 rounds. The ids m0, m1 and so on differ, so requests must end equal to
    // rounds.
    while (bytes.size() < 40 * 1024 * 1024) {
        bytes += readerClaudeLine(QStringLiteral("m%1").arg(lines), "2025-03-01T09:00:00Z");
        bytes += QByteArray(R"({"type":"user","pad":")") + QByteArray(64 * 1024, 'p') + "\"}\n";
        ++lines;
    }
    append(file, bytes);
    const SessionUsageDescriptor d = descriptor("claude", "s-1");
    SessionUsageSnapshot snapshot = take({ d });
    EXPECT_TRUE(snapshot.incomplete);
    EXPECT_LT(snapshot.total.requests, lines);
    snapshot = take({ d });
    EXPECT_FALSE(snapshot.incomplete);
    EXPECT_EQ(snapshot.total.requests, lines);
}

TEST(SessionUsageReaderMerge, KeepsTheLargerCountsAndTheFirstTexts)
{
    SessionUsageReader::EventMap events;
    UsageEvent first;
    first.id = "e";
    first.model = "first";
    first.timestamp = 1;
    first.input = 10;
    first.output = 5;
    UsageEvent second = first;
    second.model = "second";
    second.timestamp = 2;
    // Input is lower and output higher than in the first event, so neither wins whole: field by
    // field the merge gives max(10, 7) = 10 and max(5, 9) = 9.
    second.input = 7;
    second.output = 9;
    second.writesKnown = true;
    SessionUsageReader::merge(first, events);
    SessionUsageReader::merge(second, events);
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events["e"].model, "first");
    EXPECT_EQ(events["e"].timestamp, 1);
    EXPECT_EQ(events["e"].input, 10);
    EXPECT_EQ(events["e"].output, 9);
    EXPECT_TRUE(events["e"].writesKnown);
}

// An unchanged family is answered with the last snapshot; any change to a
// member's reading, or to the members asked for, makes a new one.
TEST_F(SessionUsageReaderTest, ARepeatedSnapshotFollowsEveryChange)
{
    const QString mainFile = transcript("-work-alpha/s-1.jsonl");
    const QString threadFile = transcript("-work-alpha/s-2.jsonl");
    append(mainFile, readerClaudeLine("msg_1", "2025-03-01T09:00:00Z"));
    append(threadFile, readerClaudeLine("msg_2", "2025-03-01T09:00:01Z"));
    SessionUsageDescriptor main = descriptor("claude", "s-1");
    SessionUsageDescriptor thread = descriptor("claude", "s-2");
    thread.parentID = main.id;
    thread.name = "Thread";

    const SessionUsageSnapshot first = take({ main, thread });
    EXPECT_EQ(first.total.requests, 2);
    EXPECT_EQ(take({ main, thread }), first);

    append(threadFile, readerClaudeLine("msg_3", "2025-03-01T09:00:02Z"));
    EXPECT_EQ(take({ main, thread }).total.requests, 3) << "a member's transcript grew";

    reader.ingest(readerClaudeLine("msg_4", "2025-03-01T09:00:03Z").trimmed(), main, QDateTime::currentDateTimeUtc());
    EXPECT_EQ(take({ main, thread }).total.requests, 4) << "a live line arrived";

    // No count changes here, so a snapshot reused on equal counts would still show the old name.
    thread.name = "Renamed";
    EXPECT_EQ(take({ main, thread }).threads[1].name, "Renamed") << "a member's description changed";
    EXPECT_EQ(take({ main }).total.requests, 2) << "the members changed";

    // The same session read by two members: counted once, under the first.
    SessionUsageDescriptor twin = main;
    twin.id = QUuid::createUuid();
    twin.name = "Twin";
    const SessionUsageSnapshot shared = take({ main, twin });
    EXPECT_EQ(shared.total.requests, 2);
    // An event goes to the first member that has it, so the total is 2 and not 4.
    EXPECT_EQ(shared.threads[1].totals.requests, 0);
    EXPECT_EQ(take({ main, twin }), shared);
}

// Two members reading one engine session from different runs: the snapshot
// sums what was read, not a state started over between its two passes.
TEST_F(SessionUsageReaderTest, TwoRunsOfOneSessionInAFamilyAreReadOnce)
{
    append(transcript("-work-alpha/s-1.jsonl"), readerClaudeLine("msg_1", "2025-03-01T09:00:00Z"));
    SessionUsageDescriptor main = descriptor("claude", "s-1");
    main.runStarted = QDateTime::fromString("2025-03-01T08:00:00Z", Qt::ISODate);
    SessionUsageDescriptor twin = main;
    twin.id = QUuid::createUuid();
    // Same session, but a run start half an hour later. A changed run start drops live state, as
    // the live turn test shows, so two members with different starts must not reset each other's
    // reading while one snapshot is made.
    twin.runStarted = QDateTime::fromString("2025-03-01T08:30:00Z", Qt::ISODate);
    EXPECT_EQ(take({ main, twin }).total.requests, 1);
}
