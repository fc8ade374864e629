// The live status file of a project (who works in its folder now) and since
// when a project waits for the person.

#include "tests/support/NullRemoteLink.h"
#include "tests/app/Registry/RegistryFixture.h"

#include "app/Harness/Workspaces/DesignWorkspace.h"
#include "app/Store/ProjectStore.h"

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// The tests change conversations through the static functions of HarnessSession and then look at
// what a project's live file or waitingSince makes of them. Mirrors go in with insertRemote and
// out with removeRemote, and the file is read back from disk after each step, so a change counts
// only once it has been written. The waiting test works without the file: it sets the finish times
// by hand and passes a fixed now, which makes its limits exact to the second.
class LiveFiles : public RegistryFixture {
protected:
    // A file that can't be opened gives a null Json. That differs from an empty conversations
    // list, so a missing file fails the comparisons instead of passing for nobody working.
    static Json live(const QUuid& projectID)
    {
        QFile file(HarnessSession::liveFileURL(projectID));
        return file.open(QIODevice::ReadOnly) ? parseJson(file.readAll()) : Json();
    }
};

} // namespace

TEST_F(LiveFiles, OpenMirrorsAreListedAndEveryMirrorChangeRewritesTheFile)
{
    Project server;
    server.hostID = "h1";
    server.path = "/srv/app";
    const auto mirrorOf = [&](const QString& name) -> HarnessSession& {
        auto mirror = std::make_unique<HarnessSession>(QUuid::createUuid(), server, std::nullopt,
                                                       std::make_shared<NullRemoteLink>(server), std::nullopt);
        mirror->setName(name);
        // Ownership goes to the registry here; the test keeps only the reference it gets back and
        // hands that to removeRemote later.
        return HarnessSession::insertRemote(std::move(mirror), false);
    };
    HarnessSession& a = mirrorOf("Alpha");
    EXPECT_EQ(live(server.id), Json::parse(R"({"conversations": [{"id": ")" + uuidText(a.id).toStdString()
                                           + R"(", "name": "Alpha"}]})"))
        << "an open mirror works on the host without a process here";
    HarnessSession& b = mirrorOf("Beta");
    EXPECT_EQ(live(server.id)["conversations"].size(), 2u);
    HarnessSession::removeRemote(a);
    const Json left = live(server.id)["conversations"];
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]["id"], uuidText(b.id).toStdString());

    // An idle local conversation is nobody working.
    const Project local = localProject();
    HarnessSession::session(local);
    // Published by hand, so the expected empty list comes from a file that was written for this
    // project.
    HarnessSession::publishLive(local.id);
    EXPECT_EQ(live(local.id), Json::parse(R"({"conversations": []})"));
}

TEST_F(LiveFiles, AStaleFileOfAnEarlierRunIsGoneAfterTheClear)
{
    // No conversation is open under this id, so the clear has to find the file without one leading
    // to it.
    const QUuid earlier = QUuid::createUuid();
    QFile stale(HarnessSession::liveFileURL(earlier));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write(R"({"conversations":[{"id":"X","name":"gone"}]})");
    stale.close();
    HarnessSession::clearLiveFiles();
    EXPECT_FALSE(QFileInfo::exists(HarnessSession::liveFileURL(earlier)));
}

TEST_F(LiveFiles, AProjectWaitsSinceItsLatestFinishedTurnForFifteenMinutes)
{
    const Project project = localProject();
    HarnessSession& a = HarnessSession::session(project);
    HarnessSession& b = HarnessSession::open(project, std::nullopt, false);
    HarnessSession& busy = HarnessSession::open(project, std::nullopt, false);
    HarnessSession& meeting = HarnessSession::open(project, std::nullopt, false);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    a.finishedAt = now.addSecs(-300);
    b.finishedAt = now.addSecs(-100);
    busy.finishedAt = now.addSecs(-10);
    busy.setBusy(true);
    // Set a second time after setBusy, so this conversation surely holds a newer finish than b and
    // can be passed over only for being busy.
    busy.finishedAt = now.addSecs(-10);
    meeting.finishedAt = now.addSecs(-5);
    meeting.isMeeting = true;
    // The finishes lie 300, 100, 10 (busy) and 5 (meeting) seconds back. Busy conversations and
    // meetings don't count, so the latest of the rest is 100.
    EXPECT_EQ(HarnessSession::waitingSince(project.id, now), now.addSecs(-100));

    b.finishedAt.reset();
    // Fifteen minutes are 900 seconds and the limit itself is already too old: 899 still counts,
    // 900 gives nothing. With b reset, a is the only candidate left.
    a.finishedAt = now.addSecs(-899);
    EXPECT_EQ(HarnessSession::waitingSince(project.id, now), now.addSecs(-899));
    a.finishedAt = now.addSecs(-900);
    EXPECT_FALSE(HarnessSession::waitingSince(project.id, now));

    // A design chat of the project counts as well.
    auto design = std::make_shared<HarnessSession>(QUuid::createUuid(), project.path);
    design->isDesignAgent = true;
    design->designContext = WorkDesignContext(project.id, "local", project.path, QUuid::createUuid(), project.path);
    // a is past the limit by now, so an answer of 30 seconds can come from the design chat alone.
    design->finishedAt = now.addSecs(-30);
    DesignWorkspace::workspace(project.path, ProjectStore::host(project), project.id)
        .adoptRemote(design, *design->designContext->designID);
    EXPECT_EQ(HarnessSession::waitingSince(project.id, now), now.addSecs(-30));
    // The workspace comes from a static lookup and not from the fixture, so the chat is taken out
    // by hand.
    DesignWorkspace::removeRemote(*design);
}
