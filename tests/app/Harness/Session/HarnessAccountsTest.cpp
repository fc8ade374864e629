/*
 * Checks which account a conversation's engine is launched on and what happens when the
 * conversation moves to another account. The tests set a project's default account, shape a
 * session through its fields, then ask launchProfileID or start a scripted fake engine and read
 * back the arguments, environment and messages it received. Moves go through profileTarget, which
 * describes the destination, and switchProfile, whose settled result holds either an outcome or
 * the text of a refusal. The recurring shared state is profileState: the account pinned per
 * engine, a pending summary and a retry marker. A pin counts only while there is an engine session
 * or a pending summary for it to belong to.
 */
#include "tests/app/Harness/AccountsFixture.h"

#include "core/Foundation/Defaults.h"
#include "app/Models/EngineProfiles.h"
#include "core/Sessions/EngineSessionDiscovery.h"
#include "core/Sessions/SessionArchive.h"
#include "app/Store/ProjectStore.h"

using namespace mirovanti;
using namespace mirovanti::test;

// The project default is Work in each case, so a Personal result can only come from what the case
// itself set up. The table goes from the weakest source, the project, to the ones that override
// it.
TEST_F(HarnessAccounts, LaunchAccountPrecedence)
{
    const struct {
        const char* name;
        std::function<void(HarnessSession&)> setUp;
        // Empty means that launchProfileID names no account at all, which differs from falling
        // back to the project's default.
        std::optional<QUuid> launched;
    } cases[] = {
        {"the project's default", [](HarnessSession&) {}, workAccount},
        {"a pin without an engine session is ignored",
         [](HarnessSession& s) { s.profileState.profiles.insert("claude", personalAccount); }, workAccount},
        {"a pin with the engine session wins",
         [](HarnessSession& s) {
             // The insert below replaces any pin that setting the id may have left, so Personal is
             // the pinned account by the time the lookup runs.
             s.setClaudeSessionID("s1");
             s.profileState.profiles.insert("claude", personalAccount);
         },
         personalAccount},
        {"a pin with a pending summary wins",
         [](HarnessSession& s) {
             // No engine session id is set here. The pending summary alone makes the pin count,
             // because the conversation is still to be continued on that account.
             s.profileState.profiles.insert("claude", personalAccount);
             s.profileState.pendingSummary = "summary";
         },
         personalAccount},
        {"the launch selection of this engine",
         [](HarnessSession& s) {
             s.launchSelection = EngineAvailability::Selection {{HarnessProvider::claude, "opus", {}}, personalAccount};
         },
         personalAccount},
        {"a browser agent's own account",
         [](HarnessSession& s) {
             // No state file is written at this path, so the account has to come from
             // browserProfiles and not from disk.
             s.browserStateURL = "/nowhere/state.json";
             s.browserProfiles.insert("claude", personalAccount);
         },
         personalAccount},
        {"a design agent without a design project",
         [](HarnessSession& s) {
             // With designContext left unset there is no design project to ask, and the session's
             // own project is not used in its place although it has Work as its account.
             s.isDesignAgent = true;
             s.browserStateURL = "/nowhere/state.json";
         },
         std::nullopt},
    };
    setProjectAccount(HarnessProvider::claude, workAccount);
    for (const auto& c : cases) {
        // Each case gets a new session, since pins, session ids and agent flags would otherwise
        // carry over into the next case.
        HarnessSession& session = make();
        c.setUp(session);
        EXPECT_EQ(session.launchProfileID(HarnessProvider::claude), c.launched) << c.name;
    }
}

