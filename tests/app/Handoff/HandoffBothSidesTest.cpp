// Both sides of a hand-off against one team service: a thread sent by its
// owner appears in the teammate's inbox, opening it starts a thread through
// the real thread start at the sent commit, and the owner's watch hears of
// the acceptance.

#include "tests/app/Handoff/HandoffSenderFixture.h"

#include "app/Handoff/HandoffInbox.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Team/TeamPresence.h"
#include "tests/support/FakeTeamService.h"

using namespace mirovanti;
using namespace mirovanti::test;

using HandoffBothSides = HandoffSenderFixture;

TEST_F(HandoffBothSides, ASentThreadIsOpenedByTheTeammateAtItsCommit)
{
    FakeHandoffService team;
    team.serveApp();
    // One service serves both people and tells them apart by token: the sender's client below uses
    // "tok-ann", the inbox "tok".
    team.users = {{"tok-ann", "u-ann"}, {"tok", "u-mia"}};
    members = {member("u-mia", "editor", "Mia", std::nullopt)};
    // Replaces the sender's client with one that speaks as Ann. It captures the local service by
    // reference, so it is usable only while this test runs.
    sender->hooks.client = [&team](const QString& teamID, const QString&) -> std::shared_ptr<HandoffServing> {
        return std::make_shared<HandoffClient>(teamID, "tok-ann", QUrl(team.origin()));
    };
    // A short poll interval, so the owner's watch notices the acceptance within the test's wait.
    sender->hooks.acceptanceInterval = std::chrono::milliseconds(20);

    HarnessSession& thread = isolatedThread();
    prepare(thread, "u-mia");
    ASSERT_EQ(presented, 1) << thread.pendingContext.join("\n").toStdString();
    sender->setSummary("Goal: ship the login fix. Left: the redirect test.");
    sendAndWait();
    ASSERT_EQ(sender->failure(), std::nullopt);
    const QString head = sender->head();

    // The teammate's side: the same repository, signed in as Mia.
    TeamPresence::hooks().token = [] { return std::optional<QString>("tok"); };
    // This inbox comes from the registry, not from a direct construction, so it outlives the test
    // unless it is dropped at the end.
    HandoffInbox* inbox = HandoffInbox::inbox(project);
    ASSERT_TRUE(inbox);
    // Answers at once with a fixed name, which is how the sender's id u-ann turns into the "Ann"
    // expected below.
    inbox->memberNames = [](std::function<void(QHash<QString, QString>)> done) { done({{"u-ann", "Ann"}}); };
    inbox->notify = [](const Handoff&) {};
    // Nothing here calls refresh: the inbox has to find the hand-off by itself.
    ASSERT_TRUE(waitUntil([&] { return inbox->pending().size() == 1; }));
    const Handoff received = inbox->pending().front();
    EXPECT_EQ(received.fromName, "Ann");
    EXPECT_EQ(received.threadName, thread.title());

    // Accepting returns no session, so the new thread is found as the one conversation missing
    // from this earlier list.
    const std::vector<HarnessSession*> before = HarnessSession::conversations(projectID);
    QFuture<void> accepted = inbox->accept(received);
    ASSERT_TRUE(waitUntil([&] { return accepted.isFinished(); }, turnGuard));
    EXPECT_NO_THROW(accepted.waitForFinished()) << inbox->failure().value_or("").toStdString();
    EXPECT_TRUE(inbox->pending().isEmpty());

    HarnessSession* opened = nullptr;
    for (HarnessSession* conversation : HarnessSession::conversations(projectID))
        if (std::find(before.begin(), before.end(), conversation) == before.end())
            opened = conversation;
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->title(), thread.title());
    // The accept may end before the worktree is ready, so the workspace is waited for before its
    // path is used.
    ASSERT_TRUE(waitUntil([&] { return opened->isolatedWorkspace().has_value(); }, turnGuard));
    // HEAD of the new worktree must be the very commit the sender reported, not merely the same
    // branch.
    EXPECT_EQ(git({"rev-parse", "HEAD"}, opened->isolatedWorkspace()->path), head);
    ASSERT_TRUE(waitUntil([&] {
        for (const HarnessItem& item : opened->items())
            if (item.kind() == HarnessItem::Kind::user)
                return true;
        return false;
    }, turnGuard));
    // The wait above ensured that a user item exists, so the iterator can be dereferenced.
    const auto first = std::find_if(opened->items().begin(), opened->items().end(),
                                    [](const HarnessItem& item) { return item.kind() == HarnessItem::Kind::user; });
    // Only the beginning is compared, since the prompt may carry more after the summary.
    EXPECT_TRUE(first->text().startsWith("Goal: ship the login fix. Left: the redirect test."))
        << first->text().toStdString();

    // The owner's side hears of it at its next poll.
    ASSERT_TRUE(waitUntil([&] { return thread.pendingContext.contains("accepted by Mia"); }))
        << thread.pendingContext.join("\n").toStdString();

    // The registry, the token hook and the environment are process-wide. Asking for the inbox of a
    // project without a team drops the registered one, so it does not go on to poll a service that
    // ends with this test.
    Project gone = project;
    gone.teamID.reset();
    HandoffInbox::inbox(gone);
    TeamPresence::hooks().token = {};
    qunsetenv("MIROVANTI_TEAM_ORIGIN");
}
