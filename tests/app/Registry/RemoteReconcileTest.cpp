// A project's conversation list from its host made the app's, and the rows
// of its conversations loaded: once per conversation, the current one
// first, refreshed by merging, older pages on request.

#include "tests/app/Registry/HostBindingFixture.h"


using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Drives one project's binding against the fake daemon and reads the outcome in two places: the
// mirrors themselves and the project's loading state, where the list and each transcript have
// their own phase.
class RemoteReconcile : public HostBindingFixture {
protected:
    RemoteSessionLoading& loading() { return RemoteSessionLoading::state(project.id); }
    RemoteSessionLoading::Phase::Kind transcript(const HarnessSession& mirror)
    {
        // A conversation without an entry reads as failed, so a check for loading or ready cannot
        // pass by accident.
        return loading().transcripts().value(mirror.id, RemoteSessionLoading::Phase {RemoteSessionLoading::Phase::Kind::failed, "none"}).kind;
    }
    HarnessSession& placeholder()
    {
        HarnessSession& made = HarnessSession::makeRemote(project, std::nullopt, false, std::nullopt, false, true);
        // Cleared so that the placeholder starts without rows, whatever makeRemote put into it. A
        // test that wants it written in adds the row itself.
        made.setItems({});
        return made;
    }
    // The request targets in the order they reached the daemon.
    QStringList itemRequests() const
    {
        QStringList out;
        for (const FakeHostDaemon::Received& received : host->daemon.received())
            if (received.request.target.contains("/items"))
                out << received.request.target;
        return out;
    }
};

// Collects the warnings a test provokes.
QStringList& reconcileWarnings()
{
    // A Qt message handler is a plain function and cannot capture anything, so the list lives in a
    // static that the test clears before use.
    static QStringList warnings;
    return warnings;
}

// While installed, this takes the place of the normal output: warnings are collected and other
// messages are dropped.
void collectReconcileWarning(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg)
        reconcileWarnings() << message;
}

} // namespace

TEST_F(RemoteReconcile, AnEmptyListDropsHostConversationsAndKeepsPlaceholders)
{
    const QPointer<HarnessSession> created(&hostMirror());
    HarnessSession& kept = placeholder();
    // Reset so that the check below shows reconcile itself marking the list as known, even when
    // the list is empty.
    loading().knowsList = false;
    binding.reconcile({}, project);
    // A dropped mirror may already be destroyed or may just be closed and waiting for it; either
    // counts as gone.
    EXPECT_TRUE(created.isNull() || created->isClosed);
    EXPECT_EQ(HarnessSession::thread(kept.id, project.id), &kept) << "nothing listed: the placeholder serves";
    EXPECT_TRUE(loading().knowsList);
    EXPECT_EQ(loading().list().kind, RemoteSessionLoading::Phase::Kind::ready);
}

TEST_F(RemoteReconcile, PlaceholdersGoOnceAnythingIsListedUnlessWrittenIn)
{
    const QPointer<HarnessSession> untouched(&placeholder());
    HarnessSession& written = placeholder();
    // One user row is what separates this placeholder from the untouched one.
    written.setItems({HarnessItem("u1", HarnessItem::Kind::user, "hello")});
    // Neither a placeholder nor marked as created: a conversation the host cannot list yet.
    // Dropping it for being absent would lose a chat that is just starting.
    HarnessSession& creating = HarnessSession::makeRemote(project, std::nullopt, false, std::nullopt, false, false);
    // The listed id belongs to none of the three, so they are judged purely by their own state.
    binding.reconcile({listed(QUuid::createUuid())}, project);
    EXPECT_TRUE(untouched.isNull() || untouched->isClosed);
    EXPECT_EQ(HarnessSession::thread(written.id, project.id), &written);
    EXPECT_EQ(HarnessSession::thread(creating.id, project.id), &creating) << "still being created on the host";
}

