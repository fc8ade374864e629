/*
 * Runs TrajectoryStore against real transcript files: the tests write JSON lines into a project's
 * folder, then check which session the store selects, which events it publishes and what it works
 * out from them. Listings, loads and tail reads finish later than the calls that start them, so
 * the checks poll with waitUntil while signal spies and connected lambdas record what happened in
 * between. File ages decide which session is the newest, so they are set when a transcript is
 * written. The stores and their delays outlive a single test, so the fixture uses a new project
 * each time and its teardown drops the store, the folder and any changed delay.
 */
#include "app/Trajectory/TrajectoryStore.h"
#include "core/Sessions/SessionArchive.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QThreadPool>
#include <cstdio>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;
using Source = TrajectoryEvent::Source;

namespace {

// A project of its own per test, its transcripts in the default home's
// projects folder, and the store's waits as shipped unless a test shortens them.
class TrajectoryStoreTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The store is forgotten before its folder is removed, so it does not react to its
        // transcripts being deleted.
        TrajectoryStore::forget(projectID);
        // A forgotten store is only marked for deletion. Sending the deferred deletes here
        // destroys it now instead of at some later event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QDir(folder()).removeRecursively();
        // delays() gives access to one shared set of values, so a wait shortened in one test would
        // otherwise carry over into the next.
        TrajectoryStore::delays() = {};
    }

    QString folder() const { return home() + "/.claude/projects/" + ClaudeSessionIndex::slug(project); }
    QString transcript(const QString& id) const { return folder() + "/" + id + ".jsonl"; }

    // Replaces the whole transcript and dates it the given number of seconds back. With several
    // sessions the smallest age is the newest, the one a store selects by itself.
    void write(const QString& id, const QByteArray& bytes, int ageSeconds = 0) const
    {
        QDir().mkpath(folder());
        QFile file(transcript(id));
        // A failed ASSERT leaves only this helper, not the test that called it, so later failures
        // in that test may just follow from this one.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.flush(); // before the time, which a later flush would move
        ASSERT_TRUE(
            file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
    }

    // Leaves the file time to the system, so the transcript becomes as new as the write. The bytes
    // reach the file when it is closed on return. The folder must already exist, which a write()
    // before it ensures.
    void append(const QString& id, const QByteArray& bytes) const
    {
        QFile file(transcript(id));
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(bytes);
    }

    // Event times count from a fixed moment, so durations do not depend on the clock: at(65) gives
    // 10:01:05.000Z. They are separate from the file ages that write() sets.
    static QString at(int seconds)
    {
        return QDateTime(QDate(2025, 1, 1), QTime(10, 0), Qt::UTC).addSecs(seconds).toString(Qt::ISODateWithMs);
    }

    // One transcript line, with the project's working folder.
    QByteArray line(const QString& json) const
    {
        // The folder goes into the JSON without escaping, so the project path must stay free of
        // quotes and backslashes. The line feed added at the end is what makes the line complete
        // for the store.
        QString text = json;
        return text.replace("$CWD", project).toUtf8() + "\n";
    }
    // The text is also inserted unescaped, so tests must pass text that is valid inside a JSON
    // string. All arguments are filled in by one arg() call, so a percent sign in the text is not
    // taken for a marker.
    QByteArray prompt(const QString& uuid, int t, const QString& text) const
    {
        return line(QStringLiteral(R"({"type":"user","uuid":"%1","timestamp":"%2","cwd":"$CWD","promptId":"p-%1",)"
                                   R"("message":{"role":"user","content":"%3"}})")
                        .arg(uuid, at(t), text));
    }
    QByteArray reply(const QString& uuid, int t, const QString& text) const
    {
        return line(QStringLiteral(R"({"type":"assistant","uuid":"%1","timestamp":"%2","cwd":"$CWD",)"
                                   R"("message":{"model":"m","content":[{"type":"text","text":"%3"}]}})")
                        .arg(uuid, at(t), text));
    }
    // Every call carries the same usage: 10 input, 2 output and 100 cached tokens. Totals can
    // therefore be checked by counting calls. The id is what a later result names to be matched
    // with this call.
    QByteArray call(const QString& uuid, int t, const QString& id, const QString& name = "Bash") const
    {
        return line(
            QStringLiteral(R"({"type":"assistant","uuid":"%1","timestamp":"%2","cwd":"$CWD","message":{"model":"m",)"
                           R"("usage":{"input_tokens":10,"output_tokens":2,"cache_read_input_tokens":100},)"
                           R"("content":[{"type":"tool_use","id":"%3","name":"%4","input":{"command":"ls /tmp"}}]}})")
                .arg(uuid, at(t), id, name));
    }
    // A result is a line of type user that refers to its call by tool_use_id, so its own uuid
    // plays no part in the match.
    QByteArray result(const QString& uuid, int t, const QString& id, const QString& output = "done") const
    {
        return line(QStringLiteral(R"({"type":"user","uuid":"%1","timestamp":"%2","cwd":"$CWD","message":{"content":)"
                                   R"([{"type":"tool_result","tool_use_id":"%3","content":"%4"}]}})")
                        .arg(uuid, at(t), id, output));
    }

    // The first call creates the store and later ones return the same object. Most tests write
    // their transcripts before it, so that the first listing finds them.
    TrajectoryStore& open() { return TrajectoryStore::store(projectID, project); }

    // The session is selected and read, with that many events.
    static bool loaded(TrajectoryStore& store, const QString& id, std::size_t count)
    {
        // All three conditions must hold at once. The selection changes before its events are
        // there, and the count alone could still be that of the session shown before.
        return waitUntil(
            [&] { return store.selectedSessionID() == id && !store.isLoading() && store.events().size() == count; });
    }

    // The tail read that a write started has run and published what it found.
    static void awaitTailRead(QSignalSpy& fired)
    {
        // For writes that should publish nothing, where no event count can be waited for. The
        // timer starts the read, the pool is then left to finish it, and processing events
        // delivers the result to this thread.
        ASSERT_TRUE(fired.wait(15000));
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }

    // Must stay declared before project, whose initial value is built from it.
    const QUuid projectID = QUuid::createUuid();
    // The space and the dot make slug() handle more than letters and slashes. The eight characters
    // of the id keep the folders of different tests apart.
    const QString project = home() + "/work/app " + projectID.toString(QUuid::WithoutBraces).left(8) + ".v2";
};

