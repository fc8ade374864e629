// What a host reports of a conversation, applied to its mirror.

#include "tests/app/Registry/ConnectedHost.h"
#include "tests/support/NullRemoteLink.h"
#include "tests/app/Registry/RegistryFixture.h"

#include "app/Harness/Parts/HarnessThreads.h"
#include "app/Harness/Session/RemoteSessionLink.h"

#include <QSignalSpy>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// A link that counts the renames the mirror sends to its host.
class RenameCountingLink : public NullRemoteLink {
public:
    using NullRemoteLink::NullRemoteLink;
    void rename(HarnessSession&, const QString& name) override { renamed << name; }
    QStringList renamed;
};

class RemoteState : public RegistryFixture {
protected:
    // The link is shared between the test and the mirror, so a test can read what the mirror noted
    // there. The conversation itself is handed over with its unique_ptr; mirror merely points at
    // it.
    void SetUp() override
    {
        RegistryFixture::SetUp();
        link = std::make_shared<RenameCountingLink>(project);
        mirror = &HarnessSession::insertRemote(
            std::make_unique<HarnessSession>(QUuid::createUuid(), project, std::nullopt, link, std::nullopt), true);
    }

    // Takes a whole snapshot as JSON text. Snapshots are partial: a field that is left out is one
    // the host did not report this time.
    void apply(const char* snapshot) { mirror->applyRemote(Json::parse(snapshot)); }

    static HarnessItem row(const QString& id, HarnessItem::Kind kind = HarnessItem::Kind::assistant,
                           const QString& text = "text")
    {
        return HarnessItem(id, kind, text);
    }
    QStringList ids() const
    {
        QStringList out;
        for (const HarnessItem& item : mirror->items())
            out << item.id();
        return out;
    }

    Project project = serverProject();
    std::shared_ptr<RenameCountingLink> link;
    HarnessSession* mirror = nullptr;
};

} // namespace

TEST_F(RemoteState, BusyAndPhaseFollowTheHost)
{
    // Busy without a phase is taken as running.
    apply(R"({"busy": true})");
    EXPECT_TRUE(mirror->isBusy());
    EXPECT_EQ(mirror->enginePhase(), SessionEnginePhase::running);
    // A phase that is named stands by itself: compacting holds although the host is not busy.
    apply(R"({"busy": false, "phase": "compacting"})");
    EXPECT_FALSE(mirror->isBusy());
    EXPECT_EQ(mirror->enginePhase(), SessionEnginePhase::compacting);
    apply(R"({"busy": "yes", "phase": "nonsense"})");
    EXPECT_EQ(mirror->enginePhase(), SessionEnginePhase::compacting) << "values of the wrong kind change nothing";
}

TEST_F(RemoteState, TheSameSnapshotTwiceChangesNothingTheSecondTime)
{
    // The numbers are chosen for how they are read: 2.0 is a whole number and becomes 2 turns,
    // while the half second in createdAt is kept.
    const char* snapshot = R"({"profile": null, "items": 4, "turns": 2.0, "last": "done", "createdAt": 1700000000.5,
        "activeAt": 1700000100, "engine": "codex", "effort": "high", "profileHome": "/home/u/.codex"})";
    // The revision is shared by all conversations, so the test compares against its value before
    // the snapshot and not against a fixed number.
    const int revision = HarnessThreads::shared().revision();
    apply(snapshot);
    EXPECT_EQ(HarnessThreads::shared().revision(), revision + 1);
    // The outer optional tells whether the host reported a profile at all, the inner one which it
    // is. A null in the snapshot therefore gives a set outer value holding an empty inner one.
    EXPECT_EQ(link->profile, std::optional<std::optional<QString>>(std::optional<QString>()))
        << "known: the host's default account";
    EXPECT_EQ(link->itemCount, 4);
    EXPECT_EQ(link->turns, 2);
    EXPECT_EQ(link->preview, "done");
    EXPECT_EQ(link->createdAt, fromUnixSeconds(1700000000.5));
    EXPECT_EQ(link->engine, HarnessProvider::codex);
    EXPECT_EQ(mirror->provider(), HarnessProvider::codex);
    apply(snapshot);
    EXPECT_EQ(HarnessThreads::shared().revision(), revision + 1);

    // Unusable values differ in effect: 4.5 items and an unknown engine leave the earlier 4 and
    // codex in place, while an empty last text is a real value and clears the preview.
    apply(R"({"last": "", "items": 4.5, "engine": "other"})");
    EXPECT_FALSE(link->preview) << "the empty text clears the preview";
    EXPECT_EQ(link->itemCount, 4) << "not a whole number";
    EXPECT_EQ(link->engine, HarnessProvider::codex);
}

