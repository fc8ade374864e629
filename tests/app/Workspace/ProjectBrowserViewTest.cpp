// A project in the browser view mode: its tabs in the browser surface, the
// tab an agent drives marked, and the page left behind paused.

#include "tests/app/Web/PageServer.h"
#include "tests/app/Workspace/WorkspaceFixture.h"
#include "tests/support/WidgetPicture.h"

#include "app/Views/BrowserPane/WebPaneView.h"
#include "app/Views/BrowserSurface/BrowserSurface.h"
#include "app/Web/BrowserTabChip.h"
#include "app/Web/WebContainerView.h"
#include "app/Web/WebController.h"

#include <QLabel>
#include <QTcpServer>
#include <QTest>
#include <QWebEngineView>

using namespace mirovanti;
using test::waitUntil;

namespace {

// Runs two local servers beside the workspace: one serves the scripted pages, the other accepts
// connections and leaves them unanswered. The tests need no outside network.
class ProjectBrowserView : public test::WorkspaceFixture {
protected:
    void SetUp() override
    {
        test::WorkspaceFixture::SetUp();
        // Pages whose media report a pause in their title.
        pages.pages.insert("/media", "<title>Playing</title><video></video><script>"
                                     "HTMLMediaElement.prototype.pause = function () { document.title = 'Paused'; };"
                                     "</script>");
        pages.pages.insert("/docs", "<title>Release notes</title><body style='font:15px sans-serif;margin:24px'>"
                                    "<h1>Release notes</h1><p>Version 2.4 adds project browsers.</p></body>");
        ASSERT_TRUE(pages.listen());
        ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    }

    // Only the address is set. Two tabs on one address still differ by their own IDs, which the
    // tests use to find chips and controllers.
    BrowserTab tabAt(const QString& address)
    {
        BrowserTab tab;
        tab.address = address;
        return tab;
    }

    test::PageServer pages;
    // Never answers: a tab on it keeps loading.
    QTcpServer silent;
};

} // namespace

TEST_F(ProjectBrowserView, ClickingAChipSelectsWiresAndPausesThePageLeft)
{
    Project project = makeProject({}, PaneLayout::single, ProjectViewMode::browser);
    // makeProject() has already stored the project, so the tabs are added to the returned copy and
    // that copy is stored again before show().
    project.browserTabs = {tabAt(pages.address("/media")), tabAt(pages.address("/docs")), tabAt(pages.address("/docs"))};
    project.selectedBrowserTabID = project.browserTabs[0].id;
    store.setProjects({project});
    show();
    BrowserSurface* surface = view->browserSurface();
    ASSERT_NE(surface, nullptr);
    ASSERT_TRUE(waitUntil([&] { return view->webPane() != nullptr; }));
    WebController* first = web.existingController(project.browserTabs[0].id);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(waitUntil([&] { return first->pageTitle() == QStringLiteral("Playing"); }));
    // A tab gets its controller when it is first shown; the second has only a chip so far.
    EXPECT_EQ(web.existingController(project.browserTabs[1].id), nullptr);

    BrowserTabChip* chip = view->browserTabBar()->chip(project.browserTabs[1].id);
    ASSERT_NE(chip, nullptr);
    QTest::mouseClick(chip, Qt::LeftButton, {}, QPoint(6, chip->height() / 2));
    EXPECT_EQ(current().selectedBrowserTabID, project.browserTabs[1].id);
    WebController* second = web.existingController(project.browserTabs[1].id);
    ASSERT_NE(second, nullptr);
    // The click makes the second controller at once, but the pane takes it over later, so the swap
    // is waited for.
    ASSERT_TRUE(waitUntil([&] { return view->webPane() && view->webPane()->controller() == second; }));
    // Exactly one tab counts as shown; the first one was taken out when the second came in.
    EXPECT_EQ(web.showing().values(), QList<QUuid> {project.browserTabs[1].id});
    // The page's own pause() writes this title, so it proves that the media in the page left
    // behind were told to stop.
    EXPECT_TRUE(waitUntil([&] { return first->pageTitle() == QStringLiteral("Paused"); }));
    // Wired as the shown tab: a page it opens comes in front.
    second->onRequestNewTab(QUrl(pages.address("/docs")));
    // Three tabs and the one just opened; it is last in the list and selected.
    EXPECT_EQ(current().browserTabs.size(), 4u);
    EXPECT_EQ(current().selectedBrowserTabID, current().browserTabs.back().id);
    // The tab left behind opens behind it.
    first->onRequestNewTab(QUrl(pages.address("/docs")));
    EXPECT_EQ(current().browserTabs.size(), 5u);
    // Index 3 is the page the second tab opened. The fifth tab, asked for by a page that is not
    // shown, did not take the selection.
    EXPECT_EQ(current().selectedBrowserTabID, current().browserTabs[3].id);
    // The third tab was never shown in all this, so it still has no controller.
    EXPECT_EQ(web.existingController(project.browserTabs[2].id), nullptr);
}

