#pragma once

#include "core/Design/DesignDevice.h"
#include "core/Foundation/Error.h"
#include "core/Foundation/Json.h"

#include <QDateTime>
#include <QSet>
#include <QFuture>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace mirovanti {

struct DesignMetadata;
struct DesignProject;
struct Project;
struct WorkDesignContext;
class HostFiles;
class ProjectHost;

// The older app-level design store ("projects.json" in its folder) and the
// move of its designs, and of loose design folders found in a Work project,
// into a Work project's design catalog, on this machine or a server. Main
// thread; the file work of a move runs on a pool thread, reaching the Work
// project only through its host.
class DesignMigration {
public:
    // Marks a legacy project as moved into a Work project's design catalog.
    struct Marker {
        QUuid workProjectID;
        QString hostID;
        QString relativePath; // below the Work root, ".mirovanti/design/<name>"
        QUuid designID;
        QString sourceName; // the project's name when it was moved
        bool operator==(const Marker&) const = default;
        Json toJson() const;
        static Marker fromJson(const JsonDecoder& decoder);
    };

    class Failure : public Error {
    public:
        enum class Kind { destinationUnavailable, invalidLegacyIndex, sourceBusy, sourceMissing, sourceChanged, conflictingCopy };
        explicit Failure(Kind kind);
        Kind kind() const { return m_kind; }

    private:
        Kind m_kind;
    };

    // One of the user's projects as a place a design can move into.
    struct Work {
        QUuid id;
        QString hostID;
        QString path;
        QString name;
        bool isRemote = false;
        bool operator==(const Work&) const = default;
    };

    // A loose design folder inside a Work project: its absolute path on the
    // project's host, as the scan printed it.
    struct Earlier {
        QString path;
        bool operator==(const Earlier&) const = default;
    };

    // A design conversation as a move sees it.
    struct Session {
        std::optional<QUuid> designID;       // of its design context
        std::optional<QString> designHostID; // of its design context
        QString folder; // the design root, else its isolated workspace, else its project folder
        bool busy = false;
        // Finishes at the first moment it is not busy, or when it goes away.
        std::function<QFuture<void>()> idle;
    };
    using Sessions = std::function<std::vector<Session>()>;
    // Every live design conversation; the conversations install it at launch.
    static Sessions& liveSessions();

    DesignMigration(QString directory, std::vector<Work> works, std::function<bool(const QUuid&)> isBusy = {});
    DesignMigration(QString directory, const std::vector<Project>& projects);

    // Consulted before a design is moved; `liveSessions` unless replaced.
    Sessions activeSessions;
    std::function<bool(const QUuid&)> isBusy;
    // Writes the rewritten legacy index (atomically unless replaced); may throw.
    std::function<void(const QByteArray& bytes, const QString& path)> writeMarker;

    const std::vector<Work>& works() const { return m_works; }
    // The index's entries in order; none without an index. Throws the read or
    // decode error of an index that exists; an entry that does not decode is
    // skipped and logged.
    std::vector<DesignProject> legacyProjects() const;
    // The projects on this machine that the design's linked folders name, each once.
    std::vector<Work> candidates(const DesignProject& design) const;
    // The entries no Work project on this machine claims and not migrated yet.
    std::vector<DesignProject> unlinked() const;
    // The folder of a legacy design: its location, else "projects/<UUID>".
    QString sourceRoot(const DesignProject& design) const;
    // The one legacy design the earlier folder came from: by its location,
    // else by its name; none when no single entry fits.
    std::optional<DesignProject> matchingLegacy(const Earlier& earlier, const WorkDesignContext& context) const;

    // Moves the legacy design into the Work project's catalog, or finishes a
    // move that stopped; answers the catalog design.
    QFuture<DesignMetadata> migrate(const DesignProject& legacy, const WorkDesignContext& context,
                                    const std::shared_ptr<ProjectHost>& host) const;

    // The earlier designs one and two folder levels below the Work root, by
    // one shell run on the host; sorted by path.
    static QFuture<std::vector<Earlier>> earlier(const WorkDesignContext& context,
                                                 const std::shared_ptr<ProjectHost>& host);
    // Moves an earlier design into the catalog and deletes the folder once
    // its copy is in place and it did not change; restartable.
    QFuture<DesignMetadata> continueEarlier(const Earlier& earlier, const WorkDesignContext& context,
                                            const std::shared_ptr<ProjectHost>& host) const;
    static bool isContinuing(const Earlier& earlier, const ProjectHost& host);

private:
    // The legacy designs whose move is under way, and the earlier folders
    // being continued ("<host id>|<path>"), for the whole process.
    static QSet<QUuid>& migratingIDs();
    static QSet<QString>& continuing();
    // Writes the marker into the legacy entry's "migratedTo", other keys kept.
    void persist(const Marker& marker, const DesignProject& legacy) const;
    // The local folder's contents, read through `from`, to a folder of the host; links refused.
    static void copy(const QString& source, const QString& destination, HostFiles& from, HostFiles& files);
    DesignMetadata migrateOnHost(const DesignProject& legacy, const WorkDesignContext& context,
                                 const std::shared_ptr<ProjectHost>& host) const;
    DesignMetadata continueOnHost(const Earlier& earlier, const std::optional<DesignProject>& legacy,
                                  const WorkDesignContext& context, const std::shared_ptr<ProjectHost>& host) const;

    QString m_directory;
    std::vector<Work> m_works;
};

// A design project: of the older app-level list in "projects.json", or a
// design of a Work project's catalog.
struct DesignProject {
    QUuid id;
    QString name;
    QDateTime created;
    QDateTime updated;
    DesignDevice device;
    QStringList linkedFolders; // absolute, standardized, no repeats
    std::optional<QString> location; // its folder, when not the default one
    std::optional<DesignMigration::Marker> migratedTo;

    bool operator==(const DesignProject&) const = default;
    // Sorted keys, UTC dates in whole seconds, "linkedFolders" always.
    Json toJson() const;
    // Every key required but the optional ones; an older "linkedProjectPath"
    // stands for one linked folder.
    static DesignProject fromJson(const JsonDecoder& decoder);
};

} // namespace mirovanti
