/*
 * Exercises the journal of engine turns, a list held in memory and mirrored in turns.json. A turn
 * normally goes from queued through preparing, sent and acknowledged to an end state, and one
 * whose outcome is unknown becomes uncertain and blocks the queue until it is moved on. Changes
 * are written to disk as they are made, so the tests reopen the file to see what was stored, or
 * break the folder to see whether a write was tried. Further tests cover restarts, damaged files,
 * peer messages, steering turns and the pruning of old ones.
 */
#include "core/Foundation/Error.h"
#include "core/Harness/EngineTurnQueue.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace mirovanti;
using State = EngineTurn::State;

namespace {

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed open returns from this helper only; the calling test goes on, though it is marked as
// failed. The bytes reach the disk when the local QFile is destroyed at the end.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class EngineTurnQueueTest : public ::testing::Test {
protected:
    // The parent folders do not exist at first; the queue creates them when it first writes.
    QString url() const { return dir.filePath(QStringLiteral("engine/ABC/turns.json")); }

    EngineTurn enqueue(EngineTurnQueue& queue, const QString& prompt, bool peer = false,
                       std::optional<QUuid> sender = std::nullopt)
    {
        // No attachments, a fixed session and no need for full access: the tests that care about
        // these call the queue directly.
        return queue.enqueue(prompt, {}, peer, QStringLiteral("session-1"), sender, false);
    }

    // Drives a new turn through the public operations to `state`.
    QUuid reach(EngineTurnQueue& queue, State state)
    {
        const QUuid id = enqueue(queue, QStringLiteral("turn")).id;
        if (state == State::queued)
            return id;
        if (state == State::cancelled) {
            queue.transition(id, State::cancelled);
            return id;
        }
        // Taking is what moves a turn from queued to preparing. It yields this turn only if
        // nothing else is active, uncertain or waiting ahead of it, so call reach on a queue
        // without such turns.
        EXPECT_EQ(queue.takeNext()->id, id);
        if (state != State::preparing)
            queue.transition(id, State::sent);
        // Completed and failed are reached by way of acknowledged, while uncertain is entered
        // straight from sent.
        if (state == State::acknowledged || state == State::completed || state == State::failed)
            queue.transition(id, State::acknowledged);
        if (state == State::completed || state == State::failed || state == State::uncertain)
            queue.transition(id, state);
        return id;
    }

    // Replaces the queue's folder by a plain file, so every write fails.
    void breakDisk()
    {
        // The folder has to go first, since a plain file cannot take the name of an existing
        // folder.
        QDir(dir.filePath(QStringLiteral("engine/ABC"))).removeRecursively();
        writeAll(dir.filePath(QStringLiteral("engine/ABC")), "not a folder");
    }

    // Looks the turn up by id, because its place in the list can change when older turns are
    // pruned.
    static State stateOf(const EngineTurnQueue& queue, const QUuid& id)
    {
        for (const EngineTurn& turn : queue.turns())
            if (turn.id == id)
                return turn.state;
        // Marks the test as failed without leaving the function, which must still return some
        // state.
        ADD_FAILURE() << "turn missing";
        return State::queued;
    }

    QTemporaryDir dir;
};