// A design agent follows the account of the project in its designContext until it has an engine
// session with a pin. From then on the pin decides the launch, and designAccountStatus reports
// that the design project's differing account is still to be switched to.
TEST_F(HarnessAccounts, ADesignAgentLaunchesOnItsDesignProjectsAccount)
{
    const QUuid design = store->addProject(dir.path() + "/design-work").id;
    setProjectAccount(HarnessProvider::claude, personalAccount, design);
    // The session's own project gets the other account, so the Personal result below can only have
    // come from the design project.
    setProjectAccount(HarnessProvider::claude, workAccount);
    HarnessSession& session = make();
    session.isDesignAgent = true;
    session.browserStateURL = dir.path() + "/design-state.json";
    session.designContext = WorkDesignContext(design, QStringLiteral("local"), dir.path() + "/design-work", QUuid::createUuid(), dir.path() + "/design-work/d");
    EXPECT_EQ(session.launchProfileID(HarnessProvider::claude), personalAccount);
    EXPECT_EQ(session.designAccountStatus(), "Account: Personal");
    // The pin has no effect until the session id on the next line exists. Together they make Work
    // the account in use while the design project still asks for Personal, and that mismatch adds
    // the second half of the status text.
    session.profileState.profiles.insert("claude", workAccount);
    session.setClaudeSessionID("s1");
    EXPECT_EQ(session.launchProfileID(HarnessProvider::claude), workAccount) << "its session stays where it lives";
    EXPECT_EQ(session.designAccountStatus(), "Account: Work · Switches before the next turn");
    // Being busy changes only when the switch is announced: after the running turn instead of
    // before the next one.
    session.setBusy(true);
    EXPECT_EQ(session.designAccountStatus(), "Account: Work · Switches after this turn");
}

// Runs a real turn on the fake engine, so the pin comes from the launch itself and not from the
// test. Changing the project's account afterwards must then affect new conversations only.
TEST_F(HarnessAccounts, AConversationStaysOnTheAccountItsSessionStartedOn)
{
    setProjectAccount(HarnessProvider::claude, workAccount);
    HarnessSession& session = make();
    session.send("hi", false, false);
    ASSERT_TRUE(waitUntil([&] { return idle(session) && session.hasEndedTurn(); }));
    EXPECT_EQ(session.profileState.profiles.value("claude"), workAccount) << "the new session is pinned";
    // The default changes only after the engine session exists. The old session keeps Work through
    // its pin, while the one made below has neither pin nor session and so reads the new default.
    setProjectAccount(HarnessProvider::claude, personalAccount);
    EXPECT_EQ(session.launchProfileID(HarnessProvider::claude), workAccount);
    EXPECT_EQ(make().launchProfileID(HarnessProvider::claude), personalAccount) << "a new one follows the project";
}

// An account is handed to an engine as a home folder in one environment variable, and the variable
// depends on the engine. For Gemini it is HOME itself, so the whole process sees the account's
// folder as its home.
TEST_F(HarnessAccounts, AMoveChangesTheAccountEnvironmentOfTheNextLaunch)
{
    const struct {
        HarnessProvider provider;
        const char* variable;
        const char* engine;
    } cases[] = {
        {HarnessProvider::claude, "CLAUDE_CONFIG_DIR", "claude"},
        {HarnessProvider::codex, "CODEX_HOME", "codex"},
        {HarnessProvider::gemini, "HOME", "gemini"},
    };
    for (const auto& c : cases) {
        // Starts are read from this log, so it is removed for each case. Otherwise
        // starts().front() would still be the launch of the case before.
        QFile::remove(log());
        HarnessSession& session = make();
        // The override makes the session run on the engine under test, so the message sent later
        // starts that engine.
        session.roleOverride = ThreadRole {c.provider, {}, {}};
        // No title run: a late one of the case before would be the first start in the fresh log.
        session.titleAttempted = true;
        // The false means that stopping a running turn has not been confirmed, which is fine for
        // an idle session. The empty callback is the extra step that runs as part of the move; a
        // later test throws from it.
        const auto outcome = settled(session.switchProfile(HarnessSession::profileTarget(c.provider, personalAccount),
                                                           false, std::nullopt, [] {}));
        // Getting the QString from a successful outcome would throw, but gtest evaluates the
        // streamed message only when the assertion fails, and then the variant holds the refusal
        // text.
        ASSERT_TRUE(std::holds_alternative<SessionProfileSwitch::Outcome>(outcome)) << std::get<QString>(outcome).toStdString();
        EXPECT_EQ(std::get<SessionProfileSwitch::Outcome>(outcome).kind, SessionProfileSwitch::Outcome::Kind::summary)
            << "without an engine session there is nothing to carry over";
        EXPECT_EQ(rows(session).last(), "note:Started a new session on Personal with a summary of this conversation. "
                                        "The full history stays here.");
        session.send("go on", false, false);
        // Only a guard: with every core busy a fake engine's start alone can take seconds.
        ASSERT_TRUE(waitUntil([&] { return idle(session) && !starts().empty(); }, 60000)) << c.engine;
        // The first start is the one to look at, as it is the launch right after the move. A
        // variable missing from its environment reads as an empty string and fails the comparison
        // for that engine.
        const Json env = starts().front().at("env");
        EXPECT_EQ(QString::fromStdString(env.value(c.variable, "")), accountHome(c.engine, "Personal")) << c.engine;
    }
}

