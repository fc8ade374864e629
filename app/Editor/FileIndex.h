#pragma once

#include "app/Editor/IgnoreRules.h"
#include "core/Agent/IndexedFile.h"
#include "core/Foundation/FutureWaiters.h"

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace mirovanti {

class ProjectHost;

// The files of one project folder for quick open, listed in the background
// through the project's host (hidden entries and ignored ones left out, at
// most `fileLimit`), and fuzzy matching of paths against them. Main thread.
class FileIndex : public QObject {
    Q_OBJECT
public:
    static constexpr int fileLimit = 40000;

    using QObject::QObject;
    ~FileIndex() override;

    const std::vector<IndexedFile>& files() const { return m_files; }
    bool isScanning() const { return m_isScanning; }
    bool wasTruncated() const { return m_wasTruncated; }
    const std::optional<QString>& scannedRoot() const { return m_scannedRoot; }

    // Scans unless the latest scan started was of the same root on the same host.
    void scanIfNeeded(const QString& root, const IgnoreRules& rules, std::shared_ptr<ProjectHost> host);
    // Scans now, superseding a scan in flight; the old files stay until it publishes.
    void scan(const QString& root, const IgnoreRules& rules, std::shared_ptr<ProjectHost> host);
    // A list scanned after the call: waits for the scan of this root in
    // flight, else scans now; ends when that scan has published.
    QFuture<void> refresh(const QString& root, const IgnoreRules& rules, std::shared_ptr<ProjectHost> host);
    // Ends when no scan is in flight.
    QFuture<void> whenScanned();
    // The files changed: the next scanIfNeeded lists the folder again; the old files stay until then.
    void markStale() { m_scannedRoot.reset(); }

    struct Walk {
        std::vector<IndexedFile> files;
        bool truncated = false;
    };
    // Lists the files below the root, blocking the calling thread; stops early
    // when `cancelled` turns true.
    static Walk walk(
        const QString& root, const IgnoreRules& rules, ProjectHost& host, const std::atomic_bool& cancelled);

    // The best files for a query, at most `limit`: the first files in order
    // for a blank query; otherwise the files whose path holds the query's
    // bytes in order (spaces dropped, A-Z without case), by score.
    std::vector<IndexedFile> matches(const QString& query, int limit) const;
    static std::vector<IndexedFile> matches(const std::vector<IndexedFile>& files, const QString& query, int limit);
    // The score of a needle (lower-cased bytes) against a file; none when it does not match.
    static std::optional<int> score(const QByteArray& needle, const IndexedFile& file);

Q_SIGNALS:
    void changed();

private:
    std::vector<IndexedFile> m_files;
    bool m_isScanning = false;
    bool m_wasTruncated = false;
    std::optional<QString> m_scannedRoot;
    std::shared_ptr<ProjectHost> m_scannedHost;
    std::shared_ptr<std::atomic_bool> m_scanCancelled;
    FutureWaiters<void> m_scanWaiters;
};

} // namespace mirovanti