TEST_F(EngineTurnQueueTest, TransitionTable)
{
    // One row is a starting state, one operation, the state expected afterwards and whether the
    // journal is written. An operation that does not apply to the state has to be a silent no-op:
    // moving a completed turn to failed leaves it completed and throws nothing.
    struct Case {
        const char* name;
        State from;
        std::function<void(EngineTurnQueue&, const QUuid&)> operation;
        State to;
        bool writes;
    };
    // The wanted state is captured by value, since the returned function outlives this call's
    // parameter.
    const auto to = [](State s) { return [s](EngineTurnQueue& q, const QUuid& id) { q.transition(id, s); }; };
    // The id is ignored, as the queue itself picks the turn; each case holds just one.
    const auto take = [](EngineTurnQueue& q, const QUuid&) { q.takeNext(); };
    const auto cancelOne = [](EngineTurnQueue& q, const QUuid& id) { q.cancelPending(id); };
    // Puts a sent turn back to queued, and leaves a preparing one as it is.
    const auto rejected = [](EngineTurnQueue& q, const QUuid& id) { q.rejectedResume(id); };
    const Case cases[] = {
        {"queued is taken", State::queued, take, State::preparing, true},
        {"queued is cancelled", State::queued, to(State::cancelled), State::cancelled, true},
        {"queued is cancelled by id", State::queued, cancelOne, State::cancelled, true},
        {"preparing is sent", State::preparing, to(State::sent), State::sent, true},
        {"preparing becomes uncertain", State::preparing, to(State::uncertain), State::uncertain, true},
        {"sent is acknowledged", State::sent, to(State::acknowledged), State::acknowledged, true},
        {"sent resume rejected", State::sent, rejected, State::queued, true},
        {"sent fails", State::sent, to(State::failed), State::failed, true},
        {"acknowledged completes", State::acknowledged, to(State::completed), State::completed, true},
        {"acknowledged becomes uncertain", State::acknowledged, to(State::uncertain), State::uncertain, true},
        {"uncertain is resolved", State::uncertain, to(State::cancelled), State::cancelled, true},
        {"uncertain blocks takeNext", State::uncertain, take, State::uncertain, false},
        {"completed never changes", State::completed, to(State::failed), State::completed, false},
        {"failed never changes", State::failed, to(State::queued), State::failed, false},
        {"cancelled is not cancelled again", State::cancelled, cancelOne, State::cancelled, false},
        {"only a sent turn loses its resume", State::preparing, rejected, State::preparing, false},
        {"only a queued turn is cancelled by id", State::acknowledged, cancelOne, State::acknowledged, false},
        {"an active turn blocks takeNext", State::sent, take, State::sent, false},
    };
    for (const Case& c : cases) {
        // Each case starts without a journal, so the queue holds only the turn made by reach.
        QFile::remove(url());
        EngineTurnQueue queue(url());
        const QUuid id = reach(queue, c.from);
        // Confirms the starting state first; otherwise a no-op row could pass from the wrong
        // state.
        ASSERT_EQ(stateOf(queue, id), c.from) << c.name;
        if (!c.writes)
            breakDisk(); // an operation that writes would now throw
        EXPECT_NO_THROW(c.operation(queue, id)) << c.name;
        EXPECT_EQ(stateOf(queue, id), c.to) << c.name;
        // Removes the plain file left by breakDisk. On a real folder this call fails and does no
        // harm, so the journal is still there for the check below.
        QDir().remove(dir.filePath(QStringLiteral("engine/ABC")));
        if (c.writes) {
            // Reopening shows that the turn is on disk and not just in memory.
            EXPECT_EQ(EngineTurnQueue(url()).turns().size(), 1u) << c.name;
        }
        QDir(dir.filePath(QStringLiteral("engine/ABC"))).removeRecursively();
    }
}