TEST_F(RemoteState, OnlyAClaudeModelChangesTheConversationsModel)
{
    // The link keeps whatever model name the host gives; the conversation's own model follows only
    // when the name is one of Claude's. After "gpt-5" the two differ, after "sonnet" they agree.
    mirror->setModel(HarnessModel::opus);
    apply(R"({"model": "gpt-5"})");
    EXPECT_EQ(link->model, "gpt-5");
    EXPECT_EQ(mirror->model(), HarnessModel::opus);
    apply(R"({"model": "sonnet"})");
    EXPECT_EQ(link->model, "sonnet");
    EXPECT_EQ(mirror->model(), HarnessModel::sonnet);
    // Unlike a bad item count, a model that is present but not text clears the one noted before.
    apply(R"({"model": 3})");
    EXPECT_FALSE(link->model) << "present but not text";
}

TEST_F(RemoteState, TitlesParentsKindsAndMeetings)
{
    // The title decides here: its "Meet · " beginning makes this a meeting although the snapshot
    // says false. A parent that is no uuid is read as no parent.
    apply(R"({"title": "Meet · Monday", "meeting": false, "kind": "research", "parent": "not a uuid"})");
    EXPECT_EQ(mirror->name(), "Meet · Monday");
    EXPECT_TRUE(link->renamed.isEmpty()) << "a title from the host is not sent back";
    EXPECT_TRUE(mirror->isMeeting);
    EXPECT_EQ(mirror->kind, ThreadKind::research);
    EXPECT_FALSE(mirror->parentID);
    const QUuid parent = QUuid::createUuid();
    // An unknown kind clears the research set before it, where an unknown engine would have left
    // the old value.
    mirror->applyRemote({{"parent", uuidText(parent)}, {"kind", "nonsense"}});
    EXPECT_EQ(mirror->parentID, parent);
    EXPECT_FALSE(mirror->kind);

    // A title given on this machine wins over the host's until the host keeps it.
    Defaults::standard().setValue("remoteSessionTitle.h1." + uuidText(mirror->id), "Mine");
    apply(R"({"title": "Theirs"})");
    EXPECT_EQ(mirror->name(), "Mine");
    // This snapshot has no title, so the name could only change through the rule that looks up the
    // local title.
    apply(R"({"busy": false})");
    EXPECT_EQ(mirror->name(), "Mine") << "the title rule runs for every snapshot";

    // The second mirror has its own project and link and no local title. "Meet" alone, without the
    // separator that follows it in a meeting's name, is an ordinary title.
    const Project other = serverProject();
    HarnessSession& plain = HarnessSession::insertRemote(
        std::make_unique<HarnessSession>(QUuid::createUuid(), other, std::nullopt,
                                         std::make_shared<NullRemoteLink>(other), std::nullopt),
        false);
    plain.applyRemote(Json::parse(R"({"title": "Meet"})"));
    EXPECT_FALSE(plain.isMeeting);
}

