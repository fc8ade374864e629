// The launch step's bridge in this process answering the real design-studio
// server the test starts: a fresh shot rendered for it, the STALE line when
// the bridge is gone, a pick answered here, and the official MCP client.
#include "app/Design/DesignPicker.h"
#include "app/Shell/AppDelegate.h"
#include "app/Store/ProjectStore.h"
#include "core/Design/DesignFiles.h"
#include "core/Foundation/StoredFile.h"
#include "core/Models/AppPaths.h"
#include "tests/support/ArtboardPages.h"
#include "tests/support/MCPProcess.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// The solid colour is what the shot is checked by: the band is 300 px high, so pixel (600, 150) of
// a 1200 px wide shot lies in its middle, well clear of the word at the left edge.
const QString bridgedBoard = QStringLiteral(
    "export default function Home() {\n"
    "  return <div style={{ height: 300, background: \"rgb(12, 34, 56)\" }}>Hello</div>;\n"
    "}\n");

// The bridge comes from the launch step, once per process.
void installBridge()
{
    // The flag lives as long as the process, so the step runs for the first test and later tests
    // reuse the bridge file it left. A test that removes that file therefore has to put it back.
    static bool installed = false;
    if (installed)
        return;
    ProjectStore store(home() + QStringLiteral("/projects.json"));
    AppDelegate delegate(store);
    // The step is taken by name from the real launch sequence and the others are not run. If no
    // step had that name the loop would do nothing, which SetUp's check for bridge.json would
    // show.
    for (const AppDelegate::LaunchStep& step : delegate.launchSequence())
        if (step.name == QStringLiteral("DesignStudioBridge.install"))
            step.run();
    installed = true;
}

// SetUp fills a temporary project with a theme and one board, then installs the bridge in this
// process. The tests start a separate server on the same project, so a reply passes from the
// server through bridge.json to this process and back.
struct DesignBridgeEndToEndTest : ::testing::Test {
    QTemporaryDir folder;
    QString root = QDir(folder.path()).canonicalPath();
    std::optional<OfflineDesignProfile> offline;

    void SetUp() override
    {
        if (!builtDesignRuntime().manifest)
            SKIP_MISSING("the build has no preview runtime (no npm)");
        DesignFiles(root).writeText(QStringLiteral("{}"), QStringLiteral("theme.json"));
        DesignFiles(root).writeText(bridgedBoard, QStringLiteral("artboards/home.tsx"));
        offline.emplace(root);
        installBridge();
        ASSERT_TRUE(QFileInfo::exists(AppPaths::support(QStringLiteral("design/bridge.json"))));
    }
    // Resetting an empty optional does nothing, so this also holds when SetUp left before the
    // offline profile was made.
    void TearDown() override { offline.reset(); }
    QStringList server() const { return { QStringLiteral("--mcp-design-studio"), QStringLiteral("--project"), root }; }
    static QString text(const Json& result)
    {
        // A missing reply is not an object and gives an empty string, so the failure messages can
        // call this on whatever came back.
        return result.is_object() ? MCPProcess::resultText(result) : QString();
    }
};

} // namespace

TEST_F(DesignBridgeEndToEndTest, AStaleShotIsRenderedByTheAppAndAnOlderOneIsMarkedWhenTheAppIsGone)
{
    MCPProcess process(server());
    const Json shot = process.callTool(QStringLiteral("design_shot"), { { "artboard", "home" } });
    ASSERT_TRUE(shot.is_object()) << process.errors().toStdString();
    EXPECT_FALSE(shot.value("isError", false)) << text(shot).toStdString();
    // The height and the age vary from run to run and are left open, while the width is pinned.
    // The anchors admit this one line alone, so a reply with a STALE line after it would not
    // match.
    const QRegularExpression line(
        QStringLiteral("^artboards/home\\.tsx at 1200px, 1200\u00D7(\\d+), captured \\d+ s ago\\.$"));
    EXPECT_TRUE(line.match(text(shot)).hasMatch()) << text(shot).toStdString();
    const QImage image = QImage::fromData(QByteArray::fromBase64(
        QByteArray::fromStdString(shot["content"][1]["data"].get<std::string>())));
    EXPECT_EQ(image.width(), 1200);
    EXPECT_EQ(image.pixelColor(600, 150), QColor(12, 34, 56));

    // Edited while no bridge can be found.
    const QString endpoint = AppPaths::support(QStringLiteral("design/bridge.json"));
    // The endpoint's bytes are read before the file goes, because installBridge will not write it
    // a second time in this process.
    QFile saved(endpoint);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    saved.close();
    QFile::remove(endpoint);
    // The added comment changes the source without changing the picture, so the shot taken above
    // is now older than its board.
    DesignFiles(root).writeText(bridgedBoard + QStringLiteral("// edited\n"), QStringLiteral("artboards/home.tsx"));
    const Json stale = process.callTool(QStringLiteral("design_shot"), { { "artboard", "home" } });
    // Restored straight after the call and before the check, since the next SetUp asserts that the
    // file exists.
    writeFileAtomically(endpoint, bytes, 0600);
    EXPECT_TRUE(text(stale).contains(QStringLiteral("\nSTALE: taken before the latest edits"))) << text(stale).toStdString();
}

TEST_F(DesignBridgeEndToEndTest, APickIsAnsweredByThePersonInTheApp)
{
    MCPProcess process(server());
    std::optional<Json> result;
    // The request is sent without waiting: its answer depends on the choice made further down in
    // this same thread, so a blocking call here could not finish. The id "pick" ties it to
    // replyTo.
    process.send(Json { { "jsonrpc", "2.0" }, { "id", "pick" }, { "method", "tools/call" },
                        { "params", { { "name", "design_pick" },
                                      { "arguments", { { "title", "Which one?" },
                                                       { "options", Json::array({ { { "id", "a" }, { "label", "A" } },
                                                                                  { { "id", "b" }, { "label", "B" } } }) } } } } } });
    ASSERT_TRUE(waitUntil([] { return DesignPicker::shared().request().has_value(); }, 60000));
    EXPECT_EQ(DesignPicker::shared().request()->title, QStringLiteral("Which one?"));
    DesignPicker::shared().choose(QStringLiteral("b"));
    // The reply joins the chosen id and its label: option b labelled B reads "chose b", a dash,
    // then "B.".
    result = process.replyTo("pick");
    ASSERT_TRUE(result);
    EXPECT_EQ(text((*result)["result"]), QStringLiteral("chose b \u2014 B."));
}

TEST_F(DesignBridgeEndToEndTest, TheOfficialClientGetsATextAndAPngThroughTheBridge)
{
    const MCPSDKClientRun run = runMCPSDKClient(server(), QStringLiteral(R"({"name": "design_shot", "arguments": {"artboard": "home"}})"));
    if (!run.skipped.empty())
        SKIP_MISSING(run.skipped);
    ASSERT_TRUE(run.report) << run.failure;
    const Json& call = (*run.report)["call"];
    EXPECT_EQ(call["isError"], false) << call.dump();
    // An assertion rather than an expectation, because the lines below index both entries.
    ASSERT_EQ(call["content"].size(), 2u);
    EXPECT_EQ(call["content"][0]["type"], "text");
    EXPECT_EQ(call["content"][1]["type"], "image");
    EXPECT_EQ(call["content"][1]["mimeType"], "image/png");
}
