// The phone's chat endpoints over a store whose engine start records what it
// was asked.

#include "app/Engines/EngineAvailability.h"
#include "app/Models/EngineStatus.h"
#include "app/Models/Project.h"
#include "app/PhoneAPI/PhoneChatStore.h"
#include "app/PhoneAPI/PhoneChats.h"
#include "app/Remote/PhoneAuth.h"
#include "app/Remote/PhoneServer.h"
#include "app/Remote/PushCenter.h"
#include "app/Store/ProjectStore.h"

#include "tests/app/PhoneAPI/PhoneRouteCall.h"
#include "tests/support/SteppedClock.h"
#include "tests/support/SignedInEngines.h"
#include "tests/app/PhoneAPI/PhoneHandlerCall.h"
#include "tests/support/TestEnvironment.h"
#include "tests/app/PhoneAPI/HeldPushCenter.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;
using mirovanti::test::asking;
using mirovanti::test::errorOf;

namespace {

// Runs the phone's chat handlers over a real PhoneChatStore and checks their answers together with
// the store's state and broadcasts. The fixture's engine start only counts and drops the event
// callback, so no engine output ever arrives and a turn begun here stays running until its chat is
// deleted or the test ends. The project store is made in SetUp(), later than the chat store; this
// works because the lookup callback reads the pointer only when it is called.
class PhoneChatsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<EngineStatus> ready;
        // Each provider gets an executable and one signed-in account, so a send always finds an
        // engine to start.
        for (const HarnessProvider provider : allCases<HarnessProvider>()) {
            EngineStatus status = EngineStatus::notInstalled(provider);
            status.executable = "/usr/bin/" + toString(provider);
            status.accounts.push_back({ QUuid::createUuid(), EngineStatus::SignIn::yes });
            ready.push_back(status);
        }
        EngineAvailability::install(std::make_unique<EngineAvailability>(ready));
        shop.name = QStringLiteral("Shop");
        blog.name = QStringLiteral("Blog");
        // The loop goes over pointers to change the members themselves. It has to finish before
        // setProjects(), whose list holds copies of both projects.
        for (Project* project : { &shop, &blog }) {
            project->path = test::home() + "/" + project->name;
            QDir().mkpath(project->path);
        }
        projects = std::make_unique<ProjectStore>(test::home() + QStringLiteral("/projects.json"));
        projects->setProjects({ shop, blog });
    }

    // SetUp() replaced the shared availability with accounts made up for one test, so the usual
    // ones are put back for the tests that follow.
    void TearDown() override { test::installSignedInEngines(); }

    // Reads the log from its start on each call, so the result holds every chat.state event of the
    // test so far, oldest first.
    std::vector<Json> states()
    {
        std::vector<Json> out;
        const auto frames = std::get<std::vector<QByteArray>>(server.log().replay(0));
        for (const QByteArray& frame : frames)
            if (frame.contains("event: chat.state\n"))
                out.push_back(Json::parse(frame.mid(frame.indexOf("data: ") + 6).trimmed().toStdString()));
        return out;
    }

    QTemporaryDir folder;
    Project shop;
    Project blog;
    std::unique_ptr<ProjectStore> projects;
    PhoneAuth auth;
    PhoneServer server { auth, { .port = 0 } };
    test::HeldPushCenter push;
    test::SteppedClock time;
    // Counts the engine starts, which shows that a repeated send did not begin a second turn.
    int spawns = 0;
    std::vector<QUuid> stopped;
    // Comes last because its callbacks use the members above; it is destroyed before them.
    PhoneChatStore store { {
        .folder = folder.path(),
        .server = [this]() -> PhoneServer& { return server; },
        .push = [this]() -> PushCenter& { return push; },
        .spawn =
            [this](const SpawnArgs&, std::function<void(const QString&)>) {
                ++spawns;
                return QUuid::createUuid();
            },
        .stop = [this](const QUuid& session) { stopped.push_back(session); },
        .lookupProject = [this](const QUuid& id) { return projects->project(id); },
        .clock = time.clock(),
    } };
};

