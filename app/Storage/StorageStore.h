#pragma once

// The state behind the Storage section: the latest disk scan (kept for the
// storage agent as "summary.json"), the agent's proposals as it files them,
// and the one cleanup that waits for the person's confirmation. The store
// removes nothing on disk but proposal files.

#include "core/Storage/StorageProposal.h"
#include "core/Storage/StorageScanSummary.h"

#include <QDateTime>
#include <QFuture>
#include <QMap>
#include <QObject>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace mirovanti {

class FileWatch;

// What walks the home folder for a scan.
class StorageScanning {
public:
    virtual ~StorageScanning() = default;
    // Called from any thread with the bytes counted so far and the path being read.
    using Progress = std::function<void(int64_t bytes, const QString& path)>;
    // Fails with an Error whose text says why.
    virtual QFuture<StorageScanSummary> summary(const QString& home, const std::vector<StorageCategory>& catalog,
                                                int64_t keepChildrenAbove, Progress progress) = 0;
    virtual void cancel() = 0;
};

struct PendingCleanup {
    QUuid id;
    QString title;
    std::optional<StorageSafety> safety;
    QString reasoning;
    bool reasoningIsAgent = false;
    CleanupAction action;
    int64_t estimatedBytes = 0;
    std::optional<QUuid> proposalID;
    bool operator==(const PendingCleanup&) const = default;
};

class StorageStore : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString folder;  // the storage folder; empty: the support folder's
        QString home;    // empty: the person's home folder
        std::function<std::unique_ptr<StorageScanning>()> makeScanner;
        std::vector<StorageCategory> catalog;
        std::function<double()> clock; // seconds, for the progress throttle
        std::function<QDateTime()> now; // the wall clock, for the age of the last scan
        int retryMs = 1000;            // a proposal file that does not read yet is tried again after this
    };

    static StorageStore& shared();
    explicit StorageStore(Options options, QObject* parent = nullptr);
    ~StorageStore() override;

    // The home folder the scans walk.
    const QString& home() const { return m_options.home; }
    QDateTime now() const { return m_options.now(); }
    const std::optional<StorageScanSummary>& summary() const { return m_summary; }
    bool isScanning() const { return m_isScanning; }
    int64_t progressBytes() const { return m_progressBytes; }
    const QString& progressPath() const { return m_progressPath; }
    const std::optional<QString>& error() const { return m_error; }
    void clearError();
    const std::vector<StorageProposal>& proposals() const { return m_proposals; }
    const std::optional<PendingCleanup>& pending() const { return m_pending; }
    void setPending(std::optional<PendingCleanup> pending);

    void scan();
    void cancelScan();
    void accept(const StorageProposal& proposal);
    void reviewTrash(const StorageNode& node);
    std::optional<StorageCategory> category(const QString& containing) const;
    void removeProposalFile(const QUuid& id);

    static constexpr int64_t keepChildrenAbove = 50'000'000;
    static constexpr double progressInterval = 0.25;

Q_SIGNALS:
    void changed();

private:
    void writeSummary(const StorageScanSummary& summary);
    void watchProposals();
    void reloadProposals();
    void setError(const QString& error);

    Options m_options;
    std::optional<StorageScanSummary> m_summary;
    bool m_isScanning = false;
    int64_t m_progressBytes = 0;
    QString m_progressPath;
    std::optional<QString> m_error;
    // Why the last scan's file could not be opened: it is left, and no scan is written over it this run.
    std::optional<QString> m_unopenableSummary;
    std::vector<StorageProposal> m_proposals;
    std::optional<PendingCleanup> m_pending;
    std::unique_ptr<StorageScanning> m_scanner;
    int m_scanGeneration = 0;
    std::unique_ptr<FileWatch> m_watch;
    bool m_retryScheduled = false;
    QMap<QUuid, QString> m_proposalFiles;
};

} // namespace mirovanti
