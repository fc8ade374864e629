// The notice laid over a window: it follows the window's width, stays below
// the menu bar and goes when the person clicks Close.

#include "app/Widgets/WindowNotice.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;

TEST(WindowNotice, FollowsTheWindowAndGoesWhenClosed)
{
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("File"));
    window.setCentralWidget(new QLabel(QStringLiteral("content")));
    window.resize(860, 539);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QPointer<WindowNotice> notice = new WindowNotice(QStringLiteral("Secrets are kept only until you quit"),
        QStringLiteral("No Secret Service answers, so paired phones are kept only until you quit."), window);
    ASSERT_TRUE(test::waitUntil([&] { return notice->isVisible(); }));
    EXPECT_GE(notice->y(), window.centralWidget()->y());
    EXPECT_LE(notice->geometry().right(), window.width());
    EXPECT_EQ(notice->title(), QStringLiteral("Secrets are kept only until you quit"));
    for (const auto& [width, height] : { std::pair { 860, 539 }, { 600, 400 } }) {
        window.resize(width, height);
        ASSERT_TRUE(test::waitUntil([&] { return notice->geometry().right() < window.width(); }));
        EXPECT_GE(notice->x(), 0);
        test::saveWidgetPictures(window, QStringLiteral("window-notice-%1").arg(width));
    }

    auto* close = notice->findChild<QAbstractButton*>(QStringLiteral("windowNoticeClose"));
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return notice.isNull() || !notice->isVisible(); }));
}
