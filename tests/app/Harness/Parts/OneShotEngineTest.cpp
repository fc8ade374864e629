// The one-shot engine question: engine, model and account for a project,
// the environment its CLI runs in and the command line it runs.

#include "app/Harness/Parts/OneShotEngine.h"
#include "app/Agent/EngineMCPAdapters.h"
#include "app/Engines/EngineAvailability.h"
#include "app/Models/Project.h"
#include "app/Store/ProjectStore.h"
#include "core/Agent/ProjectMCPTokens.h"
#include "core/Agent/ShellEnvironment.h"
#include "core/Foundation/Defaults.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/SignedInEngines.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Starts each status from "not installed" and fills in an executable and one signed-in account,
// which makes the engine selectable. Account ids are new on each call, so tests cannot rely on
// their values.
std::vector<EngineStatus> everyEngineReady()
{
    std::vector<EngineStatus> statuses;
    for (const HarnessProvider provider :
        { HarnessProvider::claude, HarnessProvider::codex, HarnessProvider::gemini }) {
        EngineStatus status = EngineStatus::notInstalled(provider);
        status.executable = "/usr/bin/" + toString(provider);
        status.accounts.push_back({ QUuid::createUuid(), EngineStatus::SignIn::yes });
        statuses.push_back(status);
    }
    return statuses;
}

// The engine availability, the stored defaults and the token lookup belong to the whole process,
// not to one test. Set-up replaces or clears what the tests read, and tear-down puts a neutral
// state back for the tests that follow.
class OneShotEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clearStandardDefaults();
        EngineAvailability::install(std::make_unique<EngineAvailability>(everyEngineReady()));
        store = std::make_unique<ProjectStore>(dir.path() + "/projects.json");
        QDir().mkpath(dir.path() + "/shop");
        shop = store->addProject(dir.path() + "/shop");
    }

    void TearDown() override
    {
        store.reset();
        test::installSignedInEngines();
        // Drops the lookup that the token test installs, so later tests do not resolve paths
        // through it.
        ProjectMCPTokens::setProjectLookup({});
        clearStandardDefaults();
    }

    // A login shell whose search path starts with /login/bin, in use once its
    // answer is (a probe begun before may still be running).
    ::testing::AssertionResult useLoginShell()
    {
        const QString shell = dir.path() + "/login-shell";
        QFile script(shell);
        if (!script.open(QIODevice::WriteOnly))
            return ::testing::AssertionFailure() << "no script";
        // The script puts its own path in place and runs its second argument as the command,
        // ignoring the first. It therefore expects to be called the way a login shell is, with the
        // options in one argument and the command in the next.
        script.write("#!/bin/sh\nPATH=/login/bin:/usr/bin:/bin exec /bin/sh -c \"$2\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        previousShell = qgetenv("SHELL");
        qputenv("SHELL", shell.toUtf8());
        if (waitUntil([] { return ShellEnvironment::refreshPath().startsWith("/login/bin:"); }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the login shell's path never came";
    }
    // Call this only after useLoginShell, which saves the old value. Without that, SHELL would be
    // set to an empty string. The refresh is needed because the path already read would otherwise
    // stay in use.
    void restoreLoginShell()
    {
        qputenv("SHELL", previousShell);
        ShellEnvironment::refreshPath();
    }

    // Declared first and so destroyed last, which keeps the folder in place while the members
    // below it still exist.
    QTemporaryDir dir;
    std::unique_ptr<ProjectStore> store;
    Project shop;
    QByteArray previousShell;
};

} // namespace

TEST(OneShotEngineModel, TheModelEachEngineIsAskedWith)
{
    using OneShotEngine::model;
    // Claude is asked with haiku whatever model was given and even with an empty list. The other
    // two switch to a smaller model only when the list offers one and otherwise keep the given
    // model.
    EXPECT_EQ(model(HarnessProvider::claude, "opus", {}), "haiku");
    EXPECT_EQ(model(HarnessProvider::codex, "gpt-a", { "gpt-a", "gpt-a-mini", "gpt-b-mini" }), "gpt-a-mini");
    EXPECT_EQ(model(HarnessProvider::codex, "gpt-a", { "gpt-a", "gpt-b" }), "gpt-a");
    EXPECT_EQ(model(HarnessProvider::codex, "gpt-a", { "gpt-MINI" }), "gpt-a") << "case-sensitive";
    // The plain flash entry is not enough for a switch: with gemini-flash alone in the list, as in
    // the next check, gemini-pro stays.
    EXPECT_EQ(model(HarnessProvider::gemini, "gemini-pro", { "gemini-flash", "gemini-flash-low" }), "gemini-flash-low");
    EXPECT_EQ(model(HarnessProvider::gemini, "gemini-pro", { "gemini-flash" }), "gemini-pro");
    EXPECT_EQ(model(HarnessProvider::gemini, "gemini-pro", {}), "gemini-pro");
}

TEST_F(OneShotEngineTest, TheStoredMainRolePicksTheEngine)
{
    // Nothing is stored yet, so this is the choice made from the ready engines alone. It is kept
    // to compare with the answer for no project further down.
    const std::optional<EngineAvailability::Selection> fallback = OneShotEngine::resolve(shop).selection;
    ASSERT_TRUE(fallback);
    EXPECT_EQ(OneShotEngine::preferred(shop), std::nullopt);

    // The role is stored per project under its id. The value is split at the slashes: codex
    // becomes the provider and gpt-7 the model.
    Defaults::standard().setValue("harnessMainRole." + uuidText(shop.id), "codex/gpt-7/high");
    const std::optional<EngineAvailability::Selection> chosen = OneShotEngine::resolve(shop).selection;
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->role.provider, HarnessProvider::codex);
    EXPECT_EQ(chosen->role.model, "gpt-7");
    EXPECT_EQ(OneShotEngine::resolve(std::nullopt).selection, fallback) << "no project: no stored role";

    // The stored role still names codex here, but a stored choice does not make up for a missing
    // engine, so nothing is selected.
    EngineAvailability::install(std::make_unique<EngineAvailability>(
        std::vector<EngineStatus> { EngineStatus::notInstalled(HarnessProvider::claude),
            EngineStatus::notInstalled(HarnessProvider::codex), EngineStatus::notInstalled(HarnessProvider::gemini) }));
    EXPECT_EQ(OneShotEngine::resolve(shop).selection, std::nullopt);
}