TEST_F(RemoteReconcile, ListedMirrorsKeepTheirObjectAndPlace)
{
    HarnessSession& first = hostMirror();
    HarnessSession& second = hostMirror();
    // Loaded is recorded per object and not just per id, so a new mirror under a known id would
    // still have to be read. Entering these objects by hand makes them count as read.
    binding.loaded.insert(first.id, &first);
    binding.loaded.insert(second.id, &second);
    // Listed in the opposite order on purpose: the titles are applied, but the mirrors keep the
    // places they had.
    binding.reconcile({listed(second.id, R"("title": "Second")"), listed(first.id, R"("title": "First")")}, project);
    const std::vector<HarnessSession*> now = HarnessSession::conversations(project.id);
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(now[0], &first);
    EXPECT_EQ(now[1], &second);
    EXPECT_EQ(first.name(), "First");
    EXPECT_TRUE(itemRequests().isEmpty()) << "loaded into these very objects: nothing to read";
}

TEST_F(RemoteReconcile, NewMirrorsLoadTheCurrentOneFirstThenTheRestOneAtATime)
{
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), c = QUuid::createUuid();
    // The current conversation is b, the middle one of the list, so reading it first can only come
    // from its being selected.
    HarnessSession& current = HarnessSession::insertRemote(
        std::make_unique<HarnessSession>(b, project, std::nullopt, std::make_shared<RemoteSessionLink>(project, &binding, true),
                                         std::nullopt),
        true);
    for (const QUuid& id : {a, b, c}) {
        const QString target = HostdRoutes::items(id, std::nullopt, 200).target();
        host->daemon.answer(target, {{200, page("[]")}});
        // With its answer held, a read stays open until the test releases it, so a second read
        // started too early would show up in the count.
        host->daemon.hold(target);
    }
    binding.reconcile({listed(a), listed(b), listed(c)}, project);
    HarnessSession* mirrorA = HarnessSession::thread(a, project.id);
    HarnessSession* mirrorC = HarnessSession::thread(c, project.id);
    ASSERT_TRUE(mirrorA && mirrorC);
    // The queued conversations show as loading from the start, although just one request is out at
    // a time.
    for (const HarnessSession* each : {mirrorA, &current, mirrorC})
        EXPECT_EQ(transcript(*each), RemoteSessionLoading::Phase::Kind::loading);

    const auto target = [](const QUuid& id) { return HostdRoutes::items(id, std::nullopt, 200).target(); };
    for (const QUuid& id : {b, a, c}) {
        // The expected count follows the order of reading: one request for b, two by the time a is
        // asked for, three for c.
        ASSERT_TRUE(waitUntil([&] { return itemRequests().size() == (id == b ? 1 : id == a ? 2 : 3); }));
        EXPECT_EQ(itemRequests().last(), target(id)) << "one at a time, in this order";
        // Releasing this answer is what lets the next read begin, so the loop walks through the
        // queue one step at a time.
        host->daemon.release(target(id));
    }
    // c is read last, so once it is ready the other two must be ready as well.
    ASSERT_TRUE(waitUntil([&] { return transcript(*mirrorC) == RemoteSessionLoading::Phase::Kind::ready; }));
    EXPECT_EQ(transcript(*mirrorA), RemoteSessionLoading::Phase::Kind::ready);
    EXPECT_EQ(binding.pagesRead, 3);
}

TEST_F(RemoteReconcile, AListedIdOfALocalConversationKeepsTheLocalOne)
{
    HarnessSession& local = HarnessSession::session(localProject());
    reconcileWarnings().clear();
    // The handler is swapped in just for the reconcile call and put back before the checks, so
    // their own output is not caught by it.
    const QtMessageHandler previous = qInstallMessageHandler(collectReconcileWarning);
    binding.reconcile({listed(local.id)}, project);
    qInstallMessageHandler(previous);
    // Looked up without a project, the id still leads to the local conversation. Looked up within
    // the server project it must find nothing.
    EXPECT_EQ(HarnessSession::thread(local.id), &local);
    EXPECT_FALSE(local.remoteLink);
    EXPECT_EQ(HarnessSession::thread(local.id, project.id), nullptr) << "no mirror made";
    EXPECT_TRUE(reconcileWarnings().join("\n").contains("remote conversation " + uuidText(local.id)
                                                        + " collides with a local one"))
        << qPrintable(reconcileWarnings().join("\n"));
}

