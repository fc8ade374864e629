// Agents read, close and share context with threads through the manager command.

#include "tests/app/Registry/RegistryFixture.h"

#include "app/Agent/HarnessPrompts.h"
#include "app/Harness/Commands/ManagerCommands.h"
#include "app/Store/ProjectStore.h"
#include "core/Foundation/StoredFile.h"
#include "core/Host/HostFiles.h"
#include "tests/support/AgentLibraryReads.h"
#include "tests/support/QueuedWork.h"

#include <QFile>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Runs the thread commands of ManagerCommands against one project in a temporary store and
// compares the JSON replies with the sessions they leave behind. Tests open conversations through
// HarnessSession, set fields such as kind and openedBy directly, and call a command with a body in
// which with() has put the target's id. A refusal is an "error" text in the reply, which
// sentence() takes out; an accepted call gives it nothing to take. Most commands answer at once,
// but the last test goes through perform(), whose answer is a future that depends on files read on
// the host pool.
class ManagerThreads : public RegistryFixture {
protected:
    void SetUp() override
    {
        RegistryFixture::SetUp();
        store = std::make_unique<ProjectStore>(dir.path() + "/projects.json");
        QDir().mkpath(dir.path() + "/web");
        web = store->addProject(dir.path() + "/web");
    }
    void TearDown() override
    {
        // The base is torn down while the store still exists, and the store goes last.
        RegistryFixture::TearDown();
        store.reset();
    }
    // The body is taken by value, so a table row passed in stays as written and can still be
    // dumped in a failure message. A "thread" key already in the body would be replaced.
    static Json with(const HarnessSession& thread, Json body)
    {
        body["thread"] = uuidText(thread.id);
        return body;
    }

    std::unique_ptr<ProjectStore> store;
    Project web;
};

// An empty result means the reply had no "error" key. An error that is not a text would make get
// throw and fail the test.
std::string sentence(const Json& reply)
{
    return reply.contains("error") ? reply["error"].get<std::string>() : std::string();
}

} // namespace

TEST_F(ManagerThreads, ReadingPagesFromTheNewestEnd)
{
    HarnessSession& top = HarnessSession::session(web);
    std::vector<HarnessItem> rows;
    // The numbers start at 1, so "row N" is the Nth oldest of 30 and a page's edges can be read
    // straight from its texts.
    for (int i = 1; i <= 30; ++i)
        rows.emplace_back(QString("r%1").arg(i), HarnessItem::Kind::assistant, QString("row %1").arg(i));
    top.setItems(rows);

    // Keeps the reply's order, oldest first, so front() is the oldest row of a page and back() the
    // newest.
    const auto texts = [](const Json& reply) {
        QStringList out;
        for (const Json& item : reply["items"])
            out << QString::fromStdString(item["text"].get<std::string>());
        return out;
    };
    // With no window given, a page is the newest 12 rows: 30 - 12 = 18 are left out, so it runs
    // from row 19 to row 30.
    const Json first = ManagerCommands::threadRead(with(top, Json::object()));
    EXPECT_EQ(texts(first).front(), "row 19");
    EXPECT_EQ(texts(first).back(), "row 30");
    EXPECT_EQ(first["total"], 30);
    EXPECT_EQ(first["shown"], 12);
    // Truncated tells that older rows remain, here rows 1 to 18.
    EXPECT_EQ(first["truncated"], true);
    // "before" counts rows to skip from the newest end, not a row number: 30 - 20 leaves rows 1 to
    // 10. That is less than a page of 12, so nothing older remains and truncated is false.
    const Json older = ManagerCommands::threadRead(with(top, Json { { "before", 20 } }));
    EXPECT_EQ(texts(older), QStringList({ "row 1", "row 2", "row 3", "row 4", "row 5", "row 6", "row 7", "row 8",
                                          "row 9", "row 10" }));
    EXPECT_EQ(older["truncated"], false);

    // The edges of the window. A limit below 1 becomes 1, one past the total gives all 30 rows,
    // and a number written as text is still read. "offset" means the same as "before" (30 - 10 =
    // row 20) but gives way to it when both are sent (30 - 3 = row 27). A negative "before" skips
    // nothing, and one past the oldest row gives an empty page rather than an error.
    const struct {
        Json body;
        int shown;
        QString newest;
    } windows[] = {
        { Json { { "limit", 0 } }, 1, "row 30" },
        { Json { { "limit", -5 } }, 1, "row 30" },
        { Json { { "limit", 1000 } }, 30, "row 30" },
        { Json { { "limit", "20" } }, 20, "row 30" },
        { Json { { "before", 3 }, { "offset", 10 } }, 12, "row 27" },
        { Json { { "offset", 10 } }, 12, "row 20" },
        { Json { { "before", -2 } }, 12, "row 30" },
        { Json { { "before", 40 } }, 0, "" },
    };
    for (const auto& w : windows) {
        const Json reply = ManagerCommands::threadRead(with(top, w.body));
        EXPECT_EQ(reply["shown"], w.shown) << w.body.dump();
        // For an empty page the index is -1, and QStringList::value then returns an empty string,
        // which matches the table's "" without reading out of range.
        EXPECT_EQ(texts(reply).value(texts(reply).size() - 1), w.newest) << w.body.dump();
    }
    EXPECT_EQ(sentence(ManagerCommands::threadRead(Json { { "thread", "nope" } })), "no such thread");
}

