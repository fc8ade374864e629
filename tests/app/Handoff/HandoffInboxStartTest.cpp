// The inbox opens an accepted hand-off's thread through the agents' thread start: the checkout it is made
// from is read on the host layer's pool, so the window's thread never waits on git or the project's files.

#include "tests/app/Handoff/HandoffSenderFixture.h"

#include "app/Handoff/HandoffInbox.h"
#include "core/Host/HostFiles.h"
#include "tests/support/QueuedWork.h"

#include <QFileInfo>

using namespace mirovanti;
using namespace mirovanti::test;

using HandoffInboxStart = HandoffSenderFixture;

TEST_F(HandoffInboxStart, TheThreadOpensAtTheCommitOnceTheCheckoutIsReadOffTheWindowsThread)
{
    const QString head = git({"rev-parse", "HEAD"});
    HandoffInbox inbox(project, *RepoIdentity::cached(project.path), service);
    Handoff handoff;
    handoff.id = "h1";
    handoff.threadName = "Fix login";
    handoff.kind = "build";
    const std::vector<HarnessSession*> before = HarnessSession::conversations(projectID);

    std::optional<ThreadPoolHold> held(std::in_place, HostFiles::waitingPool());
    QFuture<void> opened = inbox.openThread(handoff, head, "Goal: fix the login.");
    ASSERT_TRUE(waitForQueuedCalls()) << "the event loop turns while the checkout waits to be read";
    EXPECT_FALSE(opened.isFinished()) << "opened before the checkout was read";
    EXPECT_EQ(HarnessSession::conversations(projectID), before) << "a thread opened before the checkout was read";
    ASSERT_TRUE(held->release());
    held.reset();

    ASSERT_TRUE(waitUntil([&] { return opened.isFinished(); }, turnGuard));
    EXPECT_NO_THROW(opened.waitForFinished());
    HarnessSession* thread = nullptr;
    for (HarnessSession* conversation : HarnessSession::conversations(projectID))
        if (conversation->name() == QStringLiteral("Fix login"))
            thread = conversation;
    ASSERT_TRUE(thread);
    const QString checkout = thread->engineFolder() + "/workspace/checkout";
    ASSERT_TRUE(QFileInfo::exists(checkout + "/.git"));
    EXPECT_EQ(git({"rev-parse", "HEAD"}, checkout), head);
}
