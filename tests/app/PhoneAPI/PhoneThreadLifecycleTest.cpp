// Opening, closing, compacting threads and taking back queued messages, as
// a paired phone does over a socket.

#include "app/Harness/Session/HarnessSession.h"
#include "app/Models/Project.h"
#include "app/Store/ProjectStore.h"

#include "app/PhoneAPI/PhoneThreadLifecycle.h"
#include "core/Host/HostFiles.h"
#include "tests/app/PhoneAPI/PhoneHandlerCall.h"
#include "tests/app/PhoneAPI/PhoneRouteCall.h"
#include "tests/support/AgentLibraryReads.h"
#include "tests/support/QueuedWork.h"
#include "tests/app/Registry/ConnectedHost.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Sends thread requests for a project with one root conversation and checks both the answer and
// the sessions it leaves behind. Most requests pass through the route call; one calls the handler
// directly, so that its answer can be watched while still pending. The store resolves projects,
// while conversations live in a registry shared by the tests, which is why teardown closes them
// all. Refusals are checked for their wording and, where it matters, for having left the
// conversations as they were.
class PhoneThreadLifecycleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shop.name = QStringLiteral("Shop");
        // The home folder outlives a single test, so the project's id in the name keeps the tests'
        // folders apart.
        shop.path = home() + QStringLiteral("/Shop-") + uuidText(shop.id);
        QDir().mkpath(shop.path + "/.mirovanti/agents");
        // The definition has to be on disk before a request names the agent; the two refusals
        // about agents depend on this one existing.
        QFile definition(shop.path + "/.mirovanti/agents/reviewer.md");
        ASSERT_TRUE(definition.open(QIODevice::WriteOnly));
        definition.write("---\nname: Reviewer\nrole: claude/sonnet\n---\n\nReview.\n");
        definition.close();
        store.setProjects({ shop });
        root = &HarnessSession::add(std::make_unique<HarnessSession>(shop.id, shop.path));
        // With the root selected, a request that names no parent has a conversation to hang its
        // thread under.
        HarnessSession::select(root->id, shop.id);
    }
    void TearDown() override { HarnessSession::closeAll(); }

    QByteArray in(const HarnessSession& conversation) const
    {
        return "project=Shop&conversation=" + uuidText(conversation.id).toUtf8();
    }
    HarnessSession* opened(const PhoneAnswer& answer) const
    {
        // Answers give the thread as "conversation" or as "id", and either will do. An error
        // answer has neither, so it ends as nullptr. The lookup covers this project alone, so a
        // thread of another project needs its own.
        const std::optional<QUuid> id
            = parseUuid(QString::fromStdString(answer.body.value("conversation", answer.body.value("id", ""))));
        return id ? HarnessSession::thread(*id, shop.id) : nullptr;
    }
    static std::string error(const PhoneAnswer& answer) { return answer.body.value("error", ""); }

    ProjectStore store { home() + QStringLiteral("/projects.json") };
    Project shop;
    HarnessSession* root = nullptr;
    PhoneRouteCall call;
};

} // namespace

TEST_F(PhoneThreadLifecycleTest, ANewThreadHangsUnderTheRootAsASiblingOfANamedThread)
{
    const PhoneAnswer first = call("POST", "thread/open", Json { { "project", "Shop" }, { "kind", "Research" }, { "title", "Look around" } });
    ASSERT_EQ(first.status, 200) << first.body.dump();
    HarnessSession* research = opened(first);
    ASSERT_NE(research, nullptr) << first.body.dump();
    EXPECT_EQ(research->parentID, root->id);
    // The kind was sent as "Research", so capitals don't matter.
    EXPECT_EQ(research->kind, ThreadKind::research);
    EXPECT_TRUE(research->sharesContext);
    EXPECT_EQ(research->permission(), HarnessPermission::bypassPermissions);
    EXPECT_EQ(research->name(), "Look around");
    EXPECT_TRUE(research->items().empty()) << "no text: an idle thread";

    // The named parent is itself a thread, so the new one goes beside it, under the root, and not
    // a level deeper. The unknown kind "nap" falls back to build.
    const PhoneAnswer sibling = call("POST", "thread/open",
        Json { { "project", "Shop" }, { "parent", uuidText(research->id).toStdString() }, { "kind", "nap" } });
    HarnessSession* build = opened(sibling);
    ASSERT_NE(build, nullptr) << sibling.body.dump();
    EXPECT_EQ(build->parentID, root->id);
    EXPECT_EQ(build->kind, ThreadKind::build);

    // A parent that doesn't exist isn't an error: the thread goes under the root, and a missing
    // kind means build.
    HarnessSession* fallback = opened(call("POST", "thread/open?project=Shop&parent=" + uuidText(QUuid::createUuid()).toUtf8()));
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->parentID, root->id);
    EXPECT_EQ(fallback->kind, ThreadKind::build);
}

