// Stopping, answering and the queue actions, as a paired phone reaches them
// over a socket.

#include "app/Engines/EngineAvailability.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Models/EngineStatus.h"
#include "app/Models/Project.h"
#include "app/PhoneAPI/PhoneAPI.h"
#include "app/Remote/PhoneAuth.h"
#include "app/Remote/PhoneServer.h"
#include "app/Store/ProjectStore.h"
#include "core/Models/AppPaths.h"
#include "core/Remote/PhoneLog.h"
#include "core/Security/KeychainStore.h"

#include "tests/support/MemoryKeychain.h"
#include "tests/support/SignedInEngines.h"
#include "tests/support/RawHttpClient.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Drives a PhoneServer on a free local port with real HTTP requests, then checks the status and
// body of the reply and what the request left behind in the conversation, on disk or in the phone
// log. SetUp makes the engines look ready, mints a token, installs the routes and adds the project
// Shop with one selected conversation, which call() and inShop() then address. Live conversations,
// engine availability and the phone pool are shared by the whole process, so TearDown resets them
// while the fixture's members still exist.
class PhoneConversationActionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Sends run whatever this machine has installed, and whenever its probe ends.
        std::vector<EngineStatus> ready;
        // Goes through the provider enum itself, so a provider added there is made ready without a
        // change here.
        for (const HarnessProvider provider : allCases<HarnessProvider>()) {
            EngineStatus status = EngineStatus::notInstalled(provider);
            status.executable = "/usr/bin/" + toString(provider);
            status.accounts.push_back({ QUuid::createUuid(), EngineStatus::SignIn::yes });
            ready.push_back(status);
        }
        // Replaces the list for the whole process; ARefusedSendIsAnsweredAsRefusedAndMayComeAgain
        // later installs its own over it.
        EngineAvailability::install(std::make_unique<EngineAvailability>(ready));
        token = auth.mint(QStringLiteral("Test phone")).token;
        // The routes go in before start(), so no connection can reach a server that has none.
        PhoneAPI::install(server, context);
        server.start();
        // A fatal failure here makes gtest skip the test body, so no test runs with conversation
        // still null; TearDown runs all the same.
        ASSERT_TRUE(server.isRunning());
        shop.name = QStringLiteral("Shop");
        shop.path = QDir::homePath() + QStringLiteral("/Shop");
        QDir().mkpath(shop.path);
        store.setProjects({ shop });
        // HarnessSession takes ownership. The fixture keeps a plain pointer, good until closeAll()
        // in TearDown.
        conversation = &HarnessSession::add(std::make_unique<HarnessSession>(shop.id, shop.path));
        // Selected on purpose: tests can then show that a request naming no conversation does not
        // fall back to this one, and that a new one does not take its place.
        HarnessSession::select(conversation->id, shop.id);
    }

    void TearDown() override
    {
        HarnessSession::closeAll();
        // The availability list outlives the fixture, so what SetUp or a test installed is
        // replaced before the next test.
        test::installSignedInEngines();
        // The voice key's first read, started at install on the phone pool, reads this keychain.
        PhoneServer::pool().waitForDone();
    }

    // The status and body of one request, with a JSON body when given.
    std::pair<int, std::string> call(const QByteArray& method, const QByteArray& target, const Json& body = Json())
    {
        // A null Json means no body and a Content-Length of 0, while Json::object() is sent as the
        // two bytes {}.
        const QByteArray payload = body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump());
        test::RawHttpClient client(server.port());
        // "Connection: close" makes the server end the connection after its answer, which is what
        // readUntilClosed() waits for; each call therefore needs a client of its own.
        EXPECT_TRUE(client.send(method + " /phone/" + target + " HTTP/1.1\r\nAuthorization: Bearer " + token.toUtf8()
            + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(payload.size())
            + "\r\nConnection: close\r\n\r\n" + payload));
        EXPECT_TRUE(client.readUntilClosed());
        // Skips the nine characters of "HTTP/1.1 " and reads three digits, so "HTTP/1.1 405" gives
        // 405. A reply cut short gives 0, which fails the comparison in the test.
        return { client.received.mid(9, 3).toInt(), client.body().toStdString() };
    }

    // Comes without the leading "?", so a caller can put it after any target and append more
    // fields with "&".
    QByteArray inShop() const { return "project=Shop&conversation=" + uuidText(conversation->id).toUtf8(); }

    // The order of these members matters: keychain needs backend, and context and server need auth
    // and keychain, so what is referred to is built first and destroyed last.
    std::shared_ptr<test::MemoryKeychain> backend = std::make_shared<test::MemoryKeychain>();
    KeychainStore keychain { backend, false };
    PhoneAuth auth;
    PhoneAPI::Context context { auth, keychain };
    // Port 0 lets the system pick a free port, so call() has to ask server.port() for the real
    // one.
    PhoneServer server { auth, { .port = 0 } };
    QString token;
    ProjectStore store { test::home() + QStringLiteral("/projects.json") };
    Project shop;
    HarnessSession* conversation = nullptr;
};