TEST_F(ManagerThreads, ToolDetailsOnlyOnRequestAndClipped)
{
    HarnessSession& top = HarnessSession::session(web);
    HarnessItem::Fields tool;
    tool.id = "t1";
    tool.kind = HarnessItem::Kind::tool;
    tool.name = "Bash";
    tool.summary = "ran it";
    // Longer than the 2048 characters a reply carries, so the clipping below has something to cut.
    tool.result = QString(3000, 'x');
    tool.status = HarnessItem::Status::ok;
    top.setItems({ HarnessItem(tool) });

    const Json plain = ManagerCommands::threadRead(with(top, Json::object()));
    // Without "tools" a tool row is reduced to its summary, given as the row's text.
    EXPECT_FALSE(plain["items"][0].contains("tool"));
    EXPECT_EQ(plain["items"][0]["text"], "ran it");
    const Json detailed = ManagerCommands::threadRead(with(top, Json { { "tools", true } }));
    const QString result = QString::fromStdString(detailed["items"][0]["result"].get<std::string>());
    // The first 2048 characters stay, 952 are dropped, and an ellipsis character is added after
    // the cut, so a clipped result is 2049 characters long.
    EXPECT_EQ(result, QString(2048, 'x') + QChar(0x2026));
    EXPECT_EQ(detailed["items"][0]["tool"], "Bash");
    EXPECT_EQ(detailed["items"][0]["status"], "ok");
}

TEST_F(ManagerThreads, OnlyTheOpenerClosesAThread)
{
    HarnessSession& top = HarnessSession::session(web);
    // The three threads all sit below the same session and differ only in openedBy, so the answers
    // below turn on who opened a thread and not on where it stands.
    HarnessSession& opener = HarnessSession::open(web, top.id, false);
    HarnessSession& worker = HarnessSession::open(web, top.id, false);
    worker.openedBy = opener.id;
    HarnessSession& personal = HarnessSession::open(web, top.id, false);

    // A call without "from" has no known caller and is refused like one from a stranger.
    EXPECT_EQ(sentence(ManagerCommands::threadClose(with(worker, Json::object()))),
              "another agent opened that thread — only its opener closes it");
    // Being the session above the worker gives no right to close it either.
    EXPECT_EQ(sentence(ManagerCommands::threadClose(with(worker, Json { { "from", uuidText(top.id) } }))),
              "another agent opened that thread — only its opener closes it");
    EXPECT_EQ(sentence(ManagerCommands::threadClose(with(top, Json { { "from", uuidText(opener.id) } }))),
              "that is a session, not a thread — the person closes those");
    // openedBy was never set on this thread, which marks it as the person's own.
    EXPECT_EQ(sentence(ManagerCommands::threadClose(with(personal, Json { { "from", uuidText(opener.id) } }))),
              "the person opened that thread — leave it to them to close");
    // Copied before the close, so the checks after it need not read the worker again.
    const QUuid id = worker.id;
    const Json closed = ManagerCommands::threadClose(with(worker, Json { { "from", uuidText(opener.id) } }));
    EXPECT_EQ(closed["closed"], uuidText(id).toStdString());
    EXPECT_EQ(HarnessSession::thread(id), nullptr);
}

