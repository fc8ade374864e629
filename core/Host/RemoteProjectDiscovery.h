#pragma once

// Which project folders a host daemon lists may become projects of the app.

#include <QString>

namespace mirovanti {

struct HostdProjectRecord;
struct HostInfo;

namespace RemoteProjectDiscovery {

// An absolute path with no ".mirovanti", ".qelmar" or ".brisenta" folder in
// it; registered by the app or the phone anywhere, else only below the root.
bool eligible(const HostdProjectRecord& record, const QString& root);
// The server's projects root: its own, else "mirovanti/projects" in its home.
QString projectsRoot(const HostInfo& server);

} // namespace RemoteProjectDiscovery
} // namespace mirovanti
