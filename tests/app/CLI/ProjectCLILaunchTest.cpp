// The broker's engines and the terminals of a project get its tool logins.

#include "app/CLI/ProjectCLIs.h"
#include "app/Store/ProjectStore.h"
#include "core/Brisenta/EngineEnvironmentHooks.h"
#include "tests/core/Brisenta/BrokerFixture.h"

#include <QHash>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Runs the broker with a project that has a "gh" login, while the process itself carries a
// different token, so tests can see which one an engine receives.
class ProjectCLILaunch : public BrokerFixture {
protected:
    void SetUp() override
    {
        BrokerFixture::SetUp();
        // The hooks are global, so a copy is taken before `amendEngineHooks` changes them.
        m_hooks = BrisentaAgent::environmentHooks();
        service.amendEngineHooks(BrisentaAgent::environmentHooks());
        project = store.addProject(folder("app")).id;
        store.addCLI({"gh"}, project);
        tokens.insert(ProjectCLIs::tokenKey(project, "gh"), "T");
        qputenv("GITHUB_TOKEN", "mine");
    }
    void TearDown() override
    {
        qunsetenv("GITHUB_TOKEN");
        // The service is a member and dies with this fixture, while the hooks live on; restoring
        // the copy keeps later tests from reaching it.
        BrisentaAgent::environmentHooks() = m_hooks;
        BrokerFixture::TearDown();
    }

    // Loads the tokens, spawns an engine in a subfolder of the project and returns the environment
    // that engine reported.
    Json claudeEnvironment()
    {
        // One read, waited for: a new read asked at every poll is finished only if its worker
        // wins the race with the very next line.
        const QFuture<void> loaded = service.loadTokens(project);
        EXPECT_TRUE(waitUntil([&] { return loaded.isFinished(); }));
        SpawnArgs args;
        args.cwd = folder("app/src");
        // Counting the starts first makes sure that `back()` below is the new engine and not an
        // earlier one.
        const size_t before = starts().size();
        broker.spawn(args, receiver());
        EXPECT_TRUE(waitUntil([&] { return starts().size() > before; }));
        return starts().back().at("env");
    }

    QString root() const { return dir.path() + "/cli/" + uuidText(project); }

    ProjectStore store {dir.path() + "/projects.json"};
    QHash<QString, QString> tokens;
    // The callbacks read `project` and `tokens` when called, so both may be filled later in
    // `SetUp`. A missing key gives an empty string rather than nullopt, and writes are dropped.
    ProjectCLIs service {[this](const QUuid&) { return root(); },
                         [this](const QString& key) -> std::optional<QString> { return tokens.value(key); },
                         [](const std::optional<QString>&, const QString&) {}};
    QUuid project;

private:
    EngineEnvironmentHooks m_hooks;
};

} // namespace

TEST_F(ProjectCLILaunch, AnAgentGetsTheProjectsLoginWithoutTheDevelopersOwn)
{
    const Json env = claudeEnvironment();
    EXPECT_EQ(env.value("GH_CONFIG_DIR", ""), (root() + "/gh").toStdString());
    EXPECT_EQ(env.value("GH_TOKEN", ""), "T");
    // `SetUp` put this variable into the process environment, so it has to be removed on the way
    // to the engine, not merely left unset.
    EXPECT_FALSE(env.contains("GITHUB_TOKEN"));

    // Terminals take the other route, `apply` on an environment of their own, and use the tokens
    // that `claudeEnvironment` has already waited for.
    Environment terminal {{"GITHUB_TOKEN", "mine"}};
    service.apply(terminal, folder("app"), false);
    EXPECT_EQ(terminal.value("GH_TOKEN"), "T");
}

TEST_F(ProjectCLILaunch, AToolWithheldFromAgentsGetsThePlaceholderThereButNotInTerminals)
{
    // The setting has to change before the spawn, since the environment is built for that start.
    store.setCLIAgents(false, "gh", project);
    const Json env = claudeEnvironment();
    // The agent is pointed at a separate folder, away from the real login in "gh", and its token
    // is a placeholder rather than absent.
    EXPECT_EQ(env.value("GH_CONFIG_DIR", ""), (root() + "/.agents-off/gh").toStdString());
    EXPECT_EQ(env.value("GH_TOKEN", ""), ProjectCLIEnvironment::signedOutToken.toStdString());
    EXPECT_FALSE(env.contains("GITHUB_TOKEN"));

    // The same service and project still give a terminal the real token and folder, so withholding
    // affects agents only.
    Environment terminal;
    service.apply(terminal, folder("app"), false);
    EXPECT_EQ(terminal.value("GH_TOKEN"), "T");
    EXPECT_EQ(terminal.value("GH_CONFIG_DIR"), root() + "/gh");
}
