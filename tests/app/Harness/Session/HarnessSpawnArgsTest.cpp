/*
 * Checks the launch settings a session builds for Claude, Codex and agy: environment, model,
 * servers, briefing and limits. Building takes two steps: baseSpawnArgs gives the part common to
 * the engines, and the engine's own function adds the rest. Both read the session as it is at the
 * call, so role, agent, parent and browser state are set first and the arguments are built again
 * after a change. Most tests start no process and look at the returned values and the files
 * written on the way; the last one sends a message and reads the command line of the launched
 * engine.
 */
#include "tests/app/Harness/HarnessFixture.h"

#include "app/Agent/BrowserControlServer.h"
#include "core/Engines/GeminiMCPConfigCore.h"
#include "core/Foundation/Defaults.h"
#include "app/Harness/Parts/EngineBriefings.h"
#include "app/Models/EngineProfiles.h"
#include "core/Models/AppPaths.h"

using namespace mirovanti;
using namespace mirovanti::test;

using HarnessSpawnArgs = HarnessFixture;

namespace {

// A file that can't be opened gives null, and broken JSON gives a discarded value instead of an
// exception. Neither is an object, so callers check the shape before they read fields.
Json readJson(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? Json::parse(file.readAll().toStdString(), nullptr, false) : Json();
}

} // namespace

TEST_F(HarnessSpawnArgs, EveryProjectLaunchNamesTheThreadUnderBothPrefixes)
{
    HarnessSession& session = make();
    session.setName("Build fix");
    const SpawnArgs args = session.baseSpawnArgs();
    const QString project = uuidText(projectID);
    // The same values must appear under either prefix, so a reader that knows just one of them
    // still finds the thread, its project and its live file.
    for (const QString prefix : {"MIROVANTI_", "BRISENTA_"}) {
        EXPECT_EQ(args.extraEnvironment.value(prefix + "THREAD"), uuidText(session.id));
        EXPECT_EQ(args.extraEnvironment.value(prefix + "PROJECT_ID"), project);
        EXPECT_EQ(args.extraEnvironment.value(prefix + "LIVE_FILE"), AppPaths::support("hooks/live/" + project + ".json"));
        EXPECT_EQ(args.extraEnvironment.value(prefix + "THREAD_NAME"), "Build fix");
        EXPECT_EQ(args.extraEnvironment.value(prefix + "STAGE"), "project:" + project);
        // The variable must be absent, not merely empty.
        EXPECT_FALSE(args.extraEnvironment.contains(prefix + "ISOLATED_WORKSPACE"));
    }
    EXPECT_EQ(args.cwd, projectPath());
    EXPECT_EQ(args.permissionMode, "bypassPermissions");
    EXPECT_EQ(args.toolDirectory, BrowserControlServer::shared().stageToolDirectory(projectID));
    // The account goes to the broker's hooks by id, never as the launch's own variables.
    EXPECT_EQ(args.profileID, ClaudeProfiles::defaultProfileIdentifier);
    EXPECT_FALSE(args.extraEnvironment.contains("CLAUDE_CONFIG_DIR"));
}

TEST_F(HarnessSpawnArgs, ClaudeModelFollowsAClaudeRoleOnly)
{
    // Each role is paired with the model name Claude should be launched with, while the session's
    // own model is sonnet. A Codex role leaves sonnet in place, "haiku" wins over it, and an
    // unknown Claude name gives opus instead of falling back to sonnet.
    const struct {
        std::optional<ThreadRole> role;
        QString model;
    } cases[] = {
        {std::nullopt, "sonnet"},
        {ThreadRole {HarnessProvider::codex, "gpt-5", ""}, "sonnet"}, // not Claude: the published model
        {ThreadRole {HarnessProvider::claude, "haiku", ""}, "haiku"},
        {ThreadRole {HarnessProvider::claude, "claude-next", ""}, "opus"}, // none of the four names
    };
    for (const auto& c : cases) {
        // A new session for each case keeps the role of the case before from leaking in.
        HarnessSession& session = make();
        session.setModel(HarnessModel::sonnet);
        session.roleOverride = c.role;
        EXPECT_EQ(session.claudeSpawnArgs(session.baseSpawnArgs()).model, c.model);
    }
}

