// The studio's share button and its popover over a real share controller and
// a loopback share service, driven by clicks: every state they show, copying
// the link, and pictures.
#include "app/Views/DesignStudio/DesignShareButton.h"

#include "app/Design/DesignShareController.h"
#include "app/Views/DesignStudio/DesignSharePopover.h"
#include "core/Design/DesignFiles.h"
#include "tests/support/DesignShareStandIn.h"
#include "tests/support/MemoryKeychain.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;
using namespace std::chrono_literals;
using Phase = DesignShareController::Phase;

namespace {

// Clicks a real share button and reads back the popover's texts, the dot and the tool tip while a
// loopback service answers the controller. The service's hold flags park a request so that a
// passing state such as "Creating link…" can be seen, and release() lets it go on. A flag has to
// be set before the request it should catch. gtest builds the fixture anew for a test, so the
// design folder, the share records and the keychain start out empty.
class DesignShareButtonTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    QString root = QDir(folder.path()).filePath(QStringLiteral("design"));
    DesignShareStandIn service;
    QNetworkAccessManager network;
    // The root, the service and the network must stay declared above this member, since its
    // initializer reads them. The share records go beside the design folder and not into it, so
    // what the store writes is not among the design's own files.
    DesignShareController controller {root, DesignShareClient(QUrl(service.origin()), &network),
                                      DesignShareStore(folder.path() + QStringLiteral("/shares"),
                                                       KeychainStore(std::make_shared<MemoryKeychain>(), false)),
                                      1h};
    QWidget toolbar;
    // Owned by the toolbar as its child widget. The toolbar is declared after the controller and
    // so destroyed before it, which takes the button away while its controller still exists.
    DesignShareButton* button = nullptr;

    void SetUp() override
    {
        DesignFiles(root).write("{}", QStringLiteral("theme.json"));
        DesignFiles(root).write("export default () => <div/>;\n", QStringLiteral("artboards/home.tsx"));
        button = new DesignShareButton(controller, &toolbar);
        toolbar.resize(200, 40);
        toolbar.show();
        // A fatal failure here makes gtest skip the test body, so no click goes to a window that
        // is not on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&toolbar));
    }
    // Clicks just when there is no popover yet, because a click on the button of an open popover
    // closes it. The wait's outcome is not checked: after a timeout this returns what the button
    // has, which may be null.
    DesignSharePopover* open()
    {
        if (!button->popover())
            QTest::mouseClick(button, Qt::LeftButton);
        waitUntil([&] { return button->popover() && button->popover()->isVisible(); });
        return button->popover();
    }
    // Compares whole entries, not parts of them: "Updates automatically" does not match an entry
    // "Updates automatically · 9:05".
    static bool has(DesignSharePopover* popover, const QString& text) { return popover->texts().contains(text); }
};

} // namespace

TEST_F(DesignShareButtonTest, NotSharedOffersTheExplanationAndCreateLink)
{
    // isVisibleTo() asks whether the dot would show once the button does, so the answer does not
    // depend on the state of the window.
    EXPECT_FALSE(button->dot()->isVisibleTo(button));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Share a public preview link"));
    DesignSharePopover* popover = open();
    ASSERT_NE(popover, nullptr);
    EXPECT_TRUE(has(popover, QStringLiteral("Share preview")));
    EXPECT_TRUE(has(popover, QStringLiteral("Anyone with the link can view this design's preview — no account needed. "
                                            "It updates by itself as you save.")));
    EXPECT_TRUE(has(popover, QStringLiteral("Create link")));
    EXPECT_TRUE(popover->createButton()->isEnabled());
    EXPECT_EQ(popover->width(), DesignSharePopover::fixedWidth);
    saveWidgetPictures(*popover, QStringLiteral("design-share-popover-unshared"));

    // A second click closes it.
    QTest::mouseClick(button, Qt::LeftButton);
    // Read right after the click with no wait: the button must let go of its popover while it
    // handles the click.
    EXPECT_EQ(button->popover(), nullptr);
}