TEST_F(RemoteReconcile, TwoCallersShareOneRead)
{
    HarnessSession& mirror = hostMirror();
    host->daemon.answer(itemsTarget(mirror), {{200, page(R"([{"id": "a1", "kind": "assistant", "text": "Hi", "rev": 4}])")}});
    // Holding the answer keeps the first read open while the second load and the prioritizing come
    // in, which is when they have to join it.
    host->daemon.hold(itemsTarget(mirror));
    QFuture<void> one = binding.loadItems(mirror);
    QFuture<void> two = binding.loadItems(mirror);
    binding.prioritize(mirror);
    ASSERT_TRUE(waitUntil([&] { return requests(itemsTarget(mirror)) == 1; }));
    host->daemon.release(itemsTarget(mirror));
    // Both futures must finish on the one answer; a caller that was merely ignored would wait here
    // until the timeout.
    ASSERT_TRUE(waitUntil([&] { return one.isFinished() && two.isFinished(); }));
    EXPECT_EQ(requests(itemsTarget(mirror)), 1);
    EXPECT_EQ(texts(mirror), QStringList {"a1:Hi"});
    // The row's "rev" is remembered under conversation and row id.
    EXPECT_EQ(binding.revisions.value(mirror.id).value("a1"), 4u);
    EXPECT_TRUE(binding.isLoaded(mirror));

    binding.prioritize(mirror);
    // A read started by the call above might be queued, so pending events are run before the
    // requests are counted again.
    QCoreApplication::processEvents();
    EXPECT_EQ(requests(itemsTarget(mirror)), 1) << "this very object is loaded";
}

TEST_F(RemoteReconcile, AFailedLoadShowsItsReasonAndTheNextLoadAsksAgain)
{
    HarnessSession& mirror = hostMirror();
    // The answers are served in order: the first request fails with the host's error and the
    // second gets an empty page.
    host->daemon.answer(itemsTarget(mirror), {{500, R"({"error": {"code": "internal", "message": "disk full"}})"},
                                              {200, page("[]")}});
    QFuture<void> failed = binding.loadItems(mirror);
    ASSERT_TRUE(waitUntil([&] { return failed.isFinished(); }));
    const RemoteSessionLoading::Phase phase = loading().transcripts().value(mirror.id);
    EXPECT_EQ(phase.kind, RemoteSessionLoading::Phase::Kind::failed);
    // The host's own message has to reach the phase, since that is where the reason for the
    // failure is shown.
    EXPECT_TRUE(phase.message.contains("disk full")) << qPrintable(phase.message);

    // Held so that the loading phase can be seen. The new load replaces the failed phase at once,
    // before the daemon answers.
    host->daemon.hold(itemsTarget(mirror));
    QFuture<void> again = binding.loadItems(mirror);
    EXPECT_EQ(transcript(mirror), RemoteSessionLoading::Phase::Kind::loading);
    host->daemon.release(itemsTarget(mirror));
    ASSERT_TRUE(waitUntil([&] { return again.isFinished(); }));
    EXPECT_EQ(requests(itemsTarget(mirror)), 2);
    EXPECT_EQ(transcript(mirror), RemoteSessionLoading::Phase::Kind::ready);
}

TEST_F(RemoteReconcile, ARefreshMergesAnOverlappingPageAndOtherwiseReadsAfresh)
{
    HarnessSession& mirror = hostMirror();
    mirror.setItems({HarnessItem("a1", HarnessItem::Kind::assistant, "one"), HarnessItem("a2", HarnessItem::Kind::assistant, "two")});
    // Marked as loaded by hand, so the refresh has rows it may merge into.
    binding.loaded.insert(mirror.id, &mirror);
    mirror.setHasMoreEarlier(true);

    // The newest part only, joined where it overlaps.
    host->daemon.answer(itemsTarget(mirror), {{200, page(R"([{"id": "a2", "kind": "assistant", "text": "two!"},
                                                              {"id": "a3", "kind": "assistant", "text": "three"}])",
                                                          R"("hasMore": true)")}});
    QFuture<void> merged = binding.refreshItems(mirror);
    ASSERT_TRUE(waitUntil([&] { return merged.isFinished(); }));
    // The page and the rows meet at a2: a1 before it stays, a2 takes the page's text and a3 is
    // added after it.
    EXPECT_EQ(texts(mirror), (QStringList {"a1:one", "a2:two!", "a3:three"}));
    // The page covers the newest part only, so it says nothing new about what lies before a1.
    EXPECT_TRUE(mirror.archive().hasMoreEarlier) << "a merge keeps the paging";

    // No overlap: the whole newest page is loaded again.
    host->daemon.answer(itemsTarget(mirror), {{200, page(R"([{"id": "x1", "kind": "assistant", "text": "far"}])", R"("hasMore": true)")}});
    QFuture<void> reread = binding.refreshItems(mirror);
    ASSERT_TRUE(waitUntil([&] { return reread.isFinished(); }));
    // One request from the merge above, one for this refresh, and one for the full load it falls
    // back to. Joining x1 to rows it does not touch would hide a gap between them.
    EXPECT_EQ(requests(itemsTarget(mirror)), 3) << "the refresh, then a full load";
    EXPECT_EQ(texts(mirror), QStringList {"x1:far"});

    // The whole transcript: it replaces the rows and the earlier rows start over.
    host->daemon.answer(itemsTarget(mirror), {{200, page(R"([{"id": "b1", "kind": "assistant", "text": "all"}])", R"("hasMore": false)")}});
    // This page shares no row with the mirror either, but with nothing earlier on the host it is
    // complete and can replace the rows as it stands.
    QFuture<void> whole = binding.refreshItems(mirror);
    ASSERT_TRUE(waitUntil([&] { return whole.isFinished(); }));
    EXPECT_EQ(texts(mirror), QStringList {"b1:all"});
    EXPECT_FALSE(mirror.archive().hasMoreEarlier);
}

