// A panel chat's turns on its engine session: the launch request, the mirror
// of the engine's rows, the end of a turn, stopping and starting afresh.

#include "tests/app/PanelChat/PanelChatFixture.h"

#include "app/Agent/BrowserControlServer.h"
#include "app/Web/GlobalBrowser.h"
#include "core/Agent/ShellEnvironment.h"
#include "core/Models/AppPaths.h"

using namespace mirovanti;
using namespace mirovanti::test;
using Role = AgentMessage::Role;

namespace {

// Follows chats from the question to the end of a turn and beyond, with scripted engine lines in
// place of a running engine. A chat from scripted() records its launch requests in turns.started,
// and turns.feed() hands it the lines an engine would print. The tests then read both ends: what
// was asked of the engine and what the chat shows, saves or resumes. Order matters: a turn must be
// asked before lines are fed, and one without a done line or a stop is still running.
class AgentChatTurns : public PanelChatFixture {};

// Reads the chat's whole list, the person's own messages included, so indices and mid() offsets
// below count those too.
QStringList shown(const AgentChat& chat)
{
    QStringList out;
    for (const AgentMessage& message : chat.messages()) {
        QStringList steps;
        for (const AgentMessage::Step& step : message.steps)
            steps << step.summary;
        const char* roles[] = {"user", "assistant", "steps", "error"};
        out << QString::fromLatin1(roles[int(message.role)]) + ":"
                + (message.role == Role::steps ? steps.join('|') : message.text);
    }
    return out;
}

// Has to be a well-formed UUID, because the chat keeps its session id as a QUuid and the tests
// convert this text for comparison.
const QString engineSession = QStringLiteral("5e551011-aaaa-4000-8000-000000000001");

} // namespace

TEST_F(AgentChatTurns, TheLaunchRequestOfEachContext)
{
    const QString agentFolder = AppPaths::support(QStringLiteral("agent"));
    const QString tools = AppPaths::support(QStringLiteral("agent/bin"));
    const QString shell = ShellEnvironment::path();
    const QStringList baseTools {"Bash", "Read", "Write", "Edit", "Glob", "Grep", "mcp__mirovanti-browser"};

    // The computer works in its own folder whatever project is selected.
    store->setSelectedProjectID(project.id);
    // A plain chat will do here: spawnArgs() only describes the launch, and nothing is started.
    AgentChat& computer = AgentChat::chat(AgentChat::Context::computer());
    const EngineAvailability::Resolution claude = computer.resolution();
    // An assertion and not an expectation, because the selection is dereferenced from here on.
    ASSERT_TRUE(claude.selection);
    ASSERT_EQ(claude.selection->role.provider, HarnessProvider::claude);
    const SpawnArgs desk = computer.spawnArgs(*claude.selection);
    EXPECT_EQ(desk.cwd, agentFolder);
    // The folder must exist as well as be named, since a process cannot start in a working
    // directory that is missing.
    EXPECT_TRUE(QFileInfo(agentFolder).isDir());
    EXPECT_EQ(desk.provider, "claude");
    EXPECT_EQ(desk.command, fake("claude"));
    EXPECT_FALSE(desk.model) << "Claude runs on its own default model";
    EXPECT_EQ(desk.reasoningEffort.value_or(QString()), claude.selection->role.effort);
    EXPECT_EQ(desk.permissionMode, "bypassPermissions");
    EXPECT_EQ(desk.allowedTools, baseTools);
    EXPECT_TRUE(desk.disallowedTools.isEmpty());
    EXPECT_TRUE(desk.allowsSubagents);
    EXPECT_FALSE(desk.allowsUserQuestions);
    EXPECT_EQ(desk.systemPrompt, computer.rolePrompt());
    // The path alone is not enough: the engine is told to read this file, so it has to be on disk
    // by the time the arguments are returned.
    ASSERT_TRUE(desk.mcpConfig);
    EXPECT_TRUE(QFile::exists(*desk.mcpConfig));
    EXPECT_TRUE(desk.codexMCPConfig.isEmpty());
    EXPECT_EQ(desk.toolDirectory, tools);
    // PATH is searched from left to right, so the app's own tools come before programs of the same
    // name in the person's shell path.
    EXPECT_EQ(desk.extraEnvironment.value("PATH"), tools + ":" + shell);

    // A pane works in the selected project's folder, else in the agent folder.
    AgentChat& pane = AgentChat::chat(AgentChat::Context::pane(AppSection::browser()));
    // The working folder is worked out at each call. The same chat answers with the project's path
    // now and with the agent folder once the selection is cleared.
    EXPECT_EQ(pane.spawnArgs(*claude.selection).cwd, project.path);
    store->setSelectedProjectID(std::nullopt);
    EXPECT_EQ(pane.spawnArgs(*claude.selection).cwd, agentFolder);
    EXPECT_EQ(pane.spawnArgs(*claude.selection).allowedTools, baseTools) << "no tasks tool without a project";

    // An editor on Codex: the model, the effort, the tasks tool and the Codex MCP overrides.
    EngineAvailability::install(panelChatEngines({HarnessProvider::codex}));
    AgentChat& editor = AgentChat::chat(AgentChat::Context::editor(project.id));
    const EngineAvailability::Resolution codex = editor.resolution();
    ASSERT_TRUE(codex.selection);
    ASSERT_EQ(codex.selection->role.provider, HarnessProvider::codex);
    const SpawnArgs code = editor.spawnArgs(*codex.selection);
    EXPECT_EQ(code.provider, "codex");
    EXPECT_EQ(code.command, fake("codex"));
    // Codex is given its model explicitly, unlike Claude above, and the value must not be empty.
    EXPECT_EQ(code.model, codex.selection->role.model);
    EXPECT_FALSE(code.model.value_or(QString()).isEmpty());
    EXPECT_EQ(code.reasoningEffort.value_or(QString()), codex.selection->role.effort);
    EXPECT_EQ(code.cwd, project.path);
    // A chat tied to a project gets the tasks tool on top of the base list, in this order, since
    // the lists are compared element by element.
    EXPECT_EQ(code.allowedTools, baseTools + QStringList {"mcp__tasks"});
    EXPECT_FALSE(code.codexMCPConfig.isEmpty());
    // The project's tool folder goes between the shared tools and the shell path, so it also wins
    // over the shell but not over the shared tools.
    EXPECT_EQ(code.extraEnvironment.value("PATH"),
              tools + ":" + BrowserControlServer::shared().projectToolDirectory(project.id) + ":" + shell);
}