TEST_F(EngineTurnQueueTest, RestartsWithATurnInEveryState)
{
    {
        // The inner scope ends this queue before its file is edited by hand.
        EngineTurnQueue queue(url());
        for (int i = 0; i < 8; ++i)
            enqueue(queue, QStringLiteral("turn %1").arg(i));
    }
    // Write the states directly: a live queue holds one active turn at a time.
    Json list = parseJson(readAll(url()));
    const State states[] = {State::queued, State::preparing, State::sent, State::acknowledged,
                            State::completed, State::failed, State::cancelled, State::uncertain};
    // Turn i gets state i, so the positions in the expected list below match the array above.
    for (std::size_t i = 0; i < list.size(); ++i)
        list[i]["state"] = toString(states[i]).toStdString();
    // Stands for an entry without a queue time; it must load and must not be given one.
    list[0].erase("queuedAt");
    writeAll(url(), dumpJson(list));

    EngineTurnQueue reopened(url());
    std::vector<State> after;
    for (const EngineTurn& turn : reopened.turns())
        after.push_back(turn.state);
    // Preparing goes back to queued because it was not yet sent. Sent and acknowledged turn into
    // uncertain, as the engine may have acted on them. The other states load unchanged.
    EXPECT_EQ(after, (std::vector {State::queued, State::queued, State::uncertain, State::uncertain, State::completed,
                                   State::failed, State::cancelled, State::uncertain}));
    EXPECT_FALSE(reopened.turns()[0].queuedAt);
    EXPECT_TRUE(reopened.turns()[1].queuedAt);
    // The one that was being prepared is told apart, so its conversation can offer it again.
    EXPECT_EQ(reopened.cutOffWhilePreparing(), std::vector {reopened.turns()[1].id});
    // The normalised list is written back at once, still without a queuedAt for the first turn.
    const Json written = parseJson(readAll(url()));
    EXPECT_EQ(written[1]["state"], "queued");
    EXPECT_FALSE(written[0].contains("queuedAt"));
    // Uncertain turns block the queue until they are moved on.
    EXPECT_FALSE(reopened.takeNext());
    // Three turns are uncertain here, those at positions 2, 3 and 7, and each one has to be
    // settled before takeNext yields anything.
    for (const EngineTurn& turn : reopened.uncertain())
        reopened.transition(turn.id, State::cancelled);
    // Turns 0 and 1 are both queued by now, and the older one comes first.
    EXPECT_EQ(reopened.takeNext()->id, reopened.turns()[0].id);

    // A journal with nothing to settle is read, not written again.
    Json done = parseJson(readAll(url()));
    // Completed needs no change on opening, so the queue has no reason to write.
    for (Json& turn : done)
        turn["state"] = "completed";
    const QByteArray settled = dumpJsonPretty(done);
    writeAll(url(), settled);
    EngineTurnQueue untouched(url());
    // Bytes are compared rather than parsed JSON, so that a change of layout would show as well.
    EXPECT_EQ(readAll(url()), settled);
}

TEST_F(EngineTurnQueueTest, FileFormat)
{
    EngineTurnQueue queue(url());
    EXPECT_FALSE(QFile::exists(url())); // opening an absent file creates nothing
    const QUuid sender = QUuid::createUuid();
    const EngineTurn turn = queue.enqueue(QStringLiteral("hi"), {QUrl::fromLocalFile(QStringLiteral("/tmp/a b.png"))},
                                          true, std::nullopt, sender, false);
    const Json stored = parseJson(readAll(url()))[0];
    EXPECT_EQ(stored["id"], uuidText(turn.id).toStdString());
    EXPECT_EQ(stored["peerSender"], uuidText(sender).toStdString());
    // Attachments are stored as encoded URLs, so the space in the name becomes %20.
    EXPECT_EQ(stored["attachments"], Json::array({"file:///tmp/a%20b.png"}));
    EXPECT_EQ(stored["state"], "queued");
    EXPECT_TRUE(stored["queuedAt"].is_number());
    // A false flag and unset optional values are left out of the file instead of being written as
    // false or null.
    for (const char* absent : {"requiresFullAccess", "resume", "steeringParent"})
        EXPECT_FALSE(stored.contains(absent)) << absent;
    // A reopened queue must equal the live one field by field, so whatever the file omits has to
    // load as its default.
    EXPECT_EQ(EngineTurnQueue(url()).turns(), queue.turns());
    EXPECT_TRUE(queue.enqueue(QStringLiteral("x"), {}, false, std::nullopt, std::nullopt, true).requiresFullAccess);
}