TEST_F(PhoneConversationActionsTest, StopAndQuestionsAnswerForTheNamedConversation)
{
    // The body is compared as text here and below, so key order and spacing count as well as the
    // values.
    EXPECT_EQ(call("POST", "harness/stop?project=Nope"), std::pair(400, std::string(R"({"error":"no such conversation"})")));
    // Nothing is running in this fresh conversation, so "stopped" says that the request was
    // accepted and not that a turn was cut off.
    EXPECT_EQ(call("POST", "thread/stop?" + inShop()), std::pair(200, std::string(R"({"stopped":true})")));
    EXPECT_EQ(call("POST", "harness/questions?" + inShop()), std::pair(405, std::string(R"({"error":"GET required"})")));
    EXPECT_EQ(call("GET", "harness/questions?" + inShop()), std::pair(200, std::string(R"({"userQuestions":[]})")));
}

// The pending questions are put straight into the conversation, with no engine involved. The
// requests then fail for a wrong method, conversation, question ID and set of answers in turn.
TEST_F(PhoneConversationActionsTest, AnAnswerMustNameAPendingQuestionAndAnswerAllOfIt)
{
    UserQuestionRequest request;
    request.id = QStringLiteral("q-1");
    // Two questions, so that answering one of them is incomplete. Answers are keyed by the full
    // question text, not by the short "DB" or "Cache".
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
    // Five ways to be incomplete: no answers, one left out, a number in place of text, nothing but
    // white space, and an extra key beside two good answers.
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
    // shot.png is not created here: the turn carries a URL, and that alone is enough for the edit
    // to be refused.
    const EngineTurn pictured = journal.enqueue("look at this", { QUrl::fromLocalFile(QDir::homePath() + "/shot.png") },
        false, std::nullopt, std::nullopt, false);
    const EngineTurn plain = journal.enqueue("and fix the login", {}, false, std::nullopt, std::nullopt, false);
    // The turns went straight into the journal, so the conversation has to read it again before
    // its own list, which the checks below use, shows them.
    conversation->refreshQueue();
    // The conversation is named in the query but the queued message in the body.
    const auto edit = [&](const QByteArray& method, const QUuid& id) {
        return call(method, "thread/queued/edit?" + inShop(), Json { { "id", uuidText(id).toStdString() } });
    };

    EXPECT_EQ(edit("GET", plain.id), std::pair(405, std::string(R"({"error":"POST required"})")));
    EXPECT_EQ(edit("POST", pictured.id),
        std::pair(409, std::string(R"({"error":"Has attachments — edit on this computer"})")));
    EXPECT_EQ(edit("POST", QUuid::createUuid()), std::pair(409, std::string(R"({"error":"This message is no longer queued"})")));
    // Neither the refused edits nor the unknown ID took anything out of the queue.
    EXPECT_EQ(conversation->queuedUserTurns().size(), 2u);

    // A successful edit removes the turn from the queue and hands its text back, so the queue goes
    // from two turns to one.
    const auto [status, body] = edit("POST", plain.id);
    ASSERT_EQ(status, 200);
    const Json answer = Json::parse(body);
    EXPECT_EQ(answer["text"], "and fix the login");
    ASSERT_EQ(answer["queued"].size(), 1u);
    // The reply also lists what is still waiting, here the turn with the picture.
    EXPECT_EQ(answer["queued"][0]["id"], uuidText(pictured.id).toStdString());
    EXPECT_EQ(conversation->queuedUserTurns().size(), 1u);

    // Idle with a queue, but not yet for a second.
    EXPECT_EQ(call("POST", "thread/queued/resume?" + inShop()),
        std::pair(409, std::string(R"({"error":"The queue is not ready to continue"})")));
}

