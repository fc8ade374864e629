// What a conversation asks the engine availability for before a turn, the
// person's choice of a main conversation's engine, model and effort, and the
// bookkeeping around a turn: the line to the opener, remembered engine
// sessions, a browser agent starting afresh.

#include "tests/app/Harness/AccountsFixture.h"

#include "core/Foundation/Defaults.h"
#include "app/Harness/Parts/HarnessThreads.h"
#include "app/Models/AppSettings.h"
#include "app/Engines/BrainModel.h"
#include "app/Shell/BrainServices.h"
#include "app/Harness/Parts/HarnessTextImports.h"

#include <QFileInfo>

using namespace mirovanti;
using namespace mirovanti::test;

// Every engine usable; each resolution's question is kept for the test.
class RecordingAvailability : public EngineAvailability {
public:
    // resolve() fills this by position, so the fields must keep the order of its parameters. The
    // defaults of respectRoster and assumeInstalled are the opposite of what the tests expect, so
    // an empty Call does not pass for a real one.
    struct Call {
        std::optional<ThreadRole> preferred;
        std::optional<ThreadKind> kind;
        std::optional<QUuid> projectID;
        QMap<HarnessProvider, QUuid> profiles;
        bool allowFallback = false;
        bool respectRoster = false;
        bool assumeInstalled = true;
    };

    // usable() is static, which lets it run before the base class is constructed.
    RecordingAvailability() : EngineAvailability(usable()) {}

    Resolution resolve(const std::optional<ThreadRole>& preferred, const std::optional<ThreadKind>& kind,
                       const std::optional<QUuid>& projectID, const QMap<HarnessProvider, QUuid>& profiles,
                       bool allowFallback, bool respectRoster, bool assumeInstalled) override
    {
        // The question is recorded and then passed on unchanged, so conversations still get a real
        // resolution, worked out from the made-up statuses.
        calls.push_back({preferred, kind, projectID, profiles, allowFallback, respectRoster, assumeInstalled});
        return EngineAvailability::resolve(preferred, kind, projectID, profiles, allowFallback, respectRoster,
                                           assumeInstalled);
    }

    // Gives every engine an executable, the enabled flag and both test accounts signed in, so no
    // outcome depends on what is installed on the machine running the tests.
    static std::vector<EngineStatus> usable()
    {
        std::vector<EngineStatus> statuses;
        for (const HarnessProvider engine : allCases<HarnessProvider>()) {
            EngineStatus status;
            status.provider = engine;
            status.executable = "/opt/bin/" + toString(engine);
            status.enabled = true;
            status.accounts = {{workAccount, EngineStatus::SignIn::yes}, {personalAccount, EngineStatus::SignIn::yes}};
            statuses.push_back(status);
        }
        return statuses;
    }

    std::vector<Call> calls;
};

namespace {

// The parts of a role are engine, model and effort; {} leaves a part unset, which differs from any
// named value when roles are compared.
const ThreadRole claudeSonnet {HarnessProvider::claude, "sonnet", {}};
const ThreadRole codexRole {HarnessProvider::codex, "gpt-6-astra", "high"};

} // namespace

// Puts a recording availability in place of the usual one, so a test can prepare a conversation
// and then see the exact question it asks: which role, which accounts, and whether another engine
// may step in.
class ConversationEngineChoice : public HarnessAccounts {
protected:
    void SetUp() override
    {
        HarnessAccounts::SetUp();
        auto owned = std::make_unique<RecordingAvailability>();
        // install() takes ownership, so a plain pointer is kept for reading the calls. It may be
        // used only while this instance stays installed; a test that installs another one must not
        // call asked() afterwards.
        availability = owned.get();
        EngineAvailability::install(std::move(owned));
    }

    // What the conversation asked for in its last resolution.
    RecordingAvailability::Call asked(const HarnessSession& session)
    {
        // Drops whatever was resolved while the test prepared the session, so that exactly one
        // call, from the next line, is expected.
        availability->calls.clear();
        session.engineResolution();
        EXPECT_EQ(availability->calls.size(), 1u);
        // EXPECT_EQ does not stop the test, so an empty list has to be handled here before back()
        // is called.
        return availability->calls.empty() ? RecordingAvailability::Call {} : availability->calls.back();
    }

