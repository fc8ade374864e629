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

private:
    WorkDesignContext m_context;
    std::shared_ptr<ProjectHost> m_host;
};

} // namespace mirovanti
