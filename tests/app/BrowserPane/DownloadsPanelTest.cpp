// The downloads popover's list: newest first, each outcome in words, "Clear"
// only for finished items, and the row's own actions.

#include "app/Views/BrowserPane/DownloadsPanel.h"

#include "tests/support/TestEnvironment.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

QStringList shownTexts(const QWidget& panel)
{
    QStringList texts;
    for (const QLabel* label : panel.findChildren<QLabel*>())
        if (label->isVisibleTo(&panel))
            texts << label->text();
    return texts;
}

QAbstractButton* shownButton(const QWidget& panel, const QString& name)
{
    for (QAbstractButton* button : panel.findChildren<QAbstractButton*>())
        if (button->isVisibleTo(&panel) && (button->text() == name || button->accessibleName() == name))
            return button;
    return nullptr;
}

DownloadItem item(const QString& title)
{
    return {QUuid::createUuid(), title, QStringLiteral("https://files.test/") + title, QStringLiteral("/tmp/nowhere/") + title};
}

struct DownloadsPanelTest : ::testing::Test {
    DownloadsStore store;
    QStringList opened;
    DownloadsPanel panel {store, {[this](const QString& path) { opened << path; }, [](const QString&) {}}};
    int stops = 0;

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
    EXPECT_EQ(shownButton(panel, QStringLiteral("Clear")), nullptr);
    store.add(failed, [] {});
    store.add(cancelled, [] {});
    store.add(later, [] {});
    store.update(first.id, 1, 1200000, 1200000);
    store.complete(first.id);
    store.fail(failed.id);
    store.cancel(cancelled.id);
    QApplication::processEvents();
    const QStringList texts = shownTexts(panel);
    EXPECT_LT(texts.indexOf(QStringLiteral("later.pdf")), texts.indexOf(QStringLiteral("first.zip")));
    EXPECT_TRUE(texts.contains(QStringLiteral("1.2 MB"))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Couldn't download")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Canceled")));
    QAbstractButton* open = shownButton(panel, QStringLiteral("Open"));
    ASSERT_NE(open, nullptr);
    QTest::mouseClick(open, Qt::LeftButton);
    EXPECT_EQ(opened, QStringList {first.destination});

    // "Clear" keeps the running one only.
    QTest::mouseClick(shownButton(panel, QStringLiteral("Clear")), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_EQ(store.items().size(), 1);
    EXPECT_EQ(store.items()[0].id, later.id);
    EXPECT_EQ(shownButton(panel, QStringLiteral("Clear")), nullptr);
}

TEST_F(DownloadsPanelTest, StoppingAndRemovingARunningDownload)
{
    const DownloadItem a = item(QStringLiteral("a.zip"));
    const DownloadItem b = item(QStringLiteral("b.zip"));
    int stoppedB = 0;
    store.add(a, [this] { ++stops; });
    store.add(b, [&] { ++stoppedB; });
    QApplication::processEvents();
    // The stop button of the first row (b, the newer) cancels it.
    QTest::mouseClick(shownButton(panel, QStringLiteral("Stop downloading")), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(stoppedB, 1);
    EXPECT_TRUE(shownTexts(panel).contains(QStringLiteral("Canceled")));
    // "Remove" on a running item stops it and drops its row at once.
    store.remove(a.id);
    QApplication::processEvents();
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(shownTexts(panel).contains(QStringLiteral("a.zip")));
}

} // namespace
