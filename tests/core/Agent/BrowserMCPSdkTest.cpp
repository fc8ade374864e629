// The official MCP SDK's client speaks to `mirovanti --mcp-browser` as an
// engine would: the handshake, the tool list and a call whose answer holds an
// image all pass its checks.
#include "tests/support/MCPProcess.h"
#include "core/Net/LoopbackHttpServer.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

TEST(BrowserMCPSdk, OfficialClientListsAndCallsTheTool)
{
    int batches = 0;
    LoopbackHttpServer app(
        [&](const HttpRequest&, const HttpReply& reply) {
            ++batches;
            const QByteArray body = R"({"results": [{"ok": true, "png": "iVBORw0KGgo="}]})";
            reply.send({ .headers = { { "Content-Length", QByteArray::number(body.size()) } }, .body = body });
        },
        HttpHeadVerdict::readOn);
    ASSERT_TRUE(app.listen());
    QProcessEnvironment env = test::mcpModeEnvironment();
    env.insert(QStringLiteral("MIROVANTI_PORT"), QString::number(app.port()));
    env.insert(QStringLiteral("MIROVANTI_TOKEN"), QStringLiteral("T"));

    const test::MCPSDKClientRun run = test::runMCPSDKClient({ QStringLiteral("--mcp-browser") },
        QStringLiteral(R"({"name": "browser", "arguments": {"steps": [{"cmd": "screenshot"}]}})"), env);
    if (!run.skipped.empty())
        SKIP_MISSING(run.skipped);
    ASSERT_TRUE(run.report) << run.failure;

    Json seen = *run.report;
    EXPECT_EQ(seen["server"]["name"], "browser");
    ASSERT_EQ(seen["tools"].size(), 1u);
    EXPECT_EQ(seen["tools"][0]["name"], "browser");
    EXPECT_EQ(seen["call"]["isError"], false);
    EXPECT_EQ(seen["call"]["content"][1],
        Json::parse(R"({"type": "image", "data": "iVBORw0KGgo=", "mimeType": "image/png"})"));
    EXPECT_EQ(batches, 1);
}

} // namespace
