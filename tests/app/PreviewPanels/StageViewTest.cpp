// The stage beside a conversation: its regions for every kind, page and
// reason; the toolbar's buttons, progress line and address draft; opening
// outside only web addresses; the load-error layer; closing; pictures.

#include "app/Harness/Workspaces/HarnessStage.h"
#include "app/Views/StageView/HarnessStageView.h"
#include "app/Views/StageView/StageBrowser.h"
#include "app/Views/StageView/StageToolbar.h"
#include "app/Web/WebController.h"
#include "app/Widgets/SymbolButton.h"
#include "tests/app/Web/PageServer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <csignal>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Each test gets its own page server, profile, stage and view, all on this one thread. Members are
// destroyed in reverse order, so the profile and the server outlast the stage. Pages are made with
// a pointer to that profile, so keep `profile` declared above `stage`.
struct StageViewTest : ::testing::Test {
    PageServer pages;
    QWebEngineProfile profile;
    HarnessStage stage {QUuid::createUuid(), QStringLiteral("/tmp/stage-project")};
    // Addresses the view wants opened outside land here instead of reaching a real browser, so a
    // test can count and compare them.
    std::vector<QUrl> opened;
    std::unique_ptr<HarnessStageView> view;

    void SetUp() override
    {
        // The ground colour matters: the picture test looks for #e8f0ff in the grabbed view to
        // know that the page has been painted.
        pages.pages.insert(QStringLiteral("/a"), "<title>Alpha</title><body style='background:#e8f0ff'>"
                                                 "<h1>Fixture page</h1><p>Served for the stage.</p></body>");
        pages.pages.insert(QStringLiteral("/b"), "<title>Beta</title><body>Second page</body>");
        ASSERT_TRUE(pages.listen());
        // The view works on the fixture's stage by reference and its callback captures `this`, so
        // it must be gone before either of them.
        view = std::make_unique<HarnessStageView>(stage, TintColor::purple, nullptr,
                                                  [this](const QUrl& url) { opened.push_back(url); });
        view->resize(520, 420);
        view->show();
    }

    void TearDown() override
    {
        // The view goes first, so closing the stage afterwards cannot reach widgets through a view
        // that is half torn down.
        view.reset();
        stage.close();
    }

    // Puts the stage in browser mode and hands it a new page served under `path`. The test keeps
    // no owner for the controller and does not delete it, so the returned reference is meant for
    // use while the stage still has that page. It returns without waiting for the load.
    WebController& putPage(const QString& path)
    {
        auto* controller = new WebController(QUuid::createUuid(), pages.typed(path), &profile, false, true);
        stage.setKind(HarnessStage::Kind::browser);
        stage.setBrowser(controller);
        return *controller;
    }

    // A controller that has no address yet could also report that it is not loading, so both are
    // asked. After a second load or a reload the old page may still satisfy this, which is why
    // callers add a request count or an address to the condition.
    static bool settled(const WebController& controller)
    {
        return !controller.isLoading() && !controller.address().isEmpty();
    }
};

TEST_F(StageViewTest, TheRegionsFollowTheStagesKindPageAndReason)
{
    EXPECT_EQ(view->regions(), QStringList());

    // A browser stage without a page: with a reason, the banner only.
    stage.setKind(HarnessStage::Kind::browser);
    stage.setReason(QStringLiteral("Checking the sign-in form"));
    // The extra parentheses keep the preprocessor from splitting the braced list into several
    // macro arguments at its commas.
    EXPECT_EQ(view->regions(), (QStringList {"banner", "divider"}));
    EXPECT_EQ(view->toolbar(), nullptr);
    EXPECT_EQ(view->browser(), nullptr);

    WebController& page = putPage(QStringLiteral("/a"));
    // Toolbar and banner each bring their own divider; the page has none. No wait for the load is
    // needed, because the regions follow the stage's state and not the page's progress.
    EXPECT_EQ(view->regions(), (QStringList {"toolbar", "divider", "banner", "divider", "page"}));
    EXPECT_EQ(view->reasonText()->text(), QStringLiteral("Checking the sign-in form"));

    // Dismissing the banner clears the reason and leaves the page.
    QTest::mouseClick(view->dismissButton(), Qt::LeftButton);
    EXPECT_EQ(stage.reason(), std::nullopt);
    EXPECT_EQ(stage.browser(), &page);
    EXPECT_EQ(stage.kind(), HarnessStage::Kind::browser);
    EXPECT_EQ(view->regions(), (QStringList {"toolbar", "divider", "page"}));

    // A reason shown as plain text, never markup.
    stage.setReason(QStringLiteral("<b>bold</b> & more"));
    // A QLabel left on its automatic format would take this string for rich text, drop the tags
    // and show a bold word.
    EXPECT_EQ(view->reasonText()->textFormat(), Qt::PlainText);
    EXPECT_EQ(view->reasonText()->text(), QStringLiteral("<b>bold</b> & more"));

    // Kind none with a reason: the banner over an empty area.
    stage.setKind(HarnessStage::Kind::none);
    // Only the kind changes here, and that alone takes the toolbar and the page out of the regions
    // while the reason stays.
    EXPECT_EQ(view->regions(), (QStringList {"banner", "divider"}));
    QTest::mouseClick(view->dismissButton(), Qt::LeftButton);
    EXPECT_EQ(view->regions(), QStringList());
}

