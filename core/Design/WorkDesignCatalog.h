#pragma once

#include "core/Design/WorkDesignContext.h"
#include "core/Foundation/Error.h"

#include <QDateTime>
#include <QFuture>
#include <memory>
#include <vector>

namespace mirovanti {

class HostFiles;
class ProjectHost;

// One design's "design.json".
struct DesignMetadata {
    QUuid id;
    QString name; // in slug form, the name of the design's folder
    QString device; // "desktop", "tablet" or "phone"
    QDateTime created;
    QDateTime updated;

    // Every key required; a name not in slug form is refused.
    static DesignMetadata decode(const QByteArray& bytes);
    // The design name for a typed name: trimmed, lower case, inner blanks one
    // hyphen, "untitled" when empty; "/", ":", "\", NUL, "." and ".." and a
    // leading "." are refused with invalidName.
    static QString slug(const QString& name);
};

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
