// The real claude given the canvas design agent's MCP configuration: it
// starts our executable as the canvas design server from that file, and the
// model stand-in's search of the canvas comes back with the memory's answer.

#include "app/Brisenta/BrisentaDesignMCPConfig.h"
#include "app/Terminal/BrisentaDesignTerminals.h"
#include "core/Brisenta/BrisentaIndex.h"
#include "core/System/ChildProcess.h"
#include "tests/support/ModelStandIn.h"
#include "tests/support/RealPeer.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

TEST(DesignAgentPeer, ClaudeStartsTheDesignServerFromItsConfigurationAndGetsTheSearchAnswer)
{
    const QString cli = realPeerCLI(QStringLiteral("claude"));
    if (cli.isEmpty())
        SKIP_MISSING(realPeerMissing(QStringLiteral("claude")));
    isolateRealPeers();
    const QString canvas = home() + QStringLiteral("/ceramics");
    const QString design = canvas + QStringLiteral("/.mirovanti/design");
    QDir().mkpath(design + QStringLiteral("/_design"));
    QFile memory(design + QStringLiteral("/_design/MEMORY.md"));
    ASSERT_TRUE(memory.open(QIODevice::WriteOnly));
    memory.write("## Colour\nEmerald glaze is the brand colour.\n");
    memory.close();
    // The index is rebuilt after the file is closed, when its bytes are on disk, so that the
    // search has the memory's text to find.
    BrisentaIndex::shared().rebuild(design);
    // Made for the canvas folder, with an id derived from that folder, while claude itself runs in
    // the design folder inside it.
    const std::optional<QString> config
        = BrisentaDesignMCPConfig::agentConfigURL(BrisentaDesignTerminals::projectUUID(canvas), canvas);
    ASSERT_TRUE(config);

    // Claude names an MCP tool mcp__server__tool, so this calls design_search on the server
    // design. The same name must be in --allowedTools, because a -p run has nobody to ask for
    // permission.
    auto standIn = std::make_unique<ModelStandIn>(Json::parse(R"json([
        {"tool": {"name": "mcp__design__design_search", "input": {"query": "emerald glaze"}}},
        {"text": "The brand colour is emerald."}])json"));
    ASSERT_NE(standIn->port(), 0);
    const SpawnArgs launch = claudeLaunch(cli, design, standIn->url());
    ChildProcess::Options options;
    options.executable = cli;
    options.arguments = {QStringLiteral("-p"), QStringLiteral("What colour is the brand?"), QStringLiteral("--mcp-config"),
                         *config, QStringLiteral("--allowedTools"), QStringLiteral("mcp__design__design_search")};
    options.environment = ChildProcess::currentEnvironment();
    options.environment.insert(launch.extraEnvironment);
    options.environment.insert(QStringLiteral("ANTHROPIC_BASE_URL"), *launch.baseURL);
    options.environment.insert(QStringLiteral("ANTHROPIC_AUTH_TOKEN"), *launch.authToken);
    options.workingDirectory = design;
    // With stdin null, claude can't wait for input from the terminal.
    options.stdinMode = ChildProcess::Stdio::null();
    options.stdoutMode = ChildProcess::Stdio::pipe();
    options.newProcessGroup = true;
    std::unique_ptr<ChildProcess> claude = ChildProcess::start(options);
    ASSERT_TRUE(claude->waitForFinished(180000));

    // The second conversation request carries the server's answer to the search.
    const std::vector<Json> requests = standIn->conversationRequests(QStringLiteral("/v1/messages"));
    ASSERT_GE(requests.size(), 2u);
    const std::string answered = requests[1]["body"].dump();
    EXPECT_NE(answered.find("tool_result"), std::string::npos) << answered;
    // This sentence stands in the memory file, not in the prompt, the query or the scripted
    // replies, so it points to the search's answer.
    EXPECT_NE(answered.find("Emerald glaze is the brand colour."), std::string::npos) << answered;
    // Nothing stays behind: neither claude nor the design server it started.
    standIn.reset();
    EXPECT_TRUE(leftoversGone());
}