TEST_F(RemoteState, QueuedTurnsAndQuestionsAreReadLeniently)
{
    // Only the first of the four entries is usable: the second has no valid id, the third no text,
    // and the fourth is not an object. Bad entries are dropped one by one without losing the good
    // one. Its time of 0 is a real time, the epoch, not a missing one.
    const QUuid turn = QUuid::createUuid();
    mirror->applyRemote(Json::parse(R"({"queued": [
        {"id": ")" + uuidText(turn).toStdString() + R"(", "text": "next", "at": 0},
        {"id": "not-a-uuid", "text": "x"},
        {"id": ")" + uuidText(QUuid::createUuid()).toStdString() + R"("},
        "not an object"],
        "userQuestions": [{"id": "q1", "questions": [{"question": "Which?", "options": []}]}, 5]})"));
    ASSERT_EQ(mirror->queuedTurns().size(), 1u);
    EXPECT_EQ(mirror->queuedTurns()[0].id, turn);
    EXPECT_EQ(mirror->queuedTurns()[0].prompt, "next");
    EXPECT_EQ(mirror->queuedTurns()[0].queuedAt, QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
    EXPECT_EQ(mirror->queuedUserTurns().size(), 1u);
    ASSERT_EQ(mirror->userQuestions().size(), 1u);
    EXPECT_EQ(mirror->userQuestions()[0].id, "q1");
}

TEST_F(RemoteState, PendingRowsGiveWayToTheHostsCopy)
{
    // The pending row and the host's copy share the id turn-1, and that id is what pairs them. The
    // host's copy takes the row's place and the link forgets the pending one.
    const HarnessItem pending("turn-1", HarnessItem::Kind::user, "hello");
    link->pendingItems.push_back(pending);
    mirror->setItems({row("a"), row("b"), pending});
    HarnessItem confirmed("turn-1", HarnessItem::Kind::user, "hello");
    confirmed.setStatus(HarnessItem::Status::ok);
    mirror->remoteUpsert(confirmed);
    EXPECT_TRUE(link->pendingItems.empty());
    EXPECT_EQ(ids(), (QStringList {"a", "b", "turn-1"})) << "shown once";

    // The spy is made after the first upsert, so it counts only what the repeat causes.
    QSignalSpy changes(mirror, &HarnessSession::changed);
    mirror->remoteUpsert(confirmed);
    EXPECT_EQ(changes.count(), 0) << "an equal row changes nothing";
    // Row equality leaves the summary out, so an upsert that relied on equality alone would lose
    // this change.
    HarnessItem summarised = confirmed;
    summarised.setSummary("a summary");
    mirror->remoteUpsert(summarised);
    EXPECT_EQ(mirror->items().back().summary(), "a summary") << "fields row equality leaves out count here";
}

TEST_F(RemoteState, ATailJoinsTheTranscriptWhereItsFirstRowIs)
{
    mirror->setItems({row("a"), row("b"), row("c")});
    // Neither x nor y is in the transcript, so there is no place to join; the merge answers false
    // and leaves the rows alone.
    EXPECT_FALSE(mirror->mergeRemoteTail({row("x"), row("y")}));
    EXPECT_EQ(ids(), (QStringList {"a", "b", "c"}));
    QSignalSpy changes(mirror, &HarnessSession::changed);
    // The tail's first row, b, is found in the transcript, and from there on the tail would
    // replace what stands. As that is b, c again, the answer is true without a change.
    EXPECT_TRUE(mirror->mergeRemoteTail({row("b"), row("c")}));
    EXPECT_EQ(changes.count(), 0) << "the same rows again are not set";

    const HarnessItem pending("turn-9", HarnessItem::Kind::user, "again");
    link->pendingItems = {pending, row("note-1", HarnessItem::Kind::note)};
    // The tail b, turn-9, d joins at b. From the rows before it a stays and turn-9 goes, because
    // the tail brings its own copy; c goes because the tail lacks it. The result is a, b, turn-9,
    // d, and then note-1, which is still pending and goes to the end.
    mirror->setItems({row("a"), pending, row("b"), row("c")});
    EXPECT_TRUE(mirror->mergeRemoteTail({row("b"), pending, row("d")}));
    EXPECT_EQ(ids(), (QStringList {"a", "b", "turn-9", "d", "note-1"}));
    ASSERT_EQ(link->pendingItems.size(), 1u);
    EXPECT_EQ(link->pendingItems[0].id(), "note-1");
    // An empty tail has no first row to join at, so it is refused as well.
    EXPECT_FALSE(mirror->mergeRemoteTail({}));
}