TEST_F(StageViewTest, TheProgressLineIsTheLargerOfProgressAndThreePercentOfTheWidthWhileLoading)
{
    // With a width of 400 the floor is 3% of it, 12. Progress 0 gives 0, so the floor wins;
    // progress 0.5 gives 200 and progress 1 gives 400, both above it.
    EXPECT_DOUBLE_EQ(*StageToolbar::progressLine(true, 0, 400), 12);
    EXPECT_DOUBLE_EQ(*StageToolbar::progressLine(true, 0.5, 400), 200);
    EXPECT_DOUBLE_EQ(*StageToolbar::progressLine(true, 1, 400), 400);
    // An idle page has no line at all, whatever progress it reports; an empty optional is
    // different from a width of zero.
    EXPECT_EQ(StageToolbar::progressLine(false, 0.5, 400), std::nullopt);

    WebController& page = putPage(QStringLiteral("/a"));
    ASSERT_TRUE(waitUntil([&] { return settled(page); }));
    EXPECT_EQ(view->toolbar()->progressWidth(), std::nullopt);
}

TEST_F(StageViewTest, TheThirdButtonStopsALoadingPageAndItsPendingRecoveryAndReloadsAnIdleOne)
{
    WebController& page = putPage(QStringLiteral("/a"));
    ASSERT_TRUE(waitUntil([&] { return settled(page); }));
    StageToolbar* toolbar = view->toolbar();
    EXPECT_EQ(toolbar->reloadSymbol(), QStringLiteral("arrow.clockwise"));
    // Counted before the click, because a settled page would satisfy the wait below at once. One
    // more request at the server proves that the button reloaded.
    const int requests = pages.requestsFor(QStringLiteral("/a"));
    QTest::mouseClick(toolbar->reloadButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return pages.requestsFor(QStringLiteral("/a")) == requests + 1 && settled(page); }));

    // The first death reloads at once, a second one within the minute waits: stop cancels it.
    QWebEnginePage* engine = page.webView()->page();
    // The pid is 0 while no render process runs, and kill() with 0 signals the caller's whole
    // process group, so the test would kill itself. Wait for a real pid first.
    ASSERT_TRUE(waitUntil([&] { return engine->renderProcessPid() > 0; }));
    ASSERT_EQ(::kill(pid_t(engine->renderProcessPid()), SIGKILL), 0);
    // Two requests above the starting count: one from the click, one from the recovery after the
    // first kill. The new process must be up as well, so that the second kill has something to
    // hit.
    ASSERT_TRUE(waitUntil([&] {
        return pages.requestsFor(QStringLiteral("/a")) == requests + 2 && settled(page) && engine->renderProcessPid() > 0;
    }, 30000));
    bool stopped = false;
    // The pending recovery lasts only for a while, so the click is made from inside the signal
    // that announces it, not from a polling loop that might look too late.
    const QMetaObject::Connection watch = QObject::connect(&page, &WebController::changed, [&] {
        if (stopped || !page.hasPendingRecovery())
            return;
        // Set before the click, since stopping may emit `changed` again and bring this lambda back
        // in; the flag makes the second entry return.
        stopped = true;
        EXPECT_EQ(toolbar->reloadSymbol(), QStringLiteral("xmark"));
        QTest::mouseClick(toolbar->reloadButton(), Qt::LeftButton);
    });
    ASSERT_EQ(::kill(pid_t(engine->renderProcessPid()), SIGKILL), 0);
    ASSERT_TRUE(waitUntil([&] { return stopped; }));
    // The lambda refers to locals of this test, while the page lives on until the fixture is torn
    // down. Cut the connection before those locals go.
    QObject::disconnect(watch);
    EXPECT_FALSE(page.hasPendingRecovery());
    EXPECT_EQ(toolbar->reloadSymbol(), QStringLiteral("arrow.clockwise"));
}

