/*
 * Exercises the phone features on top of harness sessions: the alert and conversation data a
 * finished turn yields, and the route a phone's message takes into a project's main conversation.
 * The fixture installs a process-wide conversation access and a store with one project, "web",
 * whose name the messages use. Claude's replies are scripted and the worker's HTTP calls go to a
 * recording transport. Turns and drains finish asynchronously, so the tests wait for them before
 * reading rows or calls.
 */
#include "app/Harness/Phone/HarnessPhoneConversations.h"
#include "app/Remote/PhoneCaller.h"
#include "app/Remote/PhonePush.h"
#include "app/Store/ProjectStore.h"

#include "core/Foundation/Defaults.h"

#include "tests/app/Harness/HarnessFixture.h"
#include "tests/app/Remote/PhoneWorkerFakes.h"
#include "tests/support/NullRemoteLink.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace mirovanti::test {
namespace {

// A fake Claude whose reply ends with a question.
Json askingClaude()
{
    // Inside the raw string \n is a JSON escape, which the parser turns into a line break. The
    // question therefore stands on its own line, apart from "Done.".
    return Json::parse(R"({"claude": {"onUser": [
        {"stdout": {"type": "assistant", "message": {"id": "m", "role": "assistant",
            "content": [{"type": "text", "text": "Done.\nShall I also update the docs?"}]}}},
        {"stdout": {"type": "result", "subtype": "success", "is_error": false,
            "result": "Done.\nShall I also update the docs?"}}]}})");
}

class PhoneConversationsOfTheHarness : public HarnessFixture {
protected:
    void SetUp() override
    {
        HarnessFixture::SetUp();
        HarnessPhoneConversations::install();
        store = std::make_unique<ProjectStore>(dir.path() + "/projects.json");
        Project project;
        project.id = projectID;
        project.name = QStringLiteral("web");
        project.path = projectPath();
        store->setProjects({ project });
    }

    void TearDown() override
    {
        // The installed access is process-wide; left in place, it would carry over into the next
        // test after this fixture's store is gone.
        PhoneConversationAccess::install(nullptr);
        HarnessFixture::TearDown();
        store.reset();
    }

    const Project& web() const { return store->projects().front(); }

    std::unique_ptr<ProjectStore> store;
};

TEST_F(PhoneConversationsOfTheHarness, ATurnThatEndsOnAQuestionAlertsThroughTheTurnsHook)
{
    scenario(askingClaude());
    HarnessSession& session = registered();
    std::vector<std::pair<PhonePush::Kind, QString>> alerts;
    // PhonePush is shared by all sessions, so the slot keeps just the alerts that carry this
    // session's id.
    QObject::connect(&PhonePush::shared(), &PhonePush::alert, &session,
                     [&](const QUuid& id, PhonePush::Kind kind, const QString& event, const QString&) {
                         if (id == session.id)
                             alerts.emplace_back(kind, event);
                     });
    session.send("go", false, false);
    // Being idle is not enough, since that can also hold before the turn has begun; hasEndedTurn
    // rules that out.
    ASSERT_TRUE(waitUntil([&] { return idle(session) && session.hasEndedTurn(); }, turnGuard));
    const std::optional<PhoneConversation> read = PhoneConversationAccess::installed()->conversation(session.id);
    ASSERT_TRUE(read);
    ASSERT_EQ(alerts.size(), 1u);
    // The turn's own report may call the open question a block.
    EXPECT_EQ(alerts[0].first, read->isBlocked() ? PhonePush::Kind::blocked : PhonePush::Kind::waiting);
    EXPECT_EQ(alerts[0].second, "question:Shall I also update the docs?");

    EXPECT_EQ(read->question, "Shall I also update the docs?");
    EXPECT_EQ(read->lastReply, "Done.\nShall I also update the docs?");
    EXPECT_EQ(read->projectID, projectID);
    EXPECT_FALSE(read->parentID);
    EXPECT_FALSE(PhoneConversationAccess::installed()->conversation(QUuid::createUuid()));
}