TEST_F(RemoteReconcile, APageClearsTheCompactionRecordWhenItSaysSo)
{
    HarnessSession& mirror = hostMirror();
    // The first page of each pair carries this record, so there is something for the second page
    // to clear or keep.
    const char* record = R"("compaction": {"archivedCount": 12, "summary": "older work"}, "archivedRows": 12)";
    // Two separate signals, each sent without the other: an explicit null, or a count of zero
    // archived rows.
    const std::vector<std::pair<const char*, const char*>> clearing = {{"null", R"("compaction": null)"},
                                                                       {"no archived rows", R"("archivedRows": 0)"}};
    for (const auto& [name, keys] : clearing) {
        host->daemon.answer(itemsTarget(mirror), {{200, page("[]", record)}, {200, page("[]", keys)}});
        for (int read = 0; read < 2; ++read) {
            QFuture<void> done = binding.readItems(mirror);
            ASSERT_TRUE(waitUntil([&] { return done.isFinished(); }));
            // The record must be there after the first read and gone after the second.
            EXPECT_EQ(mirror.archive().compaction.has_value(), read == 0) << name;
        }
    }
    // The counterpart: the second page leaves out the compaction key but still reports 12 archived
    // rows, and a missing key alone is no reason to forget the record.
    host->daemon.answer(itemsTarget(mirror), {{200, page("[]", record)}, {200, page("[]", R"("archivedRows": 12)")}});
    for (int read = 0; read < 2; ++read) {
        QFuture<void> done = binding.readItems(mirror);
        ASSERT_TRUE(waitUntil([&] { return done.isFinished(); }));
    }
    EXPECT_TRUE(mirror.archive().compaction.has_value()) << "no compaction key with archived rows keeps the record";
}

TEST_F(RemoteReconcile, APageArrivingAfterTheBindingStoppedChangesNothing)
{
    HarnessSession& mirror = hostMirror();
    mirror.setItems({HarnessItem("kept", HarnessItem::Kind::user, "still here")});
    host->daemon.answer(itemsTarget(mirror), {{200, page(R"([{"id": "a1", "kind": "assistant", "text": "late"}])")}});
    host->daemon.hold(itemsTarget(mirror));
    QFuture<void> load = binding.loadItems(mirror);
    // The request has to be under way before the stop, otherwise no page would arrive late.
    ASSERT_TRUE(waitUntil([&] { return requests(itemsTarget(mirror)) == 1; }));
    binding.stop();
    // The answer is still held at this point, so it is the stop and not the page that finishes the
    // future.
    EXPECT_TRUE(load.isFinished()) << "a stop ends whoever waits for a load";
    host->daemon.release(itemsTarget(mirror));
    // The page is counted as read even though it is discarded. Waiting for the count makes sure
    // the late page was handled before the rows are checked.
    ASSERT_TRUE(waitUntil([&] { return binding.pagesRead == 1; }));
    EXPECT_EQ(texts(mirror), QStringList {"kept:still here"});
    // The load ended without its rows being applied, so the mirror must not count as loaded.
    EXPECT_FALSE(binding.isLoaded(mirror));
}