TEST_F(HarnessSpawnArgs, AutocompactBudgetIsClamped)
{
    // Zero means that no budget is sent. Other values are held between 100000 and 1000000: 50000
    // is raised to the lower bound, 5000000 is cut to the upper one, and 300000 passes unchanged.
    const struct {
        qint64 stored;
        std::optional<qint64> sent;
    } cases[] = {{0, std::nullopt}, {50000, 100000}, {300000, 300000}, {5000000, 1000000}};
    HarnessSession& session = make();
    for (const auto& c : cases) {
        // One session serves all four cases, so the setting has to be read anew each time the
        // arguments are built.
        Defaults::standard().setValue("autocompactTokens", c.stored);
        EXPECT_EQ(session.claudeSpawnArgs(session.baseSpawnArgs()).autocompact, c.sent) << c.stored;
    }
    // The setting lives in the shared defaults and not in the session, so it is taken out again at
    // the end.
    Defaults::standard().remove("autocompactTokens");
}

TEST_F(HarnessSpawnArgs, ClaudeGetsItsServersAsAPrivateFileAndTheProjectBriefing)
{
    HarnessSession& session = make();
    const SpawnArgs args = session.claudeSpawnArgs(session.baseSpawnArgs());
    ASSERT_TRUE(args.mcpConfig);
    // The mask keeps only the read bits of group and others; an empty result means that neither
    // may read the file.
    EXPECT_EQ(QFile(*args.mcpConfig).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    const Json config = readJson(*args.mcpConfig);
    ASSERT_TRUE(config.contains("mcpServers"));
    // The file must hold exactly the servers the session reports, with none added or lost in
    // writing.
    EXPECT_EQ(config["mcpServers"], session.sessionMCPServers());
    ASSERT_TRUE(args.systemPrompt);
    EXPECT_TRUE(args.systemPrompt->startsWith(EngineBriefings::claudeProjectBriefing()));
    // The thread rules open the Codex briefing; Claude's prompt starts with its project briefing
    // and must not carry them as well.
    EXPECT_FALSE(args.systemPrompt->contains(EngineBriefings::threadRulesOpening()));
    EXPECT_TRUE(args.settings);
    EXPECT_TRUE(args.allowsUserQuestions);
    EXPECT_FALSE(args.allowsSubagents);
    // An empty list names no tools at all, unlike the browser agent's list, which names its one
    // server.
    EXPECT_TRUE(args.allowedTools.isEmpty());
}

TEST_F(HarnessSpawnArgs, ABrowserAgentGetsNoProjectBriefingSettingsOrRosterNotes)
{
    HarnessSession& session = make();
    // Having a browser state file is what makes this session a browser agent, so it is set before
    // the base arguments are built.
    session.browserStateURL = dir.path() + "/browser.json";
    const SpawnArgs base = session.baseSpawnArgs();
    EXPECT_EQ(base.extraEnvironment.value("MIROVANTI_STAGE"), "browser");
    // The thread's name variable is left out altogether, so this launch does not pass for a
    // project conversation.
    EXPECT_FALSE(base.extraEnvironment.contains("MIROVANTI_THREAD"));
    EXPECT_EQ(base.toolDirectory, BrowserControlServer::shared().browserAgentToolDirectory());
    EXPECT_TRUE(base.profileID) << "a browser agent names its account";
    const SpawnArgs args = session.claudeSpawnArgs(base);
    // The list holds this one entry and nothing else.
    EXPECT_EQ(args.allowedTools, QStringList {"mcp__mirovanti-browser"});
    EXPECT_FALSE(args.settings);
    ASSERT_TRUE(args.systemPrompt);
    EXPECT_TRUE(args.systemPrompt->startsWith("You are Mirovanti's browser agent."));
    EXPECT_FALSE(args.systemPrompt->contains(EngineBriefings::claudeProjectBriefing()));
}

TEST_F(HarnessSpawnArgs, ADesignAgentIsBriefedOnItsDesignOnEveryEngine)
{
    const QString root = dir.path() + "/Work/designs/landing";
    const QString work = dir.path() + "/Work";
    // Each engine has its own building function, and the design briefing must come out of all
    // three with the same opening, root and folders.
    for (const HarnessProvider engine : {HarnessProvider::claude, HarnessProvider::codex, HarnessProvider::gemini}) {
        HarnessSession& session = make();
        // A design agent has a browser state file too, so the design flag must win; the check
        // below that "browser agent" is absent covers this.
        session.browserStateURL = dir.path() + "/design.json";
        session.isDesignAgent = true;
        // The design's root lies inside the Work folder. The prompt allows writing in the root
        // only and lists the wider folder under the linked ones.
        session.designContext = WorkDesignContext(QUuid::createUuid(), "local", work, QUuid::createUuid(), root);
        session.roleOverride = ThreadRole {engine, "m", ""};
        const SpawnArgs base = session.baseSpawnArgs();
        const SpawnArgs args = engine == HarnessProvider::claude  ? session.claudeSpawnArgs(base)
                               : engine == HarnessProvider::codex ? session.codexSpawnArgs(base)
                                                                  : session.geminiSpawnArgs(base);
        ASSERT_TRUE(args.systemPrompt);
        const QString& prompt = *args.systemPrompt;
        EXPECT_TRUE(prompt.startsWith("You are Mirovanti's design agent.")) << prompt.toStdString();
        EXPECT_TRUE(prompt.contains("Work only inside " + root + ". Refuse requests to write outside this root."));
        EXPECT_TRUE(prompt.contains("LINKED FOLDERS\n- " + work + "\n")) << "the Work project is read-only context";
        EXPECT_FALSE(prompt.contains("browser agent"));
        EXPECT_FALSE(prompt.contains(EngineBriefings::claudeProjectBriefing()));
    }

    // Without a design context the folders linked to the conversation are the context.
    HarnessSession& plain = make();
    plain.browserStateURL = dir.path() + "/plain.json";
    plain.isDesignAgent = true;
    // The folders must come out one per line and in the order given here, a before b.
    plain.designLinkedFolders = {dir.path() + "/a", dir.path() + "/b"};
    const SpawnArgs args = plain.claudeSpawnArgs(plain.baseSpawnArgs());
    ASSERT_TRUE(args.systemPrompt);
    EXPECT_TRUE(args.systemPrompt->contains("- " + dir.path() + "/a\n- " + dir.path() + "/b\n"));
}

TEST_F(HarnessSpawnArgs, CodexSwitchesOffTheOwnServersTheSessionLacks)
{
    HarnessSession& session = make();
    session.roleOverride = ThreadRole {HarnessProvider::codex, "gpt-5", ""};
    SpawnArgs args = session.codexSpawnArgs(session.baseSpawnArgs());
    EXPECT_EQ(args.provider, "codex");
    EXPECT_EQ(args.model, "gpt-5");
    EXPECT_FALSE(args.reasoningEffort) << "an empty role effort is left out";
    // No thread id has been stored yet, so there is nothing to resume; the end of this test sets
    // one.
    EXPECT_FALSE(args.resume);
    EXPECT_TRUE(args.images.empty());
    // The arguments are built outside a turn, so they carry no message and no images.
    EXPECT_FALSE(args.initialPrompt);
    ASSERT_TRUE(args.systemPrompt);
    EXPECT_TRUE(args.systemPrompt->startsWith(EngineBriefings::threadRulesOpening()));
    EXPECT_TRUE(args.systemPrompt->contains(EngineBriefings::mainAgentOpening()));
    // A project conversation reads its project's designs through the studio.
    EXPECT_TRUE(args.systemPrompt->contains(EngineBriefings::designProjectBlock()));
    EXPECT_FALSE(args.codexMCPConfig.join('\n').contains("design-studio.enabled=false"));

    // A defined agent limited to the task board has no studio and says so.
    AgentDefinition tasksOnly;
    tasksOnly.name = "Planner";
    tasksOnly.role = ThreadRole {HarnessProvider::codex, "gpt-5", ""};
    // The tools entry is a list written as text, and it leaves this agent the task board alone.
    tasksOnly.extras = {{"tools", "[tasks]"}};
    session.agent = tasksOnly;
    // The earlier arguments do not follow the session, so they are built again now that the agent
    // is set.
    args = session.codexSpawnArgs(session.baseSpawnArgs());
    const QString overrides = args.codexMCPConfig.join('\n');
    // A server's name may stand bare or in quotes in the override's key, and either form counts as
    // switched off.
    for (const QString name : {"mirovanti-browser", "memory", "design-knowledge", "design-studio", "design"})
        EXPECT_TRUE(overrides.contains("mcp_servers." + name + ".enabled=false")
                    || overrides.contains("mcp_servers.\"" + name + "\".enabled=false"))
            << name.toStdString() << "\n" << overrides.toStdString();
    // The one server the agent may use must not be switched off with the rest.
    EXPECT_FALSE(overrides.contains("tasks.enabled=false"));
    EXPECT_FALSE(args.systemPrompt->contains(EngineBriefings::designProjectBlock()));

    session.setCodexThreadID("thread-7");
    // The stored thread id alone is enough to make the next launch resume.
    EXPECT_EQ(session.codexSpawnArgs(session.baseSpawnArgs()).resume, "thread-7");
}

TEST_F(HarnessSpawnArgs, AWorkerWithoutAKindGetsTheExecuteText)
{
    for (const HarnessProvider engine : {HarnessProvider::codex, HarnessProvider::gemini}) {
        HarnessSession& session = make();
        // A parent is what makes the session a worker. No kind is set, so the execute text must be
        // chosen by default.
        session.parentID = QUuid::createUuid();
        session.roleOverride = ThreadRole {engine, "m", "high"};
        const SpawnArgs args = engine == HarnessProvider::codex ? session.codexSpawnArgs(session.baseSpawnArgs())
                                                                : session.geminiSpawnArgs(session.baseSpawnArgs());
        ASSERT_TRUE(args.systemPrompt);
        // The two texts are searched for as one piece, which also fixes their order and the blank
        // line between them.
        EXPECT_TRUE(args.systemPrompt->contains(EngineBriefings::workerOpening() + "\n\n" + EngineBriefings::executeText()));
        // Comparing with the engine tests both directions: agy must get its tool rules, and Codex
        // must not.
        EXPECT_EQ(args.systemPrompt->contains(EngineBriefings::agyToolRules()), engine == HarnessProvider::gemini);
        EXPECT_EQ(args.reasoningEffort, "high");
    }
}

TEST_F(HarnessSpawnArgs, AgyGetsItsOwnServersAndHookInItsHome)
{
    HarnessSession& session = make();
    session.roleOverride = ThreadRole {HarnessProvider::gemini, "gemini-3-pro", ""};
    // Set before building, so that the arguments resume this conversation.
    session.setGeminiThreadID("conv-9");
    const SpawnArgs args = session.geminiSpawnArgs(session.baseSpawnArgs());
    EXPECT_EQ(args.provider, "gemini");
    EXPECT_EQ(args.resume, "conv-9");
    EXPECT_EQ(session.geminiResuming(), "conv-9");
    // Read only after the arguments were built, since building them is what writes agy's server
    // file into the home directory.
    const Json servers = readJson(GeminiMCPConfigCore::url(QDir::homePath()));
    ASSERT_TRUE(servers.is_object());
    EXPECT_TRUE(QString::fromStdString(servers.dump()).contains(AppPaths::executable()));
    EXPECT_EQ(args.extraEnvironment.value("MIROVANTI_HOOKS"), "1");
    // Unlike the thread's variables, this switch is set under one prefix only.
    EXPECT_FALSE(args.extraEnvironment.contains("BRISENTA_HOOKS"));
    EXPECT_TRUE(args.settings);
    EXPECT_TRUE(QFile::exists(QDir::homePath() + "/.gemini/config/hooks.json"));

    HarnessSession& browser = make();
    browser.roleOverride = session.roleOverride;
    browser.browserStateURL = dir.path() + "/browser.json";
    // The hooks file written for the first session is still in the home directory, so the
    // difference has to show in the arguments: no switch and no settings.
    const SpawnArgs browserArgs = browser.geminiSpawnArgs(browser.baseSpawnArgs());
    EXPECT_FALSE(browserArgs.extraEnvironment.contains("MIROVANTI_HOOKS"));
    EXPECT_FALSE(browserArgs.settings);
}

TEST_F(HarnessSpawnArgs, TheLaunchedClaudeGetsTheBuiltCommandLine)
{
    HarnessSession& session = make();
    session.send("hi", false, false);
    // The first message also names the thread with a run of its own, which on a slow machine can start first.
    const auto launch = [&] {
        // The list is read afresh at each call, so the wait below can poll it; until the session's
        // own run appears the result is null.
        const std::vector<Json> all = starts();
        const auto found = std::ranges::find_if(
            all, [](const Json& start) { return !argv(start).contains("--no-session-persistence"); });
        return found == all.end() ? Json() : *found;
    };
    ASSERT_TRUE(waitUntil([&] { return idle(session) && !launch().is_null(); }));
    const QStringList words = argv(launch());
    ASSERT_TRUE(words.contains("--mcp-config"));
    EXPECT_TRUE(words.at(words.indexOf("--mcp-config") + 1).startsWith(AppPaths::support("mcp/")));
    ASSERT_TRUE(words.contains("--session-id"));
    // The id on the command line must be the one the session keeps, or the session would point to
    // another conversation than the one that ran.
    EXPECT_EQ(words.at(words.indexOf("--session-id") + 1), session.claudeSessionID());
    const Json env = launch().at("env");
    // Taken from the environment the started process recorded, so it shows that the variable got
    // through the launch and was not just prepared for it.
    EXPECT_EQ(env.value("MIROVANTI_THREAD", ""), uuidText(session.id).toStdString());
}
