#pragma once

#include "core/Design/DesignMetadata.h"
#include "core/Design/WorkDesignContext.h"
#include "core/Foundation/Error.h"

#include <QFuture>
#include <memory>
#include <vector>

namespace mirovanti {

class HostFiles;
class ProjectHost;

// The designs of one Work project: the folder ".mirovanti/design" in the
// Work folder, one folder per design, read through the project's host.
class WorkDesignCatalog {
public:
    // The error of every design catalog operation; what() is the sentence shown.
    class Failure : public Error {
    public:
        enum class Kind { invalidName, malformed, duplicateID, missing, unsafePath, wrongHost, busy, unavailable };
        static Failure invalidName(const QString& name);
        static Failure malformed(const QString& detail);
        static Failure duplicateID(const QUuid& id);
        static Failure missing(const QUuid& id);
        static Failure unsafePath(const QString& path);
        static Failure wrongHost();
        static Failure busy();
        static Failure unavailable();

        Kind kind() const { return m_kind; }
        bool operator==(const Failure& other) const { return m_kind == other.m_kind && message() == other.message(); }

    private:
        Failure(Kind kind, const QString& sentence)
            : Error(sentence)
            , m_kind(kind)
        {
        }
        Kind m_kind;
    };

    WorkDesignCatalog(const QString& workRoot, std::shared_ptr<ProjectHost> host, const QUuid& workProjectID);

    const WorkDesignContext& context() const { return m_context; }
    // The catalog folder: the Work root followed by "/.mirovanti/design".
    QString directory() const { return m_context.workRoot + QStringLiteral("/.mirovanti/design"); }

    // The designs, newest first; those removed from the list only on request.
    // Blocks: for a server's catalog, never on the main thread.
    std::vector<DesignMetadata> list(HostFiles& files, bool includeRemoved) const;
    // The context of the listed design with that id; fails with missing.
    QFuture<WorkDesignContext> resolve(const QUuid& designID) const;
    WorkDesignContext context(const DesignMetadata& design) const;

    // The theme.json text of a new design; the same text on every call.
    static QString defaultTheme();

    // The changes below block like list() and pass HostErrors unchanged.
    // Succeeds for a real folder inside the Work folder, each folder on the
    // way checked without following links; unsafePath otherwise.
    void validateDirectory(HostFiles& files, const QString& path) const;
    // Claims a new empty design folder for a typed name ("My Hero" gives
    // "my-hero", then "my-hero-2", ...) and answers its name.
    QString reserve(HostFiles& files, const QString& name) const;
    // Lays out a design folder's starting files, overwriting nothing.
    void scaffold(HostFiles& files, const QString& root, const QString& name) const;
    // The design with that id: the listed one, else a new scaffolded folder.
    DesignMetadata create(HostFiles& files, const QString& name, DesignDevice device, const QUuid& id) const;
    // Moves the design to the folder of its new name; on a failed metadata
    // write the folder and its design.json are put back.
    DesignMetadata rename(HostFiles& files, const QUuid& id, const QString& name) const;
    void setDevice(HostFiles& files, DesignDevice device, const QUuid& id) const;
    // Hides the design on this machine (".local/removed"), keeping its files.
    void removeFromList(HostFiles& files, const QUuid& id) const;
    // Moves the design's folder to the host's trash.
    void trash(HostFiles& files, const QUuid& id) const;

private:
    // The path check; with `allowMissing`, a missing folder below the Work
    // folder ends it with true instead of the host's notFound.
    bool checkDirectory(HostFiles& files, const QString& path, bool allowMissing) const;
    DesignMetadata listed(HostFiles& files, const QUuid& id) const;
    // Makes the folder when it is missing, then checks it.
    void ensureDirectory(HostFiles& files, const QString& path, bool tolerateRace) const;
    void writeMetadata(HostFiles& files, const DesignMetadata& design) const;

    WorkDesignContext m_context;
    std::shared_ptr<ProjectHost> m_host;
};

} // namespace mirovanti
