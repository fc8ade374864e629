// The host's events applied to the app: what each name does, streamed text
// as deltas at byte offsets, and events held back while rows load.

#include "tests/app/Registry/HostBindingFixture.h"

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Events go in by name and JSON data through deliver(). The tests then look at the mirror's rows,
// at what the binding has noted (loaded, revisions, epoch, discoveries) and at the requests the
// daemon received. A request for itemsTarget() means the rows were read again, one for
// sessionsTarget() that the project's list was, so the counts tell an event applied in place from
// one answered by a refresh.
class RemoteEventDispatch : public HostBindingFixture {
protected:
    // A mirror whose rows were read into it, holding one row "Hello".
    HarnessSession& loadedMirror()
    {
        HarnessSession& mirror = hostMirror();
        mirror.setItems({HarnessItem("a1", HarnessItem::Kind::assistant, "Hello")});
        // Entered by hand in place of a finished loadItems(), so events apply at once and no items
        // request enters the counts.
        binding.loaded.insert(mirror.id, &mirror);
        return mirror;
    }
};

} // namespace

TEST_F(RemoteEventDispatch, DataThatIsNoObjectOrArrayIsDroppedWhateverTheName)
{
    // Each name comes with a number, a string and text that does not parse. A hello or resync
    // carrying an object does run discovery, as the next test shows, so a count of zero means the
    // data was turned away before the name took effect.
    for (const char* name : {"projects.changed", "hello", "resync"})
        for (const QByteArray& data : {QByteArray("3"), QByteArray("\"text\""), QByteArray("{nope")})
            deliver(name, data);
    EXPECT_EQ(binding.discoveries, 0);
    EXPECT_EQ(requests(sessionsTarget(project)), 0);
}

TEST_F(RemoteEventDispatch, HellosAndResyncsRunDiscoveryAndRefreshEveryProjectOnANewEpoch)
{
    host->daemon.answer(sessionsTarget(project), {{200, "[]"}});
    HarnessSession& mirror = loadedMirror();
    // The recorded revision and the loaded mark give the epoch change below something to clear.
    binding.revisions[mirror.id].insert("a1", 4);

    deliver("hello", R"({"epoch": "e1", "seq": 0, "resync": false})");
    EXPECT_EQ(binding.discoveries, 1) << "the first hello only discovers";
    EXPECT_EQ(requests(sessionsTarget(project)), 0);
    // This hello leaves out seq and resync and is still accepted.
    deliver("hello", R"({"epoch": "e1"})");
    EXPECT_EQ(binding.discoveries, 2);
    EXPECT_EQ(requests(sessionsTarget(project)), 0) << "the same epoch again is no change";
    EXPECT_TRUE(binding.isLoaded(mirror));

    // Revisions noted under the old epoch must go. With 4 still recorded for a1, deltas numbered 1
    // to 4 would be dropped as stale.
    deliver("hello", R"({"epoch": "e2"})");
    EXPECT_EQ(binding.discoveries, 3);
    EXPECT_EQ(requests(sessionsTarget(project)), 1) << "a changed epoch refreshes every project once";
    EXPECT_TRUE(binding.revisions.isEmpty());
    EXPECT_FALSE(binding.isLoaded(mirror)) << "every mirror reads its rows afresh";
    EXPECT_EQ(binding.epoch, "e2");

    // A hello asking for a resync comes with a "resync" right after it.
    deliver("hello", R"({"epoch": "e2", "resync": true})");
    // The hello leaves the refresh to the resync that follows it: the pair adds two discoveries, 3
    // to 5, but one list request, 1 to 2.
    deliver("resync", "{}");
    EXPECT_EQ(binding.discoveries, 5) << "one discovery for each of the two";
    EXPECT_EQ(requests(sessionsTarget(project)), 2) << "one bulk refresh, after the resync";
}

TEST_F(RemoteEventDispatch, ASnapshotArrayReconcilesEveryProjectOfTheHost)
{
    HarnessSession& mirror = hostMirror();
    // The empty snapshot may delete the mirror. The QPointer turns null in that case, while the
    // plain reference could no longer be used.
    const QPointer<HarnessSession> held(&mirror);
    // Starts as false so that the true checked at the end can only come from the array.
    RemoteSessionLoading::state(project.id).knowsList = false;

    deliver("session.snapshot", R"({"harness": "x"})");
    EXPECT_TRUE(held) << "an object is no snapshot";
    EXPECT_FALSE(RemoteSessionLoading::state(project.id).knowsList);

    // An empty array is a complete list, not missing data: the mirror goes, and the list counts as
    // known and ready.
    deliver("session.snapshot", "[]");
    EXPECT_TRUE(held.isNull() || held->isClosed) << "an empty list leaves the project without conversations";
    EXPECT_TRUE(HarnessSession::conversations(project.id).empty());
    EXPECT_TRUE(RemoteSessionLoading::state(project.id).knowsList);
    EXPECT_EQ(RemoteSessionLoading::state(project.id).list().kind, RemoteSessionLoading::Phase::Kind::ready);
}