// A native move copies the transcript into the new account's home and keeps the session id, so the
// next launch resumes it there. Here that resume fails, and the session has to send the same turn
// once more in a new engine session that starts from a summary.
TEST_F(HarnessAccounts, AFailedNativeMoveIsRetriedOnceWithTheSummary)
{
    // Only a launch that resumes a session runs this script: it prints the error and exits with 1.
    // The second launch has no --resume and therefore gets past it.
    scenario({{"claude",
               {{"onResume", Json::array({{{"stderr", "No conversation found with session ID: 5e551011-0000-4000-8000-000000000001"}}, {{"exit", 1}}})}}}});
    HarnessSession& session = make();
    // The same id names the transcript file below and appears in the fake engine's error text, so
    // these places have to change together.
    session.setClaudeSessionID("5e551011-0000-4000-8000-000000000001");
    session.profileState.profiles.insert("claude", workAccount);
    session.setItems({HarnessItem("u1", HarnessItem::Kind::user, "Port the parser"),
                      HarnessItem("a1", HarnessItem::Kind::assistant, "Ported half of it")});
    // The engine's transcript lives in the Work home, so the move copies it.
    const QString transcript = accountHome("claude", "Work") + "/projects/"
        + EngineSessionDiscovery::claudeSlug(projectPath()) + "/5e551011-0000-4000-8000-000000000001.jsonl";
    QDir().mkpath(QFileInfo(transcript).path());
    QFile file(transcript);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QString(R"({"type":"user","cwd":"%1"})" "\n").arg(projectPath()).toUtf8());
    file.close();
    const auto outcome = settled(session.switchProfile(HarnessSession::profileTarget(HarnessProvider::claude,
                                                                                     personalAccount),
                                                       false, std::nullopt, [] {}));
    ASSERT_TRUE(std::holds_alternative<SessionProfileSwitch::Outcome>(outcome));
    ASSERT_EQ(std::get<SessionProfileSwitch::Outcome>(outcome), SessionProfileSwitch::Outcome::native());
    EXPECT_EQ(rows(session).last(), "note:Continuing on Personal.");
    // The retry marker has to outlive the move, because whether the engine accepts the copied
    // session shows only at the next launch.
    ASSERT_TRUE(session.profileState.nativeRetry);
    // The copy sits under the same project slug and file name as in the Work home; only the
    // account's home differs.
    EXPECT_TRUE(QFileInfo::exists(accountHome("claude", "Personal") + "/projects/"
                                  + EngineSessionDiscovery::claudeSlug(projectPath()) + "/5e551011-0000-4000-8000-000000000001.jsonl"));

    session.send("continue", false, false);
    // The refused resume is the first start and the summary launch the second. Waiting for both
    // keeps the checks below from running between them.
    ASSERT_TRUE(waitUntil([&] { return idle(session) && session.hasEndedTurn() && starts().size() == 2; }));
    // The note about the summary appears once, and only now: the move itself had announced that
    // the conversation simply continues on Personal.
    EXPECT_EQ(rows(session).count("note:Started a new session on Personal with a summary of this conversation. The "
                                  "full history stays here."),
              1);
    EXPECT_EQ(rows(session).count("user:continue"), 1) << "the same turn, sent again";
    EXPECT_TRUE(argv(starts()[0]).contains("--resume"));
    EXPECT_FALSE(argv(starts()[1]).contains("--resume"));
    // Both launches use the Personal home, so the retry does not fall back to the account the
    // conversation came from.
    for (const Json& start : starts())
        EXPECT_EQ(QString::fromStdString(start.at("env").value("CLAUDE_CONFIG_DIR", "")),
                  accountHome("claude", "Personal"));
    const std::vector<Json> users = userLines();
    ASSERT_FALSE(users.empty());
    // dump() turns the text back into JSON, where a line break is written as a backslash and an n.
    // That is why the expected text below escapes its backslash.
    const std::string message = users.back().dump();
    EXPECT_NE(message.find("<session-handoff>\\nThis claude conversation continues on another account (Work → "
                           "Personal) using a summary."),
              std::string::npos)
        << message;
    EXPECT_FALSE(session.profileState.nativeRetry);
    EXPECT_FALSE(session.profileState.pendingSummary) << "the completed turn used it up";
}

