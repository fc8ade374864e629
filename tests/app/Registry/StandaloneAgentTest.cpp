// Browser and design agents in their own state files, their fresh starts and
// the choice of their engine and account.

#include "tests/app/Registry/RegistryFixture.h"

#include "core/Foundation/Defaults.h"
#include "core/Models/AppPaths.h"
#include "core/Session/SessionCore.h"
#include "app/Store/ProjectStore.h"
#include "app/Web/BrowserAgentActivity.h"
#include "app/Harness/Workspaces/BrowserAgentSessions.h"

#include <QSignalSpy>
#include <sys/stat.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// A fixed id that differs from having no account, so tests can tell a chosen account from the
// default one.
const QUuid otherAccount = QUuid::fromString(u"33333333-3333-4333-8333-333333333333");

class StandaloneAgents : public RegistryFixture {
protected:
    // Reads the state back from disk instead of from the session's memory, so a check on it proves
    // that the value was really saved. The session must have a state file path, and a file that
    // cannot be opened gives an empty Json.
    Json stateOf(const HarnessSession& session) const
    {
        QFile file(*session.browserStateURL);
        return file.open(QIODevice::ReadOnly) ? parseJson(file.readAll()) : Json();
    }
    // Creates the parent folders and replaces what the file held. The bytes are flushed when the
    // QFile goes out of scope, so an agent made after the call reads all of them. A failed
    // assertion here leaves only this helper, and the calling test runs on.
    static void write(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

} // namespace

TEST_F(StandaloneAgents, ARestartWithACorruptStateFileKeepsItAsideAndStartsClean)
{
    BrowserAgentSessions& store = BrowserAgentSessions::shared();
    HarnessSession& first = *store.current();
    // Saving puts a state file in place, which the test then overwrites with JSON that breaks off
    // after the model key.
    first.setItems({HarnessItem("u1", HarnessItem::Kind::user, "find flights")});
    first.persistSession();
    const QUuid id = first.id;
    EXPECT_EQ(HarnessSession::thread(id), &first) << "found by id among the browser agent's";
    const QString file = *first.browserStateURL;
    EXPECT_EQ(file, AppPaths::support("browser-agent/sessions/" + uuidText(id) + ".json"));

    // The next run finds the file broken.
    write(file, "{\"id\": \"" + uuidText(id).toUtf8() + "\", \"model\": ");
    // A second store over the same directory plays the next run: it has to go by the files, while
    // the shared store still holds the first session in memory.
    BrowserAgentSessions restarted(store.directory());
    HarnessSession* again = restarted.session(id);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->id, id);
    // The single item is the error note. The row "find flights" is gone from the list, as the
    // broken file no longer holds it.
    ASSERT_EQ(again->items().size(), 1u);
    EXPECT_TRUE(again->items()[0].isError());
    EXPECT_TRUE(again->items()[0].text().startsWith("The saved conversation could not be read"));
    // The broken file stays in the same folder under its old name plus a suffix, and the note must
    // quote that exact name so that the person can find it.
    const QStringList aside = QDir(QFileInfo(file).path()).entryList({uuidText(id) + ".json.unreadable-*"});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(again->items()[0].text().contains(aside[0]));
    EXPECT_EQ(stateOf(*again)["id"], uuidText(id).toStdString()) << "a good file took the broken one's place";
    EXPECT_FALSE(restarted.session(QUuid::createUuid())) << "no state file, no conversation";
}

TEST_F(StandaloneAgents, TheFormerSingleStateFileMovesIntoTheSessionsFolder)
{
    const QString folder = dir.path() + "/browser-agent";
    const QUuid id = QUuid::createUuid();
    // The old layout keeps one conversation.json directly in the agent's folder. It has to be
    // written before the store is made, because the constructor does the move.
    write(folder + "/conversation.json",
          R"({"id": ")" + uuidText(id).toUtf8() + R"(", "model": "sonnet", "permission": "plan", "name": "Trips"})");
    BrowserAgentSessions store(folder);
    EXPECT_FALSE(QFileInfo::exists(folder + "/conversation.json"));
    HarnessSession* moved = store.session(id);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved, store.current()) << "the only session opens as the current one";
    EXPECT_EQ(moved->name(), "Trips");
    EXPECT_EQ(moved->model(), HarnessModel::sonnet);
    EXPECT_EQ(moved->permission(), HarnessPermission::bypassPermissions) << "a saved permission is not applied";
}