TEST_F(EngineTurnQueueTest, AnUnreadableTurnIsKeptAndAnUnreadableFileIsNeverOverwritten)
{
    // Each turn that cannot be read stays as it was, after the others, and is said.
    const char* damagedTurns[] = {
        R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","prompt":"p","attachments":[],"fromPeer":false,"state":"paused"})",
        R"({"id":"nope","prompt":"p","attachments":[],"fromPeer":false,"state":"queued"})",
        R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","attachments":[],"fromPeer":false,"state":"queued"})",
        R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","prompt":"p","attachments":["relative/path"],"fromPeer":false,"state":"queued"})",
    };
    // The four entries fail for different reasons: an unknown state, an invalid id, a missing
    // prompt and an attachment that is a relative path.
    for (const char* damaged : damagedTurns) {
        QDir().mkpath(QFileInfo(url()).absolutePath());
        writeAll(url(), QByteArray("[") + damaged + "]");
        {
            EngineTurnQueue queue(url());
            // The damaged entry does not appear among the turns, so it can never be taken; only
            // the notice tells of it.
            EXPECT_TRUE(queue.turns().empty()) << damaged;
            EXPECT_TRUE(queue.keptNotice().startsWith(QStringLiteral("1 request in turns.json could not be read")))
                << queue.keptNotice().toStdString();
            // Forces a write, which is the moment when a damaged entry could get lost.
            queue.enqueue(QStringLiteral("next"), {}, false, std::nullopt, std::nullopt, false);
        }
        const Json stored = parseJson(readAll(url()));
        ASSERT_EQ(stored.size(), 2u) << damaged;
        // The new turn comes first and the damaged one after it, with its content equal as JSON.
        EXPECT_EQ(stored[1], Json::parse(damaged));
        QDir(QFileInfo(url()).absolutePath()).removeRecursively();
    }
    // A file that is no list is set aside; one that cannot be opened is left where it is.
    for (const char* bytes : {"[{", "{}"}) {
        QDir().mkpath(QFileInfo(url()).absolutePath());
        writeAll(url(), bytes);
        // The first text is not valid JSON, the second is valid but an object instead of a list.
        // Both make the constructor throw after the file has been renamed, so its bytes survive.
        EXPECT_THROW(EngineTurnQueue {url()}, Error) << bytes;
        EXPECT_FALSE(QFile::exists(url())) << bytes;
        const QStringList aside = QDir(QFileInfo(url()).absolutePath()).entryList({QStringLiteral("turns.json.unreadable-*")});
        ASSERT_EQ(aside.size(), 1) << bytes;
        EXPECT_EQ(readAll(QFileInfo(url()).absolutePath() + QLatin1Char('/') + aside[0]), QByteArray(bytes));
        QDir(QFileInfo(url()).absolutePath()).removeRecursively();
    }
    // A folder at the journal's path cannot be opened as a file. The constructor throws here as
    // well, but nothing is renamed.
    QDir().mkpath(url());
    EXPECT_THROW(EngineTurnQueue {url()}, Error);
    EXPECT_TRUE(QFileInfo(url()).isDir());
    EXPECT_TRUE(QDir(QFileInfo(url()).absolutePath()).entryList({QStringLiteral("turns.json.unreadable-*")}).isEmpty());
    QDir(QFileInfo(url()).absolutePath()).removeRecursively();
    // Optional keys may be null.
    QDir().mkpath(QFileInfo(url()).absolutePath());
    // The id is in lower case here and is accepted like the upper-case form.
    writeAll(url(), R"([{"id":"6f9619ff-8b86-d011-b42d-00c04fc964ff","prompt":"p","attachments":[],"fromPeer":false,"state":"queued","resume":null,"queuedAt":null}])");
    EngineTurnQueue queue(url());
    ASSERT_EQ(queue.turns().size(), 1u);
    EXPECT_FALSE(queue.turns()[0].resume);
}

TEST_F(EngineTurnQueueTest, PeerMessagesCoalesceAndWaitBehindThePerson)
{
    EngineTurnQueue queue(url());
    const QUuid sender = QUuid::createUuid();
    const EngineTurn first = enqueue(queue, QStringLiteral("one"), true, sender);
    // The sender's earlier message is still queued, so the new text replaces its prompt and the id
    // stays the same.
    const EngineTurn second = enqueue(queue, QStringLiteral("two"), true, sender);
    EXPECT_EQ(second.id, first.id);
    EXPECT_EQ(second.prompt, QStringLiteral("two"));
    EXPECT_EQ(queue.turns().size(), 1u);
    EXPECT_NE(enqueue(queue, QStringLiteral("anon"), true).id, first.id); // no sender: always new
    const EngineTurn mine = enqueue(queue, QStringLiteral("mine"));
    // This turn was queued after both peer turns, yet it is taken first because it comes from the
    // person.
    EXPECT_EQ(queue.takeNext()->id, mine.id);
    // Ending the turn frees the queue; an active turn would make the next takeNext return nothing.
    queue.transition(mine.id, State::completed);
    EXPECT_EQ(queue.takeNext()->id, first.id); // only peers left: the oldest
    // The first peer turn is already preparing, so it can no longer absorb a message and a new
    // turn is made.
    EXPECT_NE(enqueue(queue, QStringLiteral("three"), true, sender).id, first.id);
}