// Lets the events, in their order, be compared with a plain list of texts.
QStringList previews(const std::vector<TrajectoryEvent>& events)
{
    QStringList out;
    for (const TrajectoryEvent& event : events)
        out << event.preview;
    return out;
}

} // namespace

TEST_F(TrajectoryStoreTest, OneStorePerProjectFolderThatSelectsTheNewestSession)
{
    write("older", prompt("o1", 0, "Older work"), 60);
    write("newer", prompt("n1", 0, "Newer work") + reply("n2", 5, "Done"), 10);
    TrajectoryStore& store = open();
    EXPECT_EQ(&open(), &store);
    ASSERT_TRUE(loaded(store, "newer", 2));
    EXPECT_EQ(store.sessions().size(), 2u);
    EXPECT_EQ(store.selectedSession()->url, transcript("newer"));
    // Every line here ends in a line feed, so the whole file counts as read.
    EXPECT_EQ(store.loadedBytes(), QFileInfo(transcript("newer")).size());

    // Forgetting a project without a store does nothing.
    TrajectoryStore::forget(QUuid::createUuid());
    EXPECT_EQ(&open(), &store);

    // The project's folder moved: a new store, the old one closed and gone.
    QPointer<TrajectoryStore> old(&store);
    // The same project id with another folder replaces the store. After the deferred delete below,
    // the reference named store is dangling, so only the guarded pointer may be used.
    TrajectoryStore& moved = TrajectoryStore::store(projectID, project + "-moved");
    EXPECT_NE(&moved, old.data());
    // The old store can still be asked here, because its deletion waits until the posted events
    // are sent.
    EXPECT_FALSE(old->isLoading());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
    // Nothing was written for the moved folder, so its store ends with no sessions and no
    // selection.
    EXPECT_TRUE(waitUntil([&] { return moved.sessions().empty() && !moved.selectedSessionID(); }));
}