TEST_F(RemoteState, AReportInASnapshotCountsOnceAReportEventEveryTime)
{
    const int revision = HarnessThreads::shared().revision();
    apply(R"({"report": {"status": "blocked", "summary": "needs a key", "question": "Which key?", "files": 2}})");
    ASSERT_TRUE(mirror->latestWorkerReport());
    // The turn id serves as a mark for one counted report: it stays the same when a copy is
    // ignored and changes when a report is taken.
    const QUuid first = mirror->latestWorkerReport()->turnID;
    EXPECT_EQ(mirror->latestWorkerReport()->status, EngineWorkerReport::Status::blocked);
    EXPECT_EQ(mirror->question(), "Which key?");
    EXPECT_EQ(link->reportedFileCount, 2);
    EXPECT_EQ(HarnessThreads::shared().revision(), revision + 1);
    apply(R"({"report": {"status": "blocked", "summary": "needs a key", "question": "Which key?", "files": 2}})");
    EXPECT_EQ(mirror->latestWorkerReport()->turnID, first) << "a repeated copy is ignored";
    // The same status, summary and question as before, but as an event, so it counts as a new
    // report. Its files are a list: they become the changed files, and the count of 2 from the
    // snapshot falls back to 0.
    mirror->applyRemoteReport(Json::parse(R"({"status": "blocked", "summary": "needs a key", "question": "Which key?",
        "files": ["a.txt", "b.txt"]})"), false);
    EXPECT_NE(mirror->latestWorkerReport()->turnID, first);
    EXPECT_EQ(mirror->latestWorkerReport()->changedFiles, (QStringList {"a.txt", "b.txt"}));
    EXPECT_EQ(link->reportedFileCount, 0) << "a list is no count";
    mirror->applyRemoteReport(Json::parse(R"({"status": "finished"})"), false);
    EXPECT_EQ(mirror->latestWorkerReport()->changedFiles.size(), 2) << "an unknown status is ignored";
}

TEST_F(RemoteState, ACancelledQueuedTurnReturnsToTheComposerWhenEdited)
{
    const QUuid turn = QUuid::createUuid();
    mirror->applyRemote({{"queued", Json::array({{{"id", uuidText(turn)}, {"text", "second thought"}}})}});
    ASSERT_EQ(mirror->queuedTurns().size(), 1u);
    // The draft refers to the pasted text by its placeholder. Editing a cancelled turn writes the
    // pasted text out, giving "see the log", and adds the turn's text after a blank line; the
    // pasted texts are then used up.
    mirror->setPastedTexts({{"[Pasted text #1]", "the log"}});
    mirror->setDraft("see [Pasted text #1]");
    const int revision = HarnessThreads::shared().revision();
    mirror->didCancelRemoteQueuedTurn(mirror->queuedTurns()[0], true);
    EXPECT_TRUE(mirror->queuedTurns().empty());
    EXPECT_EQ(mirror->draft(), "see the log\n\nsecond thought");
    EXPECT_TRUE(mirror->pastedTexts().isEmpty());
    EXPECT_EQ(HarnessThreads::shared().revision(), revision + 1);
}

TEST_F(RemoteState, ARestoredTranscriptKeepsTheTurnsStillOnTheirWay)
{
    const HarnessItem waiting("turn-2", HarnessItem::Kind::user, "still going");
    const HarnessItem arrived("turn-1", HarnessItem::Kind::user, "arrived");
    // Both turns are pending, but the restored transcript already holds turn-1. That one leaves
    // the pending list, and turn-2 is put after the restored rows.
    link->pendingItems = {arrived, waiting};
    mirror->restoreTranscript({row("a"), arrived});
    EXPECT_EQ(ids(), (QStringList {"a", "turn-1", "turn-2"}));
    ASSERT_EQ(link->pendingItems.size(), 1u);
    QSignalSpy changes(mirror, &HarnessSession::changed);
    // The stored rows lack turn-2, yet with the pending turn added they equal what is shown, so
    // nothing is announced.
    mirror->restoreTranscript({row("a"), arrived});
    EXPECT_EQ(changes.count(), 0);
}