TEST_F(OneShotEngineTest, TheEnvironmentHasTheLoginShellsPathAndNoEnclosingSession)
{
    ASSERT_TRUE(useLoginShell());
    const char* inherited[] = { "CLAUDECODE", "CLAUDE_CODE_CHILD_SESSION", "CLAUDE_CODE_SESSION_ID",
        "CLAUDE_CODE_ENTRYPOINT", "CLAUDE_CODE_EXECPATH" };
    for (const char* name : inherited)
        qputenv(name, "1");
    // An ordinary variable as a counter-check: it must get through, which shows that the session
    // variables are removed by name and the environment is not simply started empty.
    qputenv("ONE_SHOT_MARK", "kept");

    for (const HarnessProvider provider :
        { HarnessProvider::claude, HarnessProvider::codex, HarnessProvider::gemini }) {
        const Environment environment = OneShotEngine::environment({ { provider, "m", {} }, std::nullopt }, shop.path);
        EXPECT_TRUE(environment.value("PATH").startsWith("/login/bin:")) << environment.value("PATH").toStdString();
        EXPECT_EQ(environment.value("ONE_SHOT_MARK"), "kept");
        for (const char* name : inherited)
            EXPECT_FALSE(environment.contains(name)) << name << " " << toString(provider).toStdString();
    }

    // These were set in the test process itself and would leak into later tests and the programs
    // they start.
    for (const char* name : inherited)
        qunsetenv(name);
    qunsetenv("ONE_SHOT_MARK");
    restoreLoginShell();
}

// npm installs a CLI for one user in ~/.local/bin, which login shells often lack.
TEST_F(OneShotEngineTest, TheFolderTheCLIWasFoundInIsOnThePath)
{
    const QString folder = QDir::homePath() + "/.local/bin";
    QFile cli(folder + "/claude");
    // Set up before the first ASSERT, because a failing ASSERT leaves the function at once. The
    // file lies outside the temporary folder, so nothing else would remove it.
    const auto restore = qScopeGuard([&] {
        cli.remove();
        restoreLoginShell();
    });
    ASSERT_TRUE(useLoginShell());
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(cli.open(QIODevice::WriteOnly));
    cli.write("#!/bin/sh\n");
    cli.close();
    cli.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QStringList path = OneShotEngine::environment({ { HarnessProvider::claude, "m", {} }, std::nullopt }, shop.path)
                                 .value("PATH")
                                 .split(u':');
    // The login shell's folders keep their precedence: the CLI's folder is added to the path, but
    // not in front.
    EXPECT_EQ(path.value(0), "/login/bin") << path.join(u':').toStdString();
    EXPECT_TRUE(path.contains(folder)) << path.join(u':').toStdString();
}

TEST_F(OneShotEngineTest, OnlyCodexGetsTheProjectsMCPTokens)
{
    // The environment is asked for with a path and not a project id, so the lookup must be
    // installed before tokens can be found for that path.
    EngineMCPServers::installProjectTokenLookup();
    const QString variable = ProjectMCPTokens::variable("linear", "Authorization");
    try {
        ProjectMCPTokens::shared().save({ { variable, "token-a" } }, "linear", shop.id);
    } catch (const std::exception& error) {
        // Saving throws where there is no keychain. That says nothing about the engines, so the
        // test is skipped rather than failed.
        SKIP_MISSING(std::string("no keychain to keep the tokens in: ") + error.what());
    }
    const auto environment = [&](HarnessProvider provider, const std::optional<QString>& path) {
        return OneShotEngine::environment({ { provider, "m", {} }, std::nullopt }, path);
    };
    EXPECT_EQ(environment(HarnessProvider::codex, shop.path).value(variable), "token-a");
    EXPECT_FALSE(environment(HarnessProvider::claude, shop.path).contains(variable));
    EXPECT_FALSE(environment(HarnessProvider::gemini, shop.path).contains(variable));
    EXPECT_FALSE(environment(HarnessProvider::codex, std::nullopt).contains(variable)) << "no path, no project";
    // Saves an empty set over the token, since the keychain does not go away with the temporary
    // folder.
    ProjectMCPTokens::shared().save({}, "linear", shop.id);
}
