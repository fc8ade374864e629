/*
 * Exercises compaction, which moves a conversation's older rows into an archive and leaves a
 * record with totals and a summary, while the newest rows stay live. Local sessions do the work
 * themselves through compactTranscript, usually reached by performCompact; a mirror of a remote
 * session has its host do it and then reads the rows again. Outcomes are read from the returned
 * future, from the session and its archive, and from CompactActivity, a shared object that holds
 * messages and running state by session id. Work is asynchronous, so tests either settle a future
 * before asserting or change the session on purpose while it is pending.
 */
#include "tests/app/Harness/HarnessFixture.h"
#include "tests/support/FakeHostDaemon.h"
#include "tests/support/NullRemoteLink.h"
#include "tests/support/TestEnvironment.h"

#include "core/Foundation/Defaults.h"
#include "app/Harness/Parts/CompactActivity.h"
#include "core/Harness/CompactionPolicy.h"
#include "core/Harness/CompactionThreshold.h"
#include "core/Harness/TranscriptArchiveFile.h"
#include "core/Host/HostError.h"
#include "app/Host/HostdHttpClient.h"
#include "app/Harness/Session/RemoteSessionBinding.h"
#include "core/Sessions/SessionArchive.h"

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Root rows r<from>..r<to-1>, user rows at even numbers, replies between.
std::vector<HarnessItem> compactionTurns(int from, int to)
{
    std::vector<HarnessItem> rows;
    // Comparing the remainder with zero also works below zero: -3 % 2 is -1, so r-3 is a reply and
    // r-2 a user row. The paging test of the mirror relies on this when it starts at -3.
    for (int i = from; i < to; ++i)
        rows.emplace_back(QStringLiteral("r%1").arg(i), i % 2 == 0 ? HarnessItem::Kind::user : HarnessItem::Kind::assistant,
                          QStringLiteral("Row %1").arg(i));
    return rows;
}

// Comparisons made through this cover identity and order only; a row whose text or kind changed
// under the same id would still match.
QStringList compactionIDs(const std::vector<HarnessItem>& rows)
{
    QStringList ids;
    for (const HarnessItem& row : rows)
        ids << row.id();
    return ids;
}

template <typename T>
T compactionSettled(QFuture<T> future)
{
    // The wait comes first because result() blocks on an unfinished future. If the future holds an
    // exception, result() throws it into the test.
    EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }));
    return future.result();
}

// Waits for completion only. An exception stored in the future is not rethrown here, so callers
// must check for failure by its effects.
void compactionSettled(QFuture<void> future)
{
    EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }));
}

// Gives an empty string when the session has no message.
QString compactionMessage(const HarnessSession& session)
{
    return CompactActivity::shared().messages().value(session.id);
}

// A host's session binding whose reads the test scripts; its client is a
// fake daemon on a loopback socket.
class CompactingBinding : public RemoteSessionBinding {
public:
    QFuture<EarlierPage> earlierPage(HarnessSession&, const QString& before, int limit) override
    {
        // Recorded before the failure check, so a request that is answered with an error is listed
        // too. The form is "row id/limit", as in "r0/60".
        asked << before + "/" + QString::number(limit);
        if (pageFailure)
            return QtFuture::makeExceptionalFuture<EarlierPage>(std::make_exception_ptr(HostError::transport(*pageFailure)));
        return QtFuture::makeReadyFuture(page);
    }
    QFuture<void> readItems(HarnessSession& session) override
    {
        // Replaces the mirror's rows at once, standing in for a fresh read from the host after it
        // has compacted.
        session.setItems(hostRows);
        return QtFuture::makeReadyFuture();
    }

    std::vector<HarnessItem> hostRows;
    EarlierPage page;
    // While this is set, earlierPage fails with a transport error carrying this text, and page is
    // ignored.
    std::optional<QString> pageFailure;
    QStringList asked;
};

} // namespace

class HarnessCompaction : public HarnessFixture {
protected:
    void SetUp() override
    {
        HarnessFixture::SetUp();
        // Clears stored preferences so that what one test leaves there cannot affect the next.
        clearStandardDefaults();
    }

    // The same store the sessions archive into, which lets tests inspect it or plant rows behind a
    // session's back.
    SessionArchive& archive() { return SessionArchive::store(projectID, projectPath()); }

