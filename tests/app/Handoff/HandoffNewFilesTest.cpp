// Nothing new reaches the shared remote unseen: files not yet in git wait
// for the person's approval before the hand-off commit is made and pushed.

#include "tests/app/Handoff/HandoffSenderFixture.h"

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

using HandoffNewFiles = HandoffSenderFixture;
using Change = HandoffChanges::Change;

} // namespace

TEST(HandoffChangesParse, ReadsPorcelainEntries)
{
    // The entries are separated by NUL bytes, so the length is given; without it the array would
    // end after " M a.txt". The 68 bytes include the last NUL.
    const QByteArray status(" M a.txt\0?? notes/plan.md\0R  new name.txt\0old name.txt\0A  added.txt\0", 68);
    EXPECT_EQ(HandoffChanges::parse(status),
              (QList<Change> {{"a.txt", false}, {"notes/plan.md", true}, {"new name.txt", false}, {"added.txt", false}}));
    EXPECT_TRUE(HandoffChanges::parse(QByteArray()).isEmpty());
    EXPECT_FALSE(HandoffChanges::anyNew({{"a.txt", false}}));
    EXPECT_TRUE(HandoffChanges::anyNew({{"a.txt", false}, {"b", true}}));
}

// The edit is not committed beforehand, so finding "two" on origin shows that the hand-off commit
// took it in without asking.
TEST_F(HandoffNewFiles, AChangedTrackedFileAloneAsksNothing)
{
    HarnessSession& thread = isolatedThread();
    writeFile(thread.isolatedWorkspace()->path + "/a.txt", "two\n");
    prepare(thread);
    EXPECT_TRUE(asked.isEmpty());
    ASSERT_EQ(presented, 1);
    EXPECT_EQ(git({"show", sender->head() + ":a.txt"}, origin()), "two");
}

TEST_F(HandoffNewFiles, NewFilesWaitForPushTheseFiles)
{
    HarnessSession& thread = isolatedThread();
    const QString checkout = thread.isolatedWorkspace()->path;
    writeFile(checkout + "/a.txt", "two\n");
    writeFile(checkout + "/notes/plan.md", "the plan\n");
    writeFile(checkout + "/build/out.o", "ignored\n");
    const QString head = git({"rev-parse", "HEAD"}, checkout);
    sender->start(thread, "u-ann", project);
    ASSERT_TRUE(waitUntil([&] { return !asked.isEmpty(); }, turnGuard));
    EXPECT_EQ(asked[0], (QList<Change> {{"a.txt", false}, {"notes/plan.md", true}})) << "ignored files never";
    // Asking must come before any commit or push, so both HEAD and origin are looked at while the
    // question is open.
    EXPECT_EQ(git({"rev-parse", "HEAD"}, checkout), head) << "nothing committed before the answer";
    EXPECT_EQ(git({"ls-remote", origin(), "refs/heads/handoff/*"}), "") << "nothing pushed before the answer";

    // The sender waits on the future of this promise, which needs both the result and the finish.
    approval->addResult(true);
    approval->finish();
    // Also ends when the sender gives up, so a failed preparation shows its note at once instead
    // of running out the wait.
    ASSERT_TRUE(waitUntil([&] { return presented == 1 || !sender->active(); }, turnGuard));
    ASSERT_EQ(presented, 1) << thread.pendingContext.join("\n").toStdString();
    EXPECT_EQ(git({"show", sender->head() + ":notes/plan.md"}, origin()), "the plan");
}

TEST_F(HandoffNewFiles, CancelEndsThePreparationWithNothingCommitted)
{
    HarnessSession& thread = isolatedThread();
    const QString checkout = thread.isolatedWorkspace()->path;
    writeFile(checkout + "/notes/plan.md", "the plan\n");
    // Marks the file as intended to be added: the index knows its name but not its content.
    // Cancelling must leave this entry as it was, which the comparison of the index checks.
    git({"add", "-N", "notes/plan.md"}, checkout);
    // A second file that git does not know at all, so there is surely something new to ask about.
    writeFile(checkout + "/notes/more.md", "more\n");
    const QString head = git({"rev-parse", "HEAD"}, checkout);
    const QString index = git({"diff", "--cached", "--name-status"}, checkout);
    sender->start(thread, "u-ann", project);
    ASSERT_TRUE(waitUntil([&] { return !asked.isEmpty(); }, turnGuard));
    approval->addResult(false);
    approval->finish();
    ASSERT_TRUE(waitUntil([&] { return !sender->active(); }, turnGuard));
    // A refusal ends like any failed preparation, with a note on the thread.
    EXPECT_EQ(thread.pendingContext.last(), "Hand-off failed: The new files were not approved for pushing.");
    EXPECT_EQ(presented, 0);
    EXPECT_EQ(git({"rev-parse", "HEAD"}, checkout), head);
    EXPECT_EQ(git({"diff", "--cached", "--name-status"}, checkout), index);
    EXPECT_EQ(git({"ls-remote", origin(), "refs/heads/handoff/*"}), "");
}
