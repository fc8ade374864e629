/*
 * Checks how the window around a watched widget decides the one active() flag of a
 * BrainWindowActivity. The tests activate, cover, minimise, hide and close real windows and then
 * let the event loop run, because the flag changes on a later turn. The last test moves the
 * watched widget between windows and checks the window being followed and the number of
 * connections.
 */
#include "app/Views/Brain/BrainWindowActivity.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Runs the event loop until the flag has the expected value and gives false on a timeout, so the
// caller picks between EXPECT and ASSERT.
bool activeSoon(const BrainWindowActivity& activity, bool expected)
{
    return QTest::qWaitFor([&] { return activity.active() == expected; }, test::eventTimeoutMs);
}

void showActive(QWidget& window)
{
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
    window.activateWindow();
    (void)QTest::qWaitForWindowActive(&window);
}

} // namespace

TEST(BrainWindowActivity, FollowsTheWindowBeingTheOneInFront)
{
    QWidget window;
    // The window owns this widget. The activity is declared after the window and so ends first,
    // while the widget still exists.
    auto* watched = new QWidget(&window);
    window.resize(300, 200);
    showActive(window);
    BrainWindowActivity activity(watched);
    // Every write waits for the event loop.
    EXPECT_FALSE(activity.active());
    ASSERT_TRUE(activeSoon(activity, true));

    // Another window of the application comes to the front.
    QWidget other;
    other.resize(100, 100);
    showActive(other);
    EXPECT_TRUE(activeSoon(activity, false));
    showActive(window);
    ASSERT_TRUE(activeSoon(activity, true));

    // The window in front closes and focus goes nowhere: the window, still
    // shown, is not the one in front.
    QWidget last;
    last.resize(100, 100);
    showActive(last);
    ASSERT_TRUE(activeSoon(activity, false));
    last.close();
    ASSERT_TRUE(QTest::qWaitFor([] { return QGuiApplication::focusWindow() == nullptr; }, test::eventTimeoutMs));
    // One more turn lets a write that is still queued land before the flag is read.
    QApplication::processEvents();
    EXPECT_FALSE(activity.active());
}

TEST(BrainWindowActivity, MinimisingOrHidingTheWindowMakesItInactive)
{
    QWidget window;
    auto* watched = new QWidget(&window);
    window.resize(300, 200);
    showActive(window);
    BrainWindowActivity activity(watched);
    ASSERT_TRUE(activeSoon(activity, true));
    window.showMinimized();
    EXPECT_TRUE(activeSoon(activity, false));
    window.showNormal();
    window.activateWindow();
    ASSERT_TRUE(activeSoon(activity, true));
    window.hide();
    EXPECT_TRUE(activeSoon(activity, false));
}

TEST(BrainWindowActivity, ReparentingKeepsOneSetOfConnections)
{
    QWidget first;
    QWidget second;
    first.resize(200, 200);
    second.resize(200, 200);
    showActive(first);
    showActive(second);
    auto* watched = new QWidget(&first);
    BrainWindowActivity activity(watched);
    const int connections = activity.connectionCount();
    // The widget starts in the first window, so beginning with the second makes each step a real
    // change of window.
    for (QWidget* parent : {&second, &first, &second}) {
        watched->setParent(parent);
        // QWidget::setParent() hides the widget, so it has to be shown again each time.
        watched->show();
        QApplication::processEvents();
        EXPECT_EQ(activity.window(), parent->windowHandle());
        EXPECT_EQ(activity.connectionCount(), connections);
    }
    // It now follows the second window, which is in front.
    showActive(second);
    EXPECT_TRUE(activeSoon(activity, true));
    showActive(first);
    EXPECT_TRUE(activeSoon(activity, false));
}