TEST_F(ProjectBrowserView, PicturesOfAProjectBrowserWithAnAgentAndALoadingTab)
{
    Project project = makeProject({}, PaneLayout::single, ProjectViewMode::browser);
    project.tint = TintColor::teal;
    project.browserTabs = {tabAt(pages.address("/docs")), tabAt(pages.address("/docs")),
                           tabAt(QStringLiteral("http://127.0.0.1:%1/slow").arg(silent.serverPort()))};
    project.selectedBrowserTabID = project.browserTabs[0].id;
    store.setProjects({project});
    // Keyed by project, then by the agent's name, giving the tab which that agent drives.
    store.setAgentBrowserTabs({{projectID, {{QStringLiteral("Claude"), project.browserTabs[1].id}}}});
    show();
    view->resize(1000, 640);
    ASSERT_TRUE(waitUntil([&] { return view->webPane() != nullptr; }));
    // The agent's tab and the loading tab have pages of their own.
    for (const BrowserTab& tab : {project.browserTabs[1], project.browserTabs[2]})
        web.controller(tab);
    // The loop above used controller(), which makes a missing page; existingController() only
    // looks one up, so the background tabs had to be made first.
    WebController* shown = web.existingController(project.browserTabs[0].id);
    WebController* loading = web.existingController(project.browserTabs[2].id);
    // The title can arrive before the page has finished, so both are waited for.
    ASSERT_TRUE(waitUntil([&] { return shown->pageTitle() == QStringLiteral("Release notes") && !shown->isLoading(); }));
    ASSERT_TRUE(waitUntil([&] { return web.existingController(project.browserTabs[1].id)->pageTitle().has_value(); }));
    BrowserTabBar* bar = view->browserTabBar();
    ASSERT_TRUE(waitUntil([&] { return bar->chip(project.browserTabs[2].id)->statusSymbol() == QStringLiteral("spinner"); }));
    EXPECT_TRUE(loading->isLoading());
    BrowserTabChip* agentChip = bar->chip(project.browserTabs[1].id);
    // An idle agent tab shows its badge and no symbol.
    EXPECT_TRUE(waitUntil([&] { return agentChip->statusSymbol().isEmpty(); }));
    ASSERT_NE(agentChip->agentBadge(), nullptr);
    // The badge carries the agent's name as it was given to the store above.
    EXPECT_EQ(agentChip->agentBadge()->findChild<QLabel*>()->text(), QStringLiteral("Claude"));
    // Titles reach the bar at most four times a second.
    EXPECT_TRUE(waitUntil([&] { return bar->chip(project.browserTabs[0].id)->caption()->text() == QStringLiteral("Release notes"); }));
    // The page's text has drawn before it is pictured.
    ASSERT_TRUE(waitUntil([&] {
        // A loaded page may not be painted yet, and its picture would be blank. Every second pixel
        // of the left 300 columns is tested: white has a grey value of 255, and one pixel below 90
        // is taken as drawn text.
        const QImage page = view->webPane()->container()->grab().toImage();
        for (int y = 0; y < page.height(); y += 2)
            for (int x = 0; x < std::min(page.width(), 300); x += 2)
                if (qGray(page.pixel(x, y)) < 90)
                    return true;
        return false;
    }));
    test::saveWidgetPictures(*view, QStringLiteral("project-browser"));
    view->resize(720, 520);
    test::saveWidgetPictures(*view, QStringLiteral("project-browser-narrow"));
}
