#pragma once

#include "core/Design/DesignMetadata.h"
#include "core/Design/WorkDesignContext.h"
#include "core/Foundation/Error.h"

#include <QDateTime>
#include <QFuture>
#include <functional>
#include <memory>
#include <vector>

namespace mirovanti {

class HostFiles;
class SerialQueue;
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

    // A design folder with a design.json that the listing left out, and the
    // sentence that says why.
    struct LeftOut {
        QString folder;
        QString reason;
        bool operator==(const LeftOut&) const = default;
    };
    // The listed designs, and the design folders left out, by folder.
    struct Listing {
        std::vector<DesignMetadata> designs;
        std::vector<LeftOut> leftOut;
    };

    WorkDesignCatalog(const QString& workRoot, std::shared_ptr<ProjectHost> host, const QUuid& workProjectID);
    // A Work folder on this machine, its symbolic links resolved first.
    WorkDesignCatalog(const QString& directory, const QUuid& workProjectID);

    const WorkDesignContext& context() const { return m_context; }
    const std::shared_ptr<ProjectHost>& host() const { return m_host; }
    // The catalog folder: the Work root followed by "/.mirovanti/design".
    QString directory() const { return m_context.workRoot + QStringLiteral("/.mirovanti/design"); }

    // Copies of a catalog share one state (the cached lists, the watch, the
    // creations under way), touched only on the catalog queue. Every
    // operation answers a future; failures are Failures and HostErrors.

    // Succeeds for a real folder inside the Work folder, each folder on the
    // way checked without following links; unsafePath otherwise.
    QFuture<void> validateDirectory(const QString& path) const;
    // The designs, newest first; those removed from the list only on
    // request. A server's list is cached for 30 s while a watch of the
    // catalog folder runs, and concurrent listings share one read.
    QFuture<Listing> list(bool includeRemoved) const;
    // The context of the listed design with that id; fails with missing.
    QFuture<WorkDesignContext> resolve(const QUuid& designID) const;
    WorkDesignContext context(const DesignMetadata& design) const;
    // Drops the cached lists; a listing under way no longer fills the cache.
    void invalidate() const;

    // The theme.json text of a new design; the same text on every call.
    static QString defaultTheme();

    // Claims a new empty design folder for a typed name ("My Hero" gives
    // "my-hero", then "my-hero-2", ...) and answers its name.
    QFuture<QString> reserve(const QString& name) const;
    // Lays out a design folder's starting files, overwriting nothing.
    QFuture<void> scaffold(const QString& root, const QString& name) const;
    // The design with that id: the listed one, else a new scaffolded folder;
    // one creation per id however many callers ask.
    QFuture<DesignMetadata> create(const QString& name, DesignDevice device, const QUuid& id) const;
    // Moves the design to the folder of its new name; on a failed metadata
    // write the folder and its design.json are put back.
    QFuture<DesignMetadata> rename(const QUuid& id, const QString& name) const;
    QFuture<void> setDevice(DesignDevice device, const QUuid& id) const;
    // Hides the design on this machine (".local/removed"), keeping its files.
    QFuture<void> removeFromList(const QUuid& id) const;
    // Moves the design's folder to the host's trash.
    QFuture<void> trash(const QUuid& id) const;

    // The one queue on which every catalog's state is touched.
    static SerialQueue& queue();
    // The time a server's cached list is measured by; tests put another here.
    static std::function<QDateTime()>& clock();

    // The listing itself, read afresh; blocks (for a server, off the main
    // thread). The folders skipped for their design.json go to `leftOut`.
    std::vector<DesignMetadata> readList(HostFiles& files, bool includeRemoved,
                                         std::vector<LeftOut>* leftOut = nullptr) const;

private:
    struct State;

    // The path check; with `allowMissing`, a missing folder below the Work
    // folder ends it with true instead of the host's notFound.
    bool checkDirectory(HostFiles& files, const QString& path, bool allowMissing) const;
    void validateBlocking(HostFiles& files, const QString& path) const;
    // Makes the folder when it is missing, then checks it.
    void ensureDirectory(HostFiles& files, const QString& path, bool tolerateRace) const;
    // Every file the catalog writes, atomically and, on this machine, without following a link.
    void writeCatalogFile(HostFiles& files, const QString& path, const QByteArray& bytes) const;
    // Every folder the catalog makes, one level, on this machine without following a link.
    void createCatalogFolder(HostFiles& files, const QString& path) const;
    void writeMetadata(HostFiles& files, const DesignMetadata& design) const;
    DesignMetadata listed(HostFiles& files, const QUuid& id) const;
    QString reserveBlocking(HostFiles& files, const QString& name) const;
    void scaffoldBlocking(HostFiles& files, const QString& root, const QString& name) const;
    DesignMetadata createOnce(HostFiles& files, const QString& name, DesignDevice device, const QUuid& id) const;
    DesignMetadata renameBlocking(HostFiles& files, const QUuid& id, const QString& name) const;
    // Starts the watch of a server's catalog folder unless one runs; waits for the start.
    void watchCatalog() const;
    // Runs a change and invalidates when it ends, whether it succeeded or not.
    template <typename Work>
    auto changing(Work work) const;

    WorkDesignContext m_context;
    std::shared_ptr<ProjectHost> m_host;
    std::shared_ptr<State> m_state;
};

} // namespace mirovanti