// Tries three refusals in a row on one session and compares it with a snapshot at the end, so a
// refusal that changed the pin or the session id before giving up would show.
TEST_F(HarnessAccounts, RefusedMovesChangeNothing)
{
    HarnessSession& session = make();
    session.setClaudeSessionID("s1");
    session.profileState.profiles.insert("claude", workAccount);
    const SessionProfileSwitch::State before = session.profileState;
    // A random id belongs to no account, so the target is marked as not existing and the move
    // stops there.
    const auto missing = settled(session.switchProfile(
        HarnessSession::profileTarget(HarnessProvider::claude, QUuid::createUuid()), false, std::nullopt, [] {}));
    EXPECT_EQ(std::get<QString>(missing), "That account no longer exists. Choose another account.");
    session.setBusy(true);
    const auto running = settled(session.switchProfile(
        HarnessSession::profileTarget(HarnessProvider::claude, personalAccount), false, std::nullopt, [] {}));
    EXPECT_EQ(std::get<QString>(running), "Confirm the account switch before stopping a running turn.");
    // The session is idle again and the next call passes true as confirmation, so the flag set by
    // hand below is the only thing left that can refuse the move.
    session.setBusy(false);
    session.switchingProfile = true;
    const auto second = settled(session.switchProfile(
        HarnessSession::profileTarget(HarnessProvider::claude, personalAccount), true, std::nullopt, [] {}));
    EXPECT_EQ(std::get<QString>(second), "An account switch is already in progress.");
    EXPECT_TRUE(session.switchingProfile) << "the move in progress keeps its flag";
    EXPECT_EQ(session.profileState, before);
    EXPECT_EQ(session.claudeSessionID(), "s1");
}

// The callback passed to switchProfile may throw. Its message then becomes the result, and the
// account, the session id and the switching flag have to be back as they were.
TEST_F(HarnessAccounts, AFailedDefaultStepPutsTheOldAccountBack)
{
    HarnessSession& session = make();
    session.setClaudeSessionID("s1");
    session.profileState.profiles.insert("claude", workAccount);
    const SessionProfileSwitch::State before = session.profileState;
    const auto outcome = settled(session.switchProfile(
        HarnessSession::profileTarget(HarnessProvider::claude, personalAccount), false, std::nullopt,
        [] { throw Error("The project could not be saved."); }));
    EXPECT_EQ(std::get<QString>(outcome), "The project could not be saved.");
    // Setting a new session id can itself pin an account, so the whole state is compared and not
    // just the id that was put back.
    EXPECT_EQ(session.profileState, before) << "restoring the session id pins nothing anew";
    EXPECT_EQ(session.claudeSessionID(), "s1");
    // A flag left set would make later moves fail as already in progress.
    EXPECT_FALSE(session.switchingProfile);
}