TEST_F(StandaloneAgents, BrowserAndDesignAgentsSaveWhatIsTheirs)
{
    const QString browserFile = dir.path() + "/b.json";
    // The file exists before the agent does, since the saved choices are read while the agent is
    // being made.
    write(browserFile, R"({"id": ")" + uuidText(QUuid::createUuid()).toUtf8()
                           + R"(", "model": "gpt-9", "permission": "plan", "browserMode": "readOnly",
                              "profiles": {"codex": ")" + uuidText(otherAccount).toUtf8() + R"("}})");
    const auto browser = HarnessSession::standaloneAgent(browserFile, dir.path(), std::nullopt, projectID, false);
    EXPECT_EQ(browser->model(), HarnessModel::opus) << "an unknown model reads as opus";
    EXPECT_EQ(browser->browserActivity->mode(), BrowserAgentActivity::Mode::readOnly) << "the person's mode is kept";
    EXPECT_EQ(browser->browserProfiles.value("codex"), otherAccount);
    // The test never calls persistSession here, yet the file now says bypassPermissions where it
    // said plan: making the agent already rewrites its state.
    const Json saved = stateOf(*browser);
    EXPECT_EQ(saved["permission"], "bypassPermissions");
    EXPECT_FALSE(saved.contains("profileState"));
    EXPECT_EQ(saved["profiles"]["codex"], uuidText(otherAccount).toStdString());

    const QString workRoot = dir.path() + "/work";
    const QString designRoot = workRoot + "/designs/poster";
    QDir().mkpath(designRoot);
    // The design folder lies inside the work root. The agent works in the first and gets the
    // second as its linked folder, in place of the /elsewhere passed below.
    const WorkDesignContext context(QUuid::createUuid(), "local", workRoot, QUuid::createUuid(), designRoot);
    const auto design = HarnessSession::designAgent(dir.path() + "/d.json", dir.path(), std::nullopt,
                                                    {"/elsewhere"}, context);
    EXPECT_EQ(design->projectPath, designRoot);
    EXPECT_EQ(design->designLinkedFolders, QStringList {workRoot}) << "the given folders give way to the work root";
    EXPECT_EQ(design->projectID, QUuid::fromString(u"44455347-4E00-4000-A000-000000000001"));
    const Json designState = stateOf(*design);
    // This comparison also proves that the state file was read, which gives the absence checks
    // below their meaning.
    EXPECT_EQ(designState["profiles"], Json::object());
    EXPECT_TRUE(designState.contains("profileState"));
    for (const char* key : {"browserMode", "browserSteps", "browserTurns"})
        EXPECT_FALSE(designState.contains(key)) << key;
}

TEST_F(StandaloneAgents, ACallTheQuitCutOffReadsAsInterruptedAfterARestart)
{
    const QString file = dir.path() + "/d.json";
    {
        // The inner scope destroys the first agent before the second one opens the same file, so
        // the rows can only come from disk.
        const auto design = HarnessSession::designAgent(file, dir.path(), std::nullopt, {}, std::nullopt);
        // The call is saved while pending and with part of its output. Loading keeps that output
        // and adds a line to it, so "building" becomes "building\nInterrupted".
        HarnessItem cut(HarnessItem::Fields {.id = "t1", .kind = HarnessItem::Kind::tool, .name = "Bash",
                                             .input = Json {{"command", "make"}},
                                             .status = HarnessItem::Status::pending, .result = "building"});
        design->setItems({HarnessItem("u1", HarnessItem::Kind::user, "build it"), std::move(cut)});
        design->persistSession();
    }
    const auto again = HarnessSession::designAgent(file, dir.path(), std::nullopt, {}, std::nullopt);
    ASSERT_EQ(again->items().size(), 2u);
    const HarnessItem& row = again->items()[1];
    EXPECT_NE(row.status(), HarnessItem::Status::pending) << "no circle waits on a call that cannot answer";
    EXPECT_EQ(row.result(), "building\nInterrupted");
    EXPECT_FALSE(again->isBusy());
}

