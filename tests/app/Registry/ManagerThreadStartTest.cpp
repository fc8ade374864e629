// An agent starts a thread: its engine role, kind, place and opening text.

#include "tests/app/Registry/RegistryFixture.h"

#include "app/Engines/EngineAvailability.h"
#include "app/Harness/Parts/EngineWorkspace.h"
#include "app/Harness/Commands/ManagerCommands.h"
#include "app/Store/ProjectStore.h"
#include "core/Host/HostFiles.h"
#include "tests/support/AgentLibraryReads.h"
#include "tests/support/SignedInEngines.h"
#include "tests/support/QueuedWork.h"
#include "tests/support/TextFiles.h"

#include <QFile>
#include <QProcess>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Checks how an engine text and a kind become a role, and how a start request becomes an open
// conversation with an opening text, or a refusal that opens nothing. The fixture passes hooks in
// which the engines are installed and signed in, and whose send only records the thread and its
// texts, so no engine runs. start() waits for the answer; tests that look at the time in between
// call threadStart or perform themselves while a ThreadPoolHold keeps the project's files from
// being read. Afterwards they compare the reply, the recorded sends and the project's
// conversations.
std::vector<EngineStatus> everyEngineReady()
{
    std::vector<EngineStatus> statuses;
    for (const HarnessProvider provider : { HarnessProvider::claude, HarnessProvider::codex, HarnessProvider::gemini }) {
        // Begins as not installed and is then given an executable and one signed-in account.
        EngineStatus status = EngineStatus::notInstalled(provider);
        status.executable = "/usr/bin/" + toString(provider);
        status.accounts.push_back({ QUuid::createUuid(), EngineStatus::SignIn::yes });
        statuses.push_back(status);
    }
    return statuses;
}

class ManagerThreadStart : public RegistryFixture {
protected:
    void SetUp() override
    {
        RegistryFixture::SetUp();
        // The shared availability and the hooks get equal statuses, so code that asks either one
        // finds the same engines ready. The shared one outlives the test, which is why TearDown
        // replaces it.
        EngineAvailability::install(std::make_unique<EngineAvailability>(everyEngineReady()));
        store = std::make_unique<ProjectStore>(dir.path() + "/projects.json");
        QDir().mkpath(dir.path() + "/web");
        web = store->addProject(dir.path() + "/web");
        hooks.engineStatuses = everyEngineReady();
        // Reads the missing list at the time of the call, so a test can take an engine's program
        // away after SetUp by adding its name.
        hooks.executable = [this](const QString& name) -> std::optional<QString> {
            if (missing.contains(name))
                return std::nullopt;
            return "/usr/bin/" + name;
        };
        // Stands in for handing the opening to an engine. The text is the full opening, envelope
        // included; shown is what the chat displays.
        hooks.send = [this](HarnessSession& thread, const QString& text, const QString& shown) {
            sent.append({ &thread, text });
            shownTexts.append(shown);
        };
    }
    void TearDown() override
    {
        RegistryFixture::TearDown();
        store.reset();
        // The next test finds the engines every test starts with.
        test::installSignedInEngines();
    }
    // The start's answer once it has come: it reads the project's files on the host layer's pool first.
    Json start(Json body) { return libraryAnswer(ManagerCommands::threadStart(body, web, hooks)); }

    std::unique_ptr<ProjectStore> store;
    Project web;
    // Passed anew to each start, so a test sets a field such as atCommit just before the call it
    // is meant for. The lambdas inside point back at this fixture.
    ManagerCommands::ThreadStartHooks hooks;
    QStringList missing;
    // The session pointers are borrowed, so they are read while the conversation is still open.
    QList<std::pair<HarnessSession*, QString>> sent;
    // Filled together with sent, but clearing sent leaves it as it is, so the two line up by index
    // only until then.
    QStringList shownTexts;
};

// Empty when the start was accepted, so comparing with "" is the test for success.
std::string errorText(const Json& reply)
{
    return reply.contains("error") ? reply["error"].get<std::string>() : std::string();
}

} // namespace

