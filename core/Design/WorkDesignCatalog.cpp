#include "core/Design/WorkDesignCatalog.h"

#include "core/Foundation/Json.h"
#include "core/Host/HostFiles.h"

#include <QtDebug>
#include <algorithm>
#include <set>

namespace mirovanti {

// ---- Failures ---------------------------------------------------------------------------------

WorkDesignCatalog::Failure WorkDesignCatalog::Failure::invalidName(const QString& name)
{
    return {Kind::invalidName, QStringLiteral("Invalid design name: ") + name};
}

WorkDesignCatalog::Failure WorkDesignCatalog::Failure::malformed(const QString& detail)
{
    return {Kind::malformed, QStringLiteral("Invalid design metadata: ") + detail};
}

WorkDesignCatalog::Failure WorkDesignCatalog::Failure::duplicateID(const QUuid& id)
{
    return {Kind::duplicateID, QStringLiteral("Duplicate design UUID: ") + uuidText(id)};
}

WorkDesignCatalog::Failure WorkDesignCatalog::Failure::missing(const QUuid& id)
{
    return {Kind::missing, QStringLiteral("Design unavailable: ") + uuidText(id)};
}

WorkDesignCatalog::Failure WorkDesignCatalog::Failure::unsafePath(const QString& path)
{
    return {Kind::unsafePath, QStringLiteral("Unsafe design path: ") + path};
}

WorkDesignCatalog::Failure WorkDesignCatalog::Failure::wrongHost()
{
    return {Kind::wrongHost, QStringLiteral("Design context belongs to a different host.")};
}

WorkDesignCatalog::Failure WorkDesignCatalog::Failure::busy()
{
    return {Kind::busy, QStringLiteral("Finish the active design turn before changing its folder.")};
}

WorkDesignCatalog::Failure WorkDesignCatalog::Failure::unavailable()
{
    return {Kind::unavailable, QStringLiteral("Design operation unavailable on this host.")};
}

// ---- The catalog ------------------------------------------------------------------------------

WorkDesignCatalog::WorkDesignCatalog(const QString& workRoot, std::shared_ptr<ProjectHost> host,
                                     const QUuid& workProjectID)
    : m_context(workProjectID, host->id(), workRoot, std::nullopt, std::nullopt)
    , m_host(std::move(host))
{
}

WorkDesignContext WorkDesignCatalog::context(const DesignMetadata& design) const
{
    WorkDesignContext out;
    out.workProjectID = m_context.workProjectID;
    out.hostID = m_host->id();
    out.workRoot = standardizedDesignPath(m_context.workRoot);
    out.designID = design.id;
    out.designRoot = directory() + QLatin1Char('/') + design.name;
    return out;
}

std::vector<DesignMetadata> WorkDesignCatalog::list(HostFiles& files, bool includeRemoved) const
{
    const QString root = m_context.workRoot;
    const QString catalog = directory();
    // Every folder from the Work folder down to the catalog is a real folder.
    QString current = root;
    for (const QString& step : {QString(), QStringLiteral(".mirovanti"), QStringLiteral("design")}) {
        if (!step.isEmpty())
            current += QLatin1Char('/') + step;
        try {
            if (files.stat(current).kind != HostFileKind::Directory)
                throw Failure::unsafePath(current);
        } catch (const HostError& error) {
            if (error.kind() == HostError::Kind::NotFound && current != root)
                return {}; // no designs yet
            throw;
        }
    }
    struct Found {
        DesignMetadata design;
        bool removed;
    };
    std::vector<Found> found;
    int skipped = 0;
    for (const HostFileEntry& entry : files.list(catalog)) {
        if (entry.name.startsWith(QLatin1Char('.')))
            continue;
        if (entry.attributes.kind == HostFileKind::Symlink)
            throw Failure::unsafePath(entry.path);
        if (entry.attributes.kind != HostFileKind::Directory)
            continue;
        const QString folder = catalog + QLatin1Char('/') + entry.name;
        try {
            if (files.stat(folder + QStringLiteral("/design.json")).kind != HostFileKind::File)
                throw Failure::unsafePath(folder);
        } catch (const HostError& error) {
            if (error.kind() == HostError::Kind::NotFound)
                continue;
            throw;
        }
        std::optional<DesignMetadata> design;
        try {
            design = DesignMetadata::decode(files.read(folder + QStringLiteral("/design.json")));
        } catch (const Error&) {
        }
        if (!design || design->name != entry.name) {
            ++skipped;
            continue;
        }
        found.push_back({*design, files.exists(folder + QStringLiteral("/.local/removed"))});
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.design.created != b.design.created ? a.design.created < b.design.created : a.design.name < b.design.name;
    });
    std::set<QUuid> seen;
    std::vector<DesignMetadata> out;
    for (const Found& candidate : found) {
        if (!seen.insert(candidate.design.id).second) {
            ++skipped;
            continue;
        }
        if (includeRemoved || !candidate.removed)
            out.push_back(candidate.design);
    }
    if (skipped > 0)
        qWarning("WorkDesignCatalog: %d design folders were skipped in %s", skipped, qUtf8Printable(catalog));
    std::sort(out.begin(), out.end(), [](const DesignMetadata& a, const DesignMetadata& b) {
        return a.created != b.created ? a.created > b.created : a.name < b.name;
    });
    return out;
}

QFuture<WorkDesignContext> WorkDesignCatalog::resolve(const QUuid& designID) const
{
    return withHostFiles(m_host, [catalog = *this, designID](HostFiles& files) {
        for (const DesignMetadata& design : catalog.list(files, false))
            if (design.id == designID)
                return catalog.context(design);
        throw Failure::missing(designID);
    });
}

} // namespace mirovanti
