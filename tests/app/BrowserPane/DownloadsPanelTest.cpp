// The downloads popover's list: newest first, each outcome in words, "Clear"
// only for finished items, and the row's own actions.

#include "app/Views/BrowserPane/DownloadsPanel.h"

#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Visibility is asked relative to the panel, so a label that is hidden drops out while one merely
// scrolled out of sight still counts. The texts keep the order in which findChildren meets the
// labels, which the newest-first check depends on.
QStringList shownTexts(const QWidget& panel)
{
    QStringList texts;
    for (const QLabel* label : panel.findChildren<QLabel*>())
        if (label->isVisibleTo(&panel))
            texts << label->text();
    return texts;
}

QLabel* titled(const QWidget& panel, const QString& text)
{
    for (QLabel* label : panel.findChildren<QLabel*>())
        if (label->text() == text && label->isVisibleTo(&panel))
            return label;
    return nullptr;
}

// Whether a person sees the label: some of it lies inside the scrolled area.
bool onScreen(const QLabel* label)
{
    return !label->visibleRegion().isEmpty();
}

// Matches the written text or the accessible name, so buttons that show only a symbol are found
// too. With several rows the first match is returned, and null means that no such button is shown.
QAbstractButton* shownButton(const QWidget& panel, const QString& name)
{
    for (QAbstractButton* button : panel.findChildren<QAbstractButton*>())
        if (button->isVisibleTo(&panel) && (button->text() == name || button->accessibleName() == name))
            return button;
    return nullptr;
}

// Each call makes a fresh id, so two items with the same title would still be separate entries in
// the store. The last field is the destination, the path that the open action receives.
DownloadItem item(const QString& title)
{
    return {QUuid::createUuid(), title, QStringLiteral("https://files.test/") + title, QStringLiteral("/tmp/nowhere/") + title};
}

// The store and the list of opened paths are declared before the panel, so they exist when it is
// built and outlive it when the members are destroyed in reverse order.
struct DownloadsPanelTest : ::testing::Test {
    DownloadsStore store;
    QStringList opened;
    // Opening a row only notes its path, so no program is started. The second action does nothing
    // here.
    DownloadsPanel panel {store, {[this](const QString& path) { opened << path; }, [](const QString&) {}}};
    int stops = 0;

    // The panel has to be on screen: a hidden widget has an empty visible region, and onScreen
    // would then be false for every label.
    void SetUp() override { panel.show(); }
};

TEST_F(DownloadsPanelTest, AnEmptyListSaysSo)
{
    EXPECT_TRUE(shownTexts(panel).contains(QStringLiteral("No downloads")));
    EXPECT_EQ(shownButton(panel, QStringLiteral("Clear")), nullptr);
}