TEST_F(RemoteEventDispatch, ConversationEventsForConversationsNotOfThisHostAreDropped)
{
    Project elsewhere = serverProject(QStringLiteral("h2"));
    HarnessSession& foreign = hostMirror(elsewhere);
    HarnessSession& local = HarnessSession::session(localProject());
    const QUuid unknown = QUuid::createUuid();
    // An id without a session, a mirror of host h2, a local conversation and a number in place of
    // the id. The foreign mirror can be found by its id alone, as the last check does, so an event
    // must also be matched against the host it came from.
    for (const QByteArray& data : {QByteArray::fromStdString(R"({"conversation":")" + uuidText(unknown).toStdString() + "\"}"),
                                   conversationData(foreign), conversationData(local), QByteArray(R"({"conversation": 7})")})
        deliver("session.closed", data);
    EXPECT_FALSE(foreign.isClosed) << "another host's mirror";
    EXPECT_FALSE(local.isClosed) << "a local conversation";
    EXPECT_EQ(HarnessSession::thread(foreign.id), &foreign);
}

TEST_F(RemoteEventDispatch, DeltasApplyAtByteOffsetsOrRefreshTheRows)
{
    struct Case {
        const char* name;
        std::string delta;
        QString text; // of row a1 afterwards
        bool refreshes;
    };
    // The offset says at which byte of the row the text begins. "Hello" has 5 bytes, so offset 5
    // appends. At offset 2 "llo" equals bytes 2 to 4 and changes nothing, while "LLO" differs, and
    // offset 9 lies past the end: both need the rows again. Offset 0 with other text replaces the
    // whole row. A malformed delta is dropped without a refresh.
    const std::vector<Case> cases = {
        {"appended at the end", R"("offset": 5, "text": " world")", "Hello world", false},
        {"already applied", R"("offset": 2, "text": "llo", "rev": 3)", "Hello", false},
        {"overlapping other text", R"("offset": 2, "text": "LLO")", "Hello", true},
        {"a gap", R"("offset": 9, "text": "x")", "Hello", true},
        {"replacing from the start", R"("offset": 0, "text": "Hi")", "Hi", false},
        {"a negative offset", R"("offset": -1, "text": "x")", "Hello", false},
        {"a fractional offset", R"("offset": 1.5, "text": "x")", "Hello", false},
        {"no text", R"("offset": 5)", "Hello", false},
    };
    for (const Case& each : cases) {
        // A new mirror for each case has its own items target, so the request count starts at 0
        // each time.
        HarnessSession& mirror = loadedMirror();
        // The answer holds the same "Hello" as the row, so in the refreshing cases the text proves
        // little and the request count decides.
        host->daemon.answer(itemsTarget(mirror), {{200, page(R"([{"id": "a1", "kind": "assistant", "text": "Hello"}])")}});
        deliver("item.delta", conversationData(mirror, R"("id": "a1", )" + each.delta));
        EXPECT_EQ(texts(mirror), QStringList {"a1:" + each.text}) << each.name;
        EXPECT_EQ(requests(itemsTarget(mirror)), each.refreshes ? 1 : 0) << each.name;
        // The revision moves on although no text changed, so a later delta with rev 3 or less
        // counts as stale.
        if (QString(each.name) == "already applied")
            EXPECT_EQ(binding.revisions.value(mirror.id).value("a1"), 3u) << "its revision is recorded";
    }
}

TEST_F(RemoteEventDispatch, AnOffsetCuttingACharacterRefreshes)
{
    HarnessSession& mirror = loadedMirror();
    // "café" is 5 bytes, the "é" the last two: offset 4 falls inside it.
    mirror.setItems({HarnessItem("a1", HarnessItem::Kind::assistant, QStringLiteral("café"))});
    host->daemon.answer(itemsTarget(mirror), {{200, page(R"([{"id": "a1", "kind": "assistant", "text": "café!"}])")}});
    deliver("item.delta", conversationData(mirror, R"("id": "a1", "offset": 4, "text": "!")"));
    // Counted in characters, offset 4 would be the end of "café" and appending "!" would give the
    // same text as the re-read. Only the request shows that bytes were counted.
    EXPECT_EQ(requests(itemsTarget(mirror)), 1);
    EXPECT_EQ(texts(mirror), QStringList {QStringLiteral("a1:café!")});
}