// A side chat's engine works in the project's folder; its transcript is newer
// than the project's own session but is never the one the header follows.
TEST_F(TrajectoryStoreTest, ASessionKeptByAnotherStoreIsNotListed)
{
    const QString sideChat = QStringLiteral("e1fee3f3-0a4b-4c1d-9e2f-3a4b5c6d7e8f");
    write("project-work", prompt("p1", 0, "Project work"), 60);
    // Newer than the project's own session, so it would be the one selected if it were listed.
    write(sideChat, prompt("s1", 0, "Side chat question"), 10);
    SessionArchive::Conversations& conversations = SessionArchive::conversations();
    // conversations refers to shared state, so a copy is kept to put back after the test.
    const SessionArchive::Conversations saved = conversations;
    conversations.keptElsewhere = [&] { return QSet<QString> {sideChat}; };
    TrajectoryStore& store = open();
    // The outcome is stored instead of asserted at once. A failed ASSERT would return before the
    // restore and leave a callback that refers to a local string that is gone.
    const bool selected = loaded(store, "project-work", 1);
    conversations = saved;
    ASSERT_TRUE(selected) << (store.selectedSessionID() ? store.selectedSessionID()->toStdString() : "none");
    ASSERT_EQ(store.sessions().size(), 1u);
    EXPECT_EQ(store.sessions().front().id, QStringLiteral("project-work"));
}

TEST_F(TrajectoryStoreTest, FollowingAListedSessionSelectsItAtOnceAndTheSameSelectionDoesNotReload)
{
    write("older", prompt("o1", 0, "Older work"), 60);
    write("newer", prompt("n1", 0, "Newer work"), 10);
    TrajectoryStore& store = open();
    ASSERT_TRUE(loaded(store, "newer", 1));
    // Created after the first load, so it counts only reloads caused by the two calls that follow.
    QSignalSpy reloads(&store, &TrajectoryStore::eventsChanged);
    store.setSelectedSessionID(QString("newer"));
    store.follow("newer");
    EXPECT_EQ(reloads.count(), 0);

    // A small file may be read before the selection returns: what was
    // published in between tells.
    std::vector<std::size_t> published;
    QObject::connect(
        &store, &TrajectoryStore::eventsChanged, &store, [&] { published.push_back(store.events().size()); });
    QSignalSpy loading(&store, &TrajectoryStore::loadingChanged);
    store.follow("older");
    EXPECT_EQ(store.selectedSessionID(), "older");
    // No events were processed since follow() returned, so this shows that the change was
    // published during the call itself.
    ASSERT_FALSE(published.empty());
    EXPECT_EQ(published.front(), 0u) << "another session empties the events at once";
    EXPECT_GE(loading.count(), 1);
    // A listed session is selected directly, so no follow is left waiting.
    EXPECT_FALSE(store.pendingFollow());
    ASSERT_TRUE(loaded(store, "older", 1));
    EXPECT_EQ(store.events()[0].preview, "Older work");
}

TEST_F(TrajectoryStoreTest, ASessionFirstListedByTheFifthListingIsSelectedAfterFourWaits)
{
    write("current", prompt("c1", 0, "Current"), 10);
    TrajectoryStore& store = open();
    ASSERT_TRUE(loaded(store, "current", 1));
    int listings = 0;
    // Connected after the first load, so the count begins with the listings made for the follow.
    // The file is written while the fourth is being announced, and the fifth is then the first
    // that can find it.
    QObject::connect(&store, &TrajectoryStore::sessionsChanged, &store, [&] {
        if (++listings == 4)
            write("late", prompt("l1", 0, "Late"), 0);
    });
    QElapsedTimer clock;
    clock.start();
    store.follow("late");
    EXPECT_EQ(store.pendingFollow(), "late");
    ASSERT_TRUE(waitUntil([&] { return store.selectedSessionID() == "late"; }));
    EXPECT_EQ(listings, 5);
    // Five listings have four waits of 400 ms between them, 1600 ms in all. The 50 ms taken off
    // allow for timers that fire a little early.
    EXPECT_GE(clock.elapsed(), 4 * 400 - 50);
    EXPECT_FALSE(store.pendingFollow());
    EXPECT_TRUE(loaded(store, "late", 1));
}