TEST_F(DesignShareButtonTest, CreatingALinkShowsItsProgressThenTheLiveLink)
{
    // Set before the click, or the answer could arrive before the progress text is seen.
    service.holdCreate = true;
    DesignSharePopover* popover = open();
    const int unsharedHeight = popover->height();
    QTest::mouseClick(popover->createButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return has(popover, QStringLiteral("Creating link…")); }));
    EXPECT_FALSE(popover->createButton()->isEnabled());
    EXPECT_FALSE(button->dot()->isVisibleTo(button));

    service.release();
    service.holdBundles = true; // before the upload's put can arrive
    ASSERT_TRUE(waitUntil([&] { return controller.phase() == Phase::uploading; }));
    ASSERT_TRUE(waitUntil([&] { return has(popover, QStringLiteral("Uploading…")); }));
    EXPECT_TRUE(has(popover, QStringLiteral("https://share.example/abc")));
    EXPECT_FALSE(has(popover, QStringLiteral("Updates automatically")));
    // One held request means the upload has reached the service, so the release that follows has
    // something to let go.
    ASSERT_TRUE(waitUntil([&] { return service.heldCount() == 1; }));
    service.release();

    ASSERT_TRUE(waitUntil([&] { return controller.phase() == Phase::live; }));
    ASSERT_TRUE(controller.record()->lastUploadAt);
    // The time of day in hours and minutes, no date and no seconds.
    const QString minute = controller.record()->lastUploadAt->toLocalTime().toString(QStringLiteral(":mm"));
    // filter() keeps the entries that contain the text, and the size check makes sure that one
    // status line is there before it is indexed.
    const QStringList status = popover->texts().filter(QStringLiteral("Updates automatically · "));
    ASSERT_EQ(status.size(), 1) << popover->texts().join(" | ").toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Updates automatically · \\d{1,2}") + minute + QStringLiteral("( [AP]M)?$"))
                    .match(status[0])
                    .hasMatch())
        << status[0].toStdString();
    EXPECT_TRUE(button->dot()->isVisibleTo(button));
    EXPECT_EQ(button->dot()->accessibleName(), QStringLiteral("Shared"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Shared · updates automatically"));
    EXPECT_GT(popover->height(), unsharedHeight) << "the popover takes the size of what it shows";
    saveWidgetPictures(*popover, QStringLiteral("design-share-popover-live"));
}

TEST_F(DesignShareButtonTest, CopyPutsTheLinkOnTheClipboardAndSaysCopiedForAWhile)
{
    // Shares through the controller, without the popover, so the popover opens on a link that is
    // already there.
    QFuture<void> shared = controller.share();
    ASSERT_TRUE(waitUntil([&] { return shared.isFinished(); }));
    DesignSharePopover* popover = open();
    // Another text goes on the clipboard first, so a link left from earlier cannot make the check
    // pass.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::mouseClick(popover->copyButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("https://share.example/abc"));
    EXPECT_EQ(popover->copyButton()->text(), QStringLiteral("Copied"));
    ASSERT_TRUE(waitUntil([&] { return popover->copyButton()->text() == QStringLiteral("Copy"); }));
}

TEST_F(DesignShareButtonTest, SkippedImagesFailuresAndStoppingShowInThePopover)
{
    DesignFiles(root).write("", QStringLiteral("assets/a.png"));
    DesignFiles(root).write("", QStringLiteral("assets/b.png"));
    QFuture<void> shared = controller.share();
    ASSERT_TRUE(waitUntil([&] { return shared.isFinished(); }));
    DesignSharePopover* popover = open();
    // The line gives bare file names without their assets folder, joined by commas.
    EXPECT_TRUE(has(popover, QStringLiteral("Not shared (over 10 MB or too many): a.png, b.png")));

    // The reply is set before the click. The "error" value of its body is what the popover puts
    // after "Could not stop sharing: ", and the hold keeps "Stopping…" on screen long enough to be
    // seen.
    service.remove = {500, R"({"error":"busy"})"};
    service.holdRemove = true;
    QTest::mouseClick(popover->stopButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return has(popover, QStringLiteral("Stopping…")); }));
    EXPECT_FALSE(popover->stopButton()->isEnabled());
    service.release();
    ASSERT_TRUE(waitUntil([&] { return has(popover, QStringLiteral("Could not stop sharing: busy")); }));
    // After a refused stop the design is still shared, so the dot stays and the button can be
    // clicked for another try.
    EXPECT_TRUE(popover->stopButton()->isEnabled());
    EXPECT_TRUE(button->dot()->isVisibleTo(button));
    saveWidgetPictures(*popover, QStringLiteral("design-share-popover-failure"));

    service.remove = {200, "{}"};
    QTest::mouseClick(popover->stopButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return has(popover, QStringLiteral("Create link")); }));
    // The successful stop must also clear the message of the failed one.
    EXPECT_FALSE(has(popover, QStringLiteral("Could not stop sharing: busy")));
    EXPECT_FALSE(button->dot()->isVisibleTo(button));
}

TEST_F(DesignShareButtonTest, ThePopoverStaysInsideTheWindowWhenTheButtonIsAtItsRightEdge)
{
    // A window narrower than the screen, so only the window can hold the popover back.
    toolbar.move(0, 0);
    // The popover has 40 pixels of play in this window, and the button ends 8 pixels from its
    // right edge, so a popover starting at the button's left would stick out.
    toolbar.resize(DesignSharePopover::fixedWidth + 40, 40);
    button->move(toolbar.width() - button->sizeHint().width() - 8, 8);
    DesignSharePopover* popover = open();
    ASSERT_NE(popover, nullptr);
    // The popover may sit inside another top-level widget, so the outermost one is measured, in
    // screen coordinates like the toolbar.
    const QWidget* shown = popover->window();
    const QRect window(toolbar.mapToGlobal(QPoint(0, 0)), toolbar.size());
    const QRect panel(shown->mapToGlobal(QPoint(0, 0)), shown->size());
    EXPECT_LE(panel.right(), window.right()) << panel.right() << " past " << window.right();
    EXPECT_GE(panel.left(), window.left());
    // QRect::bottom() is the last row inside the button, and one more row of overlap is allowed.
    // For a button at 100 that is 24 high, bottom() is 123, so the panel may start at 123 or lower
    // down.
    EXPECT_GT(panel.top(), QRect(button->mapToGlobal(QPoint(0, 0)), button->size()).bottom() - 1) << "still under the button";
}