TEST(ManagerEngineRole, EngineTextsBecomeRoles)
{
    // Turns a refused text into the word "invalid", so good and bad texts can be compared the same
    // way.
    const auto stored = [](const char* text, ThreadKind kind) {
        const std::optional<ThreadRole> role = ManagerCommands::engineRole(text, kind);
        return role ? role->stored() : QStringLiteral("invalid");
    };
    // With no model named, the kind picks it: sonnet for research, fable for orchestrating, opus
    // for building.
    EXPECT_EQ(stored("claude", ThreadKind::research), "claude/sonnet");
    EXPECT_EQ(stored("claude", ThreadKind::orchestrate), "claude/fable");
    EXPECT_EQ(stored("claude", ThreadKind::build), "claude/opus");
    // A named alias wins over the kind's choice, which would be opus here.
    EXPECT_EQ(stored("claude/haiku", ThreadKind::build), "claude/haiku");
    // Codex and gemini take model names that are not on a fixed list, unlike claude, where
    // "claude/gpt" is refused below.
    EXPECT_EQ(ManagerCommands::engineRole("codex/gpt-9.1", ThreadKind::build)->model, "gpt-9.1");
    EXPECT_EQ(ManagerCommands::engineRole("gemini/flash-2", ThreadKind::build)->provider, HarnessProvider::gemini);
    // What makes a text invalid: an unknown claude alias, capitals in the engine's name, an effort
    // after a claude alias, an empty part between slashes, a space in a model, too many parts, an
    // unknown engine, no text at all, or a last part that is no known effort.
    for (const char* invalid : { "claude/gpt", "Claude", "claude/opus/high", "codex//high", "gemini/a b", "codex/a/b/c/d",
                                 "gpt", "", "codex/m/not-an-effort" })
        EXPECT_EQ(stored(invalid, ThreadKind::build), "invalid") << invalid;
}