TEST_F(AgentChatTurns, NoEngineGivesAnErrorAndLaunchesNothing)
{
    EngineAvailability::install(panelChatEngines({}));
    AgentChat& chat = scripted(AgentChat::Context::computer());
    EXPECT_FALSE(chat.isAvailable());
    chat.draft();
    // The spaces and the line break around the text must be trimmed before it becomes a message.
    chat.setDraft(QStringLiteral("  Open the mail \n"));
    chat.send();
    EXPECT_TRUE(chat.draft().isEmpty());
    ASSERT_EQ(chat.messages().size(), 2u);
    EXPECT_EQ(shown(chat)[0], "user:Open the mail");
    EXPECT_EQ(chat.messages()[1].role, Role::error);
    EXPECT_FALSE(chat.messages()[1].text.isEmpty());
    // The error repeats the reason the resolution gives, and falls back to a fixed sentence when
    // there is none. The row is therefore never without text.
    EXPECT_EQ(chat.messages()[1].text, chat.resolution().message().value_or("No engine available."));
    EXPECT_FALSE(chat.isRunning());
    EXPECT_TRUE(turns.started.empty());
    chat.setDraft(QStringLiteral(" \n "));
    chat.send();
    EXPECT_EQ(chat.messages().size(), 2u) << "blank text is not sent";
}

