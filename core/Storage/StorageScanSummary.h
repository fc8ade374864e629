#pragma once

// The record of one disk scan as the Storage section keeps it and hands it to
// the storage agent in "summary.json": the volume, the catalogue's categories
// with what was measured, the largest items, the local snapshots and the home
// folder's tree. Stored pretty with sorted keys, dates as internet date-times
// in UTC with whole seconds, absent optionals left out.

#include "core/Foundation/Json.h"
#include "core/Storage/CleanupAction.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace mirovanti {

struct StorageVolume {
    QString path;
    QString name;
    int64_t total = 0;
    int64_t available = 0;
    int64_t availableForImportantUsage = 0;
    int64_t purgeable = 0;
    int64_t used = 0;
    bool operator==(const StorageVolume&) const = default;
    Json toJson() const;
    static StorageVolume fromJson(const JsonDecoder& decoder);

    // The capacities of the volume holding the path; throws Error when they
    // cannot be read.
    static StorageVolume current(const QString& path);
    // The record of raw capacities: this system knows no capacity for
    // important usage, so it is passed as none.
    static StorageVolume fromCapacities(const QString& path, const QString& name, int64_t total, int64_t available,
                                        std::optional<int64_t> important);
};

struct LocalSnapshot {
    QString name;
    std::optional<QDateTime> date;
    std::optional<QString> stamp;
    bool operator==(const LocalSnapshot&) const = default;
    Json toJson() const;
    static LocalSnapshot fromJson(const JsonDecoder& decoder);

    // This system keeps no local backup snapshots: always none.
    static std::vector<LocalSnapshot> localSnapshots(const QString& mount);
    // The snapshots of a listing, one "com.apple." name a line, in its order.
    static std::vector<LocalSnapshot> parseSnapshots(const QString& listing);
};

struct StorageNode {
    QString path;
    QString name;
    int64_t allocatedBytes = 0;
    bool isDirectory = false;
    std::optional<QDateTime> modified;
    int64_t fileCount = 0;
    std::vector<StorageNode> children;
    bool operator==(const StorageNode&) const = default;
    Json toJson() const;
    static StorageNode fromJson(const JsonDecoder& decoder);
};

// How the catalogue completes a category from what the scan found.
struct StorageDiscovery {
    struct TrashContents {
        bool operator==(const TrashContents&) const = default;
    };
    struct ProjectArtifacts {
        QStringList names;
        QStringList roots;
        bool operator==(const ProjectArtifacts&) const = default;
    };
    struct LocalSnapshots {
        bool operator==(const LocalSnapshots&) const = default;
    };
    std::variant<TrashContents, ProjectArtifacts, LocalSnapshots> kind;
    bool operator==(const StorageDiscovery&) const = default;
    Json toJson() const;
    static StorageDiscovery fromJson(const JsonDecoder& decoder);
};

struct StorageCategory {
    QString id;
    QString title;
    QString symbol;
    StorageSafety safety = StorageSafety::safe;
    QString explanation;
    QStringList locations;
    std::optional<CleanupAction> cleanup;
    std::optional<StorageDiscovery> discovery;
    int64_t measuredBytes = 0;
    bool operator==(const StorageCategory&) const = default;
    Json toJson() const;
    static StorageCategory fromJson(const JsonDecoder& decoder);
};

struct StorageScanSummary {
    StorageVolume volume;
    std::vector<StorageCategory> categories;
    std::vector<StorageNode> largestFiles;
    std::vector<StorageNode> largestDirectories;
    std::vector<LocalSnapshot> snapshots;
    QDateTime scannedAt;
    bool fullDiskAccess = false;
    QStringList unreadable;
    std::optional<StorageNode> tree;
    bool operator==(const StorageScanSummary&) const = default;

    Json toJson() const;
    static StorageScanSummary fromJson(const JsonDecoder& decoder);
    // The bytes of "summary.json".
    QByteArray json() const;
    // Throws DecodeError when the bytes are not a whole summary.
    static StorageScanSummary read(const QByteArray& bytes);
};

// "2025-03-14T09:26:53Z": UTC, whole seconds.
std::string storageDateText(const QDateTime& date);
QDateTime storageDate(const JsonDecoder& decoder);

} // namespace mirovanti
