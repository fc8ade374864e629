// What every engine launch gets from the application's hooks: its account,
// its project's tool logins and MCP tokens, and the build-tool shims.

#include "app/Agent/AppEngineHooks.h"
#include "app/Agent/EngineMCPAdapters.h"
#include "app/Models/EngineProfiles.h"
#include "app/Store/ProjectStore.h"
#include "core/Agent/AppHooks.h"
#include "core/Agent/ProjectMCPTokens.h"
#include "core/Models/AppPaths.h"
#include "tests/core/Brisenta/BrokerFixture.h"
#include "tests/support/TestEnvironment.h"

#include <QFileInfo>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Each test decides for itself when the application's hooks come in: SetUp leaves the environment
// hooks empty, so a launch made before installHooks() shows the plain environment and one made
// after it shows what the hooks add.
class AppEngineHooksTest : public BrokerFixture {
protected:
    void SetUp() override
    {
        BrokerFixture::SetUp();
        // environmentHooks() hands out a reference to state the whole process shares, so the set
        // found here is kept and TearDown puts it back.
        saved = BrisentaAgent::environmentHooks();
        BrisentaAgent::environmentHooks() = EngineEnvironmentHooks {};
        EngineMCPServers::installProjectTokenLookup();
        // A leftover shim folder would hide whether an installer ran, because the first test takes
        // the folder's absence as proof that none did.
        QDir(heavyBin()).removeRecursively();
        store.setSelectedProjectID(std::nullopt);
    }

    void TearDown() override
    {
        BrokerFixture::TearDown();
        for (const auto& [engine, id] : accounts)
            EngineProfileStore::of(engine).remove(id);
        BrisentaAgent::environmentHooks() = saved;
        ProjectMCPTokens::setProjectLookup({});
        // The tests put these into the test process itself, where they would leak into the
        // launches of later tests. Clearing them here also covers a test that ended early.
        for (const char* name : {"CLAUDE_CONFIG_DIR", "CLAUDE_SECURESTORAGE_CONFIG_DIR", "MIROVANTI_MCP_INHERITED"})
            qunsetenv(name);
    }

    // As the program does: the entry's hooks, then the application's.
    static void installHooks()
    {
        installAppHooks();
        AppEngineHooks::install();
    }

    static QString heavyBin() { return AppPaths::support(QStringLiteral("agent/heavy-bin")); }

    // The stores outlive a test in its process, and a name is taken once:
    // each test's accounts go at its end.
    EngineProfile account(HarnessProvider engine, const QString& name)
    {
        const std::optional<EngineProfile> profile = EngineProfileStore::of(engine).addProfile(name);
        EXPECT_TRUE(profile) << name.toStdString() << " is taken";
        // A taken name fails the test without stopping it: the caller goes on with a default
        // EngineProfile, and nothing is noted for removal.
        if (profile)
            accounts.emplace_back(engine, profile->id);
        return profile.value_or(EngineProfile {});
    }
    // The engine is kept beside the id because each engine has its own profile store, and TearDown
    // must ask the right one to remove the account.
    std::vector<std::pair<HarnessProvider, QUuid>> accounts;

    // The environment the fake engine started with.
    Json launch(HarnessProvider engine, const QString& cwd, const std::optional<QUuid>& profile = std::nullopt)
    {
        SpawnArgs args;
        args.provider = toString(engine);
        args.cwd = cwd;
        args.profileID = profile;
        args.initialPrompt = QStringLiteral("go");
        // Starts add up over a test, so the count is taken before the spawn. Waiting for it to
        // grow makes back() the entry of this launch and not of the one before.
        const size_t before = starts().size();
        broker.spawn(args, receiver());
        EXPECT_TRUE(waitUntil([&] { return starts().size() > before; }));
        // After a timeout the expectation above has already failed. An empty object then keeps a
        // test with no earlier start from reading a missing entry.
        return starts().empty() ? Json::object() : starts().back().at("env");
    }

    // A variable that is not set reads as an empty string here, so tests for absence ask
    // contains() instead.
    static QString value(const Json& env, const char* name) { return QString::fromStdString(env.value(name, "")); }

    // No test hands this store to the hooks, yet the projects, accounts and selection set on it
    // decide what a launch gets.
    ProjectStore store {dir.path() + "/projects.json"};
    EngineEnvironmentHooks saved;
};

} // namespace

