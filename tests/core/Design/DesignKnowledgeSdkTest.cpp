// The official MCP SDK's client speaks to `mirovanti --mcp-design-knowledge`
// as an engine would: the handshake, the four tools and a search of the guides.
#include "tests/support/MCPProcess.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

TEST(DesignKnowledgeSdk, OfficialClientListsTheToolsAndSearches)
{
    QTemporaryDir data;
    // A fresh stamp: the server fetches nothing.
    const QString root = data.path() + QStringLiteral("/Mirovanti/design-knowledge");
    ASSERT_TRUE(QDir().mkpath(root));
    QFile stamp(root + QStringLiteral("/synced-at"));
    ASSERT_TRUE(stamp.open(QIODevice::WriteOnly));
    stamp.close();
    QProcessEnvironment env = test::mcpModeEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    // Sites on a closed loopback port, should it ever fetch.
    env.insert(QStringLiteral("MIROVANTI_DESIGN_KNOWLEDGE_GSAP_ORIGIN"), QStringLiteral("http://127.0.0.1:9"));
    env.insert(QStringLiteral("MIROVANTI_DESIGN_KNOWLEDGE_MOTION_ORIGIN"), QStringLiteral("http://127.0.0.1:9"));

    const test::MCPSDKClientRun run = test::runMCPSDKClient({QStringLiteral("--mcp-design-knowledge")},
        QStringLiteral(R"({"name": "search", "arguments": {"query": "shared element transition", "limit": 2}})"), env);
    if (!run.skipped.empty())
        SKIP_MISSING(run.skipped);
    ASSERT_TRUE(run.report) << run.failure;

    const Json& seen = *run.report;
    EXPECT_EQ(seen["server"]["name"], "design-knowledge");
    EXPECT_TRUE(seen["instructions"].get<std::string>().starts_with("Design and animation knowledge"));
    std::vector<std::string> names;
    for (const Json& tool : seen["tools"])
        names.push_back(tool["name"]);
    EXPECT_EQ(names, (std::vector<std::string> {"search", "get", "status", "sync"}));
    EXPECT_EQ(seen["call"]["isError"], false);
    const std::string text = seen["call"]["content"][0]["text"];
    EXPECT_TRUE(text.starts_with("## Shared element transition")) << text;
    EXPECT_TRUE(text.find("\n`guide:recipes/shared-element-transition.md#") != std::string::npos) << text;
}

} // namespace
