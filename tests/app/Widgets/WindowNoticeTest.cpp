// The notice across the top of a window: it takes its own room below the menu
// bar, so nothing of the window lies under it, and gives it back when closed.

#include "app/Widgets/WindowNotice.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace mirovanti;

TEST(WindowNotice, TakesItsOwnRoomAboveTheContentAndGivesItBackWhenClosed)
{
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("File"));
    auto* content = new QWidget;
    (new QVBoxLayout(content))->addWidget(new QLabel(QStringLiteral("content")));
    window.setCentralWidget(content);
    window.resize(860, 539);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto contentLabel = [&] { return content->findChild<QLabel*>(); };
    const int contentTop = contentLabel()->mapTo(&window, QPoint()).y();
    QPointer<WindowNotice> notice = new WindowNotice(QStringLiteral("Secrets are kept only until you quit"),
        QStringLiteral("No Secret Service answers, so paired phones are kept only until you quit."), window);
    ASSERT_TRUE(test::waitUntil([&] { return notice->isVisible(); }));
    EXPECT_EQ(notice->title(), QStringLiteral("Secrets are kept only until you quit"));
    const auto noticeRect = [&] { return QRect(notice->mapTo(&window, QPoint()), notice->size()); };
    for (const auto& [width, height] : { std::pair { 860, 539 }, { 600, 400 } }) {
        window.resize(width, height);
        // Below the menu bar, and the content below it: no control of the window lies under the notice.
        ASSERT_TRUE(test::waitUntil([&] {
            return noticeRect().right() < window.width() && contentLabel()->mapTo(&window, QPoint()).y() > noticeRect().bottom();
        })) << "notice " << noticeRect().top() << "–" << noticeRect().bottom() << ", content at "
            << contentLabel()->mapTo(&window, QPoint()).y();
        EXPECT_GE(noticeRect().left(), 0);
        EXPECT_GT(noticeRect().top(), window.menuBar()->geometry().bottom());
        test::saveWidgetPictures(window, QStringLiteral("window-notice-%1").arg(width));
    }

    auto* close = notice->findChild<QAbstractButton*>(QStringLiteral("windowNoticeClose"));
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return notice.isNull() || !notice->isVisible(); }));
    EXPECT_TRUE(test::waitUntil([&] { return contentLabel()->mapTo(&window, QPoint()).y() == contentTop; }))
        << "the content takes back the notice's room";
}
