// The conversation endpoints as a paired phone reaches them: over a socket,
// through the installed route table.

#include "app/Harness/Phone/HarnessBridge.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Models/Project.h"
#include "app/PhoneAPI/PhoneAPI.h"
#include "app/PhoneAPI/PhoneConversations.h"
#include "app/Remote/PhoneAuth.h"
#include "app/Remote/PhoneServer.h"
#include "app/Store/ProjectStore.h"
#include "core/Security/KeychainStore.h"
#include "core/Trajectory/ClaudeSessionIndex.h"

#include "tests/support/MemoryKeychain.h"
#include "tests/support/QueuedWork.h"
#include "tests/support/RawHttpClient.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Sends GET requests to a PhoneServer on a free local port and compares the JSON with the
// conversations in memory and the Claude logs on disk. Each test makes its own ProjectStore and
// projects, adds conversations with liveIn(), and where needed writes a log with writeLog(), so
// many checks turn on whether rows came from memory or from the log, and on what a request loads
// as a side effect. Live conversations and the phone pool are shared by the whole process, so
// TearDown closes the first and waits for the second. One test calls the handler directly, to
// watch it while the pool is held.
class PhoneConversationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        token = auth.mint(QStringLiteral("Test phone")).token;
        // No ProjectStore exists at this point, which lets
        // TheListHoldsEveryLiveConversationAndMakesNone see the answer given without one.
        PhoneAPI::install(server, context);
        server.start();
        ASSERT_TRUE(server.isRunning());
    }

    void TearDown() override
    {
        // A conversation left open would still be live in the next test and could turn up in its
        // lists.
        HarnessSession::closeAll();
        // The voice key's first read, started at install on the phone pool, reads this keychain.
        PhoneServer::pool().waitForDone();
    }

    // The status line's code and the parsed body of one request.
    std::pair<int, Json> get(const QByteArray& target)
    {
        test::RawHttpClient client(server.port());
        EXPECT_TRUE(client.send("GET /phone/" + target + " HTTP/1.1\r\nAuthorization: Bearer " + token.toUtf8()
            + "\r\nConnection: close\r\n\r\n"));
        EXPECT_TRUE(client.readUntilClosed());
        // In "HTTP/1.1 200 OK" the code starts at character 9; a reply too short to hold it reads
        // as 0.
        const int status = client.received.mid(9, 3).toInt();
        // The last argument turns exceptions off, so a body that is not JSON gives a discarded
        // value for the test to compare instead of a throw.
        return { status, Json::parse(client.body().toStdString(), nullptr, false) };
    }

    static Project projectNamed(const QString& name)
    {
        Project project;
        project.name = name;
        project.path = QDir::homePath() + QLatin1Char('/') + name;
        QDir().mkpath(project.path);
        return project;
    }

    static HarnessSession& liveIn(const Project& project)
    {
        // HarnessSession owns the object; the reference is good until closeAll() or forget() drops
        // it.
        return HarnessSession::add(std::make_unique<HarnessSession>(project.id, project.path));
    }

    // A Claude log of a prompt and `replies` answers for the project.
    static QString writeLog(const Project& project, int replies)
    {
        // The file name without its extension is the session ID, which is returned so tests can
        // compare it with the conversation's claudeSessionID().
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // The folder name is derived from the project's path by the same slug function the index
        // offers, which ties the log to its project.
        const QString folder = QDir::homePath() + "/.claude/projects/" + ClaudeSessionIndex::slug(project.path);
        QDir().mkpath(folder);
        QFile file(folder + "/" + id + ".jsonl");
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // One JSON object to a line, the prompt first. A log with 50 replies therefore gives 51
        // rows.
        file.write(QStringLiteral(R"({"type":"user","cwd":"%1","message":{"role":"user","content":"Hi"}})")
                       .arg(project.path)
                       .toUtf8()
            + "\n");
        // Replies count from 0, so the last of 50 is "reply 49".
        for (int i = 0; i < replies; ++i)
            file.write(QStringLiteral(
                R"({"type":"assistant","message":{"role":"assistant","content":[{"type":"text","text":"reply %1"}]}})")
                           .arg(i)
                           .toUtf8()
                + "\n");
        return id;
    }

    // Keep this order: the keychain needs backend, and context and server refer to auth, so those
    // are built earlier and destroyed later.
    std::shared_ptr<test::MemoryKeychain> backend = std::make_shared<test::MemoryKeychain>();
    KeychainStore keychain { backend, false };
    PhoneAuth auth;
    PhoneAPI::Context context { auth, keychain };
    PhoneServer server { auth, { .port = 0 } };
    QString token;
};

