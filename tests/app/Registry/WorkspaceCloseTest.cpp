// What a closing conversation releases, which worktrees every clean-up must
// spare, and the release of idle engine processes.

#include "tests/app/Registry/RegistryFixture.h"

#include "core/Models/AppPaths.h"
#include "core/Sessions/SessionArchive.h"

using namespace mirovanti;
using namespace mirovanti::test;

using WorkspaceClose = RegistryFixture;

namespace {

// Builds the path a conversation's checkout would have from its id alone. This lets a test ask
// about conversations that exist only as stored records and have no live object to query.
QString checkoutOfConversation(const QUuid& id)
{
    return AppPaths::support("engine/" + uuidText(id), true) + "/workspace/checkout";
}

} // namespace

TEST_F(WorkspaceClose, StoredConversationsOfUnopenedProjectsAreProtected)
{
    const QUuid stored = QUuid::createUuid();
    const QUuid alsoStored = QUuid::createUuid();
    // None of these projects is opened, so their worktrees can be protected only by reading the
    // stored lists straight from the settings. The record with a number as its id sits between two
    // good ones to show that the scan goes on after it.
    storeList(QUuid::createUuid(), list({record(stored), R"({"id":7})", record(alsoStored)}));
    // Two more projects hold values that are no list at all, one cut-off JSON text and one string.
    // Neither may stop the scan, or a clean-up could remove checkouts that other projects still
    // use.
    Defaults::standard().setValue("harnessConversations." + uuidText(QUuid::createUuid()), QByteArray("[{"));
    Defaults::standard().setValue("harnessConversations." + uuidText(QUuid::createUuid()), QStringLiteral("text"));

    const QSet<QString> paths = HarnessSession::protectedWorktreePaths();
    EXPECT_TRUE(paths.contains(checkoutOfConversation(stored)));
    EXPECT_TRUE(paths.contains(checkoutOfConversation(alsoStored))) << "a bad record beside it hides nothing";

    // A live conversation protects its own checkout and the folder it works in.
    const Project project = localProject();
    HarnessSession& live = HarnessSession::session(project);
    const QSet<QString> withLive = HarnessSession::protectedWorktreePaths();
    EXPECT_TRUE(withLive.contains(checkoutOfConversation(live.id)));
    EXPECT_TRUE(withLive.contains(project.path));
}

TEST_F(WorkspaceClose, ASharedWorkerIsArchivedAndStoppedWithoutAClean)
{
    const Project project = localProject();
    HarnessSession& owner = HarnessSession::session(project);
    // Three workers ask one question each, and the one to be closed is in the middle. Removing its
    // question must leave "First?" before "Second?".
    HarnessSession& worker = HarnessSession::open(project, owner.id, false);
    HarnessSession& before = HarnessSession::open(project, owner.id, false);
    HarnessSession& after = HarnessSession::open(project, owner.id, false);
    worker.chooseWorkspace(false);
    ASSERT_EQ(worker.workspaceMode(), HarnessSession::WorkerWorkspaceMode::shared);
    owner.threadHumanQuestions.capture(before.id, "Before", std::nullopt, "First?", "b1");
    owner.threadHumanQuestions.capture(worker.id, "Worker", std::nullopt, "Which one?", "w1");
    owner.threadHumanQuestions.capture(after.id, "After", std::nullopt, "Second?", "a1");
    // The id is copied before closing so that the checks below do not have to go through a
    // reference to a conversation that has just been closed.
    const QUuid workerID = worker.id;

    HarnessSession::close(workerID, project.id);
    EXPECT_TRUE(HarnessSession::closingWorktrees().isEmpty()) << "a shared worker has no worktree";
    QStringList left;
    for (const auto& entry : owner.threadHumanQuestions.entries())
        left << entry.question;
    EXPECT_EQ(left, (QStringList {"First?", "Second?"})) << "its questions go, the others keep their order";
    const SessionArchive& archive = SessionArchive::store(project.id, project.path);
    const auto record = std::find_if(archive.records().begin(), archive.records().end(),
                                     [&](const SessionRecord& r) { return r.id == uuidText(workerID); });
    ASSERT_NE(record, archive.records().end());
    // Closing keeps the conversation's record in the archive and marks it as closed; the record is
    // looked up by the upper-case text of its id.
    EXPECT_TRUE(record->isClosed);
}

TEST_F(WorkspaceClose, AWorkerWithoutAWorkspaceFolderIsCleanedWithoutANote)
{
    const Project project = localProject();
    HarnessSession& owner = HarnessSession::session(project);
    HarnessSession& worker = HarnessSession::open(project, owner.id, false);
    const QString checkout = checkoutOfConversation(worker.id);
    // Closing takes effect in two steps: isClosed is set at once, while the clean-up runs on in
    // the background. Until that has finished, the checkout must stay in the protected set, or
    // another clean-up could work on the same folder.
    worker.closeWorkspace();
    EXPECT_TRUE(worker.isClosed);
    EXPECT_TRUE(HarnessSession::protectedWorktreePaths().contains(checkout)) << "protected while it is removed";
    ASSERT_TRUE(waitUntil([&] { return worker.workspaceCleanup().isFinished(); }));
    EXPECT_FALSE(HarnessSession::closingWorktrees().contains(checkout));
    EXPECT_TRUE(owner.items().empty()) << "nothing was kept, nothing is said";
}

TEST_F(WorkspaceClose, IdleReleaseVisitsEveryConversationAndReleasesNoneTooEarly)
{
    HarnessSession::reclaimIdleProcesses(QDateTime::currentDateTimeUtc()); // nobody: nothing
    const Project project = localProject();
    HarnessSession& session = HarnessSession::session(project);
    session.send("hello", false, false);
    // Idle alone is not enough to test the release: the turn must have ended, which starts the
    // waiting time, and an engine process must still be there to be released.
    ASSERT_TRUE(waitUntil([&] { return idle(session) && session.hasEndedTurn() && session.processID(); }));
    // Taken after the turn has ended, so slightly more time has passed than the offset says. With
    // an end 0.3 s earlier, the first call sees 899.3 s, still below 900, and the second sees
    // 901.3 s and releases the process.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    HarnessSession::reclaimIdleProcesses(now.addSecs(899));
    EXPECT_TRUE(session.processID()) << "its turn ended less than 900 s before";
    HarnessSession::reclaimIdleProcesses(now.addSecs(901));
    EXPECT_FALSE(session.processID());
}
