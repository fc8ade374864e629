// The panel agent chats and the agent library as the phone reaches them.

#include "app/Models/AgentLibrary.h"
#include "app/Models/Project.h"
#include "app/PanelChat/AgentChat.h"
#include "app/PhoneAPI/PhoneAgents.h"
#include "app/Store/ProjectStore.h"

#include "core/Host/HostFiles.h"
#include "tests/support/AgentLibraryReads.h"
#include "tests/support/SignedInEngines.h"
#include "tests/support/QueuedWork.h"
#include "tests/support/ScriptedPanelChat.h"
#include "tests/app/PhoneAPI/PhoneHandlerCall.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Keeps one project, Shop, in a real ProjectStore, which the calls under test search by name or
// id. Chats and engine availability are set through static functions and so outlive a test, which
// is why TearDown clears both.
class PhoneAgentsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come before a test opens a chat: Claude is the one engine these chats are offered
        // here. TearDown puts the usual signed-in set back for the tests that follow.
        EngineAvailability::install(panelChatEngines({ HarnessProvider::claude }));
        shop.name = QStringLiteral("Shop");
        shop.path = home() + QStringLiteral("/Shop");
        QDir().mkpath(shop.path);
        store.setProjects({ shop });
    }

    void TearDown() override
    {
        // Without this, a chat opened by one test would still be in AgentChat::live() for the
        // next, and the count of 1 after opening the manager twice would be off.
        AgentChat::forgetAll();
        // No event loop runs between tests, so objects given to deleteLater would linger. The null
        // receiver delivers the pending deletions of every object in this thread.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        test::installSignedInEngines();
    }

    // Keeps the order of the response, so comparing the result checks sorting as well as
    // membership.
    QStringList keys(const PhoneResponse& response) const
    {
        QStringList out;
        for (const Json& card : response.payload["agents"])
            out << QString::fromStdString(card["id"].get<std::string>());
        return out;
    }

    // A project definition the library lists as `reviewerCard`.
    void writeReviewer() const
    {
        AgentDefinition reviewer;
        reviewer.slug = QStringLiteral("reviewer");
        reviewer.name = QStringLiteral("Reviewer");
        reviewer.description = QStringLiteral("Reads the diff");
        reviewer.kind = ThreadKind::research;
        reviewer.role = ThreadRole::fromStored(QStringLiteral("codex/gpt-5.1-codex/high"));
        reviewer.tint = TintColor::green;
        // The library itself names the file for this project, so the helper need not know the
        // folder layout. The folder may not exist yet, hence the mkpath.
        const QString file = AgentLibrary::url(reviewer, shop.path);
        QDir().mkpath(QFileInfo(file).path());
        QFile written(file);
        // A failed ASSERT returns from this helper only; the calling test would go on and then
        // fail on an empty listing.
        ASSERT_TRUE(written.open(QIODevice::WriteOnly));
        written.write(AgentLibrary::text(reviewer).toUtf8());
    }
    // Scope and icon are expected although writeReviewer sets neither, and the engine is the first
    // part of the stored role.
    const Json reviewerCard = Json::parse(R"({"slug":"reviewer","name":"Reviewer","description":"Reads the diff",
        "kind":"research","role":"codex/gpt-5.1-codex/high","engine":"codex","scope":"project","icon":"sparkles",
        "tint":"green"})");

    Project shop;
    ProjectStore store { home() + QStringLiteral("/projects.json") };
};

TEST_F(PhoneAgentsTest, ChatsAreOpenedOnceAndListedByProject)
{
    EXPECT_EQ(PhoneAgents::agents(asking({})).payload, Json::parse(R"({"agents":[]})"));
    EXPECT_EQ(PhoneAgents::agents(asking({ { "project", "Shop" } })).payload, Json::parse(R"({"agents":[]})"));
    EXPECT_EQ(errorOf(PhoneAgents::agents(asking({ { "project", "" } }))), "no such project");

    const Json manager = PhoneAgents::agentOpen(asking({ { "scope", "manager" } })).payload;
    EXPECT_EQ(manager["id"], "manager");
    // Fixes the number of fields in an opened chat, so adding or dropping one has to be a
    // deliberate change here too.
    EXPECT_EQ(manager.size(), 7u);
    EXPECT_EQ(PhoneAgents::agentOpen(asking({ { "scope", "manager" } })).payload["id"], "manager");
    EXPECT_EQ(AgentChat::live().size(), 1u) << "the second open makes nothing";

    EXPECT_EQ(errorOf(PhoneAgents::agentOpen(asking({ { "scope", "project" } }))), "no such project");
    // Ids are matched as uuidText writes them: the lower-cased id finds nothing, while the
    // unchanged one opens the editor just below.
    EXPECT_EQ(errorOf(PhoneAgents::agentOpen(asking({ { "project", uuidText(shop.id).toLower() } }))), "no such project");
    const QString editor = QStringLiteral("editor:") + uuidText(shop.id);
    EXPECT_EQ(PhoneAgents::agentOpen(asking({ { "scope", "project" }, { "project", uuidText(shop.id) } })).payload["id"],
              editor.toStdString());
    const QString planner = QStringLiteral("planner:") + uuidText(shop.id);
    // No scope is given, yet a project and a kind are enough. The project may be given by name,
    // but the chat's id is still built from the project's id.
    EXPECT_EQ(PhoneAgents::agentOpen(asking({ { "project", "Shop" }, { "kind", "planner" } })).payload["id"],
              planner.toStdString());

    // The chats were opened as manager, editor, planner, so this order can't come from the order
    // of opening. The editor sorts under its project's name, Shop.
    EXPECT_EQ(keys(PhoneAgents::agents(asking({}))), (QStringList { "manager", planner, editor }))
        << "by title: Manager, Planner, Shop";
    // Filtering by project leaves out the manager chat, which belongs to none.
    EXPECT_EQ(keys(PhoneAgents::agents(asking({ { "project", "Shop" } }))), (QStringList { planner, editor }));
}

