/*
 * Switches a project's account for one engine through the phone's route and reads the outcome from
 * the ProjectStore. A request has to pass the checks on method, project, required fields, scope,
 * engine and profile, and the engine must not be in the middle of a turn. The fixture adds a
 * second Claude account to switch to. That account and the open sessions live in shared stores, so
 * they are taken out again after each test.
 */
#include "app/Harness/Session/HarnessSession.h"
#include "app/Models/ClaudeProfiles.h"
#include "app/Models/CodexProfiles.h"
#include "app/Models/EngineProfileStore.h"
#include "app/Models/Project.h"
#include "app/Store/ProjectStore.h"

#include "tests/app/PhoneAPI/PhoneRouteCall.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

class PhoneProjectProfileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        project.name = QStringLiteral("Accounts");
        project.path = QDir::homePath() + QStringLiteral("/accounts");
        ASSERT_TRUE(QDir().mkpath(project.path));
        projects.setProjects({ project });
        work = *ClaudeProfiles::shared().addProfile(QStringLiteral("Work"));
    }

    // Sessions and profiles outlive the fixture, so a busy session or the extra account would
    // otherwise carry over into the next test.
    void TearDown() override
    {
        HarnessSession::closeAll();
        EngineProfileStore::of(HarnessProvider::claude).remove(work.id);
    }

    // Adds the project by name to a copy of the fields. A test that wants the project missing
    // passes its fields directly instead.
    Json change(const Json& fields) const
    {
        Json made = fields;
        made["project"] = project.name.toStdString();
        return made;
    }
    // Reads the store anew at each call. An empty result means no account of its own, which is
    // also how the default account is kept.
    std::optional<QUuid> stored() const { return projects.project(project.id)->profileID(HarnessProvider::claude); }

    // The reason text stays "Bad Request" for 405 and 409 as well; only the status and the error
    // tell the cases apart.
    static void expectRefused(const test::PhoneAnswer& answer, int status, const char* error)
    {
        EXPECT_EQ(answer.status, status) << error;
        EXPECT_EQ(answer.reason, "Bad Request") << error;
        EXPECT_EQ(answer.body.dump(), Json({ { "error", error } }).dump());
    }

    ProjectStore projects { test::home() + QStringLiteral("/projects.json") };
    Project project;
    EngineProfile work;
    test::PhoneRouteCall call;
};

TEST_F(PhoneProjectProfileTest, TheRequestIsCheckedInOrder)
{
    const std::string workID = uuidText(work.id).toStdString();
    expectRefused(
        call("GET", "project/profile", change({ { "engine", "claude" }, { "profileID", workID } })), 405, "Use POST");
    // Engine and profile are valid here and only the project is missing, which answers 404 before
    // the fields are looked at.
    const test::PhoneAnswer unknown
        = call("POST", "project/profile", { { "engine", "claude" }, { "profileID", workID } });
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.body.dump(), R"({"error":"no such endpoint"})");
    // The answer is 400 and not 404: the project is found from the query, but engine and profileID
    // count only in the body.
    expectRefused(
        call("POST", "project/profile?engine=claude&profileID=" + uuidText(work.id).toUtf8() + "&project=Accounts"),
        400, "engine and profileID are required");
    expectRefused(call("POST", "project/profile", change({ { "engine", "claude" }, { "profileID", "not-a-uuid" } })),
        400, "engine and profileID are required");
    // The scope is checked before the engine.
    expectRefused(call("POST", "project/profile",
                      change({ { "engine", "Claude" }, { "profileID", workID }, { "scope", "Project" } })),
        400, "Unknown scope");
    // Engine names are matched with case, so "Claude" is unknown where "claude" is accepted.
    expectRefused(call("POST", "project/profile", change({ { "engine", "Claude" }, { "profileID", workID } })), 400,
        "Unknown engine");
    // The id is a real account, but one of Claude's. Under codex it is unknown, so a profile has
    // to belong to the engine named.
    expectRefused(call("POST", "project/profile", change({ { "engine", "codex" }, { "profileID", workID } })), 400,
        "Unknown profile");
    EXPECT_FALSE(stored().has_value());
}

TEST_F(PhoneProjectProfileTest, ABusyConversationOnTheSameEngineBlocksOnlyItsOwnSwitch)
{
    const std::string workID = uuidText(work.id).toStdString();
    HarnessSession& current = HarnessSession::add(std::make_unique<HarnessSession>(project.id, project.path));
    // Marks the session busy directly, so the test needs no running engine.
    current.setBusy(true);
    // Makes sure the busy session is the one found for this project; otherwise the 409 below would
    // have another cause.
    ASSERT_EQ(HarnessSession::existing(project.id), &current);
    expectRefused(call("POST", "project/profile", change({ { "engine", "claude" }, { "profileID", workID } })), 409,
        "Stop the running turn before switching accounts.");
    const std::string codexDefault = uuidText(CodexProfiles::defaultProfileIdentifier).toStdString();
    const test::PhoneAnswer other
        = call("POST", "project/profile", change({ { "engine", "codex" }, { "profileID", codexDefault } }));
    EXPECT_EQ(other.status, 200);
    EXPECT_EQ(other.body.dump(), R"({"ok":true})");
    // Neither the refused Claude switch nor the accepted Codex one may touch the account stored
    // for Claude.
    EXPECT_FALSE(stored().has_value());
}

TEST_F(PhoneProjectProfileTest, TheProjectTakesTheChosenAccountAndTheDefaultAsNone)
{
    // A scope that is no text means the conversation.
    const test::PhoneAnswer chosen = call("POST", "project/profile",
        change({ { "engine", "claude" }, { "profileID", uuidText(work.id).toStdString() }, { "scope", 3 } }));
    EXPECT_EQ(chosen.status, 200) << chosen.body.dump();
    // The store may follow after the answer has come back, so the test waits for the value instead
    // of reading it once.
    ASSERT_TRUE(test::waitUntil([&] { return stored() == work.id; }));

    // Choosing the default account clears the stored id instead of saving the default's own, so
    // the project is back to having none.
    const test::PhoneAnswer back = call("POST", "project/profile",
        change(
            { { "engine", "claude" }, { "profileID", uuidText(ClaudeProfiles::defaultProfileIdentifier).toStdString() },
                { "scope", "project" } }));
    EXPECT_EQ(back.status, 200) << back.body.dump();
    ASSERT_TRUE(test::waitUntil([&] { return !stored().has_value(); }));
}

} // namespace