TEST_F(TrajectoryStoreTest, AStoreAskedAtOnceToFollowDoesNotSelectTheNewestFirst)
{
    write("newest", prompt("n1", 0, "Newest"), 10);
    write("wanted", prompt("w1", 0, "Wanted"), 60);
    TrajectoryStore& store = open();
    QStringList selections;
    QObject::connect(&store, &TrajectoryStore::selectedSessionChanged, &store,
        [&] { selections << store.selectedSessionID().value_or("none"); });
    // Called before any event is processed, so the follow is in place when the first listing
    // arrives. The wanted session is the older one, and a default selection would show up as
    // "newest" in the list.
    store.follow("wanted");
    ASSERT_TRUE(loaded(store, "wanted", 1));
    EXPECT_EQ(selections, QStringList { "wanted" });
}

TEST_F(TrajectoryStoreTest, FollowsAreGivenUpAfterTwentyListingsAndReplacedByANewerOne)
{
    // Set before the store is opened. Twenty listings have 19 waits between them, about 7.6 s at
    // 400 ms but only about 0.1 s at 5 ms.
    TrajectoryStore::delays().followRetryMs = 5;
    write("current", prompt("c1", 0, "Current"), 10);
    TrajectoryStore& store = open();
    ASSERT_TRUE(loaded(store, "current", 1));
    QSignalSpy listings(&store, &TrajectoryStore::sessionsChanged);
    store.follow("never");
    ASSERT_TRUE(waitUntil([&] { return !store.pendingFollow(); }));
    // The limit counts listings, not time, so it holds for any length of wait.
    EXPECT_EQ(listings.count(), 20);
    EXPECT_EQ(store.selectedSessionID(), "current") << "the selection stays";

    // A second follow cancels the first: only the second can be selected.
    QStringList selections;
    QObject::connect(&store, &TrajectoryStore::selectedSessionChanged, &store,
        [&] { selections << store.selectedSessionID().value_or("none"); });
    store.follow("first");
    store.follow("second");
    // The session of the cancelled follow is written as the newer of the two. If that follow were
    // still alive, or the newest were taken, "first" would appear among the selections.
    write("first", prompt("f1", 0, "First"), 0);
    write("second", prompt("s1", 0, "Second"), 5);
    ASSERT_TRUE(waitUntil([&] { return store.selectedSessionID() == "second"; }));
    EXPECT_FALSE(store.pendingFollow());
    EXPECT_EQ(selections, QStringList { "second" });

    // Giving up a follow lists again and keeps a selection still listed.
    store.follow("nowhere");
    // Cleared just before giving up, so that the single listing counted below is the one
    // unfollow() asks for.
    listings.clear();
    store.unfollow();
    EXPECT_FALSE(store.pendingFollow());
    EXPECT_TRUE(waitUntil([&] { return listings.count() == 1; }));
    // The three are current, first and second; the session that was never written adds nothing.
    EXPECT_EQ(store.sessions().size(), 3u);
    EXPECT_EQ(store.selectedSessionID(), "second");
}

