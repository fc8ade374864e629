#pragma once

// One disk scan: the capacities of the home folder's volume, one walk of the
// home folder that serves the kept tree, the catalogue's sizes and the project
// folders together, separate walks of the catalogue places outside it, and the
// summary assembled from them. Blocking; cancellable from any thread.

#include "core/Foundation/Error.h"
#include "core/Storage/StorageScanSummary.h"

#include <QHash>
#include <atomic>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unordered_set>

namespace mirovanti {

class StorageScanCancelled : public Error {
public:
    StorageScanCancelled() : Error(QStringLiteral("The scan was cancelled.")) { }
};

// A walk of one folder tree on one volume. Links are counted by their own
// size and never followed; sizes are the blocks allocated on disk.
class StorageWalk {
public:
    // Called on the walking thread with the bytes counted so far and the path reached.
    using Progress = std::function<void(int64_t bytes, const QString& path)>;
    static constexpr int64_t progressEvery = 2000;
    static constexpr int64_t cancelCheckEvery = 256;

    StorageWalk(QString root, int64_t threshold, int64_t maxDepth, Progress progress,
                const std::atomic<bool>& cancelled);

    // Folders neither entered nor counted; paths whose sizes are recorded;
    // folders under which `artifactNames` make a project dependency or build folder.
    QStringList excluded;
    QStringList watch;
    QStringList artifactRoots;
    QStringList artifactNames;

    QStringList unreadable;
    QHash<QString, int64_t> recorded;
    QHash<QString, int64_t> artifacts;

    // Throws Error when the root cannot be read, StorageScanCancelled when cancelled.
    StorageNode run();

private:
    StorageNode directory(int fd, const std::string& path, const struct stat& values, int64_t depth,
                          bool insideArtifact);
    void list(int parentFd, const std::string& name, const std::string& path, StorageNode& node, int64_t depth,
              bool insideArtifact);
    StorageNode fileNode(const std::string& path, const struct stat& values) const;
    void checkCancelled() const;

    QString m_root;
    int64_t m_threshold;
    int64_t m_maxDepth;
    Progress m_progress;
    const std::atomic<bool>& m_cancelled;
    std::unordered_set<std::string> m_excluded;
    std::unordered_set<std::string> m_watch;
    std::vector<std::string> m_artifactRoots;
    std::unordered_set<std::string> m_artifactNames;
    dev_t m_volume = 0;
    int64_t m_entries = 0;
    int64_t m_bytesSeen = 0;
};

class StorageScanner {
public:
    using Progress = StorageWalk::Progress;
    static constexpr int64_t keptDepth = 12;
    static constexpr int reportedCount = 50;

    // Throws Error when the volume or the home folder cannot be read, and
    // StorageScanCancelled when cancelled: a cancelled scan returns no summary.
    StorageScanSummary summary(const QString& home, const std::vector<StorageCategory>& catalog,
                               int64_t keepChildrenAbove, const Progress& progress);
    // Any thread.
    void cancel() { m_cancelled = true; }

    // Each path's total bytes, walked one after another (0 for one that fails),
    // leaving out the `counted` folders (the home, walked already when it lies
    // inside one); the unreadable folders met replace `unreadable`.
    QHash<QString, int64_t> measure(const QStringList& paths, const QStringList& counted = {});
    const QStringList& unreadable() const { return m_unreadable; }

    static std::vector<StorageNode> largestFiles(const StorageNode& tree, int count);
    // A folder mostly made of one kept child is left out; the root never shows.
    static std::vector<StorageNode> largestDirectories(const StorageNode& tree, int count);

private:
    std::atomic<bool> m_cancelled = false;
    QStringList m_unreadable;
};

} // namespace mirovanti