TEST_F(StandaloneAgents, AFreshStartKeepsTheOldConversationAsHistoryAndCountsOn)
{
    const auto agent = HarnessSession::standaloneAgent(dir.path() + "/a/state.json", dir.path(), std::nullopt,
                                                       projectID, false);
    // The id is drawn from the core's own counter, not made up by hand, because the last check
    // depends on where that counter stands.
    agent->core().append(HarnessItem(agent->core().nextID(), HarnessItem::Kind::user, "hello"));
    agent->setClaudeSessionID("c-1");
    agent->persistSession();
    // Both values are taken before the reset, which empties the rows and gives the conversation a
    // new id. The old id names the history file.
    const QUuid before = agent->browserConversationID();
    const QString lastRow = agent->items().back().id();
    agent->resetBrowserConversation();
    EXPECT_TRUE(agent->items().empty());
    EXPECT_FALSE(agent->claudeSessionID());
    EXPECT_NE(agent->browserConversationID(), before);
    // The history folder sits beside the state file, and the saved copy still carries the engine
    // session c-1 that the agent itself has dropped.
    QFile history(dir.path() + "/a/history/" + uuidText(before) + ".json");
    ASSERT_TRUE(history.open(QIODevice::ReadOnly));
    EXPECT_EQ(parseJson(history.readAll())["session"], "c-1");
    EXPECT_NE(agent->core().nextID(), lastRow) << "row ids do not repeat";
}

