/*
 * Keeps scans open as promises, so a test can look at the store while it is scanning and then
 * choose the result. SetUp builds the store with a factory for StorageViewsScanner, and each
 * summary call on such a scanner appends an open scan to the fixture's shared list. finishScan
 * completes the newest entry and waits until the store has taken it in. Proposals go another way,
 * as JSON files written into the store's folder, which the store must pick up by itself.
 */
#pragma once

// A store over a folder of its own whose scans the test finishes, with
// summaries and proposal files made to order.

#include "app/Storage/StorageStore.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QPromise>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace mirovanti::test {

struct StorageViewsScan {
    QPromise<StorageScanSummary> promise;
    StorageScanning::Progress progress;
};

class StorageViewsScanner : public StorageScanning {
public:
    // Keeps a reference to the caller's vector, not a copy, so the vector must outlive the
    // scanner.
    explicit StorageViewsScanner(std::vector<std::shared_ptr<StorageViewsScan>>& scans)
        : m_scans(scans)
    {
    }
    QFuture<StorageScanSummary> summary(
        const QString&, const std::vector<StorageCategory>&, int64_t, Progress progress) override
    {
        auto scan = std::make_shared<StorageViewsScan>();
        scan->progress = std::move(progress);
        // Started before the future is handed out, so the caller gets one that already reports
        // itself as running.
        scan->promise.start();
        m_scans.push_back(scan);
        return scan->promise.future();
    }
    // Does nothing, so a cancelled scan stays open in the list until the test finishes it.
    void cancel() override { }

private:
    std::vector<std::shared_ptr<StorageViewsScan>>& m_scans;
};

struct StorageViewsFixture : ::testing::Test {
    // Members are destroyed in reverse order, so the store goes first, while the scan list and the
    // two clocks it was given still exist, and the folder is removed last.
    QTemporaryDir folder;
    QString home = QDir::homePath();
    double now = 100;
    QDateTime wallNow = QDateTime::currentDateTimeUtc();
    std::vector<std::shared_ptr<StorageViewsScan>> scans;
    std::unique_ptr<StorageStore> store;

    void SetUp() override
    {
        StorageStore::Options options;
        options.folder = folder.filePath(QStringLiteral("storage"));
        options.home = home;
        // Both clocks read the members at each call, so a test moves time by assigning to now or
        // wallNow.
        options.clock = [this] { return now; };
        options.now = [this] { return wallNow; };
        options.makeScanner = [this] { return std::make_unique<StorageViewsScanner>(scans); };
        options.retryMs = 20;
        store = std::make_unique<StorageStore>(options);
    }

    QString proposalsFolder() const { return folder.filePath(QStringLiteral("storage/proposals")); }

    // Files a proposal as the agent's tool does, and waits for the store to list it.
    QUuid propose(const QString& title, const QString& path,
        const QString& rationale = QStringLiteral("Pip keeps every wheel it ever built."))
    {
        const QUuid id = QUuid::createUuid();
        // The multi-argument arg() fills all places in one pass, so a %1 inside a title stays as
        // it is. Nothing is escaped for JSON, so the texts must hold no quotes or backslashes.
        const QString text = QStringLiteral(R"({"id":"%1","title":"%2","rationale":"%4",
            "action":{"moveToTrash":{"paths":["%3"]}},"estimatedBytes":70000000,"categoryID":"pip",
            "createdAt":"2025-03-01T10:00:00Z","source":"agent"})")
                                 .arg(id.toString(QUuid::WithoutBraces), title, path, rationale);
        QDir().mkpath(proposalsFolder());
        QFile file(QDir(proposalsFolder()).filePath(id.toString(QUuid::WithoutBraces) + QStringLiteral(".json")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        file.close();
        const std::size_t before = store->proposals().size();
        // Waits for exactly one more than before, so only one proposal may arrive during the wait.
        EXPECT_TRUE(waitUntil([&] { return store->proposals().size() == before + 1; }));
        return id;
    }

    // Finishes a scan started through the store with this summary.
    void finishScan(const StorageScanSummary& summary)
    {
        ASSERT_FALSE(scans.empty());
        // The result goes in before finish, since a finished promise takes no more results. Older
        // scans in the list stay open.
        scans.back()->promise.addResult(summary);
        scans.back()->promise.finish();
        ASSERT_TRUE(waitUntil([&] { return !store->isScanning() && store->summary(); }));
    }

    static StorageCategory category(const QString& id, int64_t bytes, StorageSafety safety = StorageSafety::safe)
    {
        StorageCategory made;
        made.id = id;
        made.title = id;
        made.symbol = QStringLiteral("shippingbox");
        made.safety = safety;
        made.explanation = QStringLiteral("What ") + id + QStringLiteral(" holds.");
        made.measuredBytes = bytes;
        return made;
    }

    StorageScanSummary summary() const
    {
        StorageScanSummary made;
        // Five minutes before the store's wall clock, so the age stays the same whenever the test
        // runs.
        made.scannedAt = wallNow.addSecs(-300);
        made.fullDiskAccess = true;
        // The figures agree with each other: 500 - 120 = 380 and 120 + 10 = 130, in billions of
        // bytes.
        made.volume = { QStringLiteral("/"), QStringLiteral("Macintosh HD"), 500'000'000'000, 120'000'000'000,
            130'000'000'000, 10'000'000'000, 380'000'000'000 };
        made.volume.name = QStringLiteral("Disk");
        // Deliberately not in size order, with one empty category and two that tie at 70,000,000
        // bytes.
        made.categories = { category(QStringLiteral("pip cache"), 70'000'000, StorageSafety::regenerates),
            category(QStringLiteral("Trash"), 0), category(QStringLiteral("npm cache"), 70'000'000),
            category(QStringLiteral("Docker"), 90'000'000, StorageSafety::risky) };
        // Index 0 is the pip cache, so reordering the list above would move the cleanup to another
        // category.
        made.categories[0].cleanup = CleanupAction::moveToTrash({ home + QStringLiteral("/.cache/pip") });
        StorageNode iso;
        iso.path = home + QStringLiteral("/Downloads/big.iso");
        iso.name = QStringLiteral("big.iso");
        iso.allocatedBytes = 60'000'000;
        made.largestFiles = { iso };
        return made;
    }
};

} // namespace mirovanti::test