TEST_F(PhoneConversationsTest, TheListHoldsEveryLiveConversationAndMakesNone)
{
    // Has to come before the store is made, since its mere existence changes the answer.
    EXPECT_EQ(get("harnesses"), std::pair(400, Json::parse(R"({"error":"no project store"})")));

    // The store is handed to nothing: constructing it is enough for the routes to find it.
    ProjectStore store(test::home() + QStringLiteral("/projects.json"));
    const Project shop = projectNamed(QStringLiteral("Shop"));
    const Project idle = projectNamed(QStringLiteral("Idle"));
    const Project blog = projectNamed(QStringLiteral("Blog"));
    store.setProjects({ shop, idle, blog });
    const HarnessSession& shopConversation = liveIn(shop);
    liveIn(blog);

    const auto [status, list] = get("harnesses");
    ASSERT_EQ(status, 200);
    // Three projects but two cards: Idle has no conversation and is left out, and the others keep
    // the order of the store.
    ASSERT_EQ(list["harnesses"].size(), 2u);
    const Json& card = list["harnesses"][0];
    EXPECT_EQ(card.size(), 16u);
    // On a card "id" is the project's ID; the conversation has a field of its own.
    EXPECT_EQ(card["id"], uuidText(shop.id).toStdString());
    EXPECT_EQ(card["conversation"], uuidText(shopConversation.id).toStdString());
    EXPECT_EQ(card["project"], "Shop");
    EXPECT_EQ(card["path"], "~/Shop");
    // On a card "items" is the number of rows, while the page answers use the same key for an
    // array.
    EXPECT_EQ(card["items"], 0);
    EXPECT_EQ(list["harnesses"][1]["project"], "Blog");
    EXPECT_EQ(HarnessSession::existing(idle.id), nullptr) << "listing never starts a conversation";
    EXPECT_TRUE(HarnessSession::conversations(idle.id).empty());
}

TEST_F(PhoneConversationsTest, TheThreadsOfAProjectLeaveMeetingsOut)
{
    ProjectStore store(test::home() + QStringLiteral("/projects.json"));
    const Project shop = projectNamed(QStringLiteral("Shop"));
    store.setProjects({ shop });
    EXPECT_EQ(get("harness/threads?project=Nope"), std::pair(400, Json::parse(R"({"error":"no such project"})")));

    HarnessSession& main = liveIn(shop);
    HarnessSession& worker = liveIn(shop);
    // The parent makes this a thread of main, so it is listed under "threads" and not under
    // "sessions".
    worker.parentID = main.id;
    worker.kind = ThreadKind::build;
    worker.openedBy = main.id;
    HarnessSession& meeting = liveIn(shop);
    // The meeting has no parent, so without this flag nothing here would set it apart from main,
    // and "sessions" would hold two.
    meeting.isMeeting = true;

    const auto [status, list] = get("harness/threads?project=Shop");
    ASSERT_EQ(status, 200);
    EXPECT_EQ(list["harness"], uuidText(shop.id).toStdString());
    ASSERT_EQ(list["sessions"].size(), 1u);
    EXPECT_EQ(list["sessions"][0]["conversation"], uuidText(main.id).toStdString());
    ASSERT_EQ(list["threads"].size(), 1u);
    const Json& row = list["threads"][0];
    EXPECT_EQ(row.size(), 20u);
    EXPECT_EQ(row["parent"], uuidText(main.id).toStdString());
    EXPECT_EQ(row["kind"], "build");
    EXPECT_EQ(row["openedBy"], uuidText(main.id).toStdString());

    HarnessSession::select(worker.id, shop.id);
    // The project can also be named by its ID, with "harness" in place of "project".
    EXPECT_EQ(get("harness/threads?harness=" + uuidText(shop.id).toUtf8()).second["selected"],
        uuidText(worker.id).toStdString());
}

