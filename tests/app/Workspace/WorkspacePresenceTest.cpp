// A team project's pane keeps the project's presence connection.
#include "tests/app/Workspace/WorkspaceFixture.h"

#include "app/Team/TeamPresence.h"
#include "tests/support/FakeTeamService.h"

#include <QDir>

using namespace mirovanti;

namespace {

class WorkspacePresence : public test::WorkspaceFixture {};

TEST_F(WorkspacePresence, ATeamProjectOnScreenIsPresentUntilItLeavesTheTeam)
{
    ASSERT_TRUE(QDir().mkpath(folder()));
    test::FakeTeamService::makeRepository(folder());
    Project project = makeProject(shells(1));
    project.teamID = QStringLiteral("T");
    store.setProjects({ project });
    test::FakeTeamService service;
    service.signIn(projectID);
    show();
    ASSERT_TRUE(test::waitUntil([&] { return !service.connections.empty(); }));
    EXPECT_EQ(service.connections.back()->request.url().path(), "/teams/T/presence");
    ASSERT_TRUE(TeamPresence::existing(projectID));

    project.teamID.reset();
    store.setProjects({ project });
    ASSERT_TRUE(test::waitUntil([&] { return !TeamPresence::existing(projectID); })) << "forgotten without a team";
    EXPECT_TRUE(test::waitUntil([&] { return service.connections.back()->closeCode == 1000; }));
    EXPECT_EQ(service.connections.size(), 1u);
}

} // namespace
