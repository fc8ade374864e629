// A tab's controller over real pages served on a loopback socket: typed
// addresses, title, progress and history, reload after a failure, the user
// agent, scripts, finding text and the zoom that fits the desktop layout.

#include "app/Web/WebController.h"

#include "app/Models/WebPageRules.h"
#include "tests/app/Web/PageServer.h"
#include "tests/support/TestEnvironment.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Runs one controller at a time against a page server and a profile of its own. Qt requires a
// profile to outlive the pages that use it, so the tab is declared after the profile and is also
// reset in TearDown.
struct WebControllerPage : ::testing::Test {
    PageServer pages;
    QWebEngineProfile profile; // off the record
    std::unique_ptr<WebController> tab;

    void SetUp() override
    {
        // The titles are the test data: padding that must be trimmed, a count in brackets that
        // must be read as unread messages, and spaces alone that must count as no title.
        pages.pages.insert(QStringLiteral("/a"), "<title>  First page </title><p>Hello wombat</p>");
        pages.pages.insert(QStringLiteral("/b"), "<title>(3) Inbox - Mail</title><p>Second</p>");
        pages.pages.insert(QStringLiteral("/blank"), "<title>   </title><p>No title</p>");
        ASSERT_TRUE(pages.listen());
    }

    void TearDown() override { tab.reset(); }

    // Replaces the current tab, so a reference returned by an earlier call is no longer valid
    // after the next one.
    WebController& open(const QString& address, bool load = true)
    {
        tab = std::make_unique<WebController>(QUuid::createUuid(), address, &profile, false, load);
        return *tab;
    }

    // A title can arrive before its page has finished loading, so the tests wait for this as well
    // as for the title.
    bool settled() { return tab->progress() == 1.0 && !tab->isLoading(); }

    QString evaluated(const QString& script)
    {
        std::optional<QString> result;
        int calls = 0;
        tab->evaluateJS(script, [&](const QString& text) {
            result = text;
            ++calls;
        });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); })) << script.toStdString();
        EXPECT_EQ(calls, 1);
        return result.value_or(QStringLiteral("<none>"));
    }
};

TEST_F(WebControllerPage, TypedAddressesLoadAndPublishThePage)
{
    WebController& controller = open(QString(), false);
    QStringList committed;
    controller.onAddressCommitted = [&](const QString& address) { committed << address; };
    QSignalSpy changes(&controller, &WebController::changed);
    // An address of spaces is dropped without a commit or a change signal.
    controller.load(QStringLiteral("   "));
    EXPECT_TRUE(committed.isEmpty());
    EXPECT_TRUE(changes.isEmpty());

    // The typed text has no scheme; the controller must show the full http address at once, before
    // anything has loaded.
    controller.load(pages.typed(QStringLiteral("/a")));
    EXPECT_EQ(controller.address(), pages.address(QStringLiteral("/a")));
    EXPECT_FALSE(controller.httpFallback());
    ASSERT_TRUE(waitUntil([&] { return controller.pageTitle() && settled(); }));
    EXPECT_EQ(controller.pageTitle(), QStringLiteral("First page"));
    EXPECT_EQ(controller.progress(), 1.0);
    EXPECT_FALSE(controller.canGoBack());
    EXPECT_EQ(controller.unreadCount(), 0);
    EXPECT_FALSE(controller.loadError());
    EXPECT_EQ(committed.front(), pages.address(QStringLiteral("/a")));
    EXPECT_FALSE(changes.isEmpty());
    // The page was asked for with the one user agent, naming this machine.
    ASSERT_EQ(pages.requestsFor(QStringLiteral("/a")), 1);
    EXPECT_EQ(pages.seen.front().userAgent, WebPageRules::userAgent());
    EXPECT_TRUE(pages.seen.front().userAgent.contains(QStringLiteral("X11; Linux")));

    controller.load(pages.typed(QStringLiteral("/b")));
    // The count of 3 comes from "(3)" at the start of the title, which the title itself keeps.
    // Waiting for it shows that the second page's title has arrived and not just its address.
    ASSERT_TRUE(waitUntil([&] { return controller.canGoBack() && controller.unreadCount() == 3 && settled(); }));
    EXPECT_EQ(controller.pageTitle(), QStringLiteral("(3) Inbox - Mail"));
    controller.goBack();
    ASSERT_TRUE(waitUntil([&] { return controller.canGoForward() && controller.address().endsWith("/a"); }));
    // Going back commits the address again, so it is now the last in the list as well as the
    // first.
    EXPECT_EQ(committed.back(), pages.address(QStringLiteral("/a")));
    controller.goForward();
    ASSERT_TRUE(waitUntil([&] { return controller.address().endsWith("/b") && !controller.canGoForward(); }));

    // A title of spaces is no title.
    controller.load(pages.typed(QStringLiteral("/blank")));
    ASSERT_TRUE(waitUntil([&] { return controller.address().endsWith("/blank") && settled(); }));
    // The title gets a wait of its own, since the one from the page before may still be there when
    // the load settles.
    ASSERT_TRUE(waitUntil([&] { return !controller.pageTitle(); }));
    EXPECT_EQ(controller.unreadCount(), 0);
}