    static HarnessItem row(HarnessItem::Kind kind, const QString& text)
    {
        return HarnessItem(QUuid::createUuid().toString(), kind, text);
    }

    RecordingAvailability* availability = nullptr;
};

using ConversationTurnBookkeeping = HarnessAccounts;

// The table shows what wins when several sources name a role: a launch selection over the main
// role, and an engine's own session id over the main role. Fallback is refused once rows, an
// engine id or an explicit role for a kind or an agent ties the conversation to one engine, and
// allowed where nothing does.
TEST_F(ConversationEngineChoice, WhatEachConversationAsksFor)
{
    // Gives research a role in the settings for the case of a kind with an explicit role. Build
    // gets none, so the case after it asks with no preference and may fall back.
    AppSettings(Defaults::standard()).setThreadRole(codexRole, ThreadKind::research);
    const struct {
        const char* name;
        std::function<void(HarnessSession&)> setUp;
        std::optional<ThreadRole> preferred;
        bool allowFallback;
    } cases[] = {
        {"a fresh main conversation on opus", [](HarnessSession&) {}, std::nullopt, true},
        {"a main conversation on another model", [](HarnessSession& s) { s.setModel(HarnessModel::haiku); },
         ThreadRole {HarnessProvider::claude, "haiku", {}}, true},
        {"a main conversation with rows", [](HarnessSession& s) { s.setItems({row(HarnessItem::Kind::user, "hi")}); },
         ThreadRole {HarnessProvider::claude, "opus", {}}, false},
        {"a chosen main role", [](HarnessSession& s) { s.setMainRole(codexRole); }, codexRole, true},
        {"a Codex thread id wins over a Claude main role",
         [](HarnessSession& s) {
             // The two name different engines, so the result shows which one counts. The expected
             // Codex role has no model, since "sonnet" comes from a role for Claude; in the next
             // case the role is for Codex and its model is kept.
             s.setMainRole(claudeSonnet);
             s.setCodexThreadID("t1");
         },
         ThreadRole {HarnessProvider::codex, {}, {}}, false},
        {"a Codex thread id keeps a Codex role's model, never its effort",
         [](HarnessSession& s) {
             s.setMainRole(codexRole);
             s.setCodexThreadID("t1");
         },
         ThreadRole {HarnessProvider::codex, "gpt-6-astra", {}}, false},
        {"Codex and Claude ids together: Codex",
         [](HarnessSession& s) {
             s.setClaudeSessionID("c1");
             s.setCodexThreadID("t1");
         },
         ThreadRole {HarnessProvider::codex, {}, {}}, false},
        {"a Claude session keeps the model family, not the role's model",
         [](HarnessSession& s) {
             // The session ends up with fable as its model and sonnet in its main role; with a
             // Claude session id present, fable is the one asked for.
             s.setModel(HarnessModel::fable);
             s.setMainRole(claudeSonnet);
             s.setClaudeSessionID("c1");
         },
         ThreadRole {HarnessProvider::claude, "fable", {}}, false},
        {"an agy conversation", [](HarnessSession& s) { s.setGeminiThreadID("g1"); },
         ThreadRole {HarnessProvider::gemini, {}, {}}, false},
        {"a kind with an explicit role", [](HarnessSession& s) { s.kind = ThreadKind::research; }, codexRole, false},
        {"a kind with only its built-in role", [](HarnessSession& s) { s.kind = ThreadKind::build; }, std::nullopt,
         true},
        {"a role fixed for the conversation",
         [](HarnessSession& s) {
             // Build alone would ask with no preference, as the case above shows, so the preferred
             // role can only come from roleOverride.
             s.kind = ThreadKind::build;
             s.roleOverride = claudeSonnet;
         },
         claudeSonnet, false},
        {"a defined agent's role",
         [](HarnessSession& s) {
             AgentDefinition agent;
             agent.role = codexRole;
             s.agent = agent;
         },
         codexRole, false},
        {"a running process keeps its launch role",
         [](HarnessSession& s) {
             // The main role names Codex but the process was launched as Claude, and the launch
             // decides. The account in the selection plays no part in this test; the next one
             // checks it.
             s.setMainRole(codexRole);
             s.launchSelection = EngineAvailability::Selection {claudeSonnet, personalAccount};
         },
         claudeSonnet, true},
    };
    for (const auto& c : cases) {
        // A new conversation per case, so nothing set by one case reaches the next.
        HarnessSession& session = make();
        c.setUp(session);
        const RecordingAvailability::Call call = asked(session);
        EXPECT_EQ(call.preferred, c.preferred) << c.name;
        EXPECT_EQ(call.allowFallback, c.allowFallback) << c.name;
        EXPECT_EQ(call.kind, session.kind) << c.name;
        EXPECT_EQ(call.projectID, projectID) << c.name;
        // These two hold in every case: the person's roster is respected, and no engine is taken
        // to be installed without a check.
        EXPECT_TRUE(call.respectRoster) << c.name;
        EXPECT_FALSE(call.assumeInstalled) << c.name;
    }
}

