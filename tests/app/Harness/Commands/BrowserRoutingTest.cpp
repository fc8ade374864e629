// Browser commands posted to a running control server reach, by their stage,
// a project's browser, the app-wide browser or a pinned web app's page, each
// agent in a tab of its own.

#include "app/Harness/Commands/BrowserRouting.h"

#include "app/Agent/BrowserControlServer.h"
#include "app/Models/AppSettings.h"
#include "app/Store/ProjectStore.h"
#include "app/System/AppSection.h"
#include "app/System/WebAppStore.h"
#include "app/Web/BrowserAgentTabs.h"
#include "app/Web/BrowserSplit.h"
#include "app/Web/GlobalBrowser.h"
#include "app/Web/ProjectBrowser.h"
#include "app/Web/WebController.h"
#include "app/Web/WebRegistry.h"
#include "tests/app/Web/PageServer.h"
#include "tests/support/RawHttpClient.h"
#include "tests/support/TestEnvironment.h"

#include <QSignalSpy>
#include <QWebEngineView>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Sends commands as raw HTTP to a running control server and then looks into the browser stores to
// see which one changed. A request passes from the server to BrowserBridge::perform, which the
// installed routing steers by the stage header, while the tab header names the agent whose tab is
// used. Section, pins, open columns and routing callbacks live in shared objects that outlast a
// test, so TearDown resets them. A test has to set its section, view mode or callbacks before the
// post they should affect.
struct BrowserRoutingTest : ::testing::Test {
    PageServer pages;
    QTemporaryDir folder {home() + QStringLiteral("/routing-XXXXXX")};
    std::unique_ptr<ProjectStore> store;
    BrowserControlServer server;
    // A new ID for each test keeps the tabs and columns that the shared stores file under a
    // project apart from those of other tests.
    const QUuid projectID = QUuid::createUuid();

    void showAs(ProjectViewMode mode)
    {
        // Changes a copy of the stored project, so its path and browser address survive, then
        // replaces the whole list with it.
        Project project = *store->project(projectID);
        project.viewMode = mode;
        store->setProjects({project});
    }

    void SetUp() override
    {
        pages.pages.insert("/home", "<title>Home</title><p>Home</p>");
        pages.pages.insert("/app", "<title>Notes app</title><p>App</p>");
        ASSERT_TRUE(pages.listen());
        store = std::make_unique<ProjectStore>(folder.filePath(QStringLiteral("projects.json")));
        Project project;
        project.id = projectID;
        project.name = QStringLiteral("Site");
        project.path = folder.path();
        project.browserAddress = pages.address("/home");
        store->setProjects({project});
        // Routing and handler are in place before the server starts, so the first request already
        // finds them.
        BrowserRouting::install();
        server.setHandler(&BrowserBridge::perform);
        server.start();
        ASSERT_TRUE(server.isStarted());
    }

    void TearDown() override
    {
        BrowserBridge::setBrowserRoute({});
        BrowserRouting::setPhoneClaim({});
        BrowserRouting::setPhoneAppAddress({});
        BrowserSplit::shared().close(projectID);
        AppSection::select(AppSection::work(), AppSettings::shared());
        WebAppStore::shared().setPinned({});
        for (const BrowserTab& tab : ProjectBrowser::make(projectID)->tabs())
            WebRegistry::shared().close(tab.id);
    }

    Json post(const QString& command, const Json& body, const QByteArray& stage, const QByteArray& tab = {})
    {
        const QByteArray payload = QByteArray::fromStdString(body.dump());
        QByteArray request = "POST /" + command.toUtf8() + " HTTP/1.1\r\nX-Mirovanti-Token: " + server.token().toUtf8()
                             + "\r\n";
        // An empty stage or tab leaves its header out altogether; the tests without a stage rely
        // on that.
        if (!stage.isEmpty())
            request += "X-Mirovanti-Stage: " + stage + "\r\n";
        if (!tab.isEmpty())
            request += "X-Mirovanti-Tab: " + tab + "\r\n";
        request += "Content-Length: " + QByteArray::number(payload.size()) + "\r\n\r\n" + payload;
        RawHttpClient client(server.port());
        EXPECT_TRUE(client.send(request));
        // Reading up to the close gives the complete answer without looking at its length header;
        // the body then starts four bytes after the start of the blank-line mark.
        EXPECT_TRUE(client.readUntilClosed());
        const QByteArray answer = client.received.mid(client.received.indexOf("\r\n\r\n") + 4);
        // With exceptions switched off, a body that is not JSON becomes a discarded value instead
        // of a parse error thrown out of the helper.
        return Json::parse(answer.toStdString(), nullptr, false);
    }
};

} // namespace

TEST_F(BrowserRoutingTest, AProjectStageDrivesThatProjectsBrowserOneTabPerAgent)
{
    QSignalSpy uses(&BrowserBridge::projectUse(), &BrowserBridge::ProjectUses::used);
    const QByteArray stage = "project:" + projectID.toString(QUuid::WithoutBraces).toUtf8();
    const Json one = post("navigate", {{"url", pages.address("/home").toStdString()}}, stage, "one");
    EXPECT_EQ(one["status"], "navigating") << one.dump();
    EXPECT_EQ(one["title"], "Home");
    ASSERT_EQ(uses.size(), 1);
    const BrowserBridge::ProjectUse use = uses.front().front().value<BrowserBridge::ProjectUse>();
    EXPECT_EQ(use.projectID, projectID);
    EXPECT_EQ(use.command, QStringLiteral("navigate"));

    // The second agent's new tab opens on the search engine's home page.
    EXPECT_NE(post("url", Json::object(), stage, "two")["url"], pages.address("/home").toStdString());
    const ProjectBrowser browser = *ProjectBrowser::make(projectID);
    ASSERT_EQ(browser.tabs().size(), 2u);
    EXPECT_EQ(browser.agentTabs().value(QStringLiteral("one")), use.tabID);
    EXPECT_NE(browser.agentTabs().value(QStringLiteral("two")), use.tabID);
    EXPECT_EQ(uses.size(), 2);
}