    // A mirror of a host session reached through the fake daemon, whose
    // capabilities are read first.
    HarnessSession& mirrorOf(int count, const std::optional<QStringList>& capabilities)
    {
        // The order matters: the daemon must know its answer before the client asks, and the
        // capabilities must have been read before the session is used as a mirror, or its host
        // would count as not supporting compaction.
        daemon.capabilities(capabilities);
        binding.active = true;
        binding.client = std::make_shared<HostdHttpClient>(daemon.address(), QStringLiteral("token"));
        compactionSettled(binding.readCapabilities(false));
        HarnessSession& mirror = conversation(count);
        auto link = std::make_shared<NullRemoteLink>();
        // A plain pointer to a fixture member; the link does not own it.
        link->binding = &binding;
        mirror.remoteLink = link;
        return mirror;
    }
    static QString compactPath(const HarnessSession& mirror) { return "/sessions/" + uuidText(mirror.id) + "/compact"; }

    // Declared ahead of the binding so that it is destroyed after it: the binding's client talks
    // to this daemon.
    FakeHostDaemon daemon;
    CompactingBinding binding;

    // A conversation of the project with rows r0..r<count-1>.
    HarnessSession& conversation(int count)
    {
        HarnessSession& session = registered();
        session.setItems(compactionTurns(0, count));
        return session;
    }
};

TEST_F(HarnessCompaction, MovesOlderRowsIntoTheArchiveBehindARecord)
{
    HarnessSession& session = conversation(500);
    session.setName(QStringLiteral("Dark mode"));
    // A copy, because compaction shortens the session's own list. The span over the moved rows
    // below points into this copy.
    const std::vector<HarnessItem> before = session.items();
    ASSERT_TRUE(compactionSettled(session.compactTranscript(CompactionPolicy::defaultKeepRootRows)));

    // With 500 rows and 120 kept, r0 to r379 move: 380 rows, of which the 190 even ones are user
    // turns.
    EXPECT_EQ(session.items().size(), 120u);
    EXPECT_EQ(session.items().front().id(), "r380");
    const std::span<const HarnessItem> moved(before.data(), 380);
    ASSERT_TRUE(session.archive().compaction);
    const TranscriptCompaction first = *session.archive().compaction;
    EXPECT_EQ(first.archivedCount, 380);
    EXPECT_EQ(first.archivedUserTurns, 190);
    EXPECT_EQ(first.archivedToolCalls, 0);
    EXPECT_EQ(first.archivedBytes, CompactionPolicy::estimatedBytes(moved));
    EXPECT_EQ(first.summary, CompactionPolicy::summary(moved, QStringLiteral("Dark mode")));
    EXPECT_EQ(first.generation, 1);
    EXPECT_EQ(session.stored().compaction, first) << "saved with the conversation";
    // The moved rows are not kept in memory as earlier rows; the flag below only says that they
    // can be paged in.
    EXPECT_TRUE(session.archive().earlierItems.empty());
    EXPECT_TRUE(session.archive().hasMoreEarlier);
    EXPECT_EQ(session.archivedRowCount(), 380);
    const QString key = uuidText(session.id);
    EXPECT_EQ(TranscriptArchiveFile::count(SessionArchive::archiveURL(key, archive().directory())), 380);
    EXPECT_EQ(compactionIDs(session.fullTranscript()), compactionIDs(before));
    // The stored live transcript must shrink together with the session, otherwise the moved rows
    // would be in both places on disk.
    EXPECT_EQ(compactionIDs(*archive().liveTranscript(key)), compactionIDs(session.items()));

    // Nothing new to move: the archive is read back whole and nothing changes.
    ASSERT_TRUE(compactionSettled(session.compactTranscript(120)));
    EXPECT_EQ(session.archive().compaction, first);

    // A second compaction adds to the totals; its summary is of its own rows.
    std::vector<HarnessItem> grown = session.items();
    // The session grows from 120 to 320 rows, so keeping 120 moves 200 more, r380 to r579. The
    // totals become 380 + 200 = 580 rows and 190 + 100 = 290 user turns.
    for (HarnessItem& row : compactionTurns(500, 700))
        grown.push_back(row);
    session.setItems(grown);
    ASSERT_TRUE(compactionSettled(session.compactTranscript(120)));
    const std::span<const HarnessItem> movedAgain(grown.data(), 200);
    const TranscriptCompaction second = *session.archive().compaction;
    EXPECT_EQ(second.archivedCount, 580);
    EXPECT_EQ(second.archivedUserTurns, 290);
    EXPECT_EQ(second.archivedBytes, first.archivedBytes + CompactionPolicy::estimatedBytes(movedAgain));
    EXPECT_EQ(second.summary, CompactionPolicy::summary(movedAgain, QStringLiteral("Dark mode")));
    EXPECT_EQ(second.generation, 2);
    EXPECT_EQ(session.items().front().id(), "r580");
}