TEST_F(ConversationEngineChoice, AccountsComeFromTheProjectTheLaunchAndThePins)
{
    // Both engines get the work account from the project, so a personal account in a result can
    // only come from a pin, a launch selection or a browser agent's own list.
    setProjectAccount(HarnessProvider::codex, workAccount);
    setProjectAccount(HarnessProvider::claude, workAccount);
    const struct {
        const char* name;
        std::function<void(HarnessSession&)> setUp;
        std::optional<QUuid> codex;
        std::optional<QUuid> claude;
    } cases[] = {
        {"the project's accounts", [](HarnessSession&) {}, workAccount, workAccount},
        {"a pin without a thread id gives way to the project",
         [](HarnessSession& s) { s.profileState.profiles.insert("codex", personalAccount); }, workAccount, workAccount},
        {"a pin with a Codex thread id",
         [](HarnessSession& s) {
             // The thread id is what makes the pin count: the same pin without one, in the case
             // above, loses to the project's account.
             s.setCodexThreadID("t1");
             s.profileState.profiles.insert("codex", personalAccount);
         },
         personalAccount, workAccount},
        {"a pending summary lets every pin count",
         [](HarnessSession& s) {
             // Neither engine has a session id here, so without the pending summary both pins
             // would give way to the project's accounts.
             s.profileState.profiles.insert("codex", personalAccount);
             s.profileState.profiles.insert("claude", personalAccount);
             s.profileState.pendingSummary = "summary";
         },
         personalAccount, personalAccount},
        {"the launch selection's account for its engine",
         [](HarnessSession& s) { s.launchSelection = EngineAvailability::Selection {codexRole, personalAccount}; },
         personalAccount, workAccount},
        {"a browser agent's own accounts only",
         [](HarnessSession& s) {
             // Neither the project's accounts nor the pins in profileState apply to a browser
             // agent. Codex takes the personal account from browserProfiles, and Claude, with no
             // entry there, has no account although the project has one.
             s.browserStateURL = "/nowhere/state.json";
             s.browserProfiles.insert("codex", personalAccount);
             s.setCodexThreadID("t1");
             s.profileState.profiles.insert("codex", workAccount);
         },
         personalAccount, std::nullopt},
    };
    for (const auto& c : cases) {
        HarnessSession& session = make();
        c.setUp(session);
        const QMap<HarnessProvider, QUuid> profiles = asked(session).profiles;
        // Turns a missing entry into nullopt; value() alone would return a null id, which could
        // not be told from an account stored as one.
        const auto account = [&](HarnessProvider engine) {
            return profiles.contains(engine) ? std::optional(profiles.value(engine)) : std::nullopt;
        };
        EXPECT_EQ(account(HarnessProvider::codex), c.codex) << c.name;
        EXPECT_EQ(account(HarnessProvider::claude), c.claude) << c.name;
    }
    HarnessSession& launched = make();
    launched.launchSelection = EngineAvailability::Selection {codexRole, personalAccount};
    // The recording class hands the question on to the real resolution, so the outcome can be
    // checked here and not only the question.
    EXPECT_EQ(launched.engineResolution().selection, (EngineAvailability::Selection {codexRole, personalAccount}))
        << "a launch selection resolves to its role and its account";
}

