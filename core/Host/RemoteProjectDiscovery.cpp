/*
 * Decides which of a server's project records the app may take up, and finds the root they are
 * measured against. The hidden-folder test comes before the origin test, so an origin cannot let
 * such a folder through.
 */
#include "core/Host/RemoteProjectDiscovery.h"

#include "core/Host/HostdProjectRecord.h"
#include "core/Host/HostdWire.h"

namespace mirovanti::RemoteProjectDiscovery {

bool eligible(const HostdProjectRecord& record, const QString& root)
{
    if (!record.path.startsWith(QLatin1Char('/')))
        return false;
    const QString path = HostdWire::hostPath(record.path);
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const char* hidden : {".mirovanti", ".qelmar", ".brisenta"})
        if (parts.contains(QLatin1String(hidden)))
            return false;
    // An origin, when present, decides alone: any other value is refused even below the root.
    if (record.origin)
        return *record.origin == QLatin1String("phone") || *record.origin == QLatin1String("project");
    // The slash keeps "/srv/projects2" out of "/srv/projects", and the root itself too.
    return path.startsWith(HostdWire::hostPath(root) + QLatin1Char('/'));
}

QString projectsRoot(const HostInfo& server)
{
    if (server.projectsRoot)
        return *server.projectsRoot;
    return HostdWire::hostPath(server.home + QLatin1Char('/') + QLatin1String(HostdWire::projectsRootRelativePath));
}

} // namespace mirovanti::RemoteProjectDiscovery