TEST_F(HarnessCompaction, RowsChangedWhileTheArchiveWritesAreKept)
{
    // A front row replaced meanwhile: nothing is taken out.
    HarnessSession& replaced = conversation(500);
    // Left unsettled on purpose: the edit below lands between the start of the archive write and
    // its completion, when the rows are compared again.
    QFuture<bool> compaction = replaced.compactTranscript(120);
    std::vector<HarnessItem> changed = replaced.items();
    // Row r0 belongs to the 380 rows being moved. Once its id differs, taking out that prefix
    // would lose an edit, so the compaction gives up and leaves no record.
    changed.front() = HarnessItem(QStringLiteral("other"), HarnessItem::Kind::user, QStringLiteral("Edited"));
    replaced.setItems(changed);
    EXPECT_FALSE(compactionSettled(compaction));
    EXPECT_EQ(compactionMessage(replaced), "Could not save the archive, or the conversation changed. Try again.");
    EXPECT_EQ(compactionIDs(replaced.items()), compactionIDs(changed));
    EXPECT_FALSE(replaced.archive().compaction);

    // A row appended meanwhile stays, and is in the saved copy.
    HarnessSession& appended = conversation(500);
    compaction = appended.compactTranscript(120);
    // An addition at the end does not touch the rows being moved, so the compaction goes ahead:
    // 501 rows less 380 leaves 121.
    appended.appendItem(HarnessItem(QStringLiteral("late"), HarnessItem::Kind::assistant, QStringLiteral("Late reply")));
    EXPECT_TRUE(compactionSettled(compaction));
    EXPECT_EQ(appended.items().size(), 121u);
    EXPECT_EQ(appended.items().back().id(), "late");
    EXPECT_TRUE(archive().liveTranscript(uuidText(appended.id))->back().id() == "late");
}

TEST_F(HarnessCompaction, RefusalsSayWhy)
{
    // Ten rows are fewer than the 120 to be kept, so there is nothing to move.
    HarnessSession& short_ = conversation(10);
    EXPECT_FALSE(compactionSettled(short_.compactTranscript(120)));
    EXPECT_EQ(compactionMessage(short_), "There are not enough completed turns to compact yet.");
    EXPECT_EQ(short_.items().size(), 10u);

    HarnessSession& twice = conversation(500);
    QFuture<bool> first = twice.compactTranscript(120);
    // The second request is turned away while the first is still pending, and the first must still
    // succeed afterwards.
    EXPECT_FALSE(compactionSettled(twice.compactTranscript(120)));
    EXPECT_EQ(compactionMessage(twice), "Compaction is already in progress.");
    EXPECT_EQ(twice.compactUnavailableReason(), "Compaction is already in progress.");
    EXPECT_TRUE(compactionSettled(first));

    HarnessSession& busy = conversation(500);
    busy.setBusy(true);
    EXPECT_FALSE(compactionSettled(busy.compactTranscript(120)));
    EXPECT_EQ(compactionMessage(busy), "Wait for this turn to finish, then compact again.");
    busy.setBusy(false);

    HarnessSession& mirror = conversation(500);
    // compactTranscript refuses as soon as there is a remote link, even without a binding. Mirrors
    // go through performCompact instead.
    mirror.remoteLink = std::make_shared<NullRemoteLink>();
    EXPECT_FALSE(compactionSettled(mirror.compactTranscript(120)));
    EXPECT_EQ(compactionMessage(mirror), "Use the server compaction action for this conversation.");
}

