// The official MCP SDK's client speaks to `mirovanti --mcp-browser` as an
// engine would: the handshake, the tool list and a call whose answer holds an
// image all pass its checks.
#include "MCPProcess.h"
#include "Net/LoopbackHttpServer.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

TEST(BrowserMCPSdk, OfficialClientListsAndCallsTheTool)
{
    const QString root = QStringLiteral(MIROVANTI_BINARY_DIR "/realpeer");
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty()
        || !QFileInfo::exists(root + QStringLiteral("/node_modules/@modelcontextprotocol/sdk/package.json")))
        GTEST_SKIP() << "the MCP SDK is not installed under " << root.toStdString()
                     << ": `make realpeer` installs it with npm ci (node or the registry missing)";

    int batches = 0;
    LoopbackHttpServer app([&](const HttpRequest&, const HttpReply& reply) {
        ++batches;
        const QByteArray body = R"({"results": [{"ok": true, "png": "iVBORw0KGgo="}]})";
        reply.send({ .headers = { { "Content-Length", QByteArray::number(body.size()) } }, .body = body });
    });
    ASSERT_TRUE(app.listen());
    QProcessEnvironment env = test::mcpModeEnvironment();
    env.insert(QStringLiteral("MIROVANTI_PORT"), QString::number(app.port()));
    env.insert(QStringLiteral("MIROVANTI_TOKEN"), QStringLiteral("T"));

    QProcess client;
    client.setProcessEnvironment(env);
    client.start(node,
        { test::sourceDir() + QStringLiteral("/realpeer/mcp_sdk_client.mjs"), root,
            QStringLiteral(R"({"name": "browser", "arguments": {"steps": [{"cmd": "screenshot"}]}})"),
            test::mirovantiExecutable(), QStringLiteral("--mcp-browser") });
    ASSERT_TRUE(test::waitUntil([&] { return client.state() == QProcess::NotRunning; }, 60000));
    const QByteArray out = client.readAllStandardOutput();
    ASSERT_EQ(client.exitCode(), 0) << client.readAllStandardError().constData();

    const Json seen = Json::parse(out.toStdString());
    EXPECT_EQ(seen["server"]["name"], "browser");
    ASSERT_EQ(seen["tools"].size(), 1u);
    EXPECT_EQ(seen["tools"][0]["name"], "browser");
    EXPECT_EQ(seen["call"]["isError"], false);
    EXPECT_EQ(seen["call"]["content"][1],
        Json::parse(R"({"type": "image", "data": "iVBORw0KGgo=", "mimeType": "image/png"})"));
    EXPECT_EQ(batches, 1);
}

} // namespace