TEST_F(PhoneChatsTest, ChatsAreListedNewestFirstAcrossTheNamedProjects)
{
    const Json opened = PhoneChats::chatNew(asking({ { "project", "Shop" } }), store).payload;
    EXPECT_EQ(opened["title"], "New chat");
    EXPECT_EQ(opened["messages"], 0);
    EXPECT_EQ(opened["last"], "");
    EXPECT_EQ(opened["project"], "Shop");
    // The answer for a new chat is the bare summary. The `running` key is present only in the
    // entries of the list, where the helper below reads it.
    EXPECT_FALSE(opened.contains("running"));
    // Without this step both chats would carry the same time, and the list could not show that the
    // newer one comes first.
    time.advance(1000);
    // Names the project by id where the first call used its name; both are accepted. The empty
    // title is a given title and is not replaced by "New chat".
    const QString blogChat = QString::fromStdString(
        PhoneChats::chatNew(asking({ { "project", uuidText(blog.id) }, { "title", "" } }), store).payload["id"]);
    EXPECT_EQ(store.conversation(*parseUuid(blogChat))->title, "");
    // A missing project and an unknown one get the same error.
    EXPECT_EQ(errorOf(PhoneChats::chatNew(asking({}), store)), "no such project");
    EXPECT_EQ(errorOf(PhoneChats::chatNew(asking({ { "project", "Nope" } }), store)), "no such project");

    // Shows each chat as its project's name, with a star while it runs, so one comparison covers
    // both order and state.
    const auto listed = [&](std::initializer_list<std::pair<const char*, QString>> values) {
        QStringList out;
        const PhoneResponse answer = PhoneChats::chats(asking(values), store);
        for (const Json& chat : answer.payload["chats"])
            out << QString::fromStdString(chat["project"]) + (chat["running"].get<bool>() ? "*" : "");
        return out;
    };
    EXPECT_EQ(listed({}), (QStringList { "Blog", "Shop" }));
    time.advance(10);
    ASSERT_EQ(PhoneChats::chatSend(asking({ { "chat", QString::fromStdString(opened["id"]) }, { "text", "go" } }), store).status,
              200);
    EXPECT_EQ(listed({}), (QStringList { "Shop*", "Blog" })) << "the send made it the newest, and it runs";
    EXPECT_EQ(listed({ { "project", "Shop" } }), (QStringList { "Shop*" }));
    EXPECT_EQ(listed({ { "project", uuidText(blog.id) } }), (QStringList { "Blog" }));
    // The project id is compared as exact text, so a change of case finds nothing, and the answer
    // is an empty list instead of an error. Chat ids are read more freely: the next test passes
    // them in lower case.
    EXPECT_TRUE(listed({ { "project", uuidText(blog.id).toLower() } }).isEmpty());
}

TEST_F(PhoneChatsTest, ASendNeedsAnIdleChatAndTextAndIsCarriedOutOnce)
{
    const QString chat = QString::fromStdString(store.create(shop, std::nullopt).summary("Shop")["id"]);
    EXPECT_EQ(errorOf(PhoneChats::chatSend(asking({ { "text", "hi" } }), store)), "a chat id is required");
    EXPECT_EQ(errorOf(PhoneChats::chatSend(asking({ { "chat", "   " }, { "text", "hi" } }), store)),
              "a chat id is required");
    // Only absent text gets this error. Blank text passes the check, is refused by the store, and
    // is then answered in the same words as a busy chat.
    EXPECT_EQ(errorOf(PhoneChats::chatSend(asking({ { "chat", chat } }), store)), "text is required");
    EXPECT_EQ(errorOf(PhoneChats::chatSend(asking({ { "chat", chat }, { "text", "   " } }), store)),
              "that chat is busy or gone");
    EXPECT_TRUE(store.conversation(*parseUuid(chat))->messages.empty());

    const QString client = uuidText(QUuid::createUuid());
    // The same request is sent twice and so carries the same `clientId`. The second answer still
    // reports success, with `duplicate` set, and no engine is started for it.
    const PhoneRequest send = asking({ { "chat", chat.toLower() }, { "text", "fix it" }, { "clientId", client } });
    EXPECT_EQ(PhoneChats::chatSend(send, store).payload, Json({ { "sent", true } }));
    EXPECT_EQ(PhoneChats::chatSend(send, store).payload, Json::parse(R"({"duplicate":true,"ok":true,"sent":true})"));
    EXPECT_EQ(spawns, 1);
    // This send has no `clientId`, so it is not taken for a repeat. It meets the turn that is
    // still running and is refused.
    EXPECT_EQ(errorOf(PhoneChats::chatSend(asking({ { "chat", chat }, { "text", "more" } }), store)),
              "that chat is busy or gone");

    const Json read = PhoneChats::chatMessages(asking({ { "chat", chat.toLower() } }), store).payload;
    EXPECT_EQ(read["running"], true);
    // The chat was created without a title, so the first text sent became its title.
    EXPECT_EQ(read["title"], "fix it");
    // Two sends were answered with success, but the text is stored once.
    ASSERT_EQ(read["messages"].size(), 1u);
    EXPECT_EQ(read["messages"][0]["text"], "fix it");
    EXPECT_EQ(errorOf(PhoneChats::chatMessages(asking({ { "chat", uuidText(QUuid::createUuid()) } }), store)),
              "no such chat");
}

