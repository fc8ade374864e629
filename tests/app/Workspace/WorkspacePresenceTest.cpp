// A team project's pane keeps the project's presence connection.
#include "tests/app/Workspace/WorkspaceFixture.h"

#include "app/Harness/Session/HarnessSession.h"
#include "app/Team/TeamPresence.h"
#include "tests/support/FakeTeamService.h"

#include <QDir>

using namespace mirovanti;

namespace {

// Follows the presence connection of a project with a team id from its opening to its close,
// against a fake team service. One test lets the pane on screen open it and then takes the team id
// away; the other asks the service for the presence without a pane, makes a claim and removes the
// project from the store. Both expect the presence to be forgotten and the socket to close with
// code 1000.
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
    // Still the first connection: losing the team closed it and opened no other.
    EXPECT_EQ(service.connections.size(), 1u);
}

} // namespace

namespace {

TEST_F(WorkspacePresence, ARemovedProjectReleasesItsClaimsAndClosesItsSocket)
{
    HarnessSession::follow(store);
    ASSERT_TRUE(QDir().mkpath(folder()));
    test::FakeTeamService::makeRepository(folder());
    Project project = makeProject(shells(1));
    project.teamID = QStringLiteral("T");
    store.setProjects({ project });
    test::FakeTeamService service;
    TeamPresence* presence = service.presenceOf(projectID, folder());
    ASSERT_TRUE(presence);
    // The claim below is held by a random id that belongs to no session of this test, so the hook
    // vouches for every holder.
    TeamPresence::hooks().isAlive = [](const QUuid&) { return true; };
    presence->claim(QStringLiteral("src/a.c"), QUuid::createUuid(), QStringLiteral("Parser"), QStringLiteral("build"));
    // The claim has to arrive before the project goes, so that the second message can be told
    // apart as the release.
    ASSERT_TRUE(test::waitUntil([&] { return service.connections.back()->received.size() == 1; }));

    store.removeProject(projectID);
    EXPECT_FALSE(TeamPresence::existing(projectID));
    ASSERT_TRUE(test::waitUntil([&] { return service.connections.back()->closeCode.has_value(); }));
    EXPECT_EQ(*service.connections.back()->closeCode, 1000);
    ASSERT_EQ(service.connections.back()->received.size(), 2);
    EXPECT_TRUE(service.connections.back()->received.last().contains(R"("type":"release")"));
    TeamPresence::hooks().isAlive = {};
}

} // namespace