TEST_F(ConversationEngineChoice, TheRolesShownAndUsed)
{
    HarnessSession& fresh = make();
    EXPECT_TRUE(fresh.canChooseMainModel());
    EXPECT_EQ(fresh.selectedMainRole(), (ThreadRole {HarnessProvider::claude, "opus", {}}));
    // The id is added to a conversation shown as opus, and the role in effect changes to Codex
    // with no model.
    fresh.setCodexThreadID("t1");
    EXPECT_EQ(fresh.effectiveRole(), (ThreadRole {HarnessProvider::codex, {}, {}}));

    HarnessSession& worker = make();
    // A parent and a kind make this a thread opened by another conversation, whose model is not
    // the person's to choose.
    worker.parentID = fresh.id;
    worker.kind = ThreadKind::build;
    EXPECT_FALSE(worker.canChooseMainModel());
    HarnessSession& defined = make();
    // Even an empty definition counts: having an agent at all rules out the choice.
    defined.agent = AgentDefinition {};
    EXPECT_FALSE(defined.canChooseMainModel());
    HarnessSession& browser = make();
    browser.browserStateURL = "/nowhere/state.json";
    EXPECT_TRUE(browser.canChooseMainModel()) << "a browser agent's engine is the person's choice";
}

// History belongs to the engine that produced it, so choosing another engine leaves the old
// conversation as it is and moves the unsent work, meaning draft, pasted texts, attachments and
// text imports, to a new conversation on the chosen engine.
TEST_F(ConversationEngineChoice, AnotherEngineForAConversationWithRowsOpensANewOneWithTheComposer)
{
    HarnessSession& session = registered();
    session.setItems({row(HarnessItem::Kind::user, "hi"), row(HarnessItem::Kind::assistant, "hello")});
    session.setDraft("carry this");
    session.setPastedTexts({{"[Pasted text #1]", "a long text"}});
    session.nextPastedTextNumber = 2;
    session.setAttachments({HarnessAttachment {QUuid::createUuid(), QUrl::fromLocalFile("/tmp/a.txt"), false, {}}});
    // The address is kept to prove identity: the very same object must turn up in the new
    // conversation, and the old one must have a different one.
    HarnessTextImports* imports = &session.textImports();
    const int revision = HarnessThreads::shared().revision();

    session.chooseMainRole(codexRole);

    const auto selected = HarnessSession::selectedThreadID(projectID);
    // Asserted and not just expected, since the next lines dereference the id and then the
    // conversation found with it.
    ASSERT_TRUE(selected);
    ASSERT_NE(*selected, session.id) << "a new conversation is selected";
    HarnessSession* target = HarnessSession::thread(*selected, projectID);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->draft(), "carry this");
    EXPECT_EQ(target->pastedTexts().value("[Pasted text #1]"), "a long text");
    EXPECT_EQ(target->nextPastedTextNumber, 2);
    EXPECT_EQ(target->attachments().size(), 1u);
    EXPECT_EQ(&target->textImports(), imports) << "the imports move with the draft";
    EXPECT_EQ(target->mainRole(), codexRole);
    EXPECT_EQ(target->focusTicket(), 1);
    // The composer is moved, not copied; otherwise the same draft could be sent from both
    // conversations.
    EXPECT_TRUE(session.draft().isEmpty());
    EXPECT_TRUE(session.attachments().empty());
    EXPECT_NE(&session.textImports(), imports);
    EXPECT_FALSE(session.mainRole()) << "the conversation with history keeps its engine";
    EXPECT_GT(HarnessThreads::shared().revision(), revision);
    // The choice is also stored per project, under a key that ends in the project's id in upper
    // case without braces.
    const QString key = "harnessMainRole." + projectID.toString(QUuid::WithoutBraces).toUpper();
    EXPECT_EQ(Defaults::standard().value(key).toString(), codexRole.stored());

    // Without rows the same conversation changes.
    HarnessSession& empty = *target;
    // The conversation still holds the moved draft and attachment, which do not count as history;
    // only rows would make it open yet another one.
    empty.chooseMainRole(claudeSonnet);
    EXPECT_EQ(HarnessSession::selectedThreadID(projectID), empty.id);
    EXPECT_EQ(empty.mainRole(), claudeSonnet);
    EXPECT_EQ(empty.model(), HarnessModel::sonnet);
    EXPECT_EQ(Defaults::standard().value(key).toString(), claudeSonnet.stored());
}