TEST_F(DownloadsPanelTest, RowsShowTheirOutcomeNewestFirst)
{
    const DownloadItem first = item(QStringLiteral("first.zip"));
    const DownloadItem failed = item(QStringLiteral("failed.bin"));
    const DownloadItem cancelled = item(QStringLiteral("cancelled.iso"));
    const DownloadItem later = item(QStringLiteral("later.pdf"));
    store.add(first, [this] { ++stops; });
    // One running download is not enough to bring up "Clear".
    EXPECT_EQ(shownButton(panel, QStringLiteral("Clear")), nullptr);
    store.add(failed, [] {});
    store.add(cancelled, [] {});
    store.add(later, [] {});
    // 1200000 bytes read as "1.2 MB" below, so sizes are counted in millions of bytes, not in
    // steps of 1024.
    store.update(first.id, 1, 1200000, 1200000);
    store.complete(first.id);
    store.fail(failed.id);
    store.cancel(cancelled.id);
    // Posted events run first, so the labels read next reflect all the store calls above.
    QApplication::processEvents();
    const QStringList texts = shownTexts(panel);
    EXPECT_LT(texts.indexOf(QStringLiteral("later.pdf")), texts.indexOf(QStringLiteral("first.zip")));
    EXPECT_TRUE(texts.contains(QStringLiteral("1.2 MB"))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Couldn't download")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Canceled")));
    QAbstractButton* open = shownButton(panel, QStringLiteral("Open"));
    ASSERT_NE(open, nullptr);
    QTest::mouseClick(open, Qt::LeftButton);
    // first.zip is the one completed item, so its destination is the path that must arrive.
    EXPECT_EQ(opened, QStringList {first.destination});

    // "Clear" keeps the running one only.
    QTest::mouseClick(shownButton(panel, QStringLiteral("Clear")), Qt::LeftButton);
    QApplication::processEvents();
    // A fatal check, because the next line indexes the list.
    ASSERT_EQ(store.items().size(), 1);
    EXPECT_EQ(store.items()[0].id, later.id);
    EXPECT_EQ(shownButton(panel, QStringLiteral("Clear")), nullptr);
}

TEST_F(DownloadsPanelTest, StoppingAndRemovingARunningDownload)
{
    const DownloadItem a = item(QStringLiteral("a.zip"));
    const DownloadItem b = item(QStringLiteral("b.zip"));
    // Each download has its own counter, so a stop that reached the wrong one would show.
    int stoppedB = 0;
    store.add(a, [this] { ++stops; });
    store.add(b, [&] { ++stoppedB; });
    QApplication::processEvents();
    // The stop button of the first row (b, the newer) cancels it.
    QTest::mouseClick(shownButton(panel, QStringLiteral("Stop downloading")), Qt::LeftButton);
    QApplication::processEvents();
    // The store runs the stop function it was given with add, exactly once for the cancel.
    EXPECT_EQ(stoppedB, 1);
    EXPECT_TRUE(shownTexts(panel).contains(QStringLiteral("Canceled")));
    // "Remove" on a running item stops it and drops its row at once.
    store.remove(a.id);
    QApplication::processEvents();
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(shownTexts(panel).contains(QStringLiteral("a.zip")));
}

TEST_F(DownloadsPanelTest, MoreRowsThanFitScrollWithoutIndicators)
{
    const DownloadItem runningFirst = item(QStringLiteral("running.iso"));
    // Added before the twelve finished files, so with the newest on top it ends up last of
    // thirteen rows.
    store.add(runningFirst, [] {});
    for (int index = 0; index < 12; ++index) {
        const DownloadItem download = item(QStringLiteral("file-%1.zip").arg(index));
        store.add(download, [] {});
        store.complete(download.id);
    }
    QApplication::processEvents();
    QScrollArea* scroll = nullptr;
    for (QScrollArea* area : panel.findChildren<QScrollArea*>())
        if (area->isVisibleTo(&panel))
            scroll = area;
    ASSERT_NE(scroll, nullptr);
    // The list stops growing at 300 pixels, and everything around it may take at most 100 more.
    EXPECT_EQ(scroll->height(), 300);
    EXPECT_LE(panel.height(), 300 + 100);
    // Only the bars are hidden. Their values still carry the scroll position, which the loop below
    // reads.
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    // The newest is on screen, the oldest below the fold.
    QLabel* newest = titled(panel, QStringLiteral("file-11.zip"));
    QLabel* oldest = titled(panel, QStringLiteral("running.iso"));
    ASSERT_TRUE(newest && oldest);
    EXPECT_TRUE(onScreen(newest));
    EXPECT_FALSE(onScreen(oldest));

    // The wheel over the rows scrolls the list to its end.
    QScrollBar* bar = scroll->verticalScrollBar();
    // The turn limit ends the loop even if the wheel moves nothing, so a list that does not scroll
    // fails the checks below instead of hanging.
    for (int turn = 0; turn < 20 && bar->value() < bar->maximum(); ++turn) {
        const QPoint at = scroll->viewport()->rect().center();
        // An angle of -120 is one notch of a common mouse wheel, turned towards the end of the
        // list.
        QWheelEvent wheel(QPointF(at), QPointF(scroll->viewport()->mapToGlobal(at)), QPoint(0, -40), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(scroll->viewport(), &wheel);
        QApplication::processEvents();
    }
    EXPECT_TRUE(onScreen(oldest));
    EXPECT_FALSE(onScreen(newest));
    // Without this, a list with nothing to scroll would skip the loop, since value and maximum
    // would both be 0.
    EXPECT_GT(bar->maximum(), 0);

    // The running download's progress makes the rows again: the list stays where it was scrolled.
    store.update(runningFirst.id, 0.5, 500, 1000);
    QApplication::processEvents();
    // The labels are looked up anew, because the rows have been made again and the earlier
    // pointers may no longer be valid.
    ASSERT_NE(titled(panel, QStringLiteral("running.iso")), nullptr);
    EXPECT_TRUE(onScreen(titled(panel, QStringLiteral("running.iso"))));
    EXPECT_FALSE(onScreen(titled(panel, QStringLiteral("file-11.zip"))));
    // So does a change of scheme.
    test::saveWidgetPictures(panel, QStringLiteral("downloads-panel-many"));
    EXPECT_TRUE(onScreen(titled(panel, QStringLiteral("running.iso"))));
    EXPECT_FALSE(onScreen(titled(panel, QStringLiteral("file-11.zip"))));
}

} // namespace