TEST_F(TrajectoryStoreTest, WritesAreReadAQuarterSecondAfterTheLastOneAndOnlyWholeLines)
{
    write("live", prompt("u1", 0, "Start") + reply("a1", 1, "One"), 5);
    TrajectoryStore& store = open();
    ASSERT_TRUE(loaded(store, "live", 2));
    QSignalSpy reads(&store, &TrajectoryStore::eventsChanged);
    // Takes the first timer found among the store's children as the one that delays tail reads. A
    // further timer child in the store could make this spy watch the wrong one.
    QSignalSpy fired(store.findChild<QTimer*>(), &QTimer::timeout);

    // Three writes in a burst: one read.
    append("live", reply("a2", 2, "Two"));
    append("live", reply("a3", 3, "Three"));
    append("live", reply("a4", 4, "Four"));
    // Two events from the first load and three from the burst. The single signal counted next
    // shows that each write restarted the wait instead of causing a read of its own.
    ASSERT_TRUE(waitUntil([&] { return store.events().size() == 5; }));
    EXPECT_EQ(reads.count(), 1);
    EXPECT_EQ(previews(store.events()).mid(2), (QStringList { "Two", "Three", "Four" }));

    // Writes each read in their turn.
    append("live", reply("a5", 5, "Five"));
    // Waiting for the event before the next write keeps the two writes from being joined, so the
    // reads go from one to three.
    ASSERT_TRUE(waitUntil([&] { return store.events().size() == 6; }));
    append("live", reply("a6", 6, "Six"));
    ASSERT_TRUE(waitUntil([&] { return store.events().size() == 7; }));
    EXPECT_EQ(reads.count(), 3);

    // Half a line gives nothing until its line feed arrives.
    const QByteArray whole = reply("a7", 7, "Seven");
    const qint64 before = store.loadedBytes();
    fired.clear();
    // The first 20 bytes hold no line feed, so a read takes place but finds no complete line.
    append("live", whole.left(20));
    awaitTailRead(fired);
    EXPECT_EQ(reads.count(), 3);
    // The position stays at the end of the last whole line. The next read therefore starts with
    // the held-back 20 bytes again and sees the line in one piece.
    EXPECT_EQ(store.loadedBytes(), before);
    append("live", whole.mid(20));
    ASSERT_TRUE(waitUntil([&] { return store.events().size() == 8; }));
    EXPECT_EQ(store.events().back().preview, "Seven");
    EXPECT_EQ(store.loadedBytes(), QFileInfo(transcript("live")).size());
}

TEST_F(TrajectoryStoreTest, ATranscriptRewrittenShorterDeletedOrReplacedIsReadAgain)
{
    write("other", prompt("o1", 0, "Other"), 60);
    write("live", prompt("u1", 0, "Start") + reply("a1", 1, "One") + reply("a2", 2, "Two"), 5);
    TrajectoryStore& store = open();
    ASSERT_TRUE(loaded(store, "live", 3));

    // Truncated below what was read: a full reload.
    QFile shorter(transcript("live"));
    // One line takes the place of three, so the file ends before the position already read and
    // there is no tail to continue from.
    ASSERT_TRUE(shorter.open(QIODevice::WriteOnly | QIODevice::Truncate));
    shorter.write(prompt("r1", 0, "Rewritten"));
    shorter.close();
    ASSERT_TRUE(
        waitUntil([&] { return !store.isLoading() && previews(store.events()) == QStringList { "Rewritten" }; }));
    EXPECT_EQ(store.loadedBytes(), QFileInfo(transcript("live")).size());

    // Replaced under its name while it stays listed: read from the start.
    const QString replacement = folder() + "/replacement.tmp";
    QFile next(replacement);
    ASSERT_TRUE(next.open(QIODevice::WriteOnly));
    next.write(prompt("x1", 0, "Replaced") + reply("x2", 1, "Again"));
    next.close();
    // std::rename puts the new file over the existing one in a single step, which QFile::rename
    // refuses to do. The name is never missing, so the session stays listed.
    ASSERT_EQ(std::rename(replacement.toLocal8Bit().constData(), transcript("live").toLocal8Bit().constData()), 0);
    ASSERT_TRUE(waitUntil([&] {
        return !store.isLoading() && previews(store.events()) == (QStringList { "Replaced", "Again" });
    }));
    EXPECT_EQ(store.selectedSessionID(), "live");
    // The new file is watched.
    append("live", reply("x3", 2, "Live again"));
    // A watch still bound to the file that was replaced would not notice this write.
    ASSERT_TRUE(waitUntil([&] { return store.events().size() == 3; }));

    // Deleted: the sessions are listed again and the newest left is selected.
    ASSERT_TRUE(QFile::remove(transcript("live")));
    // The deleted session was the selected one, so the selection moves to the only transcript
    // left.
    ASSERT_TRUE(loaded(store, "other", 1));
    EXPECT_EQ(store.sessions().size(), 1u);
}