TEST_F(PhoneChatsTest, DeletingARunningChatStopsItAndForgetsIt)
{
    const QUuid nobody = QUuid::createUuid();
    // An id that belongs to no chat is no error: the cancel is confirmed and a state with
    // `running` false is broadcast for it all the same.
    EXPECT_EQ(PhoneChats::chatCancel(asking({ { "chat", uuidText(nobody) } }), store).payload,
              Json({ { "cancelled", true } }));
    ASSERT_EQ(states().size(), 1u);
    EXPECT_EQ(states()[0], Json({ { "chat", uuidText(nobody).toStdString() }, { "running", false } }));

    const QUuid chat = store.create(shop, QStringLiteral("Doomed")).id;
    const QUuid kept = store.create(blog, QStringLiteral("Kept")).id;
    // The chat has to be running, or the delete would have no engine to stop.
    ASSERT_EQ(PhoneChats::chatSend(asking({ { "chat", uuidText(chat) }, { "text", "work" } }), store).status, 200);
    EXPECT_EQ(PhoneChats::chatDelete(asking({ { "chat", uuidText(chat) } }), store).payload, Json({ { "deleted", true } }));
    EXPECT_EQ(stopped.size(), 1u);
    // The last event is the one to look at, because the log also holds the cancel above and the
    // start of this turn.
    EXPECT_EQ(states().back(), Json({ { "chat", uuidText(chat).toStdString() }, { "running", false } }));
    EXPECT_EQ(errorOf(PhoneChats::chatMessages(asking({ { "chat", uuidText(chat) } }), store)), "no such chat");
    ASSERT_EQ(store.conversations().size(), 1u);
    EXPECT_EQ(store.conversations()[0].id, kept);
    // A second store on the same folder sees only what is in the file. The clock has not moved
    // since the delete, so a delayed write would not be there yet.
    PhoneChatStore reread({ .folder = folder.path(), .server = [this]() -> PhoneServer& { return server; } });
    ASSERT_EQ(reread.conversations().size(), 1u) << "the file was written at once";
    EXPECT_EQ(reread.conversations()[0].id, kept);
    EXPECT_EQ(errorOf(PhoneChats::chatDelete(asking({}), store)), "a chat id is required");
}

TEST_F(PhoneChatsTest, TheRoutesAnswerAPairedPhone)
{
    // The call is made without the fixture's store, so the checks cover the status and the shape
    // of the list, not the chats in it.
    test::PhoneRouteCall call;
    const test::PhoneAnswer listed = call("GET", "chats?project=Shop");
    EXPECT_EQ(listed.status, 200);
    EXPECT_TRUE(listed.body["chats"].is_array());
    // "nope" is no UUID; an id that can't be read is answered like one that is unknown.
    EXPECT_EQ(call("POST", "chat/messages?chat=nope").body, Json({ { "error", "no such chat" } }));
}

TEST(PhoneChatsWithoutProjects, ListingAndOpeningNeedTheProjectStore)
{
    // Stands outside the fixture, so no project store is made here and the chat store gets no
    // services at all. Both handlers have to answer with the error before they need any of them.
    PhoneChatStore store({});
    EXPECT_EQ(errorOf(PhoneChats::chats(asking({}), store)), "no project store");
    // A project is named, so the error can't come from a missing parameter.
    EXPECT_EQ(errorOf(PhoneChats::chatNew(asking({ { "project", "Shop" } }), store)), "no project store");
}

} // namespace