TEST_F(PhoneConversationsTest, TheHomePageReadsAnEmptyConversationsRowsFromDisk)
{
    ProjectStore store(test::home() + QStringLiteral("/projects.json"));
    const Project shop = projectNamed(QStringLiteral("Shop"));
    store.setProjects({ shop });
    EXPECT_EQ(get("harness/home?project=Nope"), std::pair(400, Json::parse(R"({"error":"no such project"})")));
    HarnessSession& conversation = liveIn(shop);
    HarnessSession::select(conversation.id, shop.id);
    // The conversation is not told about this log; the request has to find it through the
    // project's path.
    const QString session = writeLog(shop, 50);

    // Without rows: the last 40 rows of the project's Claude log, at once.
    const auto [status, home] = get("harness/home?project=Shop");
    ASSERT_EQ(status, 200);
    EXPECT_EQ(home["conversation"], uuidText(conversation.id).toStdString());
    ASSERT_TRUE(home["items"].is_array());
    // Of the 51 rows the last 40 come back, "reply 10" to "reply 49", so index 39 is the newest.
    ASSERT_EQ(home["items"].size(), 40u);
    EXPECT_EQ(home["items"][39]["text"], "reply 49");
    EXPECT_EQ(home["partial"], true);
    EXPECT_EQ(home["hasMore"], true);
    // The request ties the conversation to the log's session but loads no rows into it, as the
    // next check shows.
    EXPECT_EQ(conversation.claudeSessionID(), session);
    EXPECT_TRUE(conversation.items().empty());

    // "before" starts one restore of the whole transcript.
    const Json page = get("harness/home?project=Shop&before=nothing").second;
    // The first request with "before" starts the restore and answers at once with an empty page,
    // so "loading" tells the phone to ask again.
    EXPECT_EQ(page["items"], Json::array());
    EXPECT_EQ(page["loading"], true);
    EXPECT_EQ(page["parsing"], true);
    // The page came back before the rows were in, so the bridge is asked until the restore ends.
    ASSERT_TRUE(test::waitUntil([&] { return !HarnessBridge::shared().restoring(conversation.id); }));
    // Now the whole log is in memory, the prompt and 50 replies, not just the 40 rows shown
    // before.
    EXPECT_EQ(conversation.items().size(), 51u);
    EXPECT_EQ(HarnessBridge::shared().row(conversation)["loading"], false);

    // With rows in memory: the card alone, "items" a number.
    const Json card = get("harness/home?project=Shop").second;
    EXPECT_EQ(card["items"], 51);
    EXPECT_FALSE(card.contains("partial"));
    // The same "before" starts no second restore once the conversation has rows.
    const Json again = get("harness/home?project=Shop&before=nothing").second;
    EXPECT_FALSE(again.contains("loading"));
}

TEST_F(PhoneConversationsTest, ARestoreThatFindsNothingIsNotTriedAgain)
{
    ProjectStore store(test::home() + QStringLiteral("/projects.json"));
    const Project blog = projectNamed(QStringLiteral("Blog"));
    store.setProjects({ blog });
    HarnessSession& conversation = liveIn(blog);
    HarnessSession::select(conversation.id, blog.id);
    conversation.resumeQuietly(QUuid::createUuid().toString(QUuid::WithoutBraces)); // a session with no log

    // Reported as loading even though there is nothing to find, since that is not known until the
    // restore has run.
    EXPECT_EQ(get("harness/home?project=Blog&before=x").second["loading"], true);
    ASSERT_TRUE(test::waitUntil([&] { return !HarnessBridge::shared().restoring(conversation.id); }));
    EXPECT_TRUE(conversation.items().empty());
    // The failed try is remembered for this engine session; without that, each further page
    // request would start the same fruitless restore.
    EXPECT_FALSE(get("harness/home?project=Blog&before=x").second.contains("loading"));

    // Another engine session may be restored once more.
    conversation.resumeQuietly(QUuid::createUuid().toString(QUuid::WithoutBraces));
    EXPECT_EQ(get("harness/home?project=Blog&before=x").second["loading"], true);
    // Waits so that the restore is over before TearDown closes the conversation.
    ASSERT_TRUE(test::waitUntil([&] { return !HarnessBridge::shared().restoring(conversation.id); }));
}