TEST_F(RemoteEventDispatch, RevisionsDropStaleDeltasButNeverUpserts)
{
    HarnessSession& mirror = loadedMirror();
    binding.revisions[mirror.id].insert("a1", 5);
    // Offset 5 is the end of "Hello", so only the revision can stop this delta: it must be above
    // the recorded one, and 5 is not above 5. The same delta with rev 6 applies and is recorded.
    deliver("item.delta", conversationData(mirror, R"("id": "a1", "offset": 5, "text": " world", "rev": 5)"));
    EXPECT_EQ(texts(mirror), QStringList {"a1:Hello"}) << "rev 5 after 5";
    deliver("item.delta", conversationData(mirror, R"("id": "a1", "offset": 5, "text": " world", "rev": 6)"));
    EXPECT_EQ(texts(mirror), QStringList {"a1:Hello world"}) << "rev 6";
    EXPECT_EQ(binding.revisions[mirror.id]["a1"], 6u);

    // An upsert carries the whole row and needs no matching base. Its revision replaces the
    // recorded one even downwards, 7 to 3, so deltas from rev 4 on apply again.
    binding.revisions[mirror.id].insert("a1", 7);
    deliver("item.upsert", conversationData(mirror, R"("item": {"id": "a1", "kind": "assistant", "text": "Redone", "rev": 3})"));
    EXPECT_EQ(texts(mirror), QStringList {"a1:Redone"}) << "an upsert always applies";
    EXPECT_EQ(binding.revisions[mirror.id]["a1"], 3u);
}

TEST_F(RemoteEventDispatch, ADeltaForAnUnknownRowMakesOneAtOffsetZeroElseRefreshes)
{
    HarnessSession& mirror = loadedMirror();
    // At offset 0 the delta holds the text from its beginning, enough to make a row. Without a
    // kind it becomes an assistant row. New rows go after those already there.
    deliver("item.delta", conversationData(mirror, R"("id": "a2", "offset": 0, "text": "New")"));
    deliver("item.delta", conversationData(mirror, R"("id": "t1", "offset": 0, "text": "Hmm", "kind": "thinking")"));
    ASSERT_EQ(mirror.items().size(), 3u);
    EXPECT_EQ(mirror.items()[1].kind(), HarnessItem::Kind::assistant);
    EXPECT_EQ(mirror.items()[1].text(), "New");
    EXPECT_EQ(mirror.items()[2].kind(), HarnessItem::Kind::thinking);
    host->daemon.answer(itemsTarget(mirror), {{200, page("[]")}});
    // Offset 3 means three earlier bytes are missing here, so no row can be made from this delta.
    deliver("item.delta", conversationData(mirror, R"("id": "a3", "offset": 3, "text": "lost")"));
    EXPECT_EQ(requests(itemsTarget(mirror)), 1);
}

TEST_F(RemoteEventDispatch, EventsWaitWhileRowsLoadAndReplayInOrder)
{
    HarnessSession& mirror = hostMirror();
    HarnessSession& closing = hostMirror();
    // The close may delete this mirror while its load is still held.
    const QPointer<HarnessSession> closingHeld(&closing);
    host->daemon.answer(itemsTarget(mirror),
                        {{200, page(R"([{"id": "a1", "kind": "assistant", "text": "Hello", "rev": 1}])", R"("busy": true)")}});
    // The held answers keep both loads running while the events arrive. Only the one for mirror is
    // released later.
    host->daemon.hold(itemsTarget(mirror));
    host->daemon.hold(itemsTarget(closing));
    QFuture<void> load = binding.loadItems(mirror);
    // How this load ends is not under test, so an empty handler takes a failure.
    binding.loadItems(closing).onFailed([] {});
    ASSERT_TRUE(waitUntil([&] { return requests(itemsTarget(mirror)) == 1; }));

    // The page brings "Hello" at rev 1. On replay the upsert makes it "Hi" at rev 2, and the delta
    // at offset 2, now the end, makes it "Hi!" at rev 3. In the other order "!" would meet the "l"
    // at byte 2 of "Hello" and call for a refresh.
    deliver("item.upsert", conversationData(mirror, R"("item": {"id": "a1", "kind": "assistant", "text": "Hi", "rev": 2})"));
    deliver("item.delta", conversationData(mirror, R"("id": "a1", "offset": 2, "text": "!", "rev": 3)"));
    deliver("harness.changed", conversationData(mirror, R"("title": "Renamed")"));
    deliver("session.report", conversationData(mirror, R"("report": {"status": "done", "summary": "ok"})"));
    deliver("session.idle", conversationData(mirror));
    EXPECT_TRUE(mirror.items().empty()) << "nothing applies while the rows load";
    EXPECT_NE(mirror.name(), "Renamed");
    deliver("session.closed", conversationData(closing));
    EXPECT_TRUE(closingHeld.isNull() || closingHeld->isClosed) << "a close is never held back";

    host->daemon.release(itemsTarget(mirror));
    ASSERT_TRUE(waitUntil([&] { return load.isFinished(); }));
    EXPECT_EQ(texts(mirror), QStringList {"a1:Hi!"}) << "the upsert, then the delta on top of it";
    EXPECT_EQ(mirror.name(), "Renamed");
    // The page said busy, so the idle event has to be replayed after the page's own state is
    // applied, or the mirror would stay busy.
    EXPECT_FALSE(mirror.isBusy()) << "the idle came last";
    EXPECT_EQ(RemoteSessionLoading::state(project.id).transcripts().value(mirror.id).kind,
              RemoteSessionLoading::Phase::Kind::ready);
}