TEST_F(TrajectoryStoreTest, AChangeToNoSelectionDuringALoadLeavesNothingLoading)
{
    // 20000 lines make the load long enough for the queued handler below to clear the selection
    // before the result is back.
    QByteArray many = prompt("u0", 0, "Start");
    for (int i = 1; i < 20000; ++i)
        many += reply("a" + QString::number(i), i, "words");
    write("big", many, 5);
    TrajectoryStore& store = open();
    QStringList selections;
    QObject::connect(&store, &TrajectoryStore::selectedSessionChanged, &store,
        [&] { selections << store.selectedSessionID().value_or("none"); });
    // Queued: it runs before the load's result, which is posted later.
    QObject::connect(
        &store, &TrajectoryStore::loadingChanged, &store,
        [&] {
            // The signal also announces the end of loading, so the handler acts only when a load
            // has started.
            if (store.isLoading())
                store.setSelectedSessionID(std::nullopt);
        },
        Qt::QueuedConnection);
    ASSERT_TRUE(waitUntil([&] { return selections == QStringList { "big", "none" }; }));
    EXPECT_FALSE(store.isLoading());
    // Lets the abandoned load finish and deliver its result. The checks after it show that a late
    // result neither brings events back nor changes the loading state.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(store.isLoading());
    EXPECT_TRUE(store.events().empty());
    EXPECT_EQ(store.loadedBytes(), 0);
}