TEST_F(PhoneConversationsTest, AnEmptyConversationsItemsAreAQuickTail)
{
    ProjectStore store(test::home() + QStringLiteral("/projects.json"));
    const Project shop = projectNamed(QStringLiteral("Shop"));
    store.setProjects({ shop });
    // The project exists but has no live conversation, and asking for items does not create one.
    EXPECT_EQ(get("harness/items?project=Shop"), std::pair(400, Json::parse(R"({"error":"no such conversation"})")));
    HarnessSession& conversation = liveIn(shop);
    // Points the conversation at the log without reading it in: the last check of this test still
    // finds no rows in memory.
    conversation.resumeQuietly(writeLog(shop, 50));

    const auto [status, page] = get("harness/items?project=Shop");
    ASSERT_EQ(status, 200);
    EXPECT_EQ(page["partial"], true);
    EXPECT_EQ(page["hasMore"], true);
    // No archived rows although "hasMore" is true: the 11 rows left out are still in the log.
    EXPECT_EQ(page["archivedRows"], 0);
    EXPECT_EQ(page["hasEarlier"], false);
    ASSERT_EQ(page["items"].size(), 40u);
    EXPECT_EQ(page["items"][39]["text"], "reply 49");
    EXPECT_EQ(page["conversation"], uuidText(conversation.id).toStdString());
    // Unlike "before" on the home page, this request starts no restore.
    EXPECT_FALSE(page.contains("loading"));
    EXPECT_TRUE(conversation.items().empty());
}

TEST_F(PhoneConversationsTest, ItemPagesCutToolRowsAndRepeatAGrowingReply)
{
    ProjectStore store(test::home() + QStringLiteral("/projects.json"));
    const Project shop = projectNamed(QStringLiteral("Shop"));
    store.setProjects({ shop });
    HarnessSession& conversation = liveIn(shop);
    HarnessItem tool("t1", HarnessItem::Kind::tool, QString());
    // Longer than both cuts tested below, 2000 for the whole list and 1500 for a page.
    tool.setResult(QString(3000, 'r'));
    conversation.restoreTranscript({ HarnessItem("u1", HarnessItem::Kind::user, "run it"), tool,
        HarnessItem("a1", HarnessItem::Kind::assistant, "done") });

    const Json whole = get("harness/items?project=Shop").second;
    ASSERT_EQ(whole["items"].size(), 3u);
    EXPECT_EQ(whole["items"][1]["result"].get<std::string>().size(), 2000u);
    // Without a limit the list is complete, so neither "hasMore" nor "total" is sent.
    EXPECT_FALSE(whole.contains("hasMore"));
    EXPECT_FALSE(whole.contains("total"));
    EXPECT_EQ(whole["archivedRows"], 0);

    const Json paged = get("harness/items?project=Shop&limit=2").second;
    // A limit counts from the newest row back: 2 of 3 gives t1 and a1, so index 0 is the tool row.
    ASSERT_EQ(paged["items"].size(), 2u);
    EXPECT_EQ(paged["items"][0]["result"].get<std::string>().size(), 1500u);
    EXPECT_EQ(paged["items"][0]["truncated"], true);
    EXPECT_EQ(paged["hasMore"], true);
    EXPECT_EQ(paged["total"], 3);
    // Zero and negative limits are raised to 1 and give the newest row.
    for (const char* limit : { "0", "-3" }) {
        const Json one = get(QByteArray("thread/items?project=Shop&limit=") + limit).second;
        ASSERT_EQ(one["items"].size(), 1u) << limit;
        EXPECT_EQ(one["items"][0]["id"], "a1");
    }
    // A limit that is not a number is treated as if none was given.
    EXPECT_EQ(get("harness/items?project=Shop&limit=many").second["items"].size(), 3u);

    const Json first = get("harness/items?project=Shop&after=t1").second;
    ASSERT_EQ(first["items"].size(), 1u);
    const Json again = get("harness/items?project=Shop&after=a1").second;
    ASSERT_EQ(again["items"].size(), 1u) << "the newest reply may still grow";
    EXPECT_EQ(again["items"][0]["streaming"], false);
    // The row did not change between the two requests, yet its "rev" goes up.
    EXPECT_GT(again["items"][0]["rev"].get<quint64>(), first["items"][0]["rev"].get<quint64>());
    const Json unknown = get("harness/items?project=Shop&after=gone").second;
    // An unknown "after" gives an empty page and not the whole list.
    EXPECT_EQ(unknown["items"], Json::array());
    EXPECT_EQ(unknown["hasMore"], false);
}