// Covers the two small helpers around a move: profileTarget, which looks up an account's home,
// models and existence, and keepProfile, which pins an account only if an engine session exists
// and no pin does.
TEST_F(HarnessAccounts, ProfileTargetsAndKeptAccounts)
{
    // No id and the default identifier both stand for the engine's default account, which exists
    // without having been created. An unknown id still gives a target, but one marked as not
    // existing.
    EXPECT_TRUE(HarnessSession::profileTarget(HarnessProvider::codex, std::nullopt).exists);
    EXPECT_TRUE(HarnessSession::profileTarget(HarnessProvider::codex, CodexProfiles::defaultProfileIdentifier).exists);
    EXPECT_FALSE(HarnessSession::profileTarget(HarnessProvider::codex, QUuid::createUuid()).exists);
    const auto work = HarnessSession::profileTarget(HarnessProvider::codex, workAccount);
    EXPECT_EQ(work.home.path, accountHome("codex", "Work"));
    EXPECT_EQ(work.home.profileName, "Work");
    EXPECT_FALSE(work.models) << "no model list in that home";
    QDir().mkpath(accountHome("codex", "Work"));
    QFile cache(accountHome("codex", "Work") + "/models_cache.json");
    ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
    // The entry with visibility "hide" is left out, so of three models b and a remain. The result
    // is a set, so the priorities do not matter here.
    cache.write(R"({"models":[{"slug":"b","priority":2},{"slug":"hidden","visibility":"hide"},{"slug":"a","priority":1}]})");
    cache.close();
    // The first lookup found no list and this one does, so a missing file is not remembered
    // between calls.
    EXPECT_EQ(HarnessSession::profileTarget(HarnessProvider::codex, workAccount).models, QSet<QString>({"a", "b"}));

    HarnessSession& idleOne = make();
    idleOne.keepProfile(HarnessProvider::claude, workAccount);
    EXPECT_TRUE(idleOne.profileState.profiles.isEmpty()) << "no engine session, nothing to keep";
    HarnessSession& running = make();
    running.setCodexThreadID("t1");
    // Setting the thread id may already have pinned an account. Clearing the pins gives
    // keepProfile the one situation in which it should write.
    running.profileState.profiles.clear();
    running.keepProfile(HarnessProvider::codex, workAccount);
    EXPECT_EQ(running.profileState.profiles.value("codex"), workAccount);
    running.keepProfile(HarnessProvider::codex, personalAccount);
    EXPECT_EQ(running.profileState.profiles.value("codex"), workAccount) << "an existing pin stays";
}

// A new engine session id pins the account the session launches on and drops the old session's
// transcript path, while setting the same id again does nothing. The second half checks that the
// ids of engine sessions are also stored per project.
TEST_F(HarnessAccounts, NewEngineSessionsArePinnedOnceAndRemembered)
{
    setProjectAccount(HarnessProvider::codex, workAccount);
    HarnessSession& session = make();
    session.profileState.transcriptPaths = QMap<QString, QString> {{"codex", "/old/rollout.jsonl"}};
    session.setCodexThreadID("t1");
    EXPECT_EQ(session.profileState.profiles.value("codex"), workAccount);
    EXPECT_FALSE(session.profileState.transcriptPaths->contains("codex")) << "the old session's transcript is dropped";
    // Replaces the pin by hand so the next line can tell the cases apart: if the unchanged id
    // pinned again, the project's Work would come back.
    session.profileState.profiles.insert("codex", personalAccount);
    session.setCodexThreadID("t1");
    EXPECT_EQ(session.profileState.profiles.value("codex"), personalAccount) << "the same id pins nothing";

    HarnessSession& thread = make();
    // Having a parent makes this session a thread, and its engine session id is expected in the
    // thread list as well as in the general one.
    thread.parentID = session.id;
    thread.send("hi", false, false);
    ASSERT_TRUE(waitUntil([&] { return idle(thread) && thread.hasEndedTurn(); }));
    const QString project = uuidText(projectID);
    // The lists hold just this one Claude id, so the Codex id t1 given to the first session is in
    // neither of them.
    EXPECT_EQ(Defaults::standard().value("harnessSessionIDs." + project).toStringList(),
              QStringList({*thread.claudeSessionID()}));
    EXPECT_EQ(Defaults::standard().value("harnessThreadSessionIDs." + project).toStringList(),
              QStringList({*thread.claudeSessionID()}));
}