TEST_F(TrajectoryStoreTest, DurationsTotalsAndFilters)
{
    // The 400 letters in front push the word beyond the preview, so it exists only in the full
    // text.
    const QString longText = QString(400, 'w') + " needle";
    write("run",
        line(R"({"type":"summary","summary":"untimed","cwd":"$CWD"})") + prompt("u1", 0, "Run it") + call("a1", 1, "T1")
            + result("r1", 4, "T1") // runs to its result: 3 s
            + call("a2", 5, "T2") // result read later
            + reply("a3", 7, longText) // 2 s to the next event
            + call("a4", 10, "T3", "Read") + result("r4", 8, "T3") // an earlier result: 0
            + call("a5", 11, "T4", "Grep") + result("r5", 12, "T4") + result("r6", 14, "T4") // the later: 3 s
            + line(QStringLiteral(R"({"type":"mode","mode":"plan","timestamp":"%1"})").arg(at(15))),
        5);
    TrajectoryStore& store = open();
    // Twelve events: the summary, the prompt, four calls, four results, the reply and the mode
    // line. The result of T2 is left out on purpose.
    ASSERT_TRUE(loaded(store, "run", 12));
    const auto& events = store.events();
    EXPECT_EQ(events[0].timestamp, events[1].timestamp) << "untimed lines take the first known time";
    // Looks the event up in the store on each call, so it also works after a tail read. An unknown
    // id gives -1, which cannot be mistaken for a real duration or for none.
    const auto duration = [&](const QString& id) {
        for (const TrajectoryEvent& event : store.events())
            if (event.id == id)
                return event.duration;
        return std::optional<double>(-1);
    };
    // Ids are the line's uuid and the position of the block in it. This call starts at second 1
    // and its result comes at 4.
    EXPECT_EQ(duration("a1#0"), 3.0);
    EXPECT_EQ(duration("a2#0"), 2.0) << "until its result arrives it runs to the next event";
    EXPECT_EQ(duration("a4#0"), 0.0);
    EXPECT_EQ(duration("a5#0"), 3.0);
    EXPECT_FALSE(events.back().duration) << "the last event has none yet";

    EXPECT_EQ(store.toolCallCount(), 4);
    // Four calls of 10, 2 and 100 tokens give 40, 8 and 400; the other lines carry no usage.
    EXPECT_EQ(store.totalUsage(), (TrajectoryUsage { 40, 8, 400, 0 }));
    // From the first event at second 0 to the mode line at 15.
    EXPECT_EQ(store.elapsed(), 15.0);

    // The result read later gives the call its duration, and the last event
    // before that read gets its own from the first new one.
    append("run", result("r2", 16, "T2"));
    ASSERT_TRUE(waitUntil([&] { return store.events().size() == 13; }));
    // The call at second 5 now runs to its result at 16, replacing the 2 s that reached only to
    // the next event.
    EXPECT_EQ(duration("a2#0"), 11.0);
    // Index 11 is the mode line at second 15, and the new result follows it at 16.
    EXPECT_EQ(store.events()[11].duration, 1.0);

    // Search: spaces, tabs and capitals around; the tool name or the preview.
    const auto visibleIDs = [&] {
        QStringList ids;
        for (const TrajectoryEvent& event : store.visibleEvents())
            ids << event.id;
        return ids;
    };
    store.setSearch("  BASH\t");
    // The results match as well, although their preview is only "done", so they are found by the
    // name of the tool they answer.
    EXPECT_EQ(visibleIDs(), (QStringList { "a1#0", "r1#0", "a2#0", "r2#0" }));
    store.setSearch("needle");
    EXPECT_TRUE(visibleIDs().isEmpty()) << "text only in the full text is not searched";
    store.setSearch("");
    // Of 13 events, the summary and the mode line are hidden until chatter is shown.
    EXPECT_EQ(store.visibleEvents().size(), 11u) << "meta events are chatter";
    store.setShowsChatter(true);
    EXPECT_EQ(store.visibleEvents().size(), 13u);
    store.setHiddenSources({ Source::meta, Source::result });
    // Two meta events and five results are taken from 13, which leaves the prompt, the reply and
    // the four calls.
    EXPECT_EQ(store.visibleEvents().size(), 6u);
    EXPECT_EQ(store.totalUsage(), (TrajectoryUsage { 40, 8, 400, 0 })) << "totals ignore the filters";
}

TEST_F(TrajectoryStoreTest, ElapsedAndUsageOfFewEvents)
{
    write("one", prompt("u1", 0, "Only"), 5);
    TrajectoryStore& store = open();
    // Nothing has been loaded yet, and a store without events has no elapsed time rather than
    // zero.
    EXPECT_FALSE(store.elapsed());
    ASSERT_TRUE(loaded(store, "one", 1));
    EXPECT_FALSE(store.elapsed());
    EXPECT_EQ(store.totalUsage(), TrajectoryUsage {});
    append("one", prompt("u2", 0, "Same time"));
    ASSERT_TRUE(waitUntil([&] { return store.events().size() == 2; }));
    EXPECT_FALSE(store.elapsed()) << "the last is not later than the first";
}