// The whole list of a long conversation is encoded on the pool: with every
// pool thread held, the GUI thread still hands the answer over unfinished,
// and the answer holds every row as the request found it.
TEST_F(PhoneConversationsTest, TheWholeItemListIsBuiltOffTheGuiThread)
{
    ProjectStore store(test::home() + QStringLiteral("/projects.json"));
    const Project shop = projectNamed(QStringLiteral("Shop"));
    store.setProjects({ shop });
    HarnessSession& conversation = liveIn(shop);
    std::vector<HarnessItem> rows;
    // Even rows are from the user and odd ones from the assistant, so r1999, checked below, is a
    // reply.
    for (int i = 0; i < 2000; ++i)
        rows.emplace_back(QStringLiteral("r%1").arg(i), i % 2 ? HarnessItem::Kind::assistant : HarnessItem::Kind::user,
                          QStringLiteral("row %1").arg(i));
    conversation.setItems(rows);
    // Built by hand and given straight to the handler, so the test holds the future itself and can
    // look at it while the pool is blocked.
    PhoneRequest request;
    request.method = QStringLiteral("GET");
    request.path = QStringLiteral("harness/items");
    request.query = { { QStringLiteral("project"), QStringLiteral("Shop") },
        { QStringLiteral("conversation"), uuidText(conversation.id) } };
    // An optional, so that the same pool can be held a second time further down with emplace().
    std::optional<test::ThreadPoolHold> hold(std::in_place, PhoneServer::pool());
    QFuture<PhoneResponse> answer = PhoneAPI::harnessItems(request);
    // Must be read before the hold is released; afterwards the future may finish at any moment and
    // the result would prove nothing.
    const bool handedOver = !answer.isFinished();
    // Rows that come after the request are not in its answer.
    conversation.setItems({ HarnessItem(QStringLiteral("late"), HarnessItem::Kind::user, QStringLiteral("late")) });
    ASSERT_TRUE(hold->release());
    EXPECT_TRUE(handedOver) << "the rows were encoded on the GUI thread";
    // The answer is completed after the pool has done its work, so the test waits for it here
    // instead of blocking on result().
    ASSERT_TRUE(test::waitUntil([&] { return answer.isFinished(); }));
    const PhoneResponse response = answer.result();
    ASSERT_EQ(response.status, 200);
    ASSERT_EQ(response.payload["items"].size(), 2000u);
    // The conversation now holds just the "late" row, so this text shows that the rows were taken
    // when the request came in.
    EXPECT_EQ(response.payload["items"][1999]["text"], "row 1999");
    EXPECT_EQ(response.payload["items"][1999]["streaming"], false);
    EXPECT_EQ(response.payload["conversation"], uuidText(conversation.id).toStdString());

    // A conversation that goes before its answer is ready gets the refusal.
    hold.emplace(PhoneServer::pool());
    answer = PhoneAPI::harnessItems(request);
    // The pool is still held, so the conversation is gone before the answer can be finished, and
    // the reply is 400 although the request was valid when made.
    HarnessSession::forget(shop.id);
    ASSERT_TRUE(hold->release());
    ASSERT_TRUE(test::waitUntil([&] { return answer.isFinished(); }));
    EXPECT_EQ(answer.result().status, 400);
}

TEST_F(PhoneConversationsTest, OpeningAProjectFillsANewConversationFromItsClaudeLog)
{
    ProjectStore store(test::home() + QStringLiteral("/projects.json"));
    const Project shop = projectNamed(QStringLiteral("Shop"));
    const Project blog = projectNamed(QStringLiteral("Blog"));
    const Project docs = projectNamed(QStringLiteral("Docs"));
    store.setProjects({ shop, blog, docs });
    EXPECT_EQ(get("harness/open?project=Nope"), std::pair(400, Json::parse(R"({"error":"no such project"})")));
    const QString session = writeLog(shop, 5);
    writeLog(blog, 5);
    writeLog(docs, 5);

    // Shop has no live conversation, so this makes one and fills it before answering: one prompt
    // and five replies give 6 items.
    const auto [status, card] = get("harness/open?project=Shop");
    ASSERT_EQ(status, 200);
    EXPECT_EQ(card.size(), 16u);
    EXPECT_EQ(card["items"], 6);
    EXPECT_EQ(card["claudeSession"], session.toStdString());
    EXPECT_EQ(card["last"], "reply 4");

    // A conversation already live is never filled, even when empty.
    const HarnessSession& live = liveIn(blog);
    const Json blogCard = get("harness/open?project=Blog").second;
    // The existing conversation is returned as it is, and Blog's log stays unread.
    EXPECT_EQ(blogCard["conversation"], uuidText(live.id).toStdString());
    EXPECT_EQ(blogCard["items"], 0);
    // A "resume" that names no log of the project leaves it empty.
    const Json docsCard = get("harness/open?project=Docs&resume=" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8()).second;
    // Docs does have a log, but an unknown "resume" is not replaced by it.
    EXPECT_EQ(docsCard["items"], 0);
    EXPECT_TRUE(docsCard["claudeSession"].is_null());
}