// The roster's "Run everything on agy" reaches the main conversation through
// the launch's services: what the conversation refuses is handed back.
TEST_F(ConversationEngineChoice, RunningEverythingOnAgyWhileAgyIsSignedOutHandsBackWhy)
{
    // Gemini stays installed and enabled and only its accounts are signed out, so the refusal can
    // have no other cause.
    std::vector<EngineStatus> statuses = RecordingAvailability::usable();
    for (EngineStatus& status : statuses)
        if (status.provider == HarnessProvider::gemini)
            for (EngineStatus::Account& account : status.accounts)
                account.signedIn = EngineStatus::SignIn::no;
    EngineAvailability::install(std::make_unique<EngineAvailability>(statuses));
    // The services are shared by the whole process, so they are saved here and put back right
    // after the call under test, before any assertion could leave the test early.
    const BrainModel::Services saved = BrainModel::services();
    BrainServices::install();
    HarnessSession& main = registered();
    const ThreadRole before = main.selectedMainRole();

    BrainModel roster(projectID);
    roster.setAgyOnly(true);
    BrainModel::services() = saved;

    // The roster keeps its own setting although the conversation refused; the refusal is reported
    // beside it.
    EXPECT_TRUE(roster.agyOnly());
    ASSERT_TRUE(roster.mainRoleRefusal());
    EXPECT_EQ(*roster.mainRoleRefusal(), QStringLiteral("Gemini is not signed in; sign in in Settings → Engines."));
    EXPECT_EQ(main.selectedMainRole(), before) << "the conversation stays on its engine";
}

TEST_F(ConversationEngineChoice, ChoicesThatAreNotThePersonsAreIgnored)
{
    HarnessSession& worker = make();
    // A parent id is enough to make this a thread, even though no conversation with that id was
    // made.
    worker.parentID = QUuid::createUuid();
    worker.chooseMainRole(codexRole);
    EXPECT_FALSE(worker.mainRole());
    HarnessSession& busy = make();
    // A conversation in the middle of a turn keeps its engine; the refused choice is dropped and
    // not kept for later.
    beginTurn(busy);
    busy.chooseMainRole(codexRole);
    EXPECT_FALSE(busy.mainRole());
    // A refused choice must not become the project's stored one either, or later conversations
    // could start from it.
    EXPECT_FALSE(Defaults::standard().contains("harnessMainRole." + uuidText(projectID)));
}

TEST_F(ConversationEngineChoice, PermissionIsAlwaysFullAccess)
{
    HarnessSession& session = make();
    std::vector<std::pair<HarnessModel, HarnessPermission>> told;
    session.onOptionsChanged = [&](HarnessModel model, HarnessPermission permission) {
        told.emplace_back(model, permission);
    };
    // Asking for plan still leaves full access. The two setPermission() calls together give one
    // notice, with opus, and setModel() gives the second, with haiku.
    session.setPermission(HarnessPermission::plan);
    EXPECT_EQ(session.permission(), HarnessPermission::bypassPermissions);
    session.setPermission(HarnessPermission::bypassPermissions);
    session.setModel(HarnessModel::haiku);
    EXPECT_EQ(told, (std::vector<std::pair<HarnessModel, HarnessPermission>> {
                        {HarnessModel::opus, HarnessPermission::bypassPermissions},
                        {HarnessModel::haiku, HarnessPermission::bypassPermissions}}));
}