TEST_F(TrajectoryStoreTest, RawLinesAndDetailsAreReadBackFromTheTranscript)
{
    // One line with two content blocks gives two events, m#0 for the thinking and m#1 for the
    // call, that share one raw line.
    const QByteArray multi = line(QStringLiteral(
        R"({"type":"assistant","uuid":"m","timestamp":"%1","cwd":"$CWD","message":{"content":[)"
        R"({"type":"thinking","thinking":"Let me look"},{"type":"tool_use","id":"T1","name":"Bash","input":{"command":"ls"}}]}})")
                                      .arg(at(1)));
    write("inspect",
        prompt("u1", 0, "Look") + multi
            + line(QStringLiteral(R"({"type":"mode","mode":"plan","timestamp":"%1"})").arg(at(2))),
        5);
    TrajectoryStore& store = open();
    ASSERT_TRUE(loaded(store, "inspect", 4));
    const auto value = [](auto future) {
        future.waitForFinished();
        QCoreApplication::processEvents();
        return future.result();
    };
    // Copies, because the append further down changes the store's events and a reference into them
    // might no longer be valid.
    const TrajectoryEvent thought = store.events()[1];
    const TrajectoryEvent call = store.events()[2];
    ASSERT_EQ(call.id, "m#1");
    // The line feed is not part of the raw line, so it is cut off for the comparison.
    EXPECT_EQ(value(store.rawLine(call)), QString::fromUtf8(multi.chopped(1))) << "the whole line";

    const auto inspect = [&](const TrajectoryEvent& event) {
        auto future = store.inspect(event);
        EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }));
        return future.result();
    };
    // A call without its result: pretty arguments, no result, and not kept.
    TrajectoryDetail detail = inspect(call);
    EXPECT_EQ(detail.payload, "{\n  \"command\": \"ls\"\n}");
    EXPECT_EQ(detail.result, "");
    EXPECT_FALSE(detail.isError);
    // Adds the missing result after the call was already inspected. Had the first, incomplete
    // detail been kept, the second look would still show an empty result.
    append("inspect",
        line(QStringLiteral(
            R"({"type":"user","uuid":"r","timestamp":"%1","toolUseResult":{"stdout":"","stderr":""},)"
            R"("message":{"content":[{"type":"tool_result","tool_use_id":"T1","is_error":true,"content":"x"}]}})")
                 .arg(at(3))));
    ASSERT_TRUE(waitUntil([&] { return store.events().size() == 5; }));
    detail = inspect(call);
    EXPECT_EQ(detail.result, "{\n  \"stderr\": \"\",\n  \"stdout\": \"\"\n}") << "empty streams: the whole object";
    EXPECT_TRUE(detail.isError);
    EXPECT_EQ(inspect(thought).payload, "Let me look");
    // The new result was added at the end, so the mode line is still at index 3. A meta event
    // shows its whole object as the payload.
    const TrajectoryDetail meta = inspect(store.events()[3]);
    EXPECT_TRUE(meta.payload.startsWith("{\n  \"mode\": \"plan\",")) << meta.payload.toStdString();

    // A line that cannot be read gives empty texts and is read again next time.
    TrajectoryEvent unreadable = store.events()[0];
    // An offset of 1048576 bytes lies far beyond the end of this small file.
    unreadable.offset = 1 << 20;
    EXPECT_EQ(inspect(unreadable), TrajectoryDetail {});
    // The same event with its true offset. An empty detail kept from the failed read would show up
    // here.
    EXPECT_EQ(inspect(store.events()[0]).payload, "Look");
}

TEST_F(TrajectoryStoreTest, OneSessionsEventsWithoutAStore)
{
    write("past",
        line(R"({"type":"summary","summary":"untimed","cwd":"$CWD"})") + prompt("u1", 3, "Earlier")
            + reply("a1", 5, "Yes"),
        5);
    // Called with the session id and the project folder only; this test never opens a store.
    auto known = TrajectoryStore::eventsForSession("past", project);
    ASSERT_TRUE(waitUntil([&] { return known.isFinished(); }));
    const auto events = known.result();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].timestamp, events[1].timestamp);
    // The untimed summary takes the prompt's time, second 3, so no time passes between the two.
    // The prompt then runs to the reply at 5, which gives 2 s.
    EXPECT_EQ(events[0].duration, 0.0);
    EXPECT_EQ(events[1].duration, 2.0);
    // A session without a transcript still finishes its future, with an empty list, so a caller
    // need not handle a failure separately.
    auto unknown = TrajectoryStore::eventsForSession("missing", project);
    ASSERT_TRUE(waitUntil([&] { return unknown.isFinished(); }));
    EXPECT_TRUE(unknown.result().empty());
}
