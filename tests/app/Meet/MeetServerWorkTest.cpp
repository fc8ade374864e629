// Work for a project on a server goes to its host daemon, in three requests,
// and only while the host is live and its conversations are known.
#include "app/Harness/Session/RemoteSessionLoading.h"
#include "app/Meet/MeetWork.h"
#include "core/Host/HostdProjectRoles.h"
#include "tests/app/Registry/ConnectedHost.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Every test gets a project that already passes both conditions for starting work: SetUp puts it
// on the host's binding and marks its conversations as known. A test then either takes one
// condition away or scripts the daemon's replies, calls start(), and reads back what the daemon
// was asked.
class MeetServerWork : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The callback reads the member when it is called, so the binding reports the project as
        // it is at that moment.
        host.binding.projects = [this] { return std::vector<Project> {project}; };
        RemoteSessionLoading::state(project.id).knowsList = true;
    }

    Json start()
    {
        // The reply comes through the event loop, so it is waited for. On a timeout the test fails
        // and gets a null Json, because result() on an unfinished future would block.
        QFuture<Json> reply = MeetWork::start(command, project);
        EXPECT_TRUE(waitUntil([&] { return reply.isFinished(); }));
        return reply.isFinished() ? reply.result() : Json();
    }
    QString target(const HostdRoute& route) const { return route.target(); }

    ConnectedHost host;
    Project project = serverProject();
    Json command {{"project", uuidText(project.id).toStdString()}, {"name", "Login check"}, {"prompt", "Task: x"},
        {"kind", "build"}};
    // Members are initialised in the order they are declared: project comes before command and
    // this target, and this target before rolesTarget, which is built from it.
    const QString registerTarget = QStringLiteral("/projects/") + uuidText(project.id);
    const QString rolesTarget = registerTarget + QStringLiteral("/roles");
    const QString startTarget = QStringLiteral("/mirovanti/thread/start");
};

} // namespace

TEST_F(MeetServerWork, AnOfflineOrLoadingServerIsAskedNothing)
{
    const Json offline {{"error", "The server is offline or its conversations are still loading."}};
    // One entry breaks one condition, and the loop puts all three back afterwards, so a round
    // shows that its condition alone is enough to refuse.
    const std::vector<std::function<void()>> breakIt {
        [&] { host.binding.active = false; },
        [&] { ASSERT_TRUE(host.events.drop()); },
        [&] { RemoteSessionLoading::state(project.id).knowsList = false; },
    };
    for (size_t i = 0; i < breakIt.size(); ++i) {
        breakIt[i]();
        EXPECT_EQ(start(), offline) << i;
        host.binding.active = true;
        ASSERT_TRUE(host.events.open());
        RemoteSessionLoading::state(project.id).knowsList = true;
    }
    // Checked after the last round, so these two cover all three refusals.
    EXPECT_TRUE(host.daemon.requestsFor(registerTarget).empty());
    EXPECT_TRUE(host.daemon.requestsFor(startTarget).empty());
}

TEST_F(MeetServerWork, ALiveServerRegistersPushesTheRosterStartsAndReloads)
{
    const QString started = uuidText(QUuid::createUuid());
    host.daemon.answer(registerTarget, {{200, R"({"id":"x"})"}});
    host.daemon.answer(rolesTarget, {{200, "null"}});
    host.daemon.answer(startTarget, {{200, QByteArray(R"({"started":")") + started.toUtf8() + R"(","name":"X"})"}});
    const QString sessionsTarget = registerTarget + QStringLiteral("/sessions");
    host.daemon.answer(sessionsTarget, {{200, "[]"}});

    EXPECT_EQ(start(), (Json {{"started", started.toStdString()}, {"name", "X"}}));
    QStringList order;
    // Other traffic, such as the read of the sessions, may fall between the three requests. A path
    // ending in /sessions matches none of the suffixes and is left out of the order.
    for (const QString& route : host.routes())
        if (route.endsWith(registerTarget) || route.endsWith(rolesTarget) || route.endsWith(startTarget))
            order << route;
    EXPECT_EQ(order, (QStringList {QStringLiteral("PUT ") + registerTarget, QStringLiteral("PUT ") + rolesTarget,
                         QStringLiteral("POST ") + startTarget}));
    EXPECT_EQ(host.lastBody(registerTarget),
        (Json {{"name", "server app"}, {"origin", "project"}, {"path", "/srv/app"}}));
    EXPECT_EQ(host.lastBody(startTarget), command);
    // start() can finish before the sessions are read again, so this request is waited for.
    EXPECT_TRUE(waitUntil([&] { return !host.daemon.requestsFor(sessionsTarget).empty(); }))
        << "the project's remote sessions are read again";
}

TEST_F(MeetServerWork, AFailingRequestEndsTheStart)
{
    host.daemon.answer(registerTarget, {{200, "{}"}});
    // Registering succeeds and the roster is refused, so the failure falls in the middle of the
    // sequence.
    host.daemon.refuse(HostdRoutes::setProjectRoles(project.id, HostdProjectRoles {}), HostError::notFound(QStringLiteral("no such project")));
    const Json reply = start();
    ASSERT_TRUE(reply.contains("error")) << reply.dump();
    EXPECT_FALSE(reply["error"].get<std::string>().empty());
    // One request means that the refused roster was not sent again.
    EXPECT_EQ(host.daemon.requestsFor(rolesTarget).size(), 1u);
    EXPECT_TRUE(host.daemon.requestsFor(startTarget).empty());
}