TEST_F(AppEngineHooksTest, ALaunchGetsItsAccountFromItselfItsFolderOrTheSelectedProject)
{
    const EngineProfile work = account(HarnessProvider::claude, "Work");
    const EngineProfile personal = account(HarnessProvider::claude, "Personal");
    const Project a = store.addProject(folder("p/a"));
    store.storeProfile(HarnessProvider::claude, work.id, a.id);
    store.addCLI({"gh"}, a.id);
    folder("p/ab");
    // A selected project serves folders that belong to none, as the fifth case below shows, so a
    // leftover selection would give p/ab an account.
    store.setSelectedProjectID(std::nullopt);

    // Before the application's hooks: nothing of accounts, tools or build queues.
    const Json bare = launch(HarnessProvider::claude, folder("p/a"));
    // The project already has an account and a gh login at this point, so their absence shows that
    // only the hooks carry them into a launch.
    EXPECT_FALSE(bare.contains("CLAUDE_CONFIG_DIR"));
    EXPECT_FALSE(bare.contains("GH_CONFIG_DIR"));
    EXPECT_FALSE(QFileInfo::exists(heavyBin())) << "no shim installer ran";

    installHooks();
    QStringList installs;
    // The installed function is copied out before the slot is overwritten. The wrapper calls that
    // copy, so the launches are counted and the shims are still written for the check on make
    // further down.
    const auto install = BrisentaAgent::environmentHooks().installBuildTools;
    BrisentaAgent::environmentHooks().installBuildTools = [&](const QString& folder) {
        installs << folder;
        install(folder);
    };
    // With values already in the launching process, the Default account cases prove that the hooks
    // take inherited variables away, not merely that they add none.
    qputenv("CLAUDE_CONFIG_DIR", "/developers/own");
    qputenv("CLAUDE_SECURESTORAGE_CONFIG_DIR", "/developers/own");
    // The rows fix the precedence: the launch's own profile, then the project holding the folder,
    // then the selected project, then the Default account. The path p/ab begins with the text p/a
    // without lying inside it, so matching by bare text prefix would fail the fourth row.
    const struct {
        const char* name;
        QString cwd;
        std::optional<QUuid> profile;
        std::optional<QUuid> selected;
        QString home; // empty: the Default account
    } cases[] = {
        {"the project's", folder("p/a"), std::nullopt, std::nullopt, *work.resolvedDirectory()},
        {"inside the project", folder("p/a/sub"), std::nullopt, std::nullopt, *work.resolvedDirectory()},
        {"the launch's own", folder("p/a"), personal.id, std::nullopt, *personal.resolvedDirectory()},
        {"a neighbour of the project", folder("p/ab"), std::nullopt, std::nullopt, ""},
        {"no folder's project: the selected one", folder("p/ab"), std::nullopt, a.id, *work.resolvedDirectory()},
        {"the Default account named", folder("p/a"), ClaudeProfiles::defaultProfileIdentifier, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        store.setSelectedProjectID(c.selected);
        const Json env = launch(HarnessProvider::claude, c.cwd, c.profile);
        if (c.home.isEmpty()) {
            EXPECT_FALSE(env.contains("CLAUDE_CONFIG_DIR")) << c.name;
            EXPECT_FALSE(env.contains("CLAUDE_SECURESTORAGE_CONFIG_DIR")) << c.name;
        } else {
            EXPECT_EQ(value(env, "CLAUDE_CONFIG_DIR"), c.home) << c.name;
        }
    }
    store.setSelectedProjectID(std::nullopt);
    // This list holds the shim folder once per case, six times in all. The check has to stand
    // before the launches below, which go through the same wrapper and add entries of their own.
    EXPECT_EQ(installs, QStringList(std::size(cases), heavyBin())) << "each agent launch installs the shims";
    EXPECT_TRUE(QFileInfo(heavyBin() + "/make").isExecutable());

    // The project's tool logins meant for agents.
    const Json tools = launch(HarnessProvider::claude, folder("p/a/sub"));
    // The launch starts in a subfolder, yet the login folder is built from the id of the project
    // around it.
    EXPECT_EQ(value(tools, "GH_CONFIG_DIR"), AppPaths::support("cli/" + uuidText(a.id)) + "/gh");
    EXPECT_FALSE(launch(HarnessProvider::claude, folder("p/ab")).contains("GH_CONFIG_DIR"));
}

TEST_F(AppEngineHooksTest, CodexAndAgyGetTheirOwnAccountsHomes)
{
    // Both accounts can be called Work because a name is taken per engine, not across engines.
    const EngineProfile codex = account(HarnessProvider::codex, "Work");
    const EngineProfile agy = account(HarnessProvider::gemini, "Work");
    const Project a = store.addProject(folder("p/a"));
    store.storeProfile(HarnessProvider::codex, codex.id, a.id);
    store.storeProfile(HarnessProvider::gemini, agy.id, a.id);
    store.setSelectedProjectID(std::nullopt);
    installHooks();
    EXPECT_EQ(value(launch(HarnessProvider::codex, folder("p/a")), "CODEX_HOME"), *codex.resolvedDirectory());
    EXPECT_EQ(value(launch(HarnessProvider::gemini, folder("p/a")), "HOME"), *agy.resolvedDirectory());
    EXPECT_FALSE(launch(HarnessProvider::codex, folder("p/ab")).contains("CODEX_HOME"));
    // HOME is set even without an account, so the test compares it with the user's real home where
    // the Codex line above can check for absence.
    EXPECT_EQ(value(launch(HarnessProvider::gemini, folder("p/ab")), "HOME"), QDir::homePath());
    // The home whose MCP servers a Codex launch maps is the account's.
    SpawnArgs args;
    args.cwd = folder("p/a");
    EXPECT_EQ(BrisentaAgent::codexHome(args), *codex.resolvedDirectory());
    // A CODEX_HOME in the launch's own extra environment wins over the account of the project that
    // holds the folder.
    args.extraEnvironment.insert("CODEX_HOME", "/own");
    EXPECT_EQ(BrisentaAgent::codexHome(args), "/own");
}

TEST_F(AppEngineHooksTest, EveryEngineCarriesItsOwnProjectsMCPTokensOnly)
{
    const Project a = store.addProject(folder("p/a"));
    const Project b = store.addProject(folder("p/b"));
    // The variable name is derived from the server and the header, so the two projects' tokens
    // travel under different names and a leak from one to the other shows up as an extra key.
    const QString variableA = ProjectMCPTokens::variable("linear", "Authorization");
    const QString variableB = ProjectMCPTokens::variable("sentry", "Authorization");
    try {
        ProjectMCPTokens::shared().save({{variableA, "token-a"}}, "linear", a.id);
        ProjectMCPTokens::shared().save({{variableB, "token-b"}}, "sentry", b.id);
    } catch (const std::exception& error) {
        SKIP_MISSING(std::string("no keychain to keep the tokens in: ") + error.what());
    }
    // This one belongs to the launching process and to no project, so an engine must start without
    // it.
    qputenv("MIROVANTI_MCP_INHERITED", "the app's own");
    installHooks();
    for (const HarnessProvider engine : {HarnessProvider::claude, HarnessProvider::codex, HarnessProvider::gemini}) {
        const Json inA = launch(engine, folder("p/a/src"));
        EXPECT_EQ(value(inA, variableA.toUtf8().constData()), "token-a") << toString(engine).toStdString();
        EXPECT_FALSE(inA.contains(variableB.toStdString())) << toString(engine).toStdString();
        EXPECT_FALSE(inA.contains("MIROVANTI_MCP_INHERITED")) << toString(engine).toStdString();
        const Json inB = launch(engine, folder("p/b"));
        EXPECT_EQ(value(inB, variableB.toUtf8().constData()), "token-b") << toString(engine).toStdString();
        EXPECT_FALSE(inB.contains(variableA.toStdString())) << toString(engine).toStdString();
    }
    // The tokens sit in the keychain and not in the test's folder, so an empty set is saved over
    // each server's entry at the end.
    ProjectMCPTokens::shared().save({}, "linear", a.id);
    ProjectMCPTokens::shared().save({}, "sentry", b.id);
}

TEST_F(AppEngineHooksTest, AWorktreeLaunchCountsAsItsProjects)
{
    const EngineProfile work = account(HarnessProvider::claude, "Work");
    const Project a = store.addProject(folder("p/a"));
    store.storeProfile(HarnessProvider::claude, work.id, a.id);
    store.addCLI({"gh"}, a.id);
    store.setSelectedProjectID(std::nullopt);
    const QString worktree = folder("engine/w1/checkout");
    // installHooks() would install without a lookup, so the two steps are written out here with
    // the worktree function passed to the second.
    installAppHooks();
    AppEngineHooks::install([&](const QString& path) -> std::optional<QString> {
        // The slash keeps a sibling such as engine/w1/checkout2 from matching. A match answers
        // with the project's folder, and nullopt means the path is no worktree.
        return path == worktree || path.startsWith(worktree + "/") ? std::optional(folder("p/a")) : std::nullopt;
    });
    const Json env = launch(HarnessProvider::claude, folder("engine/w1/checkout/src"));
    EXPECT_EQ(value(env, "CLAUDE_CONFIG_DIR"), *work.resolvedDirectory());
    EXPECT_EQ(value(env, "GH_CONFIG_DIR"), AppPaths::support("cli/" + uuidText(a.id)) + "/gh");
    // Nothing maps engine/w2 to a project and none is selected, so neither the account nor the
    // login may appear.
    const Json elsewhere = launch(HarnessProvider::claude, folder("engine/w2"));
    EXPECT_FALSE(elsewhere.contains("CLAUDE_CONFIG_DIR"));
    EXPECT_FALSE(elsewhere.contains("GH_CONFIG_DIR"));
}
