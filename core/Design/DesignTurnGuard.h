#pragma once

// What a design conversation's turn changed outside its design, and the guard
// that takes the work folder's state before and after a turn to find out.

#include <QDateTime>
#include <QFuture>
#include <QMap>
#include <QSet>
#include <QString>
#include <optional>
#include <vector>

namespace mirovanti {

class HarnessItem;
struct EngineTurnRecord;

// What a turn wrote: the paths its write tool calls named, and whether it ran
// a shell command (which may have changed anything).
struct DesignTurnWrites {
    QSet<QString> paths;
    bool usedShell = false;

    DesignTurnWrites() = default;
    DesignTurnWrites(const EngineTurnRecord& record, const std::vector<HarnessItem>& rows);
};

struct DesignTurnDiff {
    enum class Status { clean, modified, untracked, added, deleted };
    enum class Attribution { agent, unverified };

    struct Entry {
        QString path;
        Status before = Status::clean;
        Status after = Status::clean;
        Attribution attribution = Attribution::agent;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    std::vector<Entry> outside;
    // Outside entries that were clean before and are the agent's.
    std::vector<Entry> revertable;
    // Outside entries that were clean before and are unverified.
    std::vector<Entry> uncertain;

    bool isEmpty() const { return outside.empty(); }
    // This diff followed by a newer one, path by path: a path keeps its first
    // state before and takes its latest state after; one clean again as it
    // began is dropped.
    DesignTurnDiff merged(const DesignTurnDiff& newer) const;
    // The revertable and uncertain lists made again from `outside`.
    static DesignTurnDiff of(std::vector<Entry> outside);

    friend bool operator==(const DesignTurnDiff&, const DesignTurnDiff&) = default;
};

// The guard of one design over its work project.
class DesignTurnGuard {
public:
    struct FileState {
        // git's status code of the path.
        QString code;
        std::optional<qint64> size;
        std::optional<QDateTime> modified;
        friend bool operator==(const FileState&, const FileState&) = default;
    };

    struct Snapshot {
        QMap<QString, FileState> files;
        friend bool operator==(const Snapshot&, const Snapshot&) = default;
    };

    virtual ~DesignTurnGuard() = default;

    // The work project's folder and the design's folder.
    QString workRoot;
    QString designRoot;

    // The paths whose state differs between two snapshots.
    static DesignTurnDiff compare(const Snapshot& before, const Snapshot& after);
    // The entries the writes explain, the agent's; with a shell every other
    // entry too, unverified; without one the others are dropped.
    DesignTurnDiff attributed(const DesignTurnDiff& diff, const DesignTurnWrites& writes) const;

    // The changed paths of the work folder, without the design catalog and
    // caches; none when git cannot be run or fails.
    virtual QFuture<std::optional<Snapshot>> snapshot() = 0;
    // Puts back every revertable entry and the uncertain ones named; a path
    // outside the project fails the future.
    virtual QFuture<void> revert(const DesignTurnDiff& diff, const QSet<QString>& including) = 0;
};

} // namespace mirovanti