TEST_F(BrowserRoutingTest, AnEmptyStageDrivesTheAppWideBrowser)
{
    const Json answer = post("navigate", {{"url", pages.address("/home").toStdString()}}, {}, "solo");
    EXPECT_EQ(answer["title"], "Home") << answer.dump();
    const QUuid tab = GlobalBrowser::shared().agentTabs().value(QStringLiteral("solo"));
    ASSERT_FALSE(tab.isNull());
    EXPECT_EQ(WebRegistry::shared().existingController(tab)->address(), pages.address("/home"));
    EXPECT_TRUE(ProjectBrowser::make(projectID)->tabs().empty());
}

TEST_F(BrowserRoutingTest, APinnedWebAppIsASinglePageUnlessTheStageNamesTheBrowser)
{
    WebApp app;
    app.id = QUuid::createUuid();
    app.name = QStringLiteral("Notes");
    app.address = pages.address("/app");
    WebAppStore::shared().setPinned({app});
    AppSection::select(AppSection::webApp(app.id), AppSettings::shared());

    EXPECT_EQ(post("tabs", Json::object(), {}), Json({{"error", "Notes is a single page — there are no tabs here"}}));
    // The page loads in the background, so the question is posted again until the address is
    // there.
    ASSERT_TRUE(waitUntil([&] {
        return post("url", Json::object(), {})["url"] == pages.address("/app").toStdString();
    }));
    // The stage browser overrides the selected web app, so the same command that was refused above
    // now lists tabs.
    const Json listed = post("tabs", Json::object(), "browser");
    ASSERT_TRUE(listed.contains("tabs")) << listed.dump();
    // These posts carry no tab header, so the agent goes by the name Browser agent. Exactly one
    // listed tab may be its own; value() supplies defaults for entries without these fields.
    int mine = 0;
    for (const Json& tab : listed["tabs"])
        mine += tab.value("agent", "") == "Browser agent" && tab.value("mine", false) ? 1 : 0;
    EXPECT_EQ(mine, 1) << listed.dump();
    EXPECT_TRUE(GlobalBrowser::shared().agentTabs().contains(QStringLiteral("Browser agent")));
}

TEST_F(BrowserRoutingTest, ThePhonePreviewAnswersForItsAppAndNoTabOpens)
{
    // An empty optional declines the address, while a value becomes the command's whole answer.
    // The match is exact, down to the closing slash.
    BrowserRouting::setPhoneClaim([](const QString& address, const QUuid&) {
        if (address != QLatin1String("http://localhost:8081/"))
            return QtFuture::makeReadyFuture(std::optional<Json>());
        return QtFuture::makeReadyFuture(std::optional<Json>(Json {{"phone", "opened"}}));
    });
    // Here the stage is the bare ID without the project: prefix, which names the project as well.
    const QByteArray stage = projectID.toString(QUuid::WithoutBraces).toUtf8();
    EXPECT_EQ(post("navigate", {{"url", "http://localhost:8081/"}}, stage), Json({{"phone", "opened"}}));
    EXPECT_TRUE(ProjectBrowser::make(projectID)->tabs().empty());
}

TEST_F(BrowserRoutingTest, AProjectStageOpensTheBrowserColumnUnlessTheProjectShowsItsBrowser)
{
    const QByteArray stage = "project:" + projectID.toString(QUuid::WithoutBraces).toUtf8();
    // The closed case comes first, since the second post leaves the column open for this project.
    showAs(ProjectViewMode::browser);
    ASSERT_TRUE(post("url", Json::object(), stage).contains("url"));
    EXPECT_FALSE(BrowserSplit::shared().isOpen(projectID));

    showAs(ProjectViewMode::terminals);
    ASSERT_TRUE(post("url", Json::object(), stage).contains("url"));
    EXPECT_TRUE(BrowserSplit::shared().isOpen(projectID));
}

TEST_F(BrowserRoutingTest, ATabOnTheProjectsMobileAppIsMovedToABlankPageFirst)
{
    const QByteArray stage = "project:" + projectID.toString(QUuid::WithoutBraces).toUtf8();
    const QString app = pages.address("/app");
    // The tab reaches the page before the callback marks that address as the mobile app; otherwise
    // there would be no tab to move.
    ASSERT_EQ(post("navigate", {{"url", app.toStdString()}}, stage, "one")["title"], "Notes app");
    BrowserRouting::setPhoneAppAddress([app](const QString& address, const QUuid&) { return address == app; });

    ASSERT_TRUE(post("url", Json::object(), stage, "one").contains("url"));
    const QUuid tab = ProjectBrowser::make(projectID)->agentTabs().value(QStringLiteral("one"));
    const std::vector<BrowserTab> tabs = ProjectBrowser::make(projectID)->tabs();
    ASSERT_EQ(tabs.size(), 1u);
    EXPECT_EQ(tabs.front().id, tab);
    EXPECT_EQ(tabs.front().address, QStringLiteral("about:blank"));
    // The stored address has changed by the time the post is answered, but the web view loads the
    // blank page in the background, hence the wait.
    EXPECT_TRUE(waitUntil([&] {
        return WebRegistry::shared().existingController(tab)->webView()->url() == QUrl(QStringLiteral("about:blank"));
    }));
}