// A worker its opener closes is stopped and gone from the live conversations, but stays listed,
// closed, below the session for its orchestrator panel.
TEST_F(ManagerThreads, AWorkerClosedByItsOpenerStaysListedBelowTheSession)
{
    HarnessSession& top = HarnessSession::session(web);
    HarnessSession& worker = HarnessSession::open(web, top.id, false);
    worker.kind = ThreadKind::research;
    worker.openedBy = top.id;
    const QUuid id = worker.id;
    ManagerCommands::threadClose(with(worker, Json { { "from", uuidText(top.id) } }));
    EXPECT_EQ(HarnessSession::thread(id), nullptr);
    // Closed threads are looked up by parent and project, since thread() no longer finds them by
    // id.
    const std::vector<HarnessSession*> closed = HarnessSession::closedChildren(top.id, web.id);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0]->id, id);
    EXPECT_TRUE(closed[0]->isClosed);
}

TEST_F(ManagerThreads, SayingNeedsATargetAndText)
{
    HarnessSession& top = HarnessSession::session(web);
    // A missing "thread" key gets the same answer as an id that matches nothing.
    EXPECT_EQ(sentence(ManagerCommands::threadSay(Json { { "text", "hi" } })), "no such thread");
    // Text is judged after trimming, so blanks and line breaks alone count as nothing.
    EXPECT_EQ(sentence(ManagerCommands::threadSay(with(top, Json { { "text", " \n" } }))), "nothing to say");
}

TEST_F(ManagerThreads, SharedContextIsWrittenAndClearedForTheCallersSession)
{
    HarnessSession& top = HarnessSession::session(web);
    HarnessSession& worker = HarnessSession::open(web, top.id, false);
    // The worker belongs to web, so naming it as the caller for this project is refused just like
    // naming no caller.
    const Project other = store->addProject(dir.path() + "/other");

    EXPECT_EQ(sentence(ManagerCommands::threadContext(Json { { "text", "x" } }, web)),
              "shared context requires a calling session");
    EXPECT_EQ(sentence(ManagerCommands::threadContext(Json { { "from", uuidText(worker.id) }, { "text", "x" } }, other)),
              "shared context requires a calling session");
    const Json written = ManagerCommands::threadContext(Json { { "from", uuidText(worker.id) }, { "text", " hello " } }, web);
    // The count is taken after trimming: " hello " has 7 characters, of which 5 are written.
    EXPECT_EQ(written["written"], 5);
    // Past the limit nothing is written: the briefing already there stays.
    const Json tooLong = ManagerCommands::threadContext(
        Json { { "from", uuidText(worker.id) }, { "text", std::string(120000, 'x') } }, web);
    EXPECT_EQ(sentence(tooLong), "a shared context holds at most 20000 characters; this one has 120000 — keep it to what "
                                 "every thread needs and point to files for the rest");
    // The worker made the call, yet the file is found under the id of the session above it, so
    // threads of one session share one context.
    EXPECT_EQ(readUtf8File(HarnessPrompts::sharedContextURL(web.path, top.id)), QStringLiteral("hello"));
    // A text that trims to nothing clears the context instead of being refused as empty.
    EXPECT_EQ(ManagerCommands::threadContext(Json { { "from", uuidText(worker.id) }, { "text", "  " } }, web),
              (Json { { "cleared", true } }));
}

TEST_F(ManagerThreads, TheListShowsSessionsAndThreads)
{
    HarnessSession& top = HarnessSession::session(web);
    HarnessSession& worker = HarnessSession::open(web, top.id, false);
    worker.kind = ThreadKind::research;
    const Json list = ManagerCommands::threadList(web, readLibrary(web.path).agents());
    EXPECT_EQ(list["project"], "web");
    ASSERT_EQ(list["threads"].size(), 2u);
    // The session comes before the thread below it, and only the thread has an "under" key,
    // holding the session's id.
    EXPECT_EQ(list["threads"][0]["kind"], "session");
    EXPECT_EQ(list["threads"][0]["title"], "empty");
    EXPECT_EQ(list["threads"][0]["turns"], 0);
    EXPECT_FALSE(list["threads"][0].contains("under"));
    EXPECT_EQ(list["threads"][1]["kind"], "thread");
    EXPECT_EQ(list["threads"][1]["for"], "research");
    EXPECT_EQ(list["threads"][1]["under"], uuidText(top.id).toStdString());
    EXPECT_TRUE(list["threads"][1].contains("state"));
    EXPECT_TRUE(list["agents"].is_array());
}