TEST_F(StandaloneAgents, ADesignAgentsHistoryIsNotWrittenThroughALinkedFolder)
{
    const QString design = dir.path() + "/design";
    QTemporaryDir outside;
    ASSERT_TRUE(QDir().mkpath(design + "/sessions"));
    // The history folder is a link that leads out of the design folder, so a history file written
    // by path would land in the outside directory.
    ASSERT_TRUE(QFile::link(outside.path(), design + "/sessions/history"));
    const auto agent = HarnessSession::designAgent(design + "/sessions/s.json", design, std::nullopt, {}, std::nullopt);
    agent->core().append(HarnessItem(agent->core().nextID(), HarnessItem::Kind::user, "hello"));
    agent->persistSession();
    // Shows that ordinary saving works in this folder, so the empty outside directory below is not
    // just the result of an agent that saves nothing.
    ASSERT_TRUE(QFileInfo::exists(design + "/sessions/s.json"));
    agent->resetBrowserConversation();
    EXPECT_TRUE(agent->items().empty());
    // Hidden entries are listed too, so a leftover dot file would also fail the check. The
    // conversation is cleared even though no history went through the link.
    EXPECT_TRUE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(StandaloneAgents, ADesignAgentsStateFileThatIsAFIFOIsKeptAsideUnwaited)
{
    const QString design = dir.path() + "/design";
    ASSERT_TRUE(QDir().mkpath(design + "/sessions"));
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
    // A plain open and read of the state file would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(design + "/sessions/s.json").constData(), 0600), 0);
    const auto agent = HarnessSession::designAgent(design + "/sessions/s.json", design, std::nullopt, {}, std::nullopt);
    EXPECT_TRUE(agent->items().size() <= 1u) << "a fresh conversation, with at most the note";
    // QDir::System makes the listing include FIFOs, which a listing of plain files leaves out. The
    // entry set aside is thus the FIFO itself.
    EXPECT_EQ(QDir(design + "/sessions").entryList({"s.json.unreadable-*"}, QDir::System).size(), 1);
}

TEST_F(StandaloneAgents, ABrowserAgentStartsOverForAnotherEngineOrAccount)
{
    const auto agent = HarnessSession::standaloneAgent(dir.path() + "/s.json", dir.path(), std::nullopt, projectID,
                                                       false);
    int choices = 0;
    agent->onBrowserChoice = [&](HarnessSession&) { ++choices; };
    agent->setModel(HarnessModel::sonnet);
    EXPECT_EQ(choices, 1) << "a model choice is remembered";
    // The count restarts so that the later totals cover only the account, engine and mode changes.
    choices = 0;
    agent->setItems({HarnessItem("u", HarnessItem::Kind::user, "go")});
    const int focus = agent->focusTicket();
    const QUuid conversation = agent->browserConversationID();

    // The agent already runs on claude without an account, so rows, focus ticket and choice count
    // must all stay as they are.
    agent->chooseBrowserAccount(HarnessProvider::claude, std::nullopt);
    EXPECT_EQ(agent->items().size(), 1u) << "the same engine and account change nothing";
    EXPECT_EQ(agent->focusTicket(), focus);
    EXPECT_EQ(choices, 0);

    // A different account on the same engine is enough to start over: the rows go, the
    // conversation id changes, and the focus ticket rises by one.
    agent->chooseBrowserAccount(HarnessProvider::claude, otherAccount);
    EXPECT_TRUE(agent->items().empty());
    EXPECT_NE(agent->browserConversationID(), conversation);
    EXPECT_EQ(agent->browserProfiles.value("claude"), otherAccount);
    EXPECT_EQ(choices, 1);
    EXPECT_EQ(agent->focusTicket(), focus + 1);

    agent->chooseBrowserAccount(HarnessProvider::codex, std::nullopt);
    EXPECT_EQ(agent->mainRole(), (ThreadRole {HarnessProvider::codex, "", ""}));
    EXPECT_EQ(agent->provider(), HarnessProvider::codex);
    // Returning to claude brings back sonnet, the model set at the start, although the codex role
    // in between had an empty model.
    agent->chooseBrowserAccount(HarnessProvider::claude, std::nullopt);
    EXPECT_EQ(agent->mainRole(), (ThreadRole {HarnessProvider::claude, "sonnet", ""}));
    EXPECT_FALSE(agent->browserProfiles.contains("claude")) << "no account removes the choice";
    EXPECT_EQ(stateOf(*agent)["role"], "claude/sonnet");

    // Setting the mode saves the state by itself and counts as a choice. The total is four: the
    // other account, codex, claude again, and this mode.
    agent->browserActivity->setMode(BrowserAgentActivity::Mode::readOnly);
    EXPECT_EQ(stateOf(*agent)["browserMode"], "readOnly");
    EXPECT_EQ(choices, 4);
}

TEST_F(StandaloneAgents, ADesignAgentsAccountIsItsWorkProjects)
{
    // An account the Claude profile store knows: a project only takes an existing one.
    Defaults::standard().setValue(QStringLiteral("claudeProfiles"),
        QStringLiteral(R"({"profiles":[{"id":"%1","name":"Other","configDirectory":"/nonexistent/claude-other"}]})")
            .arg(uuidText(otherAccount)));
    ProjectStore store(dir.path() + "/projects.json");
    const Project work = store.addProject(projectPath());
    const QString designRoot = projectPath() + "/designs/poster";
    QDir().mkpath(designRoot);
    // The context carries the work project's id, which ties the design agent to the project in the
    // store.
    const WorkDesignContext context(work.id, "local", projectPath(), QUuid::createUuid(), designRoot);
    const auto design = HarnessSession::designAgent(dir.path() + "/d.json", dir.path(), std::nullopt, {}, context);
    int choices = 0;
    design->onBrowserChoice = [&](HarnessSession&) { ++choices; };
    design->setItems({HarnessItem("u", HarnessItem::Kind::user, "a poster")});
    const int focus = design->focusTicket();

    // Unlike a browser agent, which clears its rows for another account, a design agent writes the
    // account to its work project and keeps the conversation. The choice callback and the focus
    // ticket still move by one each.
    design->chooseBrowserAccount(HarnessProvider::claude, otherAccount);
    EXPECT_EQ(store.project(work.id)->claudeProfileID, otherAccount);
    EXPECT_EQ(design->items().size(), 1u) << "the same engine keeps the conversation";
    EXPECT_EQ(choices, 1);
    EXPECT_EQ(design->focusTicket(), focus + 1);
    EXPECT_EQ(design->designProfileID(HarnessProvider::claude), otherAccount);

    // Without an engine session, preparing the account only forgets the launch choice.
    design->launchSelection = EngineAvailability::Selection {ThreadRole {HarnessProvider::claude, "opus", ""}, {}};
    // The launch choice was set by hand just above, so finding it empty after the wait shows that
    // this call cleared it.
    design->prepareDesignProfile().waitForFinished();
    EXPECT_FALSE(design->launchSelection);

    // It redraws when the store changes, as its accounts come from there.
    QSignalSpy redrawn(design.get(), &HarnessSession::changed);
    store.rename(work.id, "Renamed");
    EXPECT_TRUE(waitUntil([&] { return redrawn.count() > 0; }));
}
