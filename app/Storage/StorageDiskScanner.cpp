/*
 * Runs a disk walk on the global thread pool and hands its outcome back as a future: a summary, a
 * cancellation or an Error. Each scanner object shares its walker with the job it queued, so
 * cancel() reaches a walk in progress and the walk can outlast the object.
 */
#include "app/Storage/StorageDiskScanner.h"

#include "core/Storage/StorageScanner.h"

#include <QPromise>
#include <QThreadPool>

namespace mirovanti {

namespace {

class StorageDiskScanner : public StorageScanning {
public:
    QFuture<StorageScanSummary> summary(const QString& home, const std::vector<StorageCategory>& catalog,
                                        int64_t keepChildrenAbove, Progress progress) override
    {
        auto promise = std::make_shared<QPromise<StorageScanSummary>>();
        promise->start();
        QFuture<StorageScanSummary> future = promise->future();
        // The scanner outlives this object when a newer scan replaces it mid-walk.
        QThreadPool::globalInstance()->start(
            [scanner = m_scanner, promise, home, catalog, keepChildrenAbove, progress = std::move(progress)] {
                try {
                    promise->addResult(scanner->summary(home, catalog, keepChildrenAbove, progress));
                } catch (const StorageScanCancelled&) {
                    promise->future().cancel();
                } catch (const Error&) {
                    promise->setException(std::current_exception());
                }
                // Needed after all three outcomes: a QPromise destroyed unfinished cancels its
                // future, which would turn a completed scan into a cancelled one.
                promise->finish();
            });
        return future;
    }

    // Only passes the request on. The future reads as cancelled once the walk answers by throwing
    // StorageScanCancelled.
    void cancel() override { m_scanner->cancel(); }

private:
    std::shared_ptr<StorageScanner> m_scanner = std::make_shared<StorageScanner>();
};

} // namespace

std::unique_ptr<StorageScanning> makeStorageDiskScanner()
{
    return std::make_unique<StorageDiskScanner>();
}

} // namespace mirovanti