TEST_F(StageViewTest, BackWithoutHistoryIsDimmedAndIgnoresClicks)
{
    WebController& page = putPage(QStringLiteral("/a"));
    ASSERT_TRUE(waitUntil([&] { return settled(page); }));
    StageToolbar* toolbar = view->toolbar();
    EXPECT_FALSE(toolbar->backButton()->isEnabled());
    EXPECT_FALSE(toolbar->forwardButton()->isEnabled());
    const QColor secondary = StageToolbar::buttonColour(true, view->palette());
    // An enabled alpha of 0.6, for instance, would have to dim to 0.6 * 0.325 = 0.195. The
    // tolerance is a little more than one step of an 8-bit alpha, 1/255 or about 0.0039.
    EXPECT_NEAR(StageToolbar::buttonColour(false, view->palette()).alphaF(), secondary.alphaF() * 0.325, 0.005);
    QTest::mouseClick(toolbar->backButton(), Qt::LeftButton);
    EXPECT_TRUE(page.address().endsWith(QStringLiteral("/a")));

}

TEST_F(StageViewTest, TheAddressFieldHandsItsTextOnUntouchedAndKeepsAFocusedDraft)
{
    WebController& page = putPage(QStringLiteral("/a"));
    ASSERT_TRUE(waitUntil([&] { return settled(page); }));
    StageToolbar* toolbar = view->toolbar();
    QLineEdit* field = toolbar->addressField();
    EXPECT_EQ(field->text(), page.address());
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Address"));

    // A widget has keyboard focus only inside the active window, so without this the wait for
    // hasFocus() could run out.
    QApplication::setActiveWindow(view.get());
    field->setFocus();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    // With the whole address selected the typed keys replace it; otherwise they would be inserted
    // into it. The spaces on both sides then show that the toolbar does not trim.
    field->selectAll();
    QSignalSpy loads(toolbar, &StageToolbar::loadRequested);
    QTest::keyClicks(field, QStringLiteral("  x  "));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_EQ(loads.size(), 1);
    EXPECT_EQ(loads.at(0).at(0).toString(), QStringLiteral("  x  "));

    // The page moves while the field has focus: the draft stays.
    field->setText(QStringLiteral("typed draft"));
    page.load(pages.typed(QStringLiteral("/b")));
    // The old page may still count as settled right after load(), so the new address is part of
    // the condition.
    ASSERT_TRUE(waitUntil([&] { return settled(page) && page.address().endsWith(QStringLiteral("/b")); }));
    EXPECT_EQ(field->text(), QStringLiteral("typed draft"));

    // Unfocused, the next address replaces it.
    view->setFocus();
    ASSERT_TRUE(waitUntil([&] { return !field->hasFocus(); }));
    // Losing focus does not by itself throw the draft away; it takes a new address from the page
    // to do that.
    EXPECT_EQ(field->text(), QStringLiteral("typed draft"));
    page.load(pages.typed(QStringLiteral("/a")));
    ASSERT_TRUE(waitUntil([&] { return settled(page) && page.address().endsWith(QStringLiteral("/a")); }));
    EXPECT_EQ(field->text(), page.address());
}

TEST_F(StageViewTest, OpenInYourBrowserOpensOnlyWebAddresses)
{
    EXPECT_EQ(StageToolbar::externalAddress(QStringLiteral("https://a.test/")), QUrl(QStringLiteral("https://a.test/")));
    EXPECT_EQ(StageToolbar::externalAddress(QStringLiteral("http://127.0.0.1:8081/x")),
              QUrl(QStringLiteral("http://127.0.0.1:8081/x")));
    // Each one fails for its own reason: a local file, nothing at all, a script, text without a
    // scheme, and a web scheme without a host.
    for (const char* refused : {"file:///etc/passwd", "", "javascript:alert(1)", "not an address", "https://"}) {
        SCOPED_TRACE(refused);
        EXPECT_EQ(StageToolbar::externalAddress(QLatin1String(refused)), std::nullopt);
    }

    WebController& page = putPage(QStringLiteral("/a"));
    ASSERT_TRUE(waitUntil([&] { return settled(page); }));
    EXPECT_EQ(view->toolbar()->openButton()->toolTip(), QStringLiteral("Open in your browser"));
    QTest::mouseClick(view->toolbar()->openButton(), Qt::LeftButton);
    // This has to be an ASSERT, because indexing an empty vector on the next line would be
    // undefined.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl(page.address()));
    EXPECT_EQ(stage.browser(), &page);
}

