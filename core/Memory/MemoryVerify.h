#pragma once

// Checking memory entries against the files they cite: each cited file's blob
// id (the first 12 digits of its git blob object id) is computed again and
// compared with the recorded one. Entries whose files changed or vanished are
// reported and, on request, marked "needs-review"; refreshing one records the
// current ids and makes it active again. All of it runs on this machine and
// blocks the caller.

#include "core/Memory/MemoryEntry.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <ctime>
#include <mutex>
#include <optional>
#include <vector>

namespace mirovanti::MemoryVerify {

// The largest cited file whose blob id is worked out.
inline constexpr qint64 blobFileLimit = 1'000'000'000;
// The blob id of the regular file at the path, none when it cannot be read
// or is larger than blobFileLimit.
std::optional<QString> blobSHA(const QString& filePath);

// Where a cited project-relative path lies: the project folder joined with
// the path cleaned lexically; none when the path is absolute, climbs out of
// the project or resolves (through links) outside it.
std::optional<QString> citedFile(const QString& projectPath, const QString& citedPath);

// Blob ids of files, kept while a file's inode, size and modification time
// stay the same. Past `limit` slots the oldest quarter is dropped at once.
class BlobCache {
public:
    struct Stamp {
        quint64 inode = 0;
        qint64 size = 0;
        qint64 seconds = 0;
        qint64 nanoseconds = 0;
        bool operator==(const Stamp&) const = default;
    };

    explicit BlobCache(qsizetype limit);
    static BlobCache& shared();

    // The stamp of the regular file at the path (links followed), or none.
    static std::optional<Stamp> stamp(const QString& path);
    std::optional<QString> blob(const QString& path);

private:
    struct Slot {
        Stamp stamp;
        QString blob;
        quint64 order = 0; // the clock when it was computed
    };

    std::mutex m_lock;
    QHash<QString, Slot> m_slots;
    quint64 m_clock = 0;
    qsizetype m_limit;
};

// Per cited path, its current blob id or its absence, shared by the lookups
// of one check.
using BlobMap = QHash<QString, std::optional<QString>>;

// What changed in the files the entry cites; none when all match.
std::optional<MemoryReview> check(const MemoryEntry& entry, const QString& projectPath, BlobMap& blobs);
std::optional<MemoryReview> check(const MemoryEntry& entry, const QString& projectPath);

struct Result {
    QString id;
    std::optional<MemoryReview> review;
    bool wrote = false; // written back marked for review
    bool operator==(const Result&) const = default;
};

// Checks the entries with these ids (whatever their status), or every active
// entry without ids, in load order; with `write`, marks those with a review.
// An unknown id fails with MemoryStore::Failure missing before anything runs.
std::vector<Result> run(const std::optional<QStringList>& ids, bool write, const QString& projectPath);

// Records the current blob ids of the entry's files, drops its review and
// makes it active. A cited file that cannot be read fails with missing and
// leaves the file as it was.
MemoryEntry refresh(const QString& id, const QString& projectPath);

} // namespace mirovanti::MemoryVerify
