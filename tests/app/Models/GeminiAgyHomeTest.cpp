// What an account's agy finds in its home: our MCP servers, started by the
// fake agy over their pipes and told by the session's variables whether they
// are live, and our hook before its shell commands.

#include "core/Brisenta/EngineProbe.h"
#include "core/Engines/GeminiMCPConfigCore.h"
#include "tests/support/FakeEngines.h"
#include "tests/support/TestEnvironment.h"
#include "core/Foundation/Defaults.h"
#include "core/Host/LocalHost.h"
#include "app/Models/GeminiHooksConfig.h"
#include "app/Models/GeminiMCPConfig.h"
#include "app/Models/GeminiProfiles.h"

#include <map>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

class GeminiAgyHome : public FakeEngines {
protected:
    void SetUp() override
    {
        useFakePrograms();
        work = *gemini.addProfile(QStringLiteral("Work"));
        home = *work.resolvedDirectory();
    }
    // The next test's store reads the same domain and would refuse its "Work".
    void TearDown() override { clearDefaults(defaults); }

    // One agy turn under the account, with these variables added.
    void runAgy(const Environment& added)
    {
        Environment environment = GeminiProfiles::processEnvironment();
        gemini.apply(work.id, environment);
        environment.insert(added);
        const EngineProbe::Result result = EngineProbe::run(
            fake(QStringLiteral("agy")), {QStringLiteral("-p"), QStringLiteral("hi"), QStringLiteral("--output-format"),
                                          QStringLiteral("stream-json")},
            environment, 120, LocalHost::shared());
        ASSERT_EQ(result.status, 0) << result.output.toStdString();
    }

    // The servers the fake agy started in its last run, by name.
    std::map<std::string, Json> mcpServersSeen() const
    {
        std::map<std::string, Json> seen;
        for (const Json& entry : fakeLog(log(), "mcp"))
            seen[entry.at("name").get<std::string>()] = entry;
        return seen;
    }

    Defaults defaults {QStringLiteral("test.agy-home")};
    GeminiProfiles gemini {defaults};
    EngineProfile work;
    QString home;
};

TEST_F(GeminiAgyHome, OurServersStandByUnlessTheSessionMadeThemLive)
{
    const QString executable = mirovantiExecutable();
    ASSERT_TRUE(GeminiMCPConfigCore::ensure(GeminiMCPConfig::sessionServers(executable), home));
    scenario(Json::parse(R"({"agy": {"mcp": true}})"));

    // The session's own set: the browser server, with what leads it to the
    // app, and the tasks server of a project.
    const QString project = test::home() + QStringLiteral("/project");
    QDir().mkpath(project);
    Json live = Json::object();
    live["mirovanti-browser"] = {{"command", executable.toStdString()},
                                 {"args", {"--mcp-browser"}},
                                 {"env", {{"MIROVANTI_PORT", "9"}, {"MIROVANTI_TOKEN", "t"}}}};
    live["tasks"] = {{"command", executable.toStdString()}, {"args", {"--mcp", "--project", project.toStdString()}}};
    runAgy(GeminiMCPConfigCore::sessionEnvironment(live));
    std::map<std::string, Json> seen = mcpServersSeen();
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen["mirovanti-browser"]["serverInfo"]["name"], "browser");
    EXPECT_EQ(seen["mirovanti-browser"]["tools"], Json::parse(R"(["browser"])"));
    EXPECT_FALSE(seen["tasks"]["tools"].empty()) << seen["tasks"].dump();
    for (const char* name : {"memory", "design-knowledge", "design-studio"}) {
        EXPECT_EQ(seen[name]["serverInfo"]["name"], name);
        EXPECT_EQ(seen[name]["tools"], Json::array()) << name;
    }
    for (const auto& [name, entry] : seen)
        EXPECT_EQ(entry["exit"], 0) << name << " ends with its input";

    // A run we did not start carries no server list: the session servers stand by.
    QFile::remove(log());
    runAgy({});
    seen = mcpServersSeen();
    ASSERT_EQ(seen.size(), 5u);
    for (const char* name : {"mirovanti-browser", "tasks", "memory"}) {
        EXPECT_EQ(seen[name]["serverInfo"]["name"], name);
        EXPECT_EQ(seen[name]["tools"], Json::array()) << name;
    }
}

TEST_F(GeminiAgyHome, OurHookAnswersOnlyForTheRunsWeStarted)
{
    ASSERT_TRUE(GeminiHooksConfig::ensure(home, mirovantiExecutable()));
    scenario(Json::parse(R"({"agy": {"turns": [
        [{"tool": {"name": "run_command", "args": {"CommandLine": "sleep 100"}}},
         {"tool": {"name": "view_file", "args": {"AbsolutePath": "/etc/hosts"}}}],
        [{"tool": {"name": "run_command", "args": {"CommandLine": "sleep 100"}}}]]}})"));

    runAgy({});
    std::vector<Json> hooks = fakeLog(log(), "hook");
    ASSERT_EQ(hooks.size(), 1u) << "only the shell command is matched";
    EXPECT_EQ(hooks[0]["command"], ("'" + mirovantiExecutable() + "' --agy-hook").toStdString());
    EXPECT_EQ(hooks[0]["status"], 0);
    EXPECT_EQ(hooks[0]["output"], Json::parse(R"({"decision": "allow"})"));

    QFile::remove(log());
    runAgy({{QStringLiteral("MIROVANTI_HOOKS"), QStringLiteral("1")}});
    hooks = fakeLog(log(), "hook");
    ASSERT_EQ(hooks.size(), 1u);
    EXPECT_EQ(hooks[0]["output"]["decision"], "deny");
    EXPECT_TRUE(QString::fromStdString(hooks[0]["output"]["reason"].get<std::string>())
                    .startsWith(QStringLiteral("This waits for something")));
}

} // namespace