TEST_F(ManagerThreads, ABusyThreadQueuesPeerMessagesUpToItsBudget)
{
    // The budget depends on the target's kind: 8 messages for a build thread, 60 for an
    // orchestrator.
    const struct {
        ThreadKind kind;
        int budget;
    } kinds[] = { { ThreadKind::build, 8 }, { ThreadKind::orchestrate, 60 } };
    for (const auto& c : kinds) {
        HarnessSession& top = HarnessSession::session(web);
        HarnessSession& target = HarnessSession::open(web, top.id, false);
        target.kind = c.kind;
        target.setBusy(true); // a turn runs
        // Each message comes from another thread: a sender's own queued turns never count against it.
        for (int n = 0; n < c.budget; ++n) {
            const HarnessSession& sender = HarnessSession::open(web, top.id, false);
            const Json reply = ManagerCommands::threadSay(
                with(target, Json { { "from", uuidText(sender.id) }, { "text", QString("note %1").arg(n) } }));
            ASSERT_EQ(reply.value("note", ""), "delivered when its current turn ends") << n << reply.dump();
            // The reply names the turn just queued, which is the last one in the target's queue.
            EXPECT_EQ(reply["queued"], uuidText(target.queuedTurns().back().id).toStdString());
        }
        // Another new sender, so the refusal can only come from what the target has already taken.
        const HarnessSession& late = HarnessSession::open(web, top.id, false);
        const Json refused
            = ManagerCommands::threadSay(with(target, Json { { "from", uuidText(late.id) }, { "text", "one more" } }));
        EXPECT_EQ(sentence(refused), QString("that thread has taken %1 messages from other threads since the person last "
                                             "spoke. Say what you have to them instead.")
                                         .arg(c.budget)
                                         .toStdString());
        // The refused message was not queued: the count is still exactly the budget.
        EXPECT_EQ(target.queuedTurns().size(), std::size_t(c.budget));
        // Clears the conversations so the next kind starts with an empty queue and a new session.
        HarnessSession::closeAll();
    }
}

TEST_F(ManagerThreads, TheListWaitsForTheDefinitionsWithoutHoldingTheWindowsThread)
{
    QDir().mkpath(web.path + "/.mirovanti/agents");
    QFile definition(web.path + "/.mirovanti/agents/reviewer.md");
    ASSERT_TRUE(definition.open(QIODevice::WriteOnly));
    definition.write("---\nname: Reviewer\ndescription: Reads the diff\nkind: research\n---\n\nReview.\n");
    // Closing writes out the buffered text before the command reads the file.
    definition.close();
    HarnessSession::session(web);
    // The pool is held before the request, so the definitions cannot be read until release() and
    // an early answer would show that the command did not wait for them.
    std::optional<ThreadPoolHold> held(std::in_place, HostFiles::waitingPool());
    QFuture<Json> list = ManagerCommands::perform("thread/list", Json { { "project", "web" } });
    ASSERT_TRUE(waitForQueuedCalls()) << "the event loop turns while the definitions wait to be read";
    EXPECT_FALSE(list.isFinished()) << "answered before the definitions were read";
    // Must come before libraryAnswer, which would otherwise wait for a read that cannot start.
    ASSERT_TRUE(held->release());
    held.reset();
    const Json answer = libraryAnswer(list);
    EXPECT_EQ(answer["project"], "web");
    EXPECT_EQ(answer["threads"].size(), 1u);
    // The slug is the file's name without its ending; the other values come from the header. The
    // instructions below the header are not listed.
    EXPECT_EQ(answer["agents"], Json::parse(R"([{"slug":"reviewer","name":"Reviewer","description":"Reads the diff",
        "kind":"research"}])"));
}