TEST_F(PhoneThreadLifecycleTest, AFailedOpenCreatesNothing)
{
    const size_t before = HarnessSession::conversations(shop.id).size();
    const std::pair<Json, const char*> refused[] = {
        { Json { { "project", "Nowhere" } }, "no such project" },
        { Json { { "project", "Shop" }, { "attachments", { "no-such-upload" } } }, "Unknown attachment ID" },
        { Json { { "project", "Shop" }, { "agent", "Nobody" }, { "text", "hi" } }, "no such agent" },
        { Json { { "project", "Shop" }, { "agent", "Reviewer" } }, "text is required for an agent" },
    };
    for (const auto& [body, message] : refused) {
        const PhoneAnswer answer = call("POST", "thread/open", body);
        EXPECT_EQ(answer.status, 400) << body.dump();
        EXPECT_EQ(error(answer), message) << body.dump();
    }
    // Counted once after all four refusals, so a thread left behind by any of them would show.
    EXPECT_EQ(HarnessSession::conversations(shop.id).size(), before);
}

TEST_F(PhoneThreadLifecycleTest, ClosingTheLastConversationSelectsTheFreshOne)
{
    EXPECT_EQ(error(call("POST", "thread/close?project=Shop&conversation=" + uuidText(QUuid::createUuid()).toUtf8())),
        "no such conversation");
    // Copied before the call, because root must not be used once its conversation is closed.
    const QString rootID = uuidText(root->id);
    const PhoneAnswer closed = call("POST", "thread/close?" + in(*root));
    ASSERT_EQ(closed.status, 200) << closed.body.dump();
    EXPECT_EQ(closed.body["closed"], rootID.toStdString());
    const std::vector<HarnessSession*> left = HarnessSession::conversations(shop.id);
    // Closing the last conversation doesn't leave the project empty: a new one with another id
    // takes its place, and the answer names it as selected.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_NE(uuidText(left.front()->id), rootID);
    EXPECT_EQ(closed.body["selected"], uuidText(left.front()->id).toStdString());
}

TEST_F(PhoneThreadLifecycleTest, ABusyConversationIsNotCompacted)
{
    root->setBusy(true);
    const PhoneAnswer busy = call("POST", "thread/compact?" + in(*root));
    EXPECT_EQ(busy.status, 409);
    EXPECT_EQ(busy.reason, "Bad Request");
    EXPECT_EQ(error(busy), "The conversation is running. Stop it before compacting.");
    // The refusal comes before any row is archived.
    EXPECT_EQ(root->archivedRowCount(), 0);
    // Cleared first, so the next refusal is due to the missing conversation alone. Unlike opening
    // a thread, compacting doesn't fall back to the selected one.
    root->setBusy(false);
    EXPECT_EQ(error(call("POST", "thread/compact?project=Shop")), "no such conversation");

    const PhoneAnswer idle = call("POST", "thread/compact?" + in(*root));
    ASSERT_EQ(idle.status, 200) << idle.body.dump();
    for (const char* key : { "conversation", "compacted", "handoff", "compaction", "archivedRows", "hasEarlier" })
        EXPECT_TRUE(idle.body.contains(key)) << key;
    EXPECT_EQ(idle.body["handoff"], false) << "nothing to hand over yet";
}

TEST_F(PhoneThreadLifecycleTest, OnlyThePersonsQueuedTurnComesOut)
{
    EngineTurnQueue& journal = root->queue();
    // The two turns differ in their text and in the third argument, true for the peer's and false
    // for the person's own.
    const EngineTurn peer = journal.enqueue("from a peer", {}, true, std::nullopt, std::nullopt, false);
    const EngineTurn mine = journal.enqueue("mine", {}, false, std::nullopt, std::nullopt, false);
    // The turns went straight into the queue, so the session has to read it again before the
    // requests are made.
    root->refreshQueue();
    const auto unqueue = [&](const QString& id) {
        return call("POST", "thread/unqueue?" + in(*root), Json { { "id", id.toStdString() } });
    };
    // A peer's turn, an unknown id and a text that isn't an id all get the same answer, so the
    // caller can't tell that the peer's turn exists.
    for (const QString& id : { uuidText(peer.id), uuidText(QUuid::createUuid()), QStringLiteral("nope") })
        EXPECT_EQ(error(unqueue(id)), "This message is no longer queued") << qPrintable(id);
    const PhoneAnswer removed = unqueue(uuidText(mine.id));
    ASSERT_EQ(removed.status, 200) << removed.body.dump();
    EXPECT_EQ(removed.body["removed"], true);
    // The peer's turn is still in the queue, yet the list returned is empty, since it covers the
    // person's turns.
    EXPECT_EQ(removed.body["queued"], Json::array());
    EXPECT_TRUE(root->queuedUserTurns().empty());
    EXPECT_EQ(error(unqueue(uuidText(mine.id))), "This message is no longer queued");
}

