#pragma once

#include "Sessions/EngineSessionHome.h"

#include <vector>

namespace mirovanti {

// One engine-native session found on disk in one home.
struct DiscoveredSession {
    HarnessProvider provider = HarnessProvider::claude;
    QString cliID;
    EngineSessionHome home;
    // The session's main transcript file.
    QString transcript;
    // Every file that makes up the session, the transcript first.
    QStringList files;
    QString cwd;
};

// Finds the engines' own sessions in their homes. Blocking file work; any thread.
namespace EngineSessionDiscovery {

// Claude's folder name for a project path: letters and numbers kept, every
// other character one "-".
QString claudeSlug(const QString& projectPath);
// An id that can name a file: not empty, not "." or "..", without "/" or "\".
bool safeID(const QString& id);
// The session with that id for the project in the first home that has it.
// Claude and Codex sessions are found; agy keeps its conversations in a
// database this does not read.
std::optional<DiscoveredSession> locate(HarnessProvider provider, const QString& cliID,
                                        const std::vector<EngineSessionHome>& homes, const QString& projectPath);

} // namespace EngineSessionDiscovery
} // namespace mirovanti