TEST_F(StageViewTest, ALoadErrorHidesThePageUnderItsTextAndTryAgainReloads)
{
    // A port that refuses connections.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // Listening let the system pick a free port. Read it before close(), since a server that no
    // longer listens reports port 0; after closing, nothing answers there and connections are
    // refused.
    const quint16 port = closed.serverPort();
    closed.close();
    // Built by hand because putPage() can only address the fixture's own server.
    auto* controller = new WebController(QUuid::createUuid(), QStringLiteral("http://127.0.0.1:%1/").arg(port),
                                         &profile, false, true);
    stage.setKind(HarnessStage::Kind::browser);
    stage.setBrowser(controller);
    StageBrowser* browser = view->browser();
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(waitUntil([&] { return controller->loadError().has_value() && !controller->isLoading(); }, 30000));
    EXPECT_TRUE(browser->errorLayer()->isVisible());
    EXPECT_EQ(browser->errorText()->text(), *controller->loadError());
    EXPECT_EQ(browser->errorText()->textFormat(), Qt::PlainText);
    EXPECT_EQ(browser->tryAgainButton()->text(), QStringLiteral("Try Again"));
    saveWidgetPictures(*view, QStringLiteral("stage-load-error"));

    // The server comes up at that port: Try Again loads the page.
    pages.server.reset();
    PageServer later;
    later.pages.insert(QStringLiteral("/"), "<title>Back</title>");
    // It must be the same port, since Try Again goes back to the address that failed. The title
    // "Back" can then only come from this new server.
    ASSERT_TRUE(later.listen(port));
    QTest::mouseClick(browser->tryAgainButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return controller->pageTitle() == QStringLiteral("Back"); }, 30000));
    EXPECT_FALSE(browser->errorLayer()->isVisible());
}

TEST_F(StageViewTest, CloseThePanelClosesTheStageOnce)
{
    WebController& page = putPage(QStringLiteral("/a"));
    stage.setReason(QStringLiteral("Look"));
    ASSERT_TRUE(waitUntil([&] { return settled(page); }));
    EXPECT_EQ(view->toolbar()->closeButton()->toolTip(), QStringLiteral("Close the panel"));
    // Created after the reason and the page are in place, so it counts the close alone. Kind,
    // reason and page all go, yet listeners hear a single change.
    QSignalSpy changes(&stage, &HarnessStage::changed);
    QTest::mouseClick(view->toolbar()->closeButton(), Qt::LeftButton);
    EXPECT_EQ(changes.size(), 1);
    EXPECT_EQ(stage.kind(), HarnessStage::Kind::none);
    EXPECT_EQ(stage.reason(), std::nullopt);
    // From here on `page` must not be used, because the stage has let go of it; the checks below
    // ask the stage instead.
    EXPECT_EQ(stage.browser(), nullptr);
    EXPECT_EQ(view->regions(), QStringList());
    // The last address stays for the phone preview.
    ASSERT_TRUE(stage.lastURL().has_value());
    EXPECT_TRUE(stage.lastURL()->endsWith(QStringLiteral("/a")));
}

TEST_F(StageViewTest, Pictures)
{
    WebController& page = putPage(QStringLiteral("/a"));
    stage.setReason(QStringLiteral("Showing the new landing page the agent just built"));
    ASSERT_TRUE(waitUntil([&] { return settled(page); }));
    for (const int width : {360, 720}) {
        view->resize(width, 420);
        // The page's pale blue ground, drawn.
        ASSERT_TRUE(waitUntil([&] {
            // Painting happens apart from loading, so a settled page may still grab blank, above
            // all after a resize. The view is grabbed again on each try until the colour shows.
            const QImage image = view->grab().toImage();
            // The sample sits in the middle column, 20 pixels above the bottom edge, which is
            // clear of the toolbar, the banner and the page's text.
            const QRgb pixel = image.pixel(image.width() / 2, image.height() - 20);
            // Red may be 225 to 239 and blue 248 or more. A blank white view fails on red, being
            // 23 away, so it is not mistaken for the page.
            return qAbs(qRed(pixel) - 0xe8) < 8 && qAbs(qBlue(pixel) - 0xff) < 8;
        }));
        saveWidgetPictures(*view, QStringLiteral("stage-page-%1").arg(width));
    }
}

} // namespace