TEST_F(HarnessCompaction, ArchivedRowsWithoutARecordAreCountedAgain)
{
    // Rows archived when the conversation was restored leave no record.
    HarnessSession& session = conversation(0);
    session.archiveSession(false);
    const QString key = uuidText(session.id);
    std::vector<HarnessItem> old = compactionTurns(0, 40);
    // Turning a reply into a tool row gives the recount something to find: the 40 planted rows
    // hold 20 user turns and one tool call.
    old[1] = HarnessItem({.id = "r1", .kind = HarnessItem::Kind::tool, .name = "Bash", .result = "ok"});
    archive().archiveCompacted(key, old, std::nullopt);
    // Of these 260 live rows, 140 move (r40 to r179), 70 of them user turns. With no earlier
    // record to add to, the totals have to come from the whole archive: 180 rows and 90 user
    // turns.
    session.setItems(compactionTurns(40, 300));
    ASSERT_TRUE(compactionSettled(session.compactTranscript(120)));
    const TranscriptCompaction record = *session.archive().compaction;
    EXPECT_EQ(record.archivedCount, 40 + 140);
    EXPECT_EQ(record.archivedUserTurns, 20 + 70);
    EXPECT_EQ(record.archivedToolCalls, 1);
    std::vector<HarnessItem> all = old;
    for (const HarnessItem& row : compactionTurns(40, 180))
        all.push_back(row);
    EXPECT_EQ(record.archivedBytes, CompactionPolicy::estimatedBytes(all));
    // Rows archived without a record do not count as a generation, so this is the first.
    EXPECT_EQ(record.generation, 1);
}

TEST_F(HarnessCompaction, TheFullTranscriptListsARowOnceInItsArchivedPlace)
{
    HarnessSession& session = conversation(0);
    session.archiveSession(false);
    // The archive holds r0 to r2 and the live list r2 to r4. The shared r2 must appear once, ahead
    // of r3.
    archive().archiveCompacted(uuidText(session.id), compactionTurns(0, 3), std::nullopt);
    session.setItems(compactionTurns(2, 5));
    EXPECT_EQ(compactionIDs(session.fullTranscript()), (QStringList {"r0", "r1", "r2", "r3", "r4"}));
}

TEST_F(HarnessCompaction, EarlierRowsArePagedInAndDropped)
{
    HarnessSession& session = conversation(500);
    ASSERT_TRUE(compactionSettled(session.compactTranscript(120)));
    // A limit of zero loads nothing, although 380 rows are waiting in the archive.
    compactionSettled(session.loadEarlier(0));
    EXPECT_TRUE(session.archive().earlierItems.empty());

    // Pages run backwards from the live rows: first r320 to r379, then 300 more down to r20, and
    // the last request for 60 finds only the 20 that remain.
    compactionSettled(session.loadEarlier(60));
    EXPECT_EQ(compactionIDs(session.archive().earlierItems), compactionIDs(compactionTurns(320, 380)));
    compactionSettled(session.loadEarlier(300));
    EXPECT_EQ(session.archive().earlierItems.size(), 360u);
    EXPECT_TRUE(session.archive().hasMoreEarlier);
    compactionSettled(session.loadEarlier(60));
    EXPECT_EQ(session.archive().earlierItems.front().id(), "r0");
    EXPECT_FALSE(session.archive().hasMoreEarlier);

    // The argument is the number of rows to keep, not to drop: of 380 loaded rows the newest 200
    // stay, so the front becomes r180. The rest are still archived, hence the flag turns true
    // again.
    session.dropEarlier(200);
    EXPECT_EQ(session.archive().earlierItems.front().id(), "r180");
    EXPECT_TRUE(session.archive().hasMoreEarlier);
    // A negative count acts as zero and empties the list.
    session.dropEarlier(-5);
    EXPECT_TRUE(session.archive().earlierItems.empty());

    // A page that arrives after the person moved to another thread is dropped.
    HarnessSession& other = registered();
    HarnessSession::select(session.id, projectID);
    // Kept pending so that the selection changes before the page is delivered.
    QFuture<void> page = session.loadEarlier(60);
    HarnessSession::select(other.id, projectID);
    compactionSettled(page);
    EXPECT_TRUE(session.archive().earlierItems.empty());

    // A conversation with nothing archived has nothing to page.
    HarnessSession& fresh = conversation(5);
    compactionSettled(fresh.loadEarlier(60));
    EXPECT_TRUE(fresh.archive().earlierItems.empty());
}

