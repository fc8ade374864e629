#pragma once

// The homes (configuration folders) of each engine on this machine, and the
// attribution of an engine session to one of them.

#include "core/Foundation/Environment.h"
#include "core/Sessions/EngineSessionHome.h"

#include <functional>
#include <vector>

namespace mirovanti::EngineSessionHomes {

// The home a session was attributed to.
struct Resolved {
    std::optional<QUuid> profileID;
    QString name; // the home's profile name, else "Default"
    QString home; // standardized
    bool isRegistered = false;

    friend bool operator==(const Resolved&, const Resolved&) = default;
};

// Absolute, without "." and ".." segments or a trailing slash; links kept.
QString standardizedPath(const QString& path);
// The standardized path with every link resolved (as far as it exists).
QString canonicalPath(const QString& path);

// The folder an engine uses when no profile names one.
QString sharedHome(HarnessProvider provider);
// The folder under which the engine's profile homes are made.
QString profilesFolder(HarnessProvider provider);

// The homes of the engine's account profiles, in their store's order. The
// application installs the profile stores' answer; without it there are none.
std::function<std::vector<EngineSessionHome>(HarnessProvider)>& registeredHomes();

// The engine's homes on this machine, ascending by path: the shared home,
// the folders under the profiles folder, the one the environment names and
// the registered ones, one per folder.
std::vector<EngineSessionHome> current(HarnessProvider provider);

// The merging step of `current`, from its inputs.
std::vector<EngineSessionHome> collect(HarnessProvider provider, const QString& sharedHome,
                                       const std::vector<EngineSessionHome>& registered,
                                       const Environment& environment, const QStringList& physicalDirectories);

// The home of `homes` a session belongs to: by the provenance's profile,
// else its home, else the deepest home holding the transcript; none for a
// session made on a remote host or when nothing matches.
std::optional<Resolved> resolve(const std::optional<SessionProvenance>& provenance, HarnessProvider provider,
                                const std::optional<QString>& transcriptPath,
                                const std::vector<EngineSessionHome>& homes);

} // namespace mirovanti::EngineSessionHomes
