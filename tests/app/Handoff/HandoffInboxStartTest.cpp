// The inbox opens an accepted hand-off's thread through the agents' thread start: the thread's worktree is made
// at the sent commit on the host layer's pool, in the folder of the id the thread then opens with, so the
// window's thread never waits on git and no card stands to be sent into before its worktree does.

#include "tests/app/Handoff/HandoffSenderFixture.h"

#include "app/Handoff/HandoffInbox.h"
#include "core/Host/HostFiles.h"
#include "tests/support/QueuedWork.h"

#include <QFileInfo>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

class HandoffInboxStart : public HandoffSenderFixture {
protected:
    static Handoff fixLogin()
    {
        Handoff handoff;
        handoff.id = "h1";
        handoff.threadName = "Fix login";
        handoff.kind = "build";
        return handoff;
    }

    HarnessSession* handedThread() const
    {
        for (HarnessSession* conversation : HarnessSession::conversations(projectID))
            if (conversation->name() == QStringLiteral("Fix login"))
                return conversation;
        return nullptr;
    }
};

} // namespace

TEST_F(HandoffInboxStart, TheThreadOpensAtTheCommitOnceItsWorktreeIsMadeOffTheWindowsThread)
{
    const QString head = git({"rev-parse", "HEAD"});
    HandoffInbox inbox(project, *RepoIdentity::cached(project.path), service);
    const std::vector<HarnessSession*> before = HarnessSession::conversations(projectID);

    ThreadPoolHold held(HostFiles::waitingPool());
    QFuture<void> opened = inbox.openThread(fixLogin(), head, "Goal: fix the login.");
    ASSERT_TRUE(waitForQueuedCalls()) << "the event loop turns while the worktree waits to be made";
    EXPECT_FALSE(opened.isFinished()) << "opened before the worktree was made";
    EXPECT_EQ(HarnessSession::conversations(projectID), before) << "a thread opened before its worktree was made";
    EXPECT_EQ(worktrees().size(), 1) << "the worktree was made on the window's thread";

    // The pool makes the worktree while the window's thread runs none of its events: no thread stands yet.
    held.open();
    ASSERT_TRUE(HostFiles::waitingPool().waitForDone(eventTimeoutMs));
    const QStringList made = worktrees();
    ASSERT_EQ(made.size(), 2) << "the worktree is not made on the pool";
    EXPECT_EQ(HarnessSession::conversations(projectID), before) << "a thread opened before its worktree was made";
    ASSERT_TRUE(held.release());

    ASSERT_TRUE(waitUntil([&] { return opened.isFinished(); }, turnGuard));
    EXPECT_NO_THROW(opened.waitForFinished());
    HarnessSession* thread = handedThread();
    ASSERT_TRUE(thread);
    const QString checkout = thread->engineFolder() + "/workspace/checkout";
    EXPECT_EQ(QFileInfo(made.at(1)).canonicalFilePath(), QFileInfo(checkout).canonicalFilePath())
        << "the thread opened under another id than the folder its worktree was made in";
    ASSERT_TRUE(QFileInfo::exists(checkout + "/.git"));
    EXPECT_EQ(git({"rev-parse", "HEAD"}, checkout), head);
}

// The inbox, or the project, may go while the worktree is made: no thread opens for it, and the worktree goes.
TEST_F(HandoffInboxStart, AnInboxOrAProjectGoneMeanwhileGetsNoThreadAndItsWorktreeGoes)
{
    const QString head = git({"rev-parse", "HEAD"});
    const struct {
        const char* name;
        bool inboxGoes;
        QString refusal;
    } cases[] = {
        {"the inbox goes", true, {}},
        {"the project goes", false, "no project called \"" + project.name + "\""},
    };
    for (const auto& c : cases) {
        auto inbox = std::make_unique<HandoffInbox>(project, *RepoIdentity::cached(project.path), service);
        std::optional<ThreadPoolHold> held(std::in_place, HostFiles::waitingPool());
        QFuture<void> opened = inbox->openThread(fixLogin(), head, "Goal: fix the login.");
        ASSERT_TRUE(waitForQueuedCalls()) << c.name;
        if (c.inboxGoes)
            inbox.reset();
        else
            store->removeProject(projectID);
        held->open();
        ASSERT_TRUE(HostFiles::waitingPool().waitForDone(eventTimeoutMs)) << c.name;
        const QStringList made = worktrees();
        ASSERT_EQ(made.size(), 2) << c.name;
        ASSERT_TRUE(held->release());
        held.reset();

        ASSERT_TRUE(finished(opened)) << c.name;
        if (c.inboxGoes)
            EXPECT_TRUE(opened.isCanceled()) << c.name << ": nobody awaits it";
        else
            EXPECT_EQ(failure(opened), c.refusal) << c.name;
        EXPECT_FALSE(handedThread()) << c.name << ": a thread opened";
        EXPECT_TRUE(waitUntil([&] { return worktrees().size() == 1 && !QFileInfo::exists(made.at(1)); }))
            << c.name << ": the unused worktree stays";
    }
}
