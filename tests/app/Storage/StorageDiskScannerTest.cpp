/*
 * Runs the real disk scanner over a throwaway home folder, first on its own and then through a
 * StorageStore. FixtureHome builds a tree whose file count and pip cache size are known and
 * narrows the catalog to that tree, so the tests can compare exact numbers. The scans run in the
 * background, so each test waits for the end before it reads a result.
 */
#include "app/Storage/StorageDiskScanner.h"
#include "core/Storage/StorageCatalogTable.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace mirovanti;

namespace {

struct FixtureHome {
    FixtureHome()
    {
        QDir().mkpath(home() + "/.cache/pip");
        const int fd = open(QFile::encodeName(home() + "/.cache/pip/wheel").constData(), O_WRONLY | O_CREAT, 0644);
        // Reserves real space instead of leaving a sparse file, so there are 65,536 bytes behind
        // the length, the figure the pip category is checked against.
        posix_fallocate(fd, 0, 64 * 1024);
        close(fd);
        // 5 folders of 1000 empty files plus the wheel make the 5001 files the first test expects.
        // The loop's folder hides the member of that name, but home() still reads the member.
        for (int folder = 0; folder < 5; ++folder) {
            QDir().mkpath(home() + QStringLiteral("/f%1").arg(folder));
            for (int file = 0; file < 1000; ++file)
                QFile(home() + QStringLiteral("/f%1/%2").arg(folder).arg(file)).open(QIODevice::WriteOnly);
        }
    }
    QString home() const { return folder.path() + QStringLiteral("/home"); }
    // Only places inside the fixture: /tmp holds whatever the machine's other work left there (whole
    // build trees on a busy one), and walking it is no part of these checks.
    std::vector<StorageCategory> catalog() const
    {
        std::vector<StorageCategory> categories =
            StorageCatalog::catalog(home(), [](const QString&) { return false; });
        // The added slash matters: without it a sibling such as /home2 would pass as inside /home.
        // A category left with no locations stays in the list.
        for (StorageCategory& category : categories)
            category.locations.removeIf([&](const QString& path) { return !path.startsWith(home() + '/'); });
        return categories;
    }
    QTemporaryDir folder;
};

} // namespace

TEST(StorageDiskScanner, ReportsProgressOffTheGuiThreadAndCancels)
{
    FixtureHome fixture;
    auto scanner = makeStorageDiskScanner();
    // Atomic because the callback writes it on the scanning thread while the test's own thread
    // waits.
    std::atomic<int> calls = 0;
    std::atomic<bool> onGuiThread = false;
    const QThread* gui = QThread::currentThread();
    QFuture<StorageScanSummary> scan =
        scanner->summary(fixture.home(), fixture.catalog(), 50'000'000, [&](int64_t, const QString&) {
            ++calls;
            onGuiThread = onGuiThread || QThread::currentThread() == gui;
        });
    ASSERT_TRUE(test::waitUntil([&] { return scan.isFinished(); }));
    ASSERT_EQ(scan.resultCount(), 1);
    EXPECT_EQ(scan.result().tree->fileCount, 5001);
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(onGuiThread);

    auto cancelled = makeStorageDiskScanner();
    // Cancelling from inside the progress callback means the scan is already under way. It must
    // then end as cancelled, with no partial summary.
    QFuture<StorageScanSummary> stopped = cancelled->summary(fixture.home(), fixture.catalog(), 50'000'000,
                                                             [&](int64_t, const QString&) { cancelled->cancel(); });
    ASSERT_TRUE(test::waitUntil([&] { return stopped.isFinished(); }));
    EXPECT_TRUE(stopped.isCanceled());
    EXPECT_EQ(stopped.resultCount(), 0);
}

TEST(StorageDiskScanner, TheStoresScanOfAHomePublishesAndSavesItsSummary)
{
    FixtureHome fixture;
    StorageStore::Options options;
    // Beside the scanned home, not in it, so the store's own files stay out of the figures.
    options.folder = fixture.folder.filePath(QStringLiteral("storage"));
    options.home = fixture.home();
    options.makeScanner = makeStorageDiskScanner;
    options.catalog = fixture.catalog();
    StorageStore store(options);
    store.scan();
    ASSERT_TRUE(test::waitUntil([&] { return !store.isScanning(); }));
    EXPECT_FALSE(store.error());
    ASSERT_TRUE(store.summary());
    const auto& categories = store.summary()->categories;
    const auto pip = std::find_if(categories.begin(), categories.end(),
                                  [](const StorageCategory& c) { return c.id == QLatin1String("pip-cache"); });
    ASSERT_NE(pip, categories.end());
    EXPECT_EQ(pip->measuredBytes, 64 * 1024);
    QFile saved(options.folder + QStringLiteral("/summary.json"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(StorageScanSummary::read(saved.readAll()), *store.summary());
}
