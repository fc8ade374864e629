// The header's git count and the Changes card's count follow an agent's turn
// in their folder, with nobody pressing refresh.

#include "tests/app/Worktrees/WorktreeFixture.h"

#include "app/Changes/ChangesModel.h"
#include "app/Store/GitStatusModel.h"
#include "app/Store/ProjectStore.h"

using namespace mirovanti;
using namespace mirovanti::test;

using ChangesTurnEnd = WorktreeFixture;

// Takes a baseline from both counters, runs one turn that leaves one new file, then polls until
// each counter is exactly one higher.
TEST_F(ChangesTurnEnd, AfterATurnThatAddsAFileTheHeaderAndTheCardBothCountOneMore)
{
    Project project;
    project.id = projectID;
    project.name = "project";
    project.path = projectPath();
    ChangesModel& card = ChangesModel::model(project, projectPath());
    // The card has to finish a refresh before its size is read as the baseline, or cardBefore
    // could come from a list not yet loaded.
    ASSERT_TRUE(finished(card.refresh()));
    GitStatusModel header(std::make_shared<HostGitRunner>(ProjectStore::host(project)));
    header.track(projectPath(), std::make_shared<HostGitRunner>(ProjectStore::host(project)));
    ASSERT_TRUE(waitUntil([&] { return header.snapshot().has_value(); }));
    const std::size_t cardBefore = card.files().size();
    const int headerBefore = header.snapshot()->changedFiles;
    EXPECT_EQ(int(cardBefore), headerBefore) << "one count";

    HarnessSession& session = registered();
    // The file is on disk before the message goes, so the folder has already changed when the turn
    // ends.
    writeFile(projectPath() + "/added-by-the-agent.txt", "new\n"); // the turn's edit
    session.send("add a file", false, false);
    // Being idle does not prove that a turn ran, so hasEndedTurn is required as well.
    ASSERT_TRUE(waitUntil([&] { return idle(session) && session.hasEndedTurn(); }, turnGuard));
    EXPECT_TRUE(waitUntil([&] { return card.files().size() == cardBefore + 1; })) << card.files().size();
    EXPECT_TRUE(waitUntil([&] { return header.snapshot() && header.snapshot()->changedFiles == headerBefore + 1; }));
}