TEST_F(EngineTurnQueueTest, Steering)
{
    EngineTurnQueue queue(url());
    // Steering adds messages to a turn that is already running, so an active parent is needed
    // first.
    const QUuid parent = reach(queue, State::acknowledged);
    const QUuid a = enqueue(queue, QStringLiteral("a")).id;
    const QUuid b = enqueue(queue, QStringLiteral("b")).id;
    // A random id matches no active turn, so the request is refused and the turn stays queued.
    EXPECT_FALSE(queue.beginSteering(a, QUuid::createUuid()));
    EXPECT_EQ(queue.beginSteering(a, parent)->steeringParent, parent);
    EXPECT_TRUE(queue.beginSteering(b, parent));
    EXPECT_EQ(queue.active()->id, parent); // a steering turn is never active
    queue.transition(a, State::acknowledged);
    // Turn a was acknowledged and completes together with its parent. Turn b is only sent, so it
    // is left alone, and false tells the caller that something is still open.
    EXPECT_FALSE(queue.settleSteering(parent, State::completed));
    EXPECT_EQ(stateOf(queue, a), State::completed);
    EXPECT_EQ(stateOf(queue, b), State::sent);
    // Puts b back in the queue as an ordinary turn without a parent, to be taken later on its own.
    queue.deferSteering(b);
    EXPECT_EQ(stateOf(queue, b), State::queued);
    EXPECT_FALSE(queue.turns()[2].steeringParent);
    // No steering turn is open any more, so the result is now true. The parent is not ended by
    // this call and needs its own transition.
    EXPECT_TRUE(queue.settleSteering(parent, State::completed));
    queue.transition(parent, State::completed);
    // A sent steering turn does not block takeNext; a failing parent leaves it uncertain.
    const QUuid next = queue.takeNext()->id;
    EXPECT_EQ(next, b);
    queue.transition(next, State::sent);
    const QUuid c = enqueue(queue, QStringLiteral("c")).id;
    // The parent is only sent at this point, which is enough for steering.
    queue.beginSteering(c, next);
    // With a failed parent nothing is left open: c was sent but not acknowledged, so it becomes
    // uncertain and the result is true.
    EXPECT_TRUE(queue.settleSteering(next, State::failed));
    EXPECT_EQ(stateOf(queue, c), State::uncertain);
}

TEST_F(EngineTurnQueueTest, PrunesTheOldestTerminalTurnsOnly)
{
    EngineTurnQueue queue(url());
    const QUuid waiting = enqueue(queue, QStringLiteral("waiting")).id;
    std::vector<QUuid> ids;
    for (int i = 0; i < 101; ++i) {
        ids.push_back(enqueue(queue, QStringLiteral("t%1").arg(i)).id);
        // The last turn stays queued, which gives exactly 100 ended turns, a number that is still
        // kept in full.
        if (i < 100)
            queue.transition(ids.back(), State::cancelled);
    }
    EXPECT_EQ(queue.turns().size(), 102u);
    // The 101st ended turn pushes out the oldest one, ids[0]. What remains is the waiting turn and
    // 100 ended ones, with ids[1] right behind it; the waiting turn is older still but is not
    // terminal.
    queue.transition(ids.back(), State::cancelled);
    ASSERT_EQ(queue.turns().size(), 101u);
    EXPECT_EQ(queue.turns()[0].id, waiting);
    EXPECT_EQ(queue.turns()[1].id, ids[1]);
}

TEST_F(EngineTurnQueueTest, FailedWriteUndoesTheChange)
{
    EngineTurnQueue queue(url());
    const QUuid id = enqueue(queue, QStringLiteral("one")).id;
    // One turn is stored by now, so each failure below has an earlier state to return to.
    breakDisk();
    EXPECT_THROW(enqueue(queue, QStringLiteral("two")), Error);
    EXPECT_EQ(queue.turns().size(), 1u);
    // The turn must not stay in preparing, or memory would run ahead of the journal and the turn
    // would block the queue.
    EXPECT_THROW(queue.takeNext(), Error);
    EXPECT_EQ(stateOf(queue, id), State::queued);
    EXPECT_THROW(queue.cancelPending(), Error);
    EXPECT_EQ(stateOf(queue, id), State::queued);
}

} // namespace