TEST_F(HarnessCompaction, TheOfferFollowsTheThresholdAndTheSnooze)
{
    // One row short of the limit of 400; the row appended below reaches it exactly, which is
    // enough.
    HarnessSession& session = conversation(399);
    EXPECT_FALSE(session.compactionOffer());
    session.appendItem(HarnessItem(QStringLiteral("r399"), HarnessItem::Kind::assistant));
    EXPECT_TRUE(session.compactionOffer());

    // Planted to show that snoozing also clears the session's message.
    CompactActivity::shared().setMessage(session.id, QStringLiteral("Old news"));
    session.snoozeCompaction();
    EXPECT_FALSE(CompactActivity::shared().messages().contains(session.id));
    std::vector<HarnessItem> grown = session.items();
    for (HarnessItem& row : compactionTurns(400, 600))
        grown.push_back(row);
    // 600 rows are well over the limit, so only the snooze can be holding the offer back.
    session.setItems(grown);
    EXPECT_FALSE(session.compactionOffer()) << "30 minutes have not passed";

    // A compaction ends the snooze: the offer is back once the threshold is met.
    ASSERT_TRUE(compactionSettled(session.compactTranscript(120)));
    // Snoozed or not, 120 rows are below the limit. The 280 added next bring the count to exactly
    // 400, and the offer returns without any time having passed.
    EXPECT_FALSE(session.compactionOffer());
    grown = session.items();
    for (HarnessItem& row : compactionTurns(600, 880))
        grown.push_back(row);
    session.setItems(grown);
    EXPECT_TRUE(session.compactionOffer());

    // Same limit of 400 rows with both flags off; the 400 rows still meet it, so it is the flags
    // that withdraw the offer.
    CompactionThreshold::setCurrent(CompactionThreshold {400, 1500000, false, false});
    EXPECT_FALSE(session.compactionOffer()) << "offers switched off";
}

TEST_F(HarnessCompaction, WhetherCompactionIsShownAndWhyItCannotRun)
{
    HarnessSession& design = conversation(500);
    design.isDesignAgent = true;
    EXPECT_FALSE(design.showsCompaction());
    // Hiding the action is not the only guard: calling it directly on a design agent also fails
    // with a message.
    EXPECT_FALSE(compactionSettled(design.performCompact(120)));
    EXPECT_EQ(compactionMessage(design), "Compaction is unavailable for this conversation.");
    HarnessSession& closed = conversation(500);
    closed.isClosed = true;
    EXPECT_FALSE(closed.showsCompaction());

    // Already compacted and nothing new: the engine's context may still be, with a session id.
    HarnessSession& session = conversation(500);
    ASSERT_TRUE(compactionSettled(session.compactTranscript(120)));
    EXPECT_EQ(session.compactUnavailableReason(), "There are not enough completed turns to compact yet.");
    // The row count has not changed; having a session id is what removes the reason.
    session.setClaudeSessionID(QStringLiteral("0b6f5c1e-2a4d-4c8e-9f10-1234567890ab"));
    EXPECT_EQ(session.compactUnavailableReason(), std::nullopt);
    // A running turn is still a reason of its own, even when there is something to compact.
    session.setBusy(true);
    EXPECT_EQ(session.compactUnavailableReason(), "Wait for this turn to finish, then compact again.");
    session.setBusy(false);
}

