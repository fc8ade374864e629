/*
 * Takes a download list through progress, completion, failure, cancelling and clearing without any
 * real transfer. Each item is added with a callback that would stop its transfer, and later events
 * name the item by its id. New items go to the front, so index 0 is the one added last.
 */
#include "core/Web/DownloadsStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// The item starts with no bytes done and a total of -1, meaning not known yet. Each call makes a
// new id, so equal titles remain separate items.
DownloadItem runningDownload(const QString& title, const QString& destination = {})
{
    return {QUuid::createUuid(), title, "https://files.test/" + title, destination, DownloadItem::State::inProgress,
            0, 0, -1, QDateTime::currentDateTimeUtc()};
}

TEST(DownloadsStore, ProgressKeepsAKnownTotalAndFinishedItemsIgnoreIt)
{
    DownloadsStore store;
    const DownloadItem item = runningDownload("a.bin");
    store.add(item, [] {});
    store.update(item.id, 0.5, 50, 100);
    // A total of -1 leaves the known 100 in place, while the 200 reported later replaces it.
    store.update(item.id, 0.6, 60, -1);
    EXPECT_EQ(store.items()[0].totalBytes, 100);
    EXPECT_EQ(store.items()[0].bytesDone, 60);
    store.update(item.id, 0.7, 70, 200);
    EXPECT_EQ(store.items()[0].totalBytes, 200);
    store.cancel(item.id);
    // Progress that arrives after cancelling is ignored, so the item stays at 70 bytes.
    store.update(item.id, 0.9, 90, 300);
    EXPECT_EQ(store.items()[0].state, DownloadItem::State::cancelled);
    EXPECT_EQ(store.items()[0].bytesDone, 70);
}

TEST(DownloadsStore, CompletionTakesTheFilesRealSize)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("file.bin");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1234, 'x'));
    file.close();
    DownloadsStore store;
    const DownloadItem present = runningDownload("file.bin", path);
    // This file is never created, so its completion finds no size on disk.
    const DownloadItem missing = runningDownload("gone.bin", dir.filePath("gone.bin"));
    int stops = 0;
    store.add(present, [&] { ++stops; });
    store.add(missing, [&] { ++stops; });
    store.update(present.id, 0.1, 10, 99);
    store.update(missing.id, 0.1, 10, 500);
    store.fail(missing.id);
    store.complete(present.id);
    store.complete(missing.id);
    // Failing and completing mean the transfer has ended by itself, so neither calls the stop
    // callback.
    EXPECT_EQ(stops, 0);
    EXPECT_FALSE(store.hasCanceller(present.id));
    // The file that exists was added first and so sits second. Its 1234 bytes on disk replace the
    // reported 10 of 99.
    const DownloadItem& done = store.items()[1];
    EXPECT_EQ(done.state, DownloadItem::State::completed);
    EXPECT_EQ(done.progress, 1.0);
    EXPECT_EQ(done.bytesDone, 1234);
    EXPECT_EQ(done.totalBytes, 1234);
    EXPECT_EQ(done.sizeText(), QStringLiteral("1 KB"));
    // A completion after a failure still completes; without a file the known total counts.
    EXPECT_EQ(store.items()[0].state, DownloadItem::State::completed);
    EXPECT_EQ(store.items()[0].bytesDone, 500);
}

TEST(DownloadsStore, CancelAndRemoveStopTheTransferOnce)
{
    DownloadsStore store;
    const DownloadItem a = runningDownload("a");
    const DownloadItem b = runningDownload("b");
    int stoppedA = 0;
    int stoppedB = 0;
    store.add(a, [&] { ++stoppedA; });
    store.add(b, [&] { ++stoppedB; });
    EXPECT_EQ(store.items()[0].id, b.id);
    store.cancel(a.id);
    // A second cancel must not stop the transfer again, and a failure reported afterwards must not
    // change the cancelled state.
    store.cancel(a.id);
    EXPECT_EQ(stoppedA, 1);
    EXPECT_EQ(store.items()[1].state, DownloadItem::State::cancelled);
    store.fail(a.id);
    EXPECT_EQ(store.items()[1].state, DownloadItem::State::cancelled);
    // Removing an item that is still running stops its transfer first.
    store.remove(b.id);
    EXPECT_EQ(stoppedB, 1);
    ASSERT_EQ(store.items().size(), 1);
    EXPECT_EQ(store.items()[0].id, a.id);
}

TEST(DownloadsStore, ClearKeepsRunningItemsInTheirOrder)
{
    DownloadsStore store;
    QList<DownloadItem> items;
    for (const char* name : {"1", "2", "3", "4", "5"}) {
        items.append(runningDownload(name));
        store.add(items.last(), [] {});
    }
    EXPECT_FALSE(store.hasFinishedItems());
    store.complete(items[1].id);
    store.fail(items[2].id);
    store.cancel(items[4].id);
    EXPECT_TRUE(store.hasFinishedItems());
    store.clear();
    // The five items stand as 5, 4, 3, 2, 1. With 2 completed, 3 failed and 5 cancelled, clearing
    // leaves 4 and then 1, and what is left can still be cancelled.
    ASSERT_EQ(store.items().size(), 2);
    EXPECT_EQ(store.items()[0].id, items[3].id);
    EXPECT_EQ(store.items()[1].id, items[0].id);
    EXPECT_TRUE(store.hasCanceller(items[0].id));
}

} // namespace