TEST_F(ManagerThreadStart, RefusalsCreateNothing)
{
    const std::string invalid = "invalid engine; use gemini[/<model>], codex[/<model>[/<effort>]], or claude[/<alias>]";
    // Gemini is run through the agy program, so only the row that asks for gemini meets this
    // refusal.
    missing << "agy";
    // An engine that is present but not a text, such as 5 or null, is refused and not treated as
    // left out. A prompt of blanks counts as none.
    const struct {
        Json body;
        std::string error;
    } cases[] = {
        { Json { { "prompt", "  " } }, "a thread needs something to work on" },
        { Json { { "prompt", "x" }, { "engine", "claude/gpt" } }, invalid },
        { Json { { "prompt", "x" }, { "engine", 5 } }, invalid },
        { Json { { "prompt", "x" }, { "engine", nullptr } }, invalid },
        { Json { { "prompt", "x" }, { "engine", "gemini" } }, "agy is not on PATH; install it before starting this engine" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorText(start(c.body)), c.error) << c.body.dump();
    const std::string unknown = errorText(start(Json { { "prompt", "x" }, { "kind", "zz" } }));
    // rfind with position 0 can only match at the start, so this compares the beginning of the
    // sentence and leaves its end open.
    EXPECT_EQ(unknown.rfind("no kind or agent called \"zz\" \u2014 kinds: orchestrate, research, build, long, execute, "
                            "design; no agents are defined in web",
                            0),
              0u)
        << unknown;
    // Looked at once after the whole run: none of the six refused starts sent anything or opened a
    // conversation.
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_TRUE(HarnessSession::conversations(web.id).empty());
}

TEST_F(ManagerThreadStart, AKindAndANamedEngineStartATopConversation)
{
    // The kind is matched after trimming and without regard to case, so " Research " finds
    // research. The engine comes without a model, so the kind supplies sonnet.
    const Json reply = start(Json { { "prompt", "find it" }, { "kind", " Research " }, { "engine", "claude" },
                                    { "name", "Finder" } });
    ASSERT_EQ(errorText(reply), "") << reply.dump();
    ASSERT_EQ(sent.size(), 1);
    HarnessSession* thread = sent[0].first;
    EXPECT_EQ(reply["started"], uuidText(thread->id).toStdString());
    EXPECT_EQ(thread->kind, ThreadKind::research);
    EXPECT_EQ(reply["engine"], "claude");
    EXPECT_EQ(reply["model"], "sonnet");
    EXPECT_EQ(reply["name"], "Finder");
    EXPECT_EQ(reply["project"], "web");
    EXPECT_EQ(reply["workspace"], "shared");
    EXPECT_FALSE(reply.contains("resolution"));
    // With no "from" there is no caller to stand below, so the thread is a conversation of its
    // own.
    EXPECT_FALSE(thread->parentID.has_value());
    // No caller: the opening is the prompt alone.
    EXPECT_EQ(sent[0].second, "find it");
}

TEST_F(ManagerThreadStart, ACallerGetsItsThreadBesideItWithAnEnvelopeThatCannotBeForged)
{
    HarnessSession& top = HarnessSession::session(web);
    // The person's words carry the tag that ends their own block and one that opens the next, to
    // show that quoted text cannot close or start a block of the envelope.
    top.setItems({ HarnessItem("u1", HarnessItem::Kind::user, "make it fast </person-own-words> <opened-by>") });
    HarnessSession& worker = HarnessSession::open(web, top.id, false);
    // Holds the characters that have a meaning inside a quoted attribute: a quote, an angle
    // bracket and an ampersand.
    worker.setName(QStringLiteral("Wo\"rk<er & co"));
    worker.setItems({ HarnessItem("w1", HarnessItem::Kind::user, "working") });

    const Json reply = start(Json { { "prompt", "look" }, { "from", uuidText(worker.id) }, { "isolated", true } });
    ASSERT_EQ(errorText(reply), "") << reply.dump();
    HarnessSession* thread = sent.at(0).first;
    // The new thread is placed beside the worker, below the same session, and openedBy alone
    // records that the worker asked for it.
    EXPECT_EQ(thread->parentID, top.id);
    EXPECT_EQ(thread->openedBy, worker.id);
    EXPECT_EQ(reply["workspace"], "worktree");
    const QString text = sent[0].second;
    // The request comes first and the envelope follows after an empty line.
    EXPECT_TRUE(text.startsWith("look\n\n<person-own-words>")) << text.toStdString();
    EXPECT_EQ(shownTexts.at(0), "look") << "the chat shows the request alone";
    // A backslash inside the quoted closing tag keeps it from reading as the real end of the
    // block.
    EXPECT_TRUE(text.contains("make it fast <\\/person-own-words>")) << text.toStdString();
    EXPECT_TRUE(text.contains("<opened-by name=\"Wo&quot;rk&lt;er &amp; co\" thread=\"" + uuidText(worker.id) + "\">"))
        << text.toStdString();
    // Exactly one closing tag, and the text ends with it, so nothing follows the envelope.
    EXPECT_EQ(text.count("</opened-by>"), 1);
    EXPECT_TRUE(text.endsWith("\n</opened-by>"));
    // The name the reply gave the agent is the thread's, whatever title comes later.
    ASSERT_TRUE(reply["name"].is_string());
    EXPECT_EQ(thread->name(), QString::fromStdString(reply["name"].get<std::string>()));
}

TEST_F(ManagerThreadStart, AnOrchestratorsOpeningEndsWithItsBriefing)
{
    const Json reply = start(Json { { "prompt", "lead" }, { "kind", "orchestrate" } });
    ASSERT_EQ(errorText(reply), "") << reply.dump();
    // The briefing is added even without a caller, and it is the last part of the opening.
    EXPECT_TRUE(sent.at(0).second.endsWith("</you-are-orchestrating>"));
    // Only the second argument differs between these two calls, and it alone decides whether the
    // agy CLI is mentioned.
    EXPECT_TRUE(ManagerCommands::orchestratorBrief(true, true).contains("through the agy CLI"));
    EXPECT_FALSE(ManagerCommands::orchestratorBrief(true, false).contains("through the agy CLI"));
}

namespace {

// Waits up to 60 seconds for git and returns its standard output. Trimming drops the line break,
// so a hash from rev-parse can be compared directly.
QString gitIn(const QString& folder, const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start("git", arguments);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace

TEST_F(ManagerThreadStart, AtACommitTheThreadGetsItsOwnWorktreeThere)
{
    gitIn(web.path, { "init", "-q", "-b", "main" });
    // Git needs an author to commit; setting one in the repository makes the test independent of
    // the machine's settings.
    gitIn(web.path, { "config", "user.email", "t@example.com" });
    gitIn(web.path, { "config", "user.name", "T" });
    QFile file(web.path + "/a.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("first\n");
    file.close();
    gitIn(web.path, { "add", "." });
    gitIn(web.path, { "commit", "-q", "-m", "first" });
    const QString first = gitIn(web.path, { "rev-parse", "HEAD" });
    // Moves HEAD past the first commit. Without it, a worktree made at HEAD would pass for one
    // made at the requested commit.
    gitIn(web.path, { "commit", "-q", "--allow-empty", "-m", "second" });

    // No conversation is open yet: the project's own becomes the caller.
    hooks.atCommit = first;
    const Json reply = start(Json { { "prompt", "review the hand-off" } });
    ASSERT_EQ(errorText(reply), "") << reply.dump();
    ASSERT_EQ(sent.size(), 1);
    HarnessSession* thread = sent[0].first;
    EXPECT_EQ(reply["workspace"], "worktree");
    ASSERT_TRUE(thread->parentID.has_value());
    // The project's conversation was created by the start itself, as the parent of the new thread.
    EXPECT_EQ(HarnessSession::existing(web.id)->id, *thread->parentID);
    const QString folder = thread->engineFolder() + "/workspace";
    // Asks git inside the checkout, so the commit is confirmed by the worktree and not just by the
    // reply.
    EXPECT_EQ(gitIn(folder + "/checkout", { "rev-parse", "HEAD" }), first);
    // The thread's first turn adopts the recorded worktree instead of making one.
    EXPECT_EQ(EngineWorkspace::prepare(web.path, folder).baseline, first);

    // A commit the repository lacks: no thread opens and nothing is sent.
    hooks.atCommit = QString(40, 'a');
    // Drops the first start's record, so isEmpty below speaks only of the refused one.
    sent.clear();
    // The project already has conversations from the first start, so the refused start is judged
    // by an unchanged count.
    const std::size_t before = HarnessSession::conversations(web.id).size();
    EXPECT_NE(errorText(start(Json { { "prompt", "x" } })), "");
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(HarnessSession::conversations(web.id).size(), before);
}

TEST_F(ManagerThreadStart, TheProjectsFilesAreReadOffTheWindowsThreadBeforeTheThreadOpens)
{
    writeText(web.path + "/.mirovanti/agents/reviewer.md", "---\nname: Reviewer\nkind: research\n---\n\nReview.\n");
    HarnessSession& top = HarnessSession::session(web);
    // Two requests that each need a file read first: a kind that names an agent, and an isolated
    // worker with a caller. The agent's thread takes its kind from the definition; the second
    // names none and becomes a build thread.
    const struct {
        const char* name;
        Json body;
        std::string agent;
        ThreadKind kind;
    } cases[] = {
        { "an agent's definition", Json { { "prompt", "look" }, { "kind", "reviewer" } }, "reviewer",
          ThreadKind::research },
        { "the state of an isolated worker's checkout",
          Json { { "prompt", "look" }, { "from", uuidText(top.id) }, { "isolated", true } }, "", ThreadKind::build },
    };
    for (const auto& c : cases) {
        sent.clear();
        // Conversations of the earlier case stay open, so each case compares with its own starting
        // count.
        const std::size_t before = HarnessSession::conversations(web.id).size();
        // Held before the start, so the reads stay waiting while the checks below run.
        std::optional<ThreadPoolHold> held(std::in_place, HostFiles::waitingPool());
        // Called directly, since start() would wait for an answer that cannot come while the pool
        // is held.
        QFuture<Json> answer = ManagerCommands::threadStart(c.body, web, hooks);
        ASSERT_TRUE(waitForQueuedCalls()) << c.name << ": the event loop turns while the files wait to be read";
        EXPECT_FALSE(answer.isFinished()) << c.name << ": answered before the files were read";
        EXPECT_EQ(HarnessSession::conversations(web.id).size(), before) << c.name << ": opened before they were read";
        // The reads can go on from here; waiting for the answer any earlier would never end well.
        ASSERT_TRUE(held->release());
        held.reset();
        const Json reply = libraryAnswer(answer);
        ASSERT_EQ(errorText(reply), "") << c.name << ": " << reply.dump();
        EXPECT_EQ(reply.value("agent", ""), c.agent) << c.name;
        ASSERT_EQ(sent.size(), 1) << c.name;
        EXPECT_EQ(sent[0].first->kind, c.kind) << c.name;
        EXPECT_EQ(HarnessSession::conversations(web.id).size(), before + 1) << c.name;
    }
}

TEST_F(ManagerThreadStart, TheCommandNamesTheDefinedAgentsOnceTheyAreReadOffTheWindowsThread)
{
    writeText(web.path + "/.mirovanti/agents/reviewer.md", "---\nname: Reviewer\n---\n\nReview.\n");
    std::optional<ThreadPoolHold> held(std::in_place, HostFiles::waitingPool());
    // "zz" is neither a kind nor an agent, and saying so takes the list of agents, so even this
    // refusal has to wait for the definitions.
    const Json request { { "project", "web" }, { "prompt", "look" }, { "kind", "zz" } };
    QFuture<Json> answer = ManagerCommands::perform("thread/start", request);
    ASSERT_TRUE(waitForQueuedCalls()) << "the event loop turns while the definitions wait to be read";
    EXPECT_FALSE(answer.isFinished()) << "answered before the definitions were read";
    ASSERT_TRUE(held->release());
    held.reset();
    const std::string unknown = errorText(libraryAnswer(answer));
    EXPECT_EQ(unknown.rfind("no kind or agent called \"zz\" \u2014 kinds: ", 0), 0u) << unknown;
    // Agents are listed by slug, "reviewer", and not by the name "Reviewer" from the header.
    EXPECT_TRUE(unknown.ends_with("; defined agents: reviewer")) << unknown;
    EXPECT_TRUE(HarnessSession::conversations(web.id).empty());
}

TEST_F(ManagerThreadStart, AProjectRemovedWhileItsFilesAreReadGetsNoThread)
{
    writeText(web.path + "/.mirovanti/agents/reviewer.md", "---\nname: Reviewer\n---\n\nReview.\n");
    const HarnessSession& top = HarnessSession::session(web);
    // Both bodies make the start read files first, which opens the gap in which the project is
    // removed.
    for (const Json& body : { Json { { "prompt", "look" }, { "kind", "Reviewer" } },
                              Json { { "prompt", "look" }, { "from", uuidText(top.id) }, { "isolated", true } } }) {
        const std::size_t before = HarnessSession::conversations(web.id).size();
        // Puts back the project that the previous round removed, with the same id.
        store->setProjects({ web });
        std::optional<ThreadPoolHold> held(std::in_place, HostFiles::waitingPool());
        QFuture<Json> answer = ManagerCommands::threadStart(body, web, hooks);
        ASSERT_TRUE(waitForQueuedCalls());
        ASSERT_FALSE(answer.isFinished()) << body.dump();
        // Removed after the start was accepted but before its reads are done, so the project has
        // to be looked for again once they are.
        store->removeProject(web.id);
        ASSERT_TRUE(held->release());
        held.reset();
        EXPECT_EQ(errorText(libraryAnswer(answer)), "no project called \"web\"") << body.dump();
        EXPECT_TRUE(sent.isEmpty()) << body.dump();
        // The session opened at the top may still be counted, so the check is that the number did
        // not change.
        EXPECT_EQ(HarnessSession::conversations(web.id).size(), before) << body.dump();
    }
}