TEST_F(RemoteEventDispatch, AFailedLoadDiscardsTheEventsHeldBack)
{
    HarnessSession& mirror = hostMirror();
    host->daemon.answer(itemsTarget(mirror), {{500, R"({"error": {"code": "internal", "message": "disk full"}})"}});
    // Held so that the upsert arrives during the load and not after its failure.
    host->daemon.hold(itemsTarget(mirror));
    QFuture<void> load = binding.loadItems(mirror);
    ASSERT_TRUE(waitUntil([&] { return requests(itemsTarget(mirror)) == 1; }));
    deliver("item.upsert", conversationData(mirror, R"("item": {"id": "a1", "kind": "assistant", "text": "Hi"})"));
    host->daemon.release(itemsTarget(mirror));
    ASSERT_TRUE(waitUntil([&] { return load.isFinished(); }));
    EXPECT_EQ(RemoteSessionLoading::state(project.id).transcripts().value(mirror.id).kind,
              RemoteSessionLoading::Phase::Kind::failed);
    EXPECT_TRUE(mirror.items().empty()) << "the held upsert went with the failed load";

    // Not loading any more: the next event applies at once.
    deliver("item.upsert", conversationData(mirror, R"("item": {"id": "a1", "kind": "assistant", "text": "Hi"})"));
    EXPECT_EQ(texts(mirror), QStringList {"a1:Hi"});
}

TEST_F(RemoteEventDispatch, ThreadsEventRefreshesItsProjectAndShowsAFailure)
{
    host->daemon.answer(sessionsTarget(project), {{500, R"({"error": {"code": "internal", "message": "boom"}})"}});
    // The harness field names a project by its id. The 500 ends up as the failed phase of that
    // project's list.
    deliver("harness.threads", QByteArray::fromStdString(R"({"harness":")" + uuidText(project.id).toStdString() + "\"}"));
    EXPECT_EQ(requests(sessionsTarget(project)), 1);
    EXPECT_EQ(RemoteSessionLoading::state(project.id).list().kind, RemoteSessionLoading::Phase::Kind::failed);
    deliver("harness.threads", R"({"harness": 5})");
    deliver("harness.threads", R"({"harness": "not-a-uuid"})");
    EXPECT_EQ(requests(sessionsTarget(project)), 1) << "no project named: nothing";
}

TEST_F(RemoteEventDispatch, ACompactedConversationReadsItsRowsAgainAndNotesAFailure)
{
    HarnessSession& mirror = loadedMirror();
    // The answers serve successive requests: the first re-read gets the summary, the second the
    // error.
    host->daemon.answer(itemsTarget(mirror), {{200, page(R"([{"id": "s1", "kind": "note", "text": "Summary"}])")},
                                              {500, R"({"error": {"code": "internal", "message": "disk full"}})"}});
    deliver("harness.changed", conversationData(mirror, R"("compacted": true, "title": "Compacted")"));
    EXPECT_EQ(mirror.name(), "Compacted");
    // The rows read replace the old ones and are not merged with them: a1 is gone.
    EXPECT_EQ(texts(mirror), QStringList {"s1:Summary"});
    deliver("harness.changed", conversationData(mirror, R"("compacted": "yes")"));
    EXPECT_EQ(requests(itemsTarget(mirror)), 1) << "only a Boolean true re-reads";
    deliver("harness.changed", conversationData(mirror, R"("compacted": true)"));
    ASSERT_EQ(requests(itemsTarget(mirror)), 2);
    // back() on an empty list is undefined, so the test has to stop here if there are no rows.
    ASSERT_FALSE(mirror.items().empty());
    EXPECT_TRUE(mirror.items().back().isError()) << "the failed re-read shows in the conversation";
}