TEST_F(PhoneConversationActionsTest, AnUploadIsKeptOwnerOnlyUnderItsProject)
{
    // "data" is Base64 for the five bytes "hello" read back below, so "bytes" in the reply is 5,
    // the decoded size, and not the eight characters sent.
    const Json photo { { "name", "photo.jpg" }, { "mime", "image/jpeg" }, { "data", "aGVsbG8=" } };
    EXPECT_EQ(call("GET", "thread/upload?" + inShop(), photo), std::pair(405, std::string(R"({"error":"Use POST"})")));
    // A conversation ID that nobody has is answered here with 404, where the answer route gives
    // 400.
    EXPECT_EQ(call("POST", "thread/upload?project=Shop&conversation=" + uuidText(QUuid::createUuid()).toUtf8(), photo),
        std::pair(404, std::string(R"({"error":"no such endpoint"})")));

    const auto [status, body] = call("POST", "thread/upload?" + inShop(), photo);
    ASSERT_EQ(status, 200) << body;
    const Json answer = Json::parse(body);
    EXPECT_EQ(answer["name"], "photo.jpg");
    EXPECT_EQ(answer["bytes"], 5);
    const QString project = AppPaths::support(QStringLiteral("phone-uploads"), true) + "/" + uuidText(shop.id);
    // The ID in the reply is also the folder name, so the file lies at phone-uploads/project
    // ID/upload ID/photo.jpg.
    const QString folder = project + "/" + QString::fromStdString(answer["id"].get<std::string>());
    QFile file(folder + "/photo.jpg");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "hello");
    // The mask keeps Qt's user, group and other bits and drops its separate owner bits. Read
    // 0x0400 and write 0x0200 give 0x0600; a group or other right would add a lower digit and
    // fail.
    EXPECT_EQ(QFileInfo(file).permissions() & 0x0777, QFileDevice::ReadUser | QFileDevice::WriteUser);
    // Both folder levels are checked, as each is made by the upload. They also need ExeUser,
    // without which the owner could not enter them.
    for (const QString& made : { project, folder })
        EXPECT_EQ(QFileInfo(made).permissions() & 0x0777, QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser)
            << made.toStdString();
}

TEST_F(PhoneConversationActionsTest, ASendCarriesItsUploadsOnceAndLeavesTheComposerAlone)
{
    // A refused upload has no "id", so get() throws and the test fails at once instead of going on
    // with an empty ID.
    const auto upload = [&](const QByteArray& query) {
        const Json photo { { "name", "photo.jpg" }, { "mime", "image/jpeg" }, { "data", "aGVsbG8=" } };
        return Json::parse(call("POST", "thread/upload?" + query, photo).second)["id"].get<std::string>();
    };
    const std::string ours = upload(inShop());
    Project blog;
    blog.name = QStringLiteral("Blog");
    blog.path = QDir::homePath() + QStringLiteral("/Blog");
    QDir().mkpath(blog.path);
    store.setProjects({ shop, blog });
    const HarnessSession& other = HarnessSession::add(std::make_unique<HarnessSession>(blog.id, blog.path));
    // This upload is real but belongs to Blog's conversation, so sending it from Shop below tests
    // ownership and not just existence.
    const std::string theirs = upload("project=Blog&conversation=" + uuidText(other.id).toUtf8());

    conversation->setBusy(true); // the message waits behind the running turn
    // Stands for text being typed at the computer; the phone's send must leave it as it is.
    conversation->setDraft(QStringLiteral("half typed"));
    EXPECT_EQ(call("POST", "harness/send?" + inShop(), Json { { "text", "" } }),
        std::pair(400, std::string(R"({"error":"text is required"})")));
    EXPECT_EQ(call("POST", "harness/send?" + inShop(), Json { { "text", "see" }, { "attachments", { theirs } } }),
        std::pair(400, std::string(R"({"error":"Unknown attachment ID"})")));

    // The clientId is what marks the second send below as a repeat. The upload ID goes out in
    // lower case, whatever case the upload reply used, and must still match.
    const Json message { { "text", "see this" }, { "clientId", uuidText(QUuid::createUuid()).toStdString() },
        { "attachments", { QString::fromStdString(ours).toLower().toStdString() } } };
    // Lines still waiting to be written are flushed first; otherwise they would land after the
    // measured size and look like part of this send.
    PhoneLog::flush();
    const qint64 logged = QFileInfo(PhoneLog::path()).size();
    const auto [status, body] = call("POST", "thread/send?" + inShop(), message);
    ASSERT_EQ(status, 200) << body;
    PhoneLog::flush();
    QFile log(PhoneLog::path());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    log.seek(logged);
    // The expected text ends at "caller=", so the value that follows it is not tested.
    EXPECT_TRUE(log.readAll().contains(
        "agent/phone-send conversation=" + uuidText(conversation->id).toUtf8() + " busy=true queued=true caller="));
    const Json sent = Json::parse(body);
    EXPECT_EQ(sent["sent"], true);
    EXPECT_EQ(sent["queued"], true);
    ASSERT_EQ(sent["queuedTurns"].size(), 1u);
    EXPECT_EQ(sent["queuedTurns"][0]["text"], "see this");
    EXPECT_EQ(sent["queuedTurns"][0]["attachments"].size(), 1u);
    // The first send used thread/send and this one harness/send, so a repeat is recognised across
    // both paths.
    EXPECT_EQ(call("POST", "harness/send?" + inShop(), message),
        std::pair(200, std::string(R"({"duplicate":true,"ok":true,"sent":true})")));
    EXPECT_EQ(conversation->queuedUserTurns().size(), 1u) << "a repeated send delivers nothing";
    EXPECT_EQ(conversation->draft(), "half typed");
    EXPECT_TRUE(conversation->attachments().empty());
}