TEST_F(AgentChatTurns, ATurnIsMirroredIntoMessagesAndStepsAndEndsOnce)
{
    AgentChat& chat = scripted(AgentChat::Context::computer());
    int ended = 0;
    chat.onTurnEnded = [&] { ++ended; };
    // ask() sends its text directly, without going through the draft.
    chat.ask(QStringLiteral("What changed?"));
    ASSERT_EQ(turns.started.size(), 1u);
    EXPECT_TRUE(chat.isRunning());
    EXPECT_EQ(turns.started[0].initialPrompt, "What changed?");
    EXPECT_FALSE(turns.started[0].resume);
    ASSERT_TRUE(turns.started[0].sessionID) << "a new Claude conversation under an id of our own";

    chat.setDraft(QStringLiteral("later"));
    chat.send();
    EXPECT_EQ(chat.draft(), "later") << "nothing is sent while a turn runs";

    // The init line tells the chat which session the engine is on. The chat keeps that id, as
    // checked after the turn.
    turns.feed(ClaudeLines::init(engineSession));
    turns.feed(ClaudeLines::says("m1", "A"));
    turns.feed(ClaudeLines::tool("t1", "Bash", {{"command", "git status"}}));
    // The latest step is the one in progress. A second tool call replaces it, and text from the
    // engine clears it.
    EXPECT_EQ(chat.latestStep(), "checking git");
    turns.feed(ClaudeLines::tool("t2", "Read", {{"file_path", "/p/docs/z.md"}}));
    turns.feed(ClaudeLines::says("m2", "C"));
    EXPECT_FALSE(chat.latestStep()) << "the engine writes again";
    EXPECT_EQ(shown(chat), (QStringList {"user:What changed?", "assistant:A", "steps:checking git|read z.md", "assistant:C"}));
    // Kept from before the end of the turn: finishing may rebuild the mirror but must not give the
    // answer a new id.
    const QUuid answer = chat.messages()[3].id;
    EXPECT_EQ(ended, 0);
    turns.feed(ClaudeLines::done());
    EXPECT_FALSE(chat.isRunning());
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(chat.messages()[3].id, answer);
    EXPECT_TRUE(chat.sessionStarted());
    EXPECT_EQ(chat.sessionID(), QUuid::fromString(engineSession));
    // A second done line with no turn running must not call onTurnEnded again.
    turns.feed(ClaudeLines::done());
    EXPECT_EQ(ended, 1) << "a turn ends once";

    // A turn that mirrors nothing says so.
    chat.ask(QStringLiteral("And?"));
    // Done arrives with no row since the question, so the chat adds an error. The first turn left
    // four messages, which mid(4) skips.
    turns.feed(ClaudeLines::done());
    EXPECT_EQ(shown(chat).mid(4), (QStringList {"user:And?", "error:The agent finished without answering."}));
    EXPECT_EQ(ended, 2);
}

TEST_F(AgentChatTurns, StoppingRunsNoEndOfTurn)
{
    AgentChat& chat = scripted(AgentChat::Context::computer());
    int ended = 0;
    chat.onTurnEnded = [&] { ++ended; };
    chat.ask(QStringLiteral("Count the files"));
    turns.feed(ClaudeLines::tool("t1", "Bash", {{"command", "ls"}}));
    EXPECT_EQ(chat.latestStep(), "looking through files");
    // Stopping ends the run and clears the step, but what was already mirrored stays on show.
    // onTurnEnded is meant for turns that finish by themselves, so the counter stays at zero.
    chat.stop();
    EXPECT_FALSE(chat.isRunning());
    EXPECT_FALSE(chat.latestStep());
    EXPECT_FALSE(chat.transcript().isBusy());
    EXPECT_EQ(shown(chat), (QStringList {"user:Count the files", "steps:looking through files"}));
    EXPECT_EQ(ended, 0);
}

TEST_F(AgentChatTurns, ClaudeResumesTheSavedConversationAndAResetStartsANewOne)
{
    AgentChat& chat = scripted(AgentChat::Context::computer());
    chat.ask(QStringLiteral("one"));
    turns.feed(ClaudeLines::init(engineSession));
    turns.feed(ClaudeLines::says("m1", "Hi"));
    turns.feed(ClaudeLines::done());
    // The conversation must be on disk before the chats are dropped, or the restored chat would
    // have nothing to read.
    ASSERT_TRUE(savedFile().contains("computer"));
    // Stands in for a restart: the chats in memory are dropped, so the next lookup has to rebuild
    // from the saved file. The reference taken above is not used after this.
    AgentChat::forgetAll();

    AgentChat& restored = scripted(AgentChat::Context::computer());
    EXPECT_EQ(restored.sessionID(), QUuid::fromString(engineSession));
    restored.ask(QStringLiteral("two"));
    ASSERT_EQ(turns.started.size(), 2u);
    // Resuming and naming a new session exclude each other: a request carries the saved id in
    // resume, or a fresh one in sessionID.
    EXPECT_EQ(turns.started[1].resume, engineSession);
    EXPECT_FALSE(turns.started[1].sessionID);
    turns.feed(ClaudeLines::done());

    restored.reset();
    EXPECT_TRUE(restored.messages().empty());
    EXPECT_FALSE(restored.sessionID());
    EXPECT_EQ(savedFile()["computer"]["messages"].size(), 0u) << "an empty entry is kept";
    // The conversation left behind is still the chat's, across a restart: no project files it.
    AgentChat::forgetAll();
    // Reset clears the chat's current session but keeps its id in the archive. Without that record
    // the old conversation would no longer be known as one of this chat's.
    EXPECT_EQ(AgentChatArchive::engineSessionIDs(), QSet<QString> {engineSession});
    AgentChat& afterReset = scripted(AgentChat::Context::computer());
    EXPECT_FALSE(afterReset.sessionID());
    afterReset.ask(QStringLiteral("three"));
    ASSERT_EQ(turns.started.size(), 3u);
    EXPECT_FALSE(turns.started[2].resume);
    ASSERT_TRUE(turns.started[2].sessionID);
    // A fresh id, so that the new question does not continue the conversation that was reset.
    EXPECT_NE(turns.started[2].sessionID, engineSession);
}

