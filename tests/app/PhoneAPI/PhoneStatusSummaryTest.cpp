/*
 * Asks a running server for its status summary and checks which projects and conversations it
 * reports. The grouping test fills a ProjectStore, adds conversations to the list HarnessSession
 * keeps, and then calls the route, which is handed neither of them. Conversations are grouped
 * under their project, and a project with no group and no time is left out. TearDown closes the
 * conversations, which would otherwise still be listed for the next test.
 */
#include "app/PhoneAPI/PhoneStatusSummary.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Models/Project.h"
#include "app/Store/ProjectStore.h"

#include "tests/app/PhoneAPI/PhoneRouteCall.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

class PhoneStatusSummaryTest : public ::testing::Test {
protected:
    void TearDown() override { HarnessSession::closeAll(); }

    static Project projectNamed(const char* name)
    {
        Project project;
        project.name = QString::fromLatin1(name);
        project.path = QDir::homePath() + QLatin1Char('/') + project.name;
        QDir().mkpath(project.path);
        return project;
    }

    // The list takes ownership, so the reference holds until closeAll() in TearDown.
    static HarnessSession& conversationIn(const Project& project)
    {
        return HarnessSession::add(std::make_unique<HarnessSession>(project.id, project.path));
    }

    test::PhoneRouteCall call;
};

TEST_F(PhoneStatusSummaryTest, WithoutAStoreNoProjectIsReported)
{
    // The time in the answer must lie between two readings of the clock. All three are whole
    // seconds, so they may be equal.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const test::PhoneAnswer answer = call("GET", "status/summary");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.reason, "OK");
    EXPECT_EQ(answer.body["projects"], Json::array());
    EXPECT_GE(answer.body["generated"].get<qint64>(), before);
    EXPECT_LE(answer.body["generated"].get<qint64>(), QDateTime::currentSecsSinceEpoch());
}

TEST_F(PhoneStatusSummaryTest, TheLiveConversationsOfEachProjectAreGrouped)
{
    ProjectStore store(test::home() + QStringLiteral("/projects.json"));
    const Project quiet = projectNamed("quiet");
    const Project busy = projectNamed("busy");
    const Project idle = projectNamed("idle");
    const Project none = projectNamed("none");
    // Two of the four are expected back, busy and then idle, in the order given here; a project
    // without any conversation is left out like quiet.
    store.setProjects({ quiet, busy, idle, none });

    conversationIn(quiet); // no times, no groups: left out
    HarnessSession& working = conversationIn(busy);
    working.kind = ThreadKind::research;
    working.setBusy(true);
    // Busy as well, but its pending question decides the group: it is expected under questions and
    // not under working.
    HarnessSession& asking = conversationIn(busy);
    asking.setBusy(true);
    UserQuestionRequest request;
    request.id = QStringLiteral("q1");
    request.questions.push_back({ QStringLiteral("Which branch?"), QStringLiteral("Branch"), {}, false });
    asking.setUserQuestions({ request });
    const QDateTime wrote = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    asking.lastUserMessageAt = wrote;
    HarnessSession& resting = conversationIn(idle);
    // The extra 1500 ms check that fractions of a second survive: 1700000001.5 in the answer.
    resting.lastTurnEndedAt = wrote.addMSecs(1500);

    const test::PhoneAnswer all = call("POST", "status/summary", Json::object());
    ASSERT_EQ(all.status, 200);
    const Json& projects = all.body["projects"];
    ASSERT_EQ(projects.size(), 2u) << projects.dump();
    const Json& first = projects[0];
    EXPECT_EQ(first["id"], uuidText(busy.id).toStdString());
    EXPECT_EQ(first["name"], "busy");
    EXPECT_DOUBLE_EQ(first["lastActivity"].get<double>(), 1'700'000'000.0);
    // Compared as text, which pins the null for doing and tells a whole 0 from 0.0.
    EXPECT_EQ(first["working"].dump(),
        Json::array(
            { { { "conversation", uuidText(working.id).toStdString() }, { "title", working.title().toStdString() },
                { "kind", "research" }, { "engine", "claude" }, { "doing", nullptr }, { "turns", 0 } } })
            .dump());
    EXPECT_EQ(first["questions"].dump(),
        Json::array({ { { "conversation", uuidText(asking.id).toStdString() },
                        { "title", asking.title().toStdString() }, { "question", "Which branch?" } } })
            .dump());
    EXPECT_EQ(first["finished"], Json::array());
    // Idle and ungrouped, yet its time keeps it listed.
    EXPECT_EQ(projects[1]["name"], "idle");
    EXPECT_DOUBLE_EQ(projects[1]["lastActivity"].get<double>(), 1'700'000'001.5);
    EXPECT_EQ(projects[1]["working"], Json::array());

    // A name or the upper-case id picks one project; anything else none.
    const struct {
        // The filter may stand in the query or in the body. An empty value is not the same as no
        // filter: it picks no project. Naming quiet does not bring it back either, since it has
        // nothing to report.
        QByteArray target;
        Json body;
        std::vector<std::string> names;
    } filters[] = {
        { "status/summary?project=idle", Json(), { "idle" } },
        { "status/summary", { { "project", uuidText(busy.id).toStdString() } }, { "busy" } },
        { "status/summary?project=" + uuidText(busy.id).toLower().toUtf8(), Json(), {} },
        { "status/summary?project=", Json(), {} },
        { "status/summary", { { "project", "" } }, {} },
        { "status/summary?project=quiet", Json(), {} },
    };
    for (const auto& filter : filters) {
        // GET is used throughout, even where the filter is in the body.
        const test::PhoneAnswer one = call("GET", filter.target, filter.body);
        std::vector<std::string> names;
        for (const Json& project : one.body["projects"])
            names.push_back(project["name"].get<std::string>());
        EXPECT_EQ(names, filter.names) << filter.target.toStdString() << " " << filter.body.dump();
    }
}

} // namespace