TEST_F(HarnessCompaction, ThePersonsCompactionRunsOnceAtATime)
{
    HarnessSession& session = conversation(500);
    CompactActivity::shared().setMessage(session.id, QStringLiteral("Earlier failure"));
    // The running mark is set and the old message cleared before the call returns, so both can be
    // checked without waiting.
    QFuture<bool> first = session.performCompact(120);
    EXPECT_TRUE(CompactActivity::shared().compacting().contains(session.id));
    EXPECT_FALSE(CompactActivity::shared().messages().contains(session.id)) << "a new run clears the old message";
    // A fresh message, so that the second press can be shown to leave it alone. compactTranscript,
    // by contrast, reports that compaction is already in progress.
    CompactActivity::shared().setMessage(session.id, QStringLiteral("First run's"));
    EXPECT_FALSE(compactionSettled(session.performCompact(120))) << "a second press returns at once";
    EXPECT_EQ(compactionMessage(session), "First run's");
    EXPECT_TRUE(compactionSettled(first));
    EXPECT_FALSE(CompactActivity::shared().compacting().contains(session.id));
    EXPECT_EQ(session.items().size(), 120u);
    EXPECT_EQ(compactionMessage(session), "First run's") << "the engine step adds nothing once a record exists";
}

TEST_F(HarnessCompaction, AnArchiveCheckedWithoutARecordSaysSo)
{
    HarnessSession& session = conversation(0);
    session.archiveSession(false);
    archive().archiveCompacted(uuidText(session.id), compactionTurns(0, 40), std::nullopt);
    // Twenty live rows are too few to move, but because rows are already archived the run counts
    // as a successful check. With an empty archive the same shortage is a refusal.
    session.setItems(compactionTurns(40, 60));
    EXPECT_TRUE(compactionSettled(session.performCompact(120)));
    EXPECT_EQ(compactionMessage(session), "Transcript checked. Nothing to compact yet.");
    EXPECT_FALSE(session.archive().compaction);
}

TEST_F(HarnessCompaction, AutomaticCompactionWaitsForItsSettingAndOneHundredRows)
{
    HarnessSession& session = conversation(500);
    // The default threshold leaves automatic compaction off, so 500 rows stay put although they
    // would be enough.
    EXPECT_FALSE(compactionSettled(session.compactAutomaticallyIfNeeded(CompactionThreshold {})));
    EXPECT_EQ(session.items().size(), 500u) << "automatic compaction is off by default";
    EXPECT_TRUE(compactionSettled(session.compactAutomaticallyIfNeeded(CompactionThreshold {400, 1500000, true, true})));
    EXPECT_EQ(session.items().size(), 120u);

    // After an attempt at 500 root rows: refused from 500 to 599.
    const QUuid other = QUuid::createUuid();
    // An attempt blocks the next until 100 more rows have come, here at 600. Counts below 500 are
    // allowed, since the conversation has shrunk since that attempt.
    CompactActivity::shared().noteAutomaticAttempt(other, 500);
    for (const auto& [rows, allowed] : {std::pair {0, true}, {499, true}, {500, false}, {599, false}, {600, true}})
        EXPECT_EQ(CompactActivity::shared().shouldAttemptAutomatic(other, rows), allowed) << rows;
}