TEST_F(AgentChatTurns, AnotherEngineStartsAFreshConversation)
{
    AgentChat& chat = scripted(AgentChat::Context::editor(project.id));
    chat.ask(QStringLiteral("one"));
    turns.feed(ClaudeLines::init(engineSession));
    // This turn brings no text, so it leaves two messages: the question and the error for an empty
    // answer. That is why the comparison below starts at index 2.
    turns.feed(ClaudeLines::done());
    ASSERT_TRUE(chat.sessionStarted());

    EngineAvailability::install(panelChatEngines({HarnessProvider::codex}));
    chat.ask(QStringLiteral("two"));
    // The notice comes after the person's message and before anything the new engine says.
    EXPECT_EQ(shown(chat).mid(2, 2),
              (QStringList {"user:two", "assistant:Using Codex; starting a fresh engine conversation."}));
    EXPECT_EQ(chat.provider(), "codex");
    ASSERT_EQ(turns.started.size(), 2u);
    EXPECT_EQ(turns.started[1].provider, "codex");
    // Claude's id means nothing to Codex, so it is not passed on. For Codex the chat does not
    // choose an id of its own either.
    EXPECT_FALSE(turns.started[1].resume);
    EXPECT_FALSE(turns.started[1].sessionID);
    EXPECT_EQ(AgentChatArchive::engineSessionIDs(), QSet<QString> {engineSession})
        << "the Claude conversation left behind is still the chat's";

    // A chat that never started a conversation changes engine without a word.
    AgentChat& fresh = scripted(AgentChat::Context::planner(project.id));
    fresh.ask(QStringLiteral("plan"));
    EXPECT_EQ(shown(fresh), QStringList {"user:plan"});
}

TEST_F(AgentChatTurns, ThePlannerSituationGoesIntoThePromptOnly)
{
    AgentChat& chat = scripted(AgentChat::Context::planner(project.id));
    // Called by the chat when it sends, so the engine gets the situation as it is at that moment.
    chat.situation = [] { return std::optional<QString>(QStringLiteral("Goal: ship")); };
    chat.ask(QStringLiteral("Plan the work"));
    ASSERT_EQ(turns.started.size(), 1u);
    EXPECT_EQ(turns.started[0].initialPrompt, "<plan-context>\nGoal: ship\n</plan-context>\n\nPlan the work");
    EXPECT_EQ(shown(chat), QStringList {"user:Plan the work"});
}

TEST_F(AgentChatTurns, ResettingTheBrowserPaneForgetsTheAgentsTabs)
{
    GlobalBrowser& browser = GlobalBrowser::shared();
    browser.setAgentTabs({{QStringLiteral("helper"), QUuid::createUuid()}});
    // Resets the work pane first, to show that clearing the tabs belongs to the browser pane and
    // not to resets in general.
    AgentChat::chat(AgentChat::Context::pane(AppSection::work())).reset();
    EXPECT_EQ(browser.agentTabs().size(), 1) << "another chat leaves them";
    AgentChat::chat(AgentChat::Context::pane(AppSection::browser())).reset();
    EXPECT_TRUE(browser.agentTabs().isEmpty());
}

TEST_F(AgentChatTurns, AStderrNoteBetweenToolsShowsAsAnError)
{
    AgentChat& chat = scripted(AgentChat::Context::computer());
    chat.ask(QStringLiteral("go"));
    turns.feed(ClaudeLines::tool("t1", "Bash", {{"command", "ls"}}));
    turns.feed(ClaudeLines::stderrNote("rate limited"));
    turns.feed(ClaudeLines::tool("t2", "Bash", {{"command", "git log"}}));
    // The note cuts the steps in two: ls and git log would otherwise stand in one steps message,
    // out of order with the error between them.
    EXPECT_EQ(shown(chat), (QStringList {"user:go", "steps:looking through files", "error:rate limited",
                                         "steps:checking git"}));
}