// The session runs on Work through the project's default, so limits reported by its engine have to
// be filed under Work and not under the default account.
TEST_F(HarnessAccounts, ClaudesRateLimitNoticesReachItsAccountsLimits)
{
    setProjectAccount(HarnessProvider::claude, workAccount);
    // The limit event comes before the result that ends the turn, so the usage can be read as soon
    // as the turn has ended.
    scenario(Json::parse(R"({"claude": {"onUser": [
        {"stdout": {"type": "rate_limit_event", "session_id": "s-9", "uuid": "a0000000-0000-4000-8000-000000000001",
                    "rate_limit_info": {"status": "allowed",
                                        "unifiedWindows": {"five_hour": {"utilization": 0.42}, "seven_day": {"utilization": 0.1}}}}},
        {"stdout": {"type": "result", "subtype": "success", "is_error": false, "result": "ok", "num_turns": 1,
                    "duration_ms": 5, "total_cost_usd": 0.01}}]}})"));
    HarnessSession& session = make();
    session.send("hello", false, false);
    ASSERT_TRUE(waitUntil([&] { return idle(session) && session.hasEndedTurn(); }));
    const EngineUsageState usage = ClaudeProfiles::shared().usage().value(workAccount);
    ASSERT_EQ(usage.kind, EngineUsageState::Kind::loaded);
    std::vector<std::pair<QString, qint64>> windows;
    for (const EngineUsageWindow& window : usage.reading->windows)
        windows.emplace_back(window.kind, window.percent);
    // The fractions become whole percents and the windows get new names: five_hour at 0.42 is read
    // as session 42, and seven_day at 0.1 as weekly_all 10.
    EXPECT_EQ(windows, (std::vector<std::pair<QString, qint64>> {{"session", 42}, {"weekly_all", 10}}));
    EXPECT_FALSE(ClaudeProfiles::shared().usage().contains(ClaudeProfiles::defaultProfileIdentifier));
}

// The sign-in state has three values: unknown, signed in and signed out. It starts as unknown, the
// check stores what the engine's status command reports, and the move is then refused from that
// stored answer.
TEST_F(HarnessAccounts, AMoveToAnAccountKnownToBeSignedOutIsRefused)
{
    scenario(Json::parse(R"({"claude": {"commands": {"auth status": [{"stdout": "{\"loggedIn\": false}"}]}}})"));
    EXPECT_EQ(HarnessSession::profileTarget(HarnessProvider::claude, personalAccount).signedIn, std::nullopt);
    const auto check = ClaudeProfiles::shared().refreshSignInState(personalAccount);
    ASSERT_TRUE(check);
    ASSERT_TRUE(waitUntil([&] { return check->isFinished(); }));
    // An empty optional does not equal false, so this passes only if the check really recorded
    // that the account is signed out.
    EXPECT_EQ(HarnessSession::profileTarget(HarnessProvider::claude, personalAccount).signedIn, false);

    HarnessSession& session = make();
    const auto outcome = settled(session.switchProfile(HarnessSession::profileTarget(HarnessProvider::claude,
                                                                                     personalAccount),
                                                       false, std::nullopt, [] {}));
    ASSERT_TRUE(std::holds_alternative<QString>(outcome));
    EXPECT_EQ(std::get<QString>(outcome), "Sign in to Personal before switching this conversation.");
}

// A launch in a conversation's own folder outside its project (a design root,
// a worktree) is looked up by the project's folder.
TEST_F(HarnessAccounts, AFolderOutsideItsProjectBelongsToTheConversationWorkingThere)
{
    // The lookup below is given nothing but a path and has to find the conversation by itself, so
    // both sessions are registered. The plain one stands for a conversation working in the
    // project's own folder.
    HarnessSession& plain = registered();
    HarnessSession& design = registered();
    const QString root = dir.path() + "/design-work/d";
    design.designContext = WorkDesignContext(projectID, QStringLiteral("local"), dir.path() + "/design-work",
                                             QUuid::createUuid(), root);
    // The root and folders below it lead to the project named in the design context. The path
    // ending in "d-other" begins with the same characters but is a sibling folder, so a plain text
    // prefix is not enough for a match.
    EXPECT_EQ(HarnessSession::projectFolderOf(root), projectPath());
    EXPECT_EQ(HarnessSession::projectFolderOf(root + "/pages"), projectPath());
    EXPECT_FALSE(HarnessSession::projectFolderOf(root + "-other"));
    EXPECT_FALSE(HarnessSession::projectFolderOf(plain.workingPath())) << "the project's own folder is found by itself";
}