// The log is parsed off the GUI thread: other phone requests go on meanwhile.
TEST_F(PhoneConversationsTest, OpeningALargeLogDoesNotHoldUpOtherRequests)
{
    ProjectStore store(test::home() + QStringLiteral("/projects.json"));
    const Project shop = projectNamed(QStringLiteral("Shop"));
    store.setProjects({ shop });
    writeLog(shop, 200000); // about 20 MB

    // Two connections: the slow request goes out first and its answer is left unread while the
    // second one is served.
    test::RawHttpClient open(server.port());
    ASSERT_TRUE(open.send("GET /phone/harness/open?project=Shop HTTP/1.1\r\nAuthorization: Bearer " + token.toUtf8()
        + "\r\nConnection: close\r\n\r\n"));
    test::RawHttpClient ping(server.port());
    // Sent without a token and still answered 200, as ping needs no pairing.
    ASSERT_TRUE(ping.send("GET /phone/ping HTTP/1.1\r\nConnection: close\r\n\r\n"));
    ASSERT_TRUE(ping.readUntilClosed());
    EXPECT_TRUE(ping.received.startsWith("HTTP/1.1 200 OK"));
    // Nothing has arrived on the first connection yet. If the log were parsed on the thread that
    // serves requests, the ping would have had to wait for it.
    EXPECT_FALSE(open.readAvailable()) << "the ping is answered before the log is parsed";
    // Given a limit of its own, since the parse of the large log has to finish within it.
    ASSERT_TRUE(open.readUntilClosed(120000));
    // The prompt and 200000 replies.
    EXPECT_EQ(Json::parse(open.body().toStdString())["items"], 200001);
}

TEST_F(PhoneConversationsTest, OneRowWholeOnlyFromMemory)
{
    ProjectStore store(test::home() + QStringLiteral("/projects.json"));
    const Project shop = projectNamed(QStringLiteral("Shop"));
    store.setProjects({ shop });
    HarnessSession& conversation = liveIn(shop);
    HarnessSession::select(conversation.id, shop.id);
    HarnessItem tool("t1", HarnessItem::Kind::tool, QString());
    // A finished call: one still pending when a transcript is read back was cut off, and says so.
    tool.setStatus(HarnessItem::Status::ok);
    tool.setResult(QString(3000, 'r'));
    conversation.restoreTranscript({ HarnessItem("u1", HarnessItem::Kind::user, "run it"), tool });

    const auto [status, row] = get("harness/item?project=Shop&id=t1");
    ASSERT_EQ(status, 200);
    EXPECT_EQ(row["id"], "t1");
    // The full 3000 characters come back, where the item pages cut the same result to 2000 or
    // 1500.
    EXPECT_EQ(row["result"].get<std::string>().size(), 3000u);
    EXPECT_EQ(row["truncated"], false);
    const std::string conversationID = uuidText(conversation.id).toStdString();
    // The same lookup under the thread/ path, this time naming the conversation instead of leaving
    // it to the project.
    EXPECT_EQ(get(QByteArray("thread/item?project=Shop&id=u1&conversation=") + conversationID.c_str()).second["text"],
        "run it");
    const auto missing = std::pair(404, Json::parse(R"({"error":"no such endpoint"})"));
    // An unknown row, no row ID and an unknown project get one and the same 404, so the reply does
    // not tell which part was wrong.
    EXPECT_EQ(get("harness/item?project=Shop&id=archived"), missing);
    EXPECT_EQ(get("harness/item?project=Shop"), missing);
    EXPECT_EQ(get("harness/item?project=Nope&id=t1"), missing);
}

} // namespace