// The real engine resolution decides here: the fake Claude is on PATH.
TEST_F(ConversationTurnBookkeeping, AModelChangeKeepsTheClaudeProcessAndAnEffortChangeStopsIt)
{
    scenario(slowClaudeScenario(0));
    HarnessSession& session = registered();
    session.send("hi", false, false);
    // The turn has to be over with its process still alive: only then do the choices below show
    // whether a process is kept or stopped.
    ASSERT_TRUE(waitUntil([&] { return idle(session) && session.hasEndedTurn() && session.processID(); }));
    // Copied, because the session's own value is empty once the effort change has stopped the
    // process.
    const QUuid process = *session.processID();

    session.chooseMainRole(claudeSonnet);
    EXPECT_EQ(session.processID(), process) << "the running process takes the new model";
    EXPECT_TRUE(waitUntil([&] {
        // The new model reaches the process as a control_request on its stdin, so the lines are
        // read again until it shows up. The type is tested first, since other kinds of line need
        // not have the request member read after it.
        for (const Json& line : stdinLines())
            if (line.value("type", "") == "control_request" && line["request"].value("model", "") == "sonnet")
                return true;
        return false;
    }));

    session.chooseMainRole({HarnessProvider::claude, "sonnet", "high"});
    // Checked without waiting: the session gives up its process within the call.
    EXPECT_FALSE(session.processID()) << "another effort needs another process";
    EXPECT_EQ(session.mainRole(), (ThreadRole {HarnessProvider::claude, "sonnet", "high"}));
}

TEST_F(ConversationTurnBookkeeping, ATurnEndReportsOneLineToTheParent)
{
    // 40 characters over the limit. The cut applies to the reply's line alone, so the expected
    // text is the "Fix login — " prefix plus 160 characters.
    const QString longLine(200, QLatin1Char('x'));
    const struct {
        const char* name;
        std::vector<HarnessItem> rows;
        std::optional<QString> error;
        bool parentIntegrates;
        std::optional<QString> line;
    } cases[] = {
        {"no rows, failed to start", {}, "boom", false, "a thread — failed: boom"},
        {"the last non-blank line of the last reply",
         {HarnessItem("u", HarnessItem::Kind::user, "go"), HarnessItem("a1", HarnessItem::Kind::assistant, "Earlier"),
          HarnessItem("a2", HarnessItem::Kind::assistant, "First\n  Last line  \n\n   \n"),
          HarnessItem("a3", HarnessItem::Kind::assistant, "")},
         std::nullopt, false, "Fix login — Last line"},
        {"a long line is cut to 160",
         {HarnessItem("u", HarnessItem::Kind::user, "go"), HarnessItem("a", HarnessItem::Kind::assistant, longLine)},
         std::nullopt, false, "Fix login — " + longLine.left(160)},
        {"rows without assistant text",
         {HarnessItem("u", HarnessItem::Kind::user, "go"), HarnessItem("t", HarnessItem::Kind::tool, "")}, std::nullopt,
         false, "Fix login — finished a turn"},
        {"an open question",
         {HarnessItem("u", HarnessItem::Kind::user, "go"),
          HarnessItem("a", HarnessItem::Kind::assistant, "Done.\nShould I also update the docs?")},
         "ignored", false, "Fix login — needs an answer: Should I also update the docs?"},
        {"a parent that integrates the thread", {HarnessItem("u", HarnessItem::Kind::user, "go")}, std::nullopt, true,
         std::nullopt},
    };
    for (const auto& c : cases) {
        // Parent and opener are two different conversations. registered() gets the opener's id
        // when a line is expected and nothing when the parent integrates the thread, while
        // parentID is set either way; the line is looked for in the parent's pendingContext.
        HarnessSession& parent = registered();
        HarnessSession& opener = registered();
        HarnessSession& thread = registered(c.parentIntegrates ? std::nullopt : std::optional(opener.id));
        thread.parentID = parent.id;
        // The name appears in the line only when the thread has rows; the case without rows reads
        // "a thread" although the name is set.
        thread.setName("Fix login");
        thread.setItems(c.rows);
        beginTurn(thread);
        // Has to come before setBusy(false), which ends the turn and sends the line. The error
        // counts in the case without rows; in the open question case the question is reported
        // instead.
        thread.setStartupError(c.error);
        thread.setBusy(false);
        if (c.line)
            EXPECT_EQ(parent.pendingContext, QStringList {*c.line}) << c.name;
        else
            EXPECT_TRUE(parent.pendingContext.isEmpty()) << c.name;
    }
}