TEST_F(PhoneAgentsTest, ASendIsAskedOnceAndABusyChatTakesNone)
{
    // The chat is made and given scripted turns before the phone sends anything, so agentSend
    // finds it under the id "manager" and no real engine is started.
    AgentChat& manager = AgentChat::chat(AgentChat::Context::manager());
    ScriptedTurns turns;
    turns.attach(manager);
    EXPECT_EQ(errorOf(PhoneAgents::agentSend(asking({ { "agent", "nobody" }, { "text", "hi" } }))), "no such conversation");
    EXPECT_EQ(errorOf(PhoneAgents::agentSend(asking({ { "agent", "manager" }, { "text", "" } }))), "text is required");
    EXPECT_EQ(PhoneAgents::agentSend(asking({ { "agent", "manager" }, { "text", " \n " } })).payload,
              Json({ { "sent", true } }));
    EXPECT_TRUE(manager.messages().empty()) << "white space asks nothing";

    const PhoneRequest send = asking({ { "agent", "manager" }, { "text", "plan it" }, { "clientId", "c-agent-1" } });
    EXPECT_EQ(PhoneAgents::agentSend(send).payload, Json({ { "sent", true } }));
    // The first send has left the chat running, yet its repeat is called a duplicate and not
    // refused as busy. The clientId must therefore be looked up before the busy check, or a phone
    // retrying a lost answer would be told its message failed.
    EXPECT_EQ(PhoneAgents::agentSend(send).payload, Json::parse(R"({"duplicate":true,"ok":true,"sent":true})"));
    EXPECT_EQ(turns.started.size(), 1u);
    ASSERT_TRUE(manager.isRunning());
    EXPECT_EQ(errorOf(PhoneAgents::agentSend(asking({ { "agent", "manager" }, { "text", "more" } }))),
              "that conversation is busy");

    const Json read = PhoneAgents::agentMessages(asking({ { "agent", "manager" } })).payload;
    EXPECT_EQ(read["running"], true);
    ASSERT_EQ(read["messages"].size(), 1u);
    EXPECT_EQ(read["messages"][0]["text"], "plan it");
    EXPECT_TRUE(read.contains("step"));

    EXPECT_EQ(PhoneAgents::agentStop(asking({ { "agent", "manager" } })).payload, Json({ { "stopped", true } }));
    EXPECT_FALSE(manager.isRunning());
    EXPECT_EQ(PhoneAgents::agentStop(asking({ { "agent", "manager" } })).payload, Json({ { "stopped", true } }))
        << "an idle chat stops too";
    EXPECT_EQ(errorOf(PhoneAgents::agentMessages(asking({}))), "no such conversation");
}

TEST_F(PhoneAgentsTest, TheLibraryListsTheProjectsDefinitions)
{
    EXPECT_EQ(errorOf(libraryAnswer(PhoneAgents::agentsLibrary(asking({ { "project", "Nope" } })))), "no such project");
    // The project may also be named under "harness". A known project without definitions gives an
    // empty list, not an error.
    EXPECT_EQ(libraryAnswer(PhoneAgents::agentsLibrary(asking({ { "harness", "Shop" } }))).payload,
              Json::parse(R"({"agents":[]})"));

    writeReviewer();
    const Json listed = libraryAnswer(PhoneAgents::agentsLibrary(asking({ { "project", "Shop" } }))).payload;
    ASSERT_EQ(listed["agents"].size(), 1u);
    EXPECT_EQ(listed["agents"][0], reviewerCard);
}

TEST_F(PhoneAgentsTest, TheLibraryIsReadWithoutHoldingTheWindowsThread)
{
    writeReviewer();
    // Occupies the pool that reads the folders, so the listing can't finish until the hold is
    // released. The optional lets the test end the hold before its scope does.
    std::optional<ThreadPoolHold> held(std::in_place, HostFiles::waitingPool());
    QFuture<PhoneResponse> listed = PhoneAgents::agentsLibrary(asking({ { "project", "Shop" } }));
    ASSERT_TRUE(waitForQueuedCalls()) << "the event loop turns while the folders wait to be read";
    EXPECT_FALSE(listed.isFinished()) << "answered before the folders were read";
    // Has to happen before libraryAnswer waits, or the read would stay queued behind the hold.
    ASSERT_TRUE(held->release());
    held.reset();
    const Json payload = libraryAnswer(listed).payload;
    ASSERT_EQ(payload["agents"].size(), 1u);
    EXPECT_EQ(payload["agents"][0], reviewerCard);
}

// A plain TEST without the fixture, so no ProjectStore exists. Even the manager chat, which needs
// no project, is refused, while the library reports the same state as an unknown project.
TEST(PhoneAgentsWithoutProjects, OpeningNeedsTheProjectStoreWhateverTheScope)
{
    EXPECT_EQ(errorOf(PhoneAgents::agentOpen(asking({ { "scope", "manager" } }))), "no project store");
    EXPECT_EQ(errorOf(libraryAnswer(PhoneAgents::agentsLibrary(asking({ { "project", "Shop" } })))), "no such project");
}

} // namespace