// A message the conversation refuses is answered as refused, with the reason the conversation shows, and may
// come again: only a taken one counts as sent.
TEST_F(PhoneConversationActionsTest, ARefusedSendIsAnsweredAsRefusedAndMayComeAgain)
{
    // With Claude listed as not installed and no other engine listed, the conversation cannot take
    // the message.
    EngineAvailability::install(std::make_unique<EngineAvailability>(
        std::vector<EngineStatus> { EngineStatus::notInstalled(HarnessProvider::claude) }));
    const Json message { { "text", "hello" }, { "clientId", uuidText(QUuid::createUuid()).toStdString() } };
    const auto [status, body] = call("POST", "thread/send?" + inShop(), message);
    // The reason is read from the conversation and not spelled out, so its wording may change. The
    // check also guards the dereference on the next line.
    ASSERT_TRUE(conversation->startupError()) << body;
    const std::string refused = Json { { "error", *conversation->startupError() } }.dump();
    EXPECT_EQ(std::pair(status, body), std::pair(409, refused)) << "a refused message counted as sent";
    // Same clientId as before: if a refusal were remembered as sent, this would come back as a 200
    // duplicate.
    EXPECT_EQ(call("POST", "harness/send?" + inShop(), message), std::pair(409, refused))
        << "refused again, not answered as sent before";
    EXPECT_TRUE(conversation->queuedUserTurns().empty());
}

TEST_F(PhoneConversationActionsTest, ANewConversationHasFullAccessAndIsNotSelected)
{
    EXPECT_EQ(call("GET", "harness/new?project=Shop"), std::pair(405, std::string(R"({"error":"Use POST"})")));
    EXPECT_EQ(call("POST", "harness/new?project=Nope"), std::pair(404, std::string(R"({"error":"no such endpoint"})")));
    // A bad attachment ID is refused even though there is no text to send with it.
    EXPECT_EQ(call("POST", "harness/new?project=Shop", Json { { "attachments", { uuidText(QUuid::createUuid()).toStdString() } } }),
        std::pair(400, std::string(R"({"error":"Unknown attachment ID"})")));

    const auto [status, body] = call("POST", "harness/new?project=Shop");
    ASSERT_EQ(status, 200) << body;
    const Json row = Json::parse(body);
    // Counting the fields makes an added or dropped one fail here; rows of harness/threads have
    // the same 20.
    EXPECT_EQ(row.size(), 20u);
    EXPECT_EQ(row["turns"], 0) << "nothing to send, nothing sent";
    HarnessSession* made = HarnessSession::thread(QUuid::fromString(QString::fromStdString(row["conversation"].get<std::string>())), shop.id);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, conversation);
    // The request asked for no permission mode, so this is what a conversation opened from the
    // phone starts with.
    EXPECT_EQ(made->permission(), HarnessPermission::bypassPermissions);
    EXPECT_EQ(HarnessSession::selectedThreadID(shop.id), conversation->id);
}

} // namespace
