// Stopping, answering and the queue actions, as a paired phone reaches them
// over a socket.

#include "app/Harness/HarnessSession.h"
#include "app/Models/Project.h"
#include "app/PhoneAPI/PhoneAPI.h"
#include "app/Remote/PhoneAuth.h"
#include "app/Remote/PhoneServer.h"
#include "app/Store/ProjectStore.h"
#include "core/Security/KeychainStore.h"

#include "tests/support/MemoryKeychain.h"
#include "tests/support/RawHttpClient.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

class PhoneConversationActionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        token = auth.mint(QStringLiteral("Test phone")).token;
        PhoneAPI::install(server, context);
        server.start();
        ASSERT_TRUE(server.isRunning());
        shop.name = QStringLiteral("Shop");
        shop.path = QDir::homePath() + QStringLiteral("/Shop");
        QDir().mkpath(shop.path);
        store.setProjects({ shop });
        conversation = &HarnessSession::add(std::make_unique<HarnessSession>(shop.id, shop.path));
        HarnessSession::select(conversation->id, shop.id);
    }

    void TearDown() override { HarnessSession::closeAll(); }

    // The status and body of one request, with a JSON body when given.
    std::pair<int, std::string> call(const QByteArray& method, const QByteArray& target, const Json& body = Json())
    {
        const QByteArray payload = body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump());
        test::RawHttpClient client(server.port());
        EXPECT_TRUE(client.send(method + " /phone/" + target + " HTTP/1.1\r\nAuthorization: Bearer " + token.toUtf8()
            + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(payload.size())
            + "\r\nConnection: close\r\n\r\n" + payload));
        EXPECT_TRUE(client.readUntilClosed());
        return { client.received.mid(9, 3).toInt(), client.body().toStdString() };
    }

    QByteArray inShop() const { return "project=Shop&conversation=" + uuidText(conversation->id).toUtf8(); }

    std::shared_ptr<test::MemoryKeychain> backend = std::make_shared<test::MemoryKeychain>();
    KeychainStore keychain { backend, false };
    PhoneAuth auth;
    PhoneAPI::Context context { auth, keychain };
    PhoneServer server { auth, { .port = 0 } };
    QString token;
    ProjectStore store { test::home() + QStringLiteral("/projects.json") };
    Project shop;
    HarnessSession* conversation = nullptr;
};

TEST_F(PhoneConversationActionsTest, StopAndQuestionsAnswerForTheNamedConversation)
{
    EXPECT_EQ(call("POST", "harness/stop?project=Nope"), std::pair(400, std::string(R"({"error":"no such conversation"})")));
    EXPECT_EQ(call("POST", "thread/stop?" + inShop()), std::pair(200, std::string(R"({"stopped":true})")));
    EXPECT_EQ(call("POST", "harness/questions?" + inShop()), std::pair(405, std::string(R"({"error":"GET required"})")));
    EXPECT_EQ(call("GET", "harness/questions?" + inShop()), std::pair(200, std::string(R"({"userQuestions":[]})")));
}

TEST_F(PhoneConversationActionsTest, AnAnswerMustNameAPendingQuestionAndAnswerAllOfIt)
{
    UserQuestionRequest request;
    request.id = QStringLiteral("q-1");
    request.questions = { { QStringLiteral("Which database?"), QStringLiteral("DB"), {}, false },
        { QStringLiteral("Keep the cache?"), QStringLiteral("Cache"), {}, false } };
    conversation->setUserQuestions({ request });

    EXPECT_EQ(call("GET", "harness/answer?" + inShop()), std::pair(405, std::string(R"({"error":"POST required"})")));
    EXPECT_EQ(call("POST", "harness/answer?project=Shop", Json { { "requestID", "q-1" } }),
        std::pair(400, std::string(R"({"error":"no such conversation"})")))
        << "never the selected conversation instead";
    const std::string notPending = R"({"error":"This question is no longer pending"})";
    EXPECT_EQ(call("POST", "harness/answer?" + inShop() + "&requestID=q-1", Json::object()), std::pair(409, notPending))
        << "the question is named in the body only";
    EXPECT_EQ(call("POST", "harness/answer?" + inShop(), Json { { "requestID", "q-2" } }), std::pair(409, notPending));
    const std::string incomplete = R"({"error":"Answer every question"})";
    for (const Json& answers : { Json(), Json { { "Which database?", "Postgres" } },
             Json { { "Which database?", "Postgres" }, { "Keep the cache?", 1 } },
             Json { { "Which database?", "Postgres" }, { "Keep the cache?", " \n" } },
             Json { { "Which database?", "Postgres" }, { "Keep the cache?", "yes" }, { "Other", "x" } } })
        EXPECT_EQ(call("POST", "harness/answer?" + inShop(), Json { { "requestID", "q-1" }, { "answers", answers } }),
            std::pair(400, incomplete))
            << answers.dump();
    EXPECT_EQ(conversation->userQuestions().size(), 1u) << "a refused answer changes nothing";
}

TEST_F(PhoneConversationActionsTest, AQueuedMessageComesBackForEditingUnlessItHasAttachments)
{
    EngineTurnQueue& journal = conversation->queue();
    const EngineTurn pictured = journal.enqueue("look at this", { QUrl::fromLocalFile(QDir::homePath() + "/shot.png") },
        false, std::nullopt, std::nullopt, false);
    const EngineTurn plain = journal.enqueue("and fix the login", {}, false, std::nullopt, std::nullopt, false);
    conversation->refreshQueue();
    const auto edit = [&](const QByteArray& method, const QUuid& id) {
        return call(method, "thread/queued/edit?" + inShop(), Json { { "id", uuidText(id).toStdString() } });
    };

    EXPECT_EQ(edit("GET", plain.id), std::pair(405, std::string(R"({"error":"POST required"})")));
    EXPECT_EQ(edit("POST", pictured.id),
        std::pair(409, std::string(R"({"error":"Has attachments — edit on this computer"})")));
    EXPECT_EQ(edit("POST", QUuid::createUuid()), std::pair(409, std::string(R"({"error":"This message is no longer queued"})")));
    EXPECT_EQ(conversation->queuedUserTurns().size(), 2u);

    const auto [status, body] = edit("POST", plain.id);
    ASSERT_EQ(status, 200);
    const Json answer = Json::parse(body);
    EXPECT_EQ(answer["text"], "and fix the login");
    ASSERT_EQ(answer["queued"].size(), 1u);
    EXPECT_EQ(answer["queued"][0]["id"], uuidText(pictured.id).toStdString());
    EXPECT_EQ(conversation->queuedUserTurns().size(), 1u);

    // Idle with a queue, but not yet for a second.
    EXPECT_EQ(call("POST", "thread/queued/resume?" + inShop()),
        std::pair(409, std::string(R"({"error":"The queue is not ready to continue"})")));
}

} // namespace