TEST_F(WebControllerPage, ReloadAfterAFailedLoadAsksForTheAddressAgain)
{
    // A port that refuses connections until a server takes it.
    quint16 port = 0;
    {
        // The system picks a free port for the probe, which gives it up at the end of the block.
        // The number is kept, so the first load is refused there and a later server can listen on
        // it.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    WebController& controller = open(QStringLiteral("127.0.0.1:%1/a").arg(port));
    ASSERT_TRUE(waitUntil([&] { return controller.loadError().has_value() && !controller.isLoading(); }));
    // The requested address is kept through the failure, with the http scheme filled in.
    EXPECT_EQ(controller.lastRequestedURL(), QUrl(QStringLiteral("http://127.0.0.1:%1/a").arg(port)));

    PageServer late;
    // Only the pages are copied. The new server keeps its own list of requests, so its counts
    // start at zero.
    late.pages = pages.pages;
    ASSERT_TRUE(late.listen(port));
    controller.reload();
    // Checked without waiting: reload clears the old error when it starts, not when the page
    // arrives. The check after the load shows that no new error took its place.
    EXPECT_FALSE(controller.loadError());
    ASSERT_TRUE(waitUntil([&] { return controller.pageTitle() == QStringLiteral("First page"); }));
    EXPECT_EQ(late.requestsFor(QStringLiteral("/a")), 1);
    EXPECT_FALSE(controller.loadError());

    // A page that loaded reloads itself.
    controller.reload();
    ASSERT_TRUE(waitUntil([&] { return late.requestsFor(QStringLiteral("/a")) == 2; }));
}

TEST_F(WebControllerPage, ScriptsAnswerAsText)
{
    open(pages.typed(QStringLiteral("/a")));
    ASSERT_TRUE(waitUntil([&] { return tab->pageTitle().has_value() && settled(); }));
    // Objects and arrays come back as JSON with the keys in the order the script wrote them, b
    // before a here. Booleans become 1 and 0, and other simple values their plain text.
    EXPECT_EQ(evaluated(QStringLiteral("({b:1,a:2})")), QStringLiteral(R"({"b":1,"a":2})"));
    EXPECT_EQ(evaluated(QStringLiteral("true")), QStringLiteral("1"));
    EXPECT_EQ(evaluated(QStringLiteral("false")), QStringLiteral("0"));
    EXPECT_EQ(evaluated(QStringLiteral("2.5")), QStringLiteral("2.5"));
    EXPECT_EQ(evaluated(QStringLiteral("document.title")), QStringLiteral("First page"));
    EXPECT_EQ(evaluated(QStringLiteral("[1, 'two', null]")), QStringLiteral(R"([1,"two",null])"));
    // Qt treats a null and an empty string as equal, so this accepts either.
    EXPECT_EQ(evaluated(QStringLiteral("undefined")), QString());
    // A script may hold several statements, and the value of the last one is the answer: 4 * 2
    // gives 8.
    EXPECT_EQ(evaluated(QStringLiteral("var n = 4; n * 2")), QStringLiteral("8"));
    const QString thrown = evaluated(QStringLiteral("throw new Error('nope')"));
    EXPECT_TRUE(thrown.startsWith(QStringLiteral("error: "))) << thrown.toStdString();
    EXPECT_TRUE(thrown.contains(QStringLiteral("nope")));
    // A script that cannot even be parsed must be answered with the same prefix as one that
    // throws, instead of being left without an answer.
    EXPECT_TRUE(evaluated(QStringLiteral("this is not JavaScript")).startsWith(QStringLiteral("error: ")));
}

TEST_F(WebControllerPage, ScriptsRunWherePagesForbidEval)
{
    pages.pages.insert(QStringLiteral("/strict"), "<title>Strict</title><p>Locked down</p>");
    // The policy lists script sources without 'unsafe-eval', which makes the browser refuse eval
    // in this page. The controller's own scripts must give the same results here as on an open
    // page.
    pages.headers.insert(QStringLiteral("/strict"), {{"Content-Security-Policy", "script-src 'self'"}});
    open(pages.typed(QStringLiteral("/strict")));
    ASSERT_TRUE(waitUntil([&] { return tab->pageTitle() == QStringLiteral("Strict") && settled(); }));
    // The page does refuse eval: a script that calls it gets no value.
    EXPECT_NE(evaluated(QStringLiteral("(0, eval)('1')")), QStringLiteral("1"));
    EXPECT_EQ(evaluated(QStringLiteral("document.title")), QStringLiteral("Strict"));
    EXPECT_EQ(evaluated(QStringLiteral("true")), QStringLiteral("1"));
    EXPECT_EQ(evaluated(QStringLiteral("({a:1})")), QStringLiteral(R"({"a":1})"));
}

TEST_F(WebControllerPage, FindingTextReportsAMatch)
{
    open(pages.typed(QStringLiteral("/a")));
    ASSERT_TRUE(waitUntil([&] { return tab->pageTitle().has_value() && settled(); }));
    // The page has the word in lower case, so a match shows that the search ignores case.
    tab->find(QStringLiteral("WOMBAT"));
    ASSERT_TRUE(waitUntil([&] { return tab->findMatched().has_value(); }));
    EXPECT_EQ(tab->findMatched(), true);
    tab->find(QStringLiteral("zzz"), false);
    // Waits for false itself and not just for a value, because the true from the search before may
    // still be standing. An empty optional does not equal false either.
    ASSERT_TRUE(waitUntil([&] { return tab->findMatched() == false; }));
    tab->find(QString());
    // An empty search removes the result at once. This checks that no value is held; an optional
    // holding false would fail here.
    EXPECT_FALSE(tab->findMatched());
}

// A script still running as its tab closes is answered with nothing while the tab is whole: the page
// answers it as it ends, inside the view's destruction, and a caller reading the tab then crashed.
TEST_F(WebControllerPage, AScriptStillRunningAsItsTabClosesIsAnsweredWhileTheTabIsWhole)
{
    open(pages.typed(QStringLiteral("/a")));
    ASSERT_TRUE(waitUntil([&] { return tab->pageTitle().has_value() && settled(); }));
    // The callbacks need their own way to the controller, since reset empties the unique_ptr
    // before it deletes the object. A QPointer turns null once the QObject part is destroyed, so
    // reading through it works only while the controller is still there.
    const QPointer<WebController> guarded = tab.get();
    QStringList answers;
    QStringList addresses;
    tab->evaluateJS(QStringLiteral("document.title"), [&](const QString& text) {
        answers << text;
        addresses << guarded->webView()->url().toString(QUrl::FullyEncoded);
        // A caller asking again as the tab closes is answered at once.
        guarded->evaluateJS(QStringLiteral("1"), [&](const QString& again) {
            answers << again;
            addresses << guarded->webView()->url().toString(QUrl::FullyEncoded);
        });
    });
    // No event loop runs between the request and this line, so the script is still open. Both
    // callbacks have to run inside this call, as the lists are compared right after it.
    tab.reset();
    // One empty answer is for the running script and one for the request made from within its
    // callback. The addresses below show that the view could still be read both times.
    EXPECT_EQ(answers, QStringList({QString(), QString()}));
    EXPECT_EQ(addresses, QStringList({pages.address(QStringLiteral("/a")), pages.address(QStringLiteral("/a"))}));
}

TEST_F(WebControllerPage, TheDesktopLayoutIsScaledIntoThePane)
{
    WebController& controller = open(QString(), false);
    // A new tab is 800 points wide until its pane says otherwise.
    EXPECT_DOUBLE_EQ(controller.pageZoom(), 800.0 / 1440.0);
    struct Step {
        double width;
        double zoom;
    };
    // The zoom is the width divided by 1440, held between 0.2 and 1. So 720 gives 0.5, 200 would
    // give about 0.14 and is raised to 0.2, and 2000 would give about 1.39 and is cut to 1.
    for (const Step& step : {Step {720, 0.5}, Step {200, 0.2}, Step {2000, 1.0}, Step {1440.4, 1.0}}) {
        controller.updatePaneWidth(step.width);
        EXPECT_DOUBLE_EQ(controller.pageZoom(), step.zoom) << step.width;
    }
    // The engine is given at least a quarter.
    controller.updatePaneWidth(200);
    // The controller reports 0.2 while the view gets 0.25, the smallest zoom factor Qt WebEngine
    // accepts, so the two values differ for narrow panes.
    EXPECT_DOUBLE_EQ(controller.webView()->zoomFactor(), 0.25);
    // Half a point is no change.
    controller.updatePaneWidth(720);
    QSignalSpy changes(&controller, &WebController::changed);
    controller.updatePaneWidth(720.5);
    // A width of zero is ignored as well, so the zoom stays at the 0.5 that 720 gave.
    controller.updatePaneWidth(0);
    EXPECT_TRUE(changes.isEmpty());
    EXPECT_DOUBLE_EQ(controller.pageZoom(), 0.5);

    // A zoom set by hand ends the fitting to the desktop layout and has its own range, 0.1 to 3. A
    // step of 0.1 up from 3 changes nothing.
    controller.setPageZoom(3.0);
    controller.zoom(0.1);
    EXPECT_FALSE(controller.fitsDesktop());
    EXPECT_DOUBLE_EQ(controller.pageZoom(), 3.0);
    EXPECT_DOUBLE_EQ(controller.webView()->zoomFactor(), 3.0);
    // Fitting is switched on again so that the lower end, too, is seen to switch it off.
    controller.setFitsDesktop(true);
    controller.apply();
    // The step below 0.1 is held at 0.1, and the view again gets its minimum of 0.25.
    controller.setPageZoom(0.1);
    controller.zoom(-0.1);
    EXPECT_FALSE(controller.fitsDesktop());
    EXPECT_DOUBLE_EQ(controller.pageZoom(), 0.1);
    EXPECT_DOUBLE_EQ(controller.webView()->zoomFactor(), 0.25);
    // Without the desktop layout the pane's width leaves the zoom alone.
    controller.updatePaneWidth(1000);
    // Were the desktop layout still fitted, a width of 1000 would have given about 0.69.
    EXPECT_DOUBLE_EQ(controller.pageZoom(), 0.1);
}

} // namespace
