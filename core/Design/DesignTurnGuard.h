#pragma once

// The guard that takes a Work project's git state before and after a design
// turn, finds what the turn changed outside its design folder, and puts it
// back on request.

#include "core/Design/DesignTurnDiff.h"
#include "core/Foundation/Error.h"

#include <QDateTime>
#include <QFuture>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace mirovanti {

class HarnessItem;
class ProjectHost;
struct EngineTurnRecord;
struct WorkDesignContext;

// What a turn wrote: the paths its write tool calls named (absolute, or
// relative to the Work root), and whether it ran a shell command, which may
// have changed anything.
struct DesignTurnWrites {
    // The tools whose input names the paths they write.
    static const QSet<QString>& writeTools();

    QSet<QString> paths;
    bool usedShell = false;

    DesignTurnWrites() = default;
    DesignTurnWrites(QSet<QString> paths, bool usedShell)
        : paths(std::move(paths))
        , usedShell(usedShell)
    {
    }
    DesignTurnWrites(const EngineTurnRecord& record, const std::vector<HarnessItem>& rows);

    friend bool operator==(const DesignTurnWrites&, const DesignTurnWrites&) = default;
};

// The guard of one design over its Work project. It holds no state between
// calls; the snapshot before a turn belongs to the caller. Snapshots and
// reverts run off the calling thread, their host operations one after another.
// The virtual pair lets the headless runtime's tests stand in for git.
class DesignTurnGuard {
public:
    struct Snapshot {
        struct State {
            QString code; // git's two porcelain status characters
            std::optional<qint64> size;
            std::optional<QDateTime> modified;
            friend bool operator==(const State&, const State&) = default;
        };
        // By path relative to the Work root; clean paths have no key.
        QMap<QString, State> files;
        friend bool operator==(const Snapshot&, const Snapshot&) = default;
    };

    // The paths whose revert failed, each "<path>: <reason>", in the order tried.
    class Failure : public Error {
    public:
        explicit Failure(QStringList messages);
        const QStringList& messages() const { return m_messages; }
        friend bool operator==(const Failure& a, const Failure& b) { return a.m_messages == b.m_messages; }

    private:
        QStringList m_messages;
    };

    // The extra environment of every git run: no optional locks, so a snapshot
    // beside the agent's own git commands takes none; literal pathspecs, so a
    // file named like a pattern is only ever itself.
    static const QMap<QString, QString>& environment();
    // Folders directly inside any design folder whose contents never count.
    static const QStringList& caches();

    std::shared_ptr<ProjectHost> host;
    QString workRoot;
    QString designRoot;

    // Both roots are standardized ("." and ".." resolved, no trailing "/"),
    // links left as they are.
    DesignTurnGuard(const QString& workRoot, const QString& designRoot, std::shared_ptr<ProjectHost> host);
    DesignTurnGuard(const WorkDesignContext& context, std::shared_ptr<ProjectHost> host);
    virtual ~DesignTurnGuard() = default;

    // The design folder relative to the Work root with a trailing "/"; none
    // when the design does not lie inside the Work root.
    std::optional<QString> designPrefix() const;
    // Whether a snapshot leaves the Work-relative path out: the design's own
    // folder, the catalog's ".local" and every design's caches.
    bool isExcluded(const QString& path) const;
    // A path as a tool wrote it, relative to the Work root; none outside it.
    std::optional<QString> relativePath(const QString& path) const;

    // The paths that differ between two snapshots, all the agent's.
    static DesignTurnDiff compare(const Snapshot& before, const Snapshot& after);
    // The entries the writes name, the agent's; with a shell every other
    // entry too, unverified; without one the others are dropped.
    DesignTurnDiff attributed(const DesignTurnDiff& diff, const DesignTurnWrites& writes) const;

    // The Work root's changed and untracked paths as git lists them; none when
    // git cannot be run there or fails. Never fails.
    virtual QFuture<std::optional<Snapshot>> snapshot();
    // Puts back every revertable entry and the uncertain ones whose paths are
    // chosen; fails with a Failure naming every path that could not be.
    virtual QFuture<void> revert(const DesignTurnDiff& diff, const QSet<QString>& chosen);

protected:
    DesignTurnGuard() = default; // for stand-ins that never reach a host
};

} // namespace mirovanti