TEST_F(PhoneThreadLifecycleTest, AServerProjectGetsAMirrorWhileItsHostIsOffline)
{
    // No host is connected under this id, so the thread has to be opened without one.
    Project server = serverProject(QStringLiteral("gone"));
    store.setProjects({ shop, server });
    const PhoneAnswer answer = call("POST", "thread/open?project=" + uuidText(server.id).toUtf8() + "&kind=execute");
    ASSERT_EQ(answer.status, 200) << answer.body.dump();
    const std::optional<QUuid> id = parseUuid(QString::fromStdString(answer.body.value("conversation", "")));
    ASSERT_TRUE(id) << answer.body.dump();
    // Looked up under the server project, as the fixture's helper searches the shop.
    HarnessSession* mirror = HarnessSession::thread(*id, server.id);
    ASSERT_NE(mirror, nullptr);
    EXPECT_TRUE(mirror->remoteLink);
    EXPECT_EQ(mirror->kind, ThreadKind::execute);
}

TEST_F(PhoneThreadLifecycleTest, AnIntegrationThatCannotRunSaysWhy)
{
    EXPECT_EQ(error(call("POST", "thread/integrate?project=Shop")), "no such conversation");
    HarnessSession& shared = HarnessSession::open(shop, root->id, false);
    // A thread that shares the project's folder has no separate changes to bring over, so
    // integrating it succeeds straight away.
    shared.chooseWorkspace(false);
    const PhoneAnswer done = call("POST", "thread/integrate?" + in(shared));
    EXPECT_EQ(done.status, 200);
    EXPECT_EQ(done.body, Json::parse(R"({"integrated": true})"));

    HarnessSession& isolated = HarnessSession::open(shop, root->id, false);
    isolated.chooseWorkspace(true);
    // Being busy is what blocks this one, and the answer is a plain 400, where compacting a busy
    // conversation gives 409.
    isolated.setBusy(true);
    const PhoneAnswer refused = call("POST", "thread/integrate?" + in(isolated));
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(error(refused), "Wait for the isolated agent to finish before applying its changes.");
    isolated.setBusy(false);
}

TEST_F(PhoneThreadLifecycleTest, AnAgentThreadIsOpenedWithItsFirstMessage)
{
    // The draft on the root must survive: the phone's message belongs to the new thread and may
    // not pass through what is being typed here.
    root->setDraft(QStringLiteral("typed on this computer"));
    const PhoneAnswer answer = call("POST", "thread/open",
        Json { { "project", "Shop" }, { "agent", "reviewer" }, { "text", "Look at the login" }, { "title", "Login review" } });
    // The new thread's row, whatever the send then does with the message.
    ASSERT_EQ(answer.status, 200) << answer.body.dump();
    EXPECT_EQ(answer.body["agent"], "reviewer");
    EXPECT_EQ(answer.body["parent"], uuidText(root->id).toStdString());
    EXPECT_EQ(answer.body["title"], "Login review");
    EXPECT_EQ(root->draft(), "typed on this computer");
}

TEST_F(PhoneThreadLifecycleTest, AnAgentThreadWaitsForTheDefinitionsWithoutHoldingTheWindowsThread)
{
    const size_t before = HarnessSession::conversations(shop.id).size();
    // Holding the pool keeps the definitions from being read, so the request stays pending for as
    // long as the test needs. It is optional so that it can be ended before the test does.
    std::optional<ThreadPoolHold> held(std::in_place, HostFiles::waitingPool());
    QFuture<PhoneResponse> answer = PhoneAPI::threadOpen(
        asking({ { "project", "Shop" }, { "agent", "Reviewer" }, { "text", "Look at the login" } }));
    // Queued calls run first. Had the handler blocked this thread, the test wouldn't get here, and
    // an answer given too early would have had its chance to arrive.
    ASSERT_TRUE(waitForQueuedCalls()) << "the event loop turns while the definitions wait to be read";
    EXPECT_FALSE(answer.isFinished()) << "answered before the definitions were read";
    EXPECT_EQ(HarnessSession::conversations(shop.id).size(), before);
    // Released before the answer is awaited, since the request can't finish while the pool is
    // held.
    ASSERT_TRUE(held->release());
    held.reset();
    const PhoneResponse opened = libraryAnswer(answer);
    ASSERT_EQ(opened.status, 200) << opened.payload.dump();
    EXPECT_EQ(opened.payload["agent"], "reviewer");
    EXPECT_EQ(opened.payload["parent"], uuidText(root->id).toStdString());
    // Exactly one thread is added, and not until the definitions have been read.
    EXPECT_EQ(HarnessSession::conversations(shop.id).size(), before + 1);
}
