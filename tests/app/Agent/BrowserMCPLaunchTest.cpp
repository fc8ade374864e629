// With no app running, the browser MCP server starts the program itself and
// sends the call to it once it has published its control server.
#include "tests/support/MCPProcess.h"

#include "core/System/ProcessTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// The app that the server starts in `home`: ended with the test.
struct LaunchedApp {
    explicit LaunchedApp(QString home)
        : endpointFile(home + QStringLiteral("/.local/share/Mirovanti/mcp/endpoint.json"))
    {
    }
    // Waits for the pid even when the test has already failed, since the app may still be starting
    // and would otherwise outlive the test. If no pid shows up there is nothing to signal. After
    // SIGTERM it allows up to 30 seconds for the process to go.
    ~LaunchedApp()
    {
        std::optional<qint64> app;
        test::waitUntil([&] { return (app = pid()).has_value(); });
        if (!app)
            return;
        ::kill(pid_t(*app), SIGTERM);
        test::waitUntil([&] { return test::processGone(*app); }, 30000);
    }
    // A missing or half-written file gives none, because parsing is told not to throw, so callers
    // can simply ask again.
    std::optional<qint64> pid() const
    {
        QFile file(endpointFile);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QByteArray bytes = file.readAll();
        const Json endpoint = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
        return endpoint.is_object() && endpoint.contains("pid") ? std::optional(endpoint["pid"].get<qint64>())
                                                                : std::nullopt;
    }
    QString endpointFile;
};

TEST(BrowserMCPLaunch, StartsTheAppWhenNoneIsRunning)
{
    const QString home = test::home() + QStringLiteral("/launch-home");
    QProcessEnvironment env = test::mcpModeEnvironment();
    // Every base folder is moved under the test's home, so the started app can't touch the
    // person's own files or find an app they have running through them.
    for (const auto& [name, sub] :
        { std::pair { "HOME", "" }, { "XDG_DATA_HOME", "/.local/share" }, { "XDG_CONFIG_HOME", "/.config" },
            { "XDG_CACHE_HOME", "/.cache" }, { "XDG_STATE_HOME", "/.local/state" }, { "XDG_RUNTIME_DIR", "/run" } }) {
        QDir().mkpath(home + QLatin1String(sub));
        env.insert(QLatin1String(name), home + QLatin1String(sub));
    }
    // The XDG runtime folder has to belong to its user with mode 0700.
    QFile::setPermissions(home + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // A design stage has no browser, so the call gets a fixed refusal that proves the round trip
    // without loading a page.
    env.insert(QStringLiteral("MIROVANTI_STAGE"), QStringLiteral("design"));

    // Declared before the server process, so it is destroyed after it: the process that could
    // start an app is dealt with first.
    LaunchedApp app(home);
    test::MCPProcess mcp({ QStringLiteral("--mcp-browser") }, env);
    mcp.send(Json::parse(R"({"jsonrpc": "2.0", "id": 1, "method": "tools/call",
                             "params": {"name": "browser", "arguments": {"steps": [{"cmd": "url"}]}}})"));
    // The long limit covers the start of the whole app, as the reply can't come before its control
    // server is up.
    const std::optional<Json> reply = mcp.replyTo(1, 120000);
    ASSERT_TRUE(reply);
    // The started app's control server answered with its refusal for a design stage.
    EXPECT_EQ((*reply)["result"]["content"][0]["text"],
        "{\"error\":\"a design session has no browser — show the person the canvas instead, or use design_pick to "
        "put options on it\",\"results\":[]}");
    EXPECT_EQ((*reply)["result"]["isError"], true);
    // The path is canonical because the server names the program with symbolic links resolved.
    EXPECT_TRUE(mcp.errors().contains(
        "[browser-mcp] opening " + QFileInfo(test::mirovantiExecutable()).canonicalFilePath().toUtf8() + '\n'))
        << mcp.errors().constData();
    EXPECT_TRUE(app.pid().has_value());
}

} // namespace
