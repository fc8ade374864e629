// While an agent drives a page, the keyboard stays where the person left it:
// taken back from the page at once and 0.7 s later, unless the person
// pressed a key meanwhile; focus that was in a page is left alone.

#include "app/Web/BrowserKeyboardKeeping.h"

#include "app/Web/WebController.h"
#include "tests/app/Web/PageServer.h"
#include "tests/support/TestEnvironment.h"

#include <QLineEdit>
#include <QPromise>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Drives a real page through BrowserBridge::keepingKeyboardWhereItWas and checks which widget
// holds the focus afterwards. The fixture puts a line edit and the page's view in one active
// window, so that focus can pass between them. command() moves the focus into the page while the
// wrapped command runs, and lateCheck() then watches the BrowserKeyboardActivity object, whose
// destruction tells the tests that the later check is over.
struct BrowserKeyboardKeepingTest : ::testing::Test {
    PageServer pages;
    QWebEngineProfile profile;
    std::unique_ptr<WebController> page;
    std::unique_ptr<QWidget> window;
    QLineEdit* message = nullptr;

    void SetUp() override
    {
        pages.pages.insert("/form", "<title>Form</title><input id=f>");
        ASSERT_TRUE(pages.listen());
        page = std::make_unique<WebController>(QUuid::createUuid(), pages.address("/form"), &profile, false, true);
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        message = new QLineEdit;
        layout->addWidget(message);
        layout->addWidget(page->webView());
        window->resize(500, 400);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // The focus proxy is the widget inside the view that really takes the keys. pageWidget()
        // returns it and the tests dereference it unchecked, so a finished load alone is not
        // enough to start.
        ASSERT_TRUE(waitUntil([&] { return !page->isLoading() && page->webView()->focusProxy(); }));
    }

    void TearDown() override
    {
        // The layout made the view a child of the window, so window.reset() would delete it while
        // the controller still exists.
        page->webView()->setParent(nullptr);
        window.reset();
        page.reset();
    }

    QWidget* pageWidget() { return page->webView()->focusProxy(); }

    // A command during which the page takes the focus.
    QFuture<Json> command()
    {
        return BrowserBridge::keepingKeyboardWhereItWas([this] {
            pageWidget()->setFocus();
            return QtFuture::makeReadyFuture(Json {{"ok", true}});
        });
    }

    QSignalSpy* lateCheck()
    {
        // Call this after the command has finished and before its late check ends, because the
        // object is looked up among the application's children. With none there the result is
        // null; otherwise the caller owns the spy.
        auto* activity = qApp->findChild<BrowserKeyboardActivity*>();
        return activity ? new QSignalSpy(activity, &QObject::destroyed) : nullptr;
    }
};

} // namespace

TEST_F(BrowserKeyboardKeepingTest, FocusInTheMessageBoxComesBackAtOnceAndLater)
{
    message->setFocus();
    ASSERT_TRUE(waitUntil([&] { return message->hasFocus(); }));
    QFuture<Json> answer = command();
    ASSERT_TRUE(waitUntil([&] { return answer.isFinished(); }));
    EXPECT_EQ(answer.result(), Json({{"ok", true}}));
    EXPECT_TRUE(message->hasFocus());
    // The page focuses its field a moment later, as a loading page does.
    std::unique_ptr<QSignalSpy> done(lateCheck());
    ASSERT_TRUE(done);
    // No key is pressed after this second move, so the late check has to bring the focus back.
    pageWidget()->setFocus();
    EXPECT_TRUE(done->wait(5000));
    EXPECT_TRUE(message->hasFocus());
}

TEST_F(BrowserKeyboardKeepingTest, AKeyPressedMeanwhileWins)
{
    message->setFocus();
    ASSERT_TRUE(waitUntil([&] { return message->hasFocus(); }));
    QFuture<Json> answer = command();
    ASSERT_TRUE(waitUntil([&] { return answer.isFinished(); }));
    std::unique_ptr<QSignalSpy> done(lateCheck());
    ASSERT_TRUE(done);
    pageWidget()->setFocus();
    // This key press is the one difference from the test above, and it turns the outcome round:
    // the page keeps the focus.
    QTest::keyClick(pageWidget(), Qt::Key_A);
    EXPECT_TRUE(done->wait(5000));
    EXPECT_TRUE(pageWidget()->hasFocus());
}

TEST_F(BrowserKeyboardKeepingTest, FocusThatWasInAPageIsLeftAlone)
{
    pageWidget()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return pageWidget()->hasFocus(); }));
    // The roles are swapped here: focus starts in the page and the command moves it to the message
    // box, where it must stay.
    QFuture<Json> answer = BrowserBridge::keepingKeyboardWhereItWas([this] {
        message->setFocus();
        return QtFuture::makeReadyFuture(Json::object());
    });
    ASSERT_TRUE(waitUntil([&] { return answer.isFinished(); }));
    // With no activity object there is no late check pending that could still move the focus.
    EXPECT_EQ(qApp->findChild<BrowserKeyboardActivity*>(), nullptr);
    EXPECT_TRUE(message->hasFocus());
    EXPECT_TRUE(BrowserBridge::isPage(pageWidget()));
    EXPECT_FALSE(BrowserBridge::isPage(message));
}