TEST_F(ConversationTurnBookkeeping, TheThreeHundredAndFirstSessionDropsTheOldest)
{
    const QString key = "harnessSessionIDs." + uuidText(projectID);
    QStringList earlier;
    // Fills the list to its limit with old-0 to old-299. The session's new id would be number 301,
    // so old-0 goes, old-1 becomes the first, and the new id is the last of 300.
    for (int n = 0; n < 300; ++n)
        earlier << QString("old-%1").arg(n);
    Defaults::standard().setValue(key, earlier);
    scenario(slowClaudeScenario(0));
    HarnessSession& session = registered();
    session.send("hi", false, false);
    ASSERT_TRUE(waitUntil([&] { return idle(session) && session.hasEndedTurn(); }));

    const QStringList ids = Defaults::standard().value(key).toStringList();
    ASSERT_EQ(ids.size(), 300);
    EXPECT_EQ(ids.front(), "old-1");
    EXPECT_EQ(ids.back(), *session.claudeSessionID());
    EXPECT_FALSE(Defaults::standard().contains("harnessThreadSessionIDs." + uuidText(projectID)))
        << "a main conversation is no thread";
}

TEST_F(ConversationTurnBookkeeping, ABrowserAgentOnAnotherEngineStartsAfreshAndKeepsItsHistory)
{
    const QString stateFile = dir.path() + "/browser/state.json";
    // The agent keeps its state in the given file, and its history goes to a history folder beside
    // it.
    const auto agent = HarnessSession::standaloneAgent(stateFile, dir.path(), std::nullopt, projectID, false);
    int choices = 0;
    agent->onBrowserChoice = [&](HarnessSession&) { ++choices; };
    agent->setItems({HarnessItem("u", HarnessItem::Kind::user, "open the page")});
    // A Claude session id, a row and a pending note give the agent something from the old engine
    // to lose, so the checks below can show each one cleared.
    agent->setClaudeSessionID("c1");
    agent->pendingContext << "a note";
    agent->persistSession();
    // Read before the choice, which gives the agent a new conversation id; the history file is
    // named after the old one.
    const QUuid before = agent->browserConversationID();

    agent->chooseMainRole(codexRole);

    const QString history = dir.path() + "/browser/history/" + uuidText(before) + ".json";
    ASSERT_TRUE(QFileInfo::exists(history));
    QFile kept(history);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_TRUE(kept.readAll().contains("open the page"));
    // Unlike a main conversation with rows, which opens a second conversation, the same agent
    // object goes on here, emptied and under a new id.
    EXPECT_TRUE(agent->items().empty());
    EXPECT_FALSE(agent->claudeSessionID());
    EXPECT_TRUE(agent->pendingContext.isEmpty());
    EXPECT_NE(agent->browserConversationID(), before);
    EXPECT_EQ(agent->mainRole(), codexRole);
    // The owner is told once, although the choice changes both the engine and the conversation.
    EXPECT_EQ(choices, 1);
    EXPECT_FALSE(Defaults::standard().contains("harnessMainRole." + uuidText(projectID)))
        << "a browser agent's choice is its own";
}