TEST_F(PhoneConversationsOfTheHarness, APhoneMessageBecomesATurnOfTheProjectsMainConversation)
{
    scenario(slowClaudeScenario(0));
    // The test registers no session of its own, so the delivery has to supply the main
    // conversation that is looked up next.
    ASSERT_TRUE(PhoneCaller::deliverToMainSession(QStringLiteral("web"), QStringLiteral("hi")));
    const std::vector<HarnessSession*> sessions = HarnessSession::sessions(web());
    ASSERT_FALSE(sessions.empty());
    HarnessSession& main = *sessions.front();
    ASSERT_TRUE(waitUntil([&] { return idle(main) && main.hasEndedTurn(); }, turnGuard));
    EXPECT_TRUE(rows(main).contains("user:hi")) << rows(main).join(" | ").toStdString();

    main.setBusy(true);
    EXPECT_FALSE(PhoneCaller::deliverToMainSession(std::nullopt, QStringLiteral("later")))
        << "a busy conversation leaves it at the worker";
    main.setBusy(false);

    const qsizetype before = main.items().size();
    // Project names match case-sensitively: the store has "web", so "Web" finds nothing. The call
    // still returns true because the message has been dealt with: it becomes an error row holding
    // the lost text, and no turn is queued.
    ASSERT_TRUE(PhoneCaller::deliverToMainSession(QStringLiteral("Web"), QStringLiteral("deploy")));
    ASSERT_EQ(main.items().size(), std::size_t(before + 1));
    EXPECT_TRUE(main.items().back().isError());
    EXPECT_EQ(main.items().back().text(),
              "A phone message for \"Web\" was not delivered: no such project. Text: deploy");
    EXPECT_TRUE(main.queuedTurns().empty());
}

TEST_F(PhoneConversationsOfTheHarness, ADrainedMessageIsAUserTurnOfTheMainConversationAndThenDeleted)
{
    scenario(slowClaudeScenario(0));
    Defaults defaults(QStringLiteral("test.phoneDrainHarness"));
    clearDefaults(defaults);
    const PairedPhone phone = test::phone(QStringLiteral("Phone"));
    const QByteArray key = QByteArray::fromBase64(phone.callKey->toLatin1());
    // The text is sealed with the phone's own callKey, the same key the caller gets through
    // devices, so it can open the entry.
    const Json entry = { { "item", "m1" },
        { "blob", CallCrypto::seal(R"({"v":1,"at":"2026-12-29T20:00:00Z","project":"web","text":"hi"})", key).toStdString() } };
    auto transport = std::make_shared<RecordingTransport>();
    transport->answer = [&](const WorkerCall& call) {
        // A GET would return the same entry however often it is asked, so the count of two calls
        // below also shows that one drain fetches the queue once.
        return PhoneHttpAnswer { 200, call.method == "GET" ? QByteArray::fromStdString(Json::array({ entry }).dump()) : "" };
    };
    // The caller gets a pointer to defaults and a lambda that refers to phone, so both are
    // declared before it and outlive it.
    PhoneCaller caller({ .defaults = &defaults, .transport = transport, .devices = [&] { return std::vector { phone }; } });
    caller.setWorkerURL(QStringLiteral("https://w.test"));
    caller.setMacSecret(QStringLiteral("s"));

    QFuture<void> drain = caller.drainQueue();
    ASSERT_TRUE(waitUntil([&] { return drain.isFinished(); }));
    HarnessSession& main = *HarnessSession::sessions(web()).front();
    ASSERT_TRUE(waitUntil([&] { return idle(main) && main.hasEndedTurn(); }, turnGuard));
    EXPECT_TRUE(rows(main).contains("user:hi")) << rows(main).join(" | ").toStdString();
    ASSERT_EQ(transport->calls.size(), 2u);
    // The row is deleted at the worker by phone id and item id, once the message has been handed
    // to the conversation.
    EXPECT_EQ(transport->calls[1].method, "DELETE");
    EXPECT_EQ(transport->calls[1].url, "https://w.test/queue/" + uuidText(phone.id) + "/m1");
}

TEST_F(PhoneConversationsOfTheHarness, AServerProjectsMessageGoesThroughItsHostLink)
{
    class SayingLink : public NullRemoteLink {
    public:
        using NullRemoteLink::NullRemoteLink;
        bool say(HarnessSession&, const QString& text, bool fromPeer, bool fullAccess) override
        {
            // Each flag adds a suffix, so the bare "hi" expected below proves that both fromPeer
            // and fullAccess were false.
            said.push_back(text + (fromPeer ? " peer" : "") + (fullAccess ? " full" : ""));
            return true;
        }
        QStringList said;
    };
    Project server = web();
    // The host id makes this a server's project, and the main session's link then has to carry the
    // message instead of a local turn.
    server.hostID = QStringLiteral("host-1");
    store->setProjects({ server });
    HarnessSession& main = registered();
    auto link = std::make_shared<SayingLink>(server);
    main.remoteLink = link;
    ASSERT_TRUE(PhoneCaller::deliverToMainSession(QStringLiteral("web"), QStringLiteral("hi")));
    EXPECT_EQ(link->said, QStringList { "hi" });
    EXPECT_TRUE(main.queuedTurns().empty()) << "nothing runs on this computer";
    main.remoteLink.reset();
}

} // namespace
} // namespace mirovanti::test