TEST_F(HarnessCompaction, AMirrorIsCompactedByItsHost)
{
    // A host whose capabilities are not known yet, then one that is gone.
    RemoteSessionBinding unknownHost;
    // A binding that has not read its capabilities is treated like a host that cannot compact.
    // Having no binding at all gives a different reason, the request to reconnect.
    HarnessSession& older = conversation(30);
    auto olderLink = std::make_shared<NullRemoteLink>();
    olderLink->binding = &unknownHost;
    older.remoteLink = olderLink;
    EXPECT_FALSE(compactionSettled(older.performCompact(120)));
    EXPECT_EQ(compactionMessage(older), "This server does not support compaction. Update hostd and reconnect.");
    olderLink->binding = nullptr;
    EXPECT_EQ(older.compactUnavailableReason(), "Reconnect to the server to compact this conversation.");

    HarnessSession& mirror = mirrorOf(30, QStringList {"compaction"});
    // A hand-off without "compacted" counts; the rows come again from the host.
    daemon.answer(compactPath(mirror),
                  {{200, R"({"handoff":true,"compaction":{"archivedCount":400,"summary":"On the host"}})"},
                   {200, R"({"compacted":false})"},
                   {503, R"({"error":{"code":"busy","message":"The host is busy."}})"},
                   {200, R"([1,2])"}});
    // These ten rows replace the mirror's 30 once the host has accepted. The four queued replies
    // are used up in order, one for each performCompact call below.
    binding.hostRows = compactionTurns(400, 410);
    EXPECT_TRUE(compactionSettled(mirror.performCompact(120)));
    // Fatal on failure because the next lines take the front of this list.
    ASSERT_EQ(daemon.requestsFor(compactPath(mirror)).size(), 1u);
    EXPECT_EQ(daemon.requestsFor(compactPath(mirror)).front().request.method, "POST");
    EXPECT_TRUE(daemon.requestsFor(compactPath(mirror)).front().request.body.isEmpty()) << "no body";
    EXPECT_EQ(mirror.archive().compaction->summary, "On the host");
    EXPECT_EQ(mirror.items().size(), 10u);
    // The record says 400 archived rows and the link 450; the larger number wins.
    mirror.remoteLink->archivedRows = 450;
    EXPECT_EQ(mirror.archivedRowCount(), 450) << "the host's count when it is larger";

    // A successful HTTP reply is not enough: the body has to report a compaction or a hand-off.
    EXPECT_FALSE(compactionSettled(mirror.performCompact(120)));
    EXPECT_EQ(compactionMessage(mirror),
              "The server did not compact this conversation. There may not be enough completed turns yet.");
    EXPECT_FALSE(compactionSettled(mirror.performCompact(120)));
    EXPECT_TRUE(compactionMessage(mirror).startsWith("Could not compact on the server: ")) << compactionMessage(mirror).toStdString();
    // The last reply is valid JSON but an array rather than an object, and is reported as a
    // mismatch between host and app.
    EXPECT_FALSE(compactionSettled(mirror.performCompact(120)));
    EXPECT_EQ(compactionMessage(mirror), "Could not compact on the server: The host daemon answered with something other than a session: its version may not match this app's. Update it in Settings \u25b8 Hosts.");

    // The offer of a mirror also counts the rows the host reports.
    EXPECT_FALSE(mirror.compactionOffer());
    // The mirror's own rows are far below the limit, so it is the host's count of 400 that brings
    // the offer.
    mirror.remoteLink->itemCount = 400;
    EXPECT_TRUE(mirror.compactionOffer());
}

TEST_F(HarnessCompaction, AMirrorPagesEarlierRowsFromItsHost)
{
    HarnessSession& mirror = mirrorOf(3, QStringList {"compaction"});
    // With the flag for earlier rows unset, the call finishes without asking the host.
    compactionSettled(mirror.loadEarlier(60));
    EXPECT_TRUE(binding.asked.isEmpty()) << "the host holds nothing older";

    // Older rows before the first live row; one the mirror shows already is left out.
    mirror.setHasMoreEarlier(true);
    // The page holds r-3 to r0, and r0 is already the mirror's first live row, so three rows are
    // added.
    binding.page = {.rows = compactionTurns(-3, 1), .hasMore = true};
    compactionSettled(mirror.loadEarlier(60));
    // The request names the oldest row the mirror has. That is the live r0 at first, and r-3 once
    // earlier rows are loaded.
    EXPECT_EQ(binding.asked, QStringList {"r0/60"});
    EXPECT_EQ(compactionIDs(mirror.archive().earlierItems), (QStringList {"r-3", "r-2", "r-1"}));
    EXPECT_TRUE(mirror.archive().hasMoreEarlier);
    binding.page = {};
    // The host claims there is more but sends no rows. Believing it would repeat the same request
    // without end.
    binding.page.hasMore = true;
    compactionSettled(mirror.loadEarlier(60));
    EXPECT_EQ(binding.asked.last(), "r-3/60");
    EXPECT_FALSE(mirror.archive().hasMoreEarlier) << "an empty page ends the paging";

    // Keeps only the newest earlier row, r-1. Turning the flag back on is also what lets the next
    // call reach the host and meet the failure.
    mirror.dropEarlier(1);
    EXPECT_TRUE(mirror.archive().hasMoreEarlier) << "dropped rows can come again";
    binding.pageFailure = QStringLiteral("The host is unreachable.");
    // The failure does not show in the future here; it appears as an error note at the end of the
    // conversation.
    compactionSettled(mirror.loadEarlier(60));
    ASSERT_FALSE(mirror.items().empty());
    EXPECT_EQ(mirror.items().back().kind(), HarnessItem::Kind::note);
    EXPECT_TRUE(mirror.items().back().isError());
}
