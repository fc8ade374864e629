/*
 * Gathers the configuration homes of an engine and works out which of them a session belongs to.
 * Homes come from the shared default, the profile folders on disk, an environment variable and a
 * replaceable source of registered homes; current() reads these and collect() merges them into one
 * entry per path. resolve() then matches a session against such a list by profile, by home path or
 * by transcript location. Paths are standardized before they are compared, so different spellings
 * of a folder meet.
 */
#include "core/Sessions/EngineSessionHomes.h"

#include "core/Foundation/SupportFiles.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace mirovanti::EngineSessionHomes {

namespace {

// An empty name makes collect skip the environment for that engine.
QString homeVariable(HarnessProvider provider)
{
    switch (provider) {
    case HarnessProvider::claude:
        return QStringLiteral("CLAUDE_CONFIG_DIR");
    case HarnessProvider::codex:
        return QStringLiteral("CODEX_HOME");
    case HarnessProvider::gemini:
        return {};
    }
    return {};
}

// The slashes at both ends make a match cover whole folder names: "/projects/" does not accept
// "/projects-old/".
QStringList sessionFolderMarkers(HarnessProvider provider)
{
    switch (provider) {
    case HarnessProvider::claude:
        return {QStringLiteral("/projects/")};
    case HarnessProvider::codex:
        return {QStringLiteral("/sessions/"), QStringLiteral("/archived_sessions/")};
    case HarnessProvider::gemini:
        return {QStringLiteral("/.gemini/")};
    }
    return {};
}

QStringList physicalDirectories(HarnessProvider provider)
{
    QStringList folders;
    for (const QFileInfo& entry :
         supportFolderEntries(profilesFolder(provider), QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks))
        folders << entry.filePath();
    return folders;
}

// Only a profile id counts as registered; a folder found on disk has a name but no id.
Resolved resolvedFrom(const EngineSessionHome& home)
{
    return {.profileID = home.profileID,
            .name = home.profileName.value_or(QStringLiteral("Default")),
            .home = standardizedPath(home.path),
            .isRegistered = home.profileID.has_value()};
}

} // namespace

// Works on the text alone: a relative path is anchored at the working directory, "." and ".." are
// folded, and links stay unresolved.
QString standardizedPath(const QString& path)
{
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
}

// Resolves links too; canonicalFilePath is empty for a path that does not exist, hence the
// fallback.
QString canonicalPath(const QString& path)
{
    const QString standardized = standardizedPath(path);
    const QString canonical = QFileInfo(standardized).canonicalFilePath();
    return canonical.isEmpty() ? standardized : canonical;
}

QString sharedHome(HarnessProvider provider)
{
    switch (provider) {
    case HarnessProvider::claude:
        return QDir::homePath() + QStringLiteral("/.claude");
    case HarnessProvider::codex:
        return QDir::homePath() + QStringLiteral("/.codex");
    case HarnessProvider::gemini:
        // The user's home itself, because the marker "/.gemini/" supplies the folder below it.
        return QDir::homePath();
    }
    return QDir::homePath();
}

QString profilesFolder(HarnessProvider provider)
{
    return QDir::homePath() + QStringLiteral("/.") + toString(provider) + QStringLiteral("-profiles");
}

// Returns a reference, so assigning to it replaces the source for later calls of current. It must
// hold a callable, as current calls it unchecked.
std::function<std::vector<EngineSessionHome>(HarnessProvider)>& registeredHomes()
{
    static std::function<std::vector<EngineSessionHome>(HarnessProvider)> homes
        = [](HarnessProvider) { return std::vector<EngineSessionHome>(); };
    return homes;
}

std::vector<EngineSessionHome> current(HarnessProvider provider)
{
    return collect(provider, sharedHome(provider), registeredHomes()(provider), processEnvironment(),
                   physicalDirectories(provider));
}

// Candidates are listed from weakest to strongest, since a later one replaces an earlier one with
// the same path.
std::vector<EngineSessionHome> collect(HarnessProvider provider, const QString& sharedHome,
                                       const std::vector<EngineSessionHome>& registered,
                                       const Environment& environment, const QStringList& physicalDirectories)
{
    std::vector<EngineSessionHome> candidates {{.provider = provider, .path = sharedHome}};
    QStringList folders = physicalDirectories;
    folders.sort();
    for (const QString& folder : folders)
        candidates.push_back({.provider = provider, .path = folder, .profileName = QFileInfo(folder).fileName()});
    if (const QString variable = homeVariable(provider); !variable.isEmpty())
        if (const QString value = environment.value(variable); !value.isEmpty())
            candidates.push_back({.provider = provider, .path = value});
    for (const EngineSessionHome& home : registered)
        if (home.provider == provider)
            candidates.push_back(home);

    QMap<QString, EngineSessionHome> kept; // by standardized path, so ascending
    for (EngineSessionHome candidate : candidates) {
        candidate.path = standardizedPath(candidate.path);
        const auto it = kept.constFind(candidate.path);
        // An entry with a profile id yields only to another with an id. A registered home at the
        // shared path thus replaces the plain shared entry.
        if (it != kept.constEnd() && it->profileID && !candidate.profileID)
            continue;
        kept.insert(candidate.path, candidate);
    }
    return {kept.begin(), kept.end()};
}

std::optional<Resolved> resolve(const std::optional<SessionProvenance>& provenance, HarnessProvider provider,
                                const std::optional<QString>& transcriptPath,
                                const std::vector<EngineSessionHome>& homes)
{
    // A session made on a remote host never resolves to a local home, even if its path matches
    // one.
    if (provenance && provenance->hostID)
        return std::nullopt;
    std::vector<const EngineSessionHome*> candidates;
    for (const EngineSessionHome& home : homes)
        if (home.provider == provider)
            candidates.push_back(&home);
    // A profile id that matches no home is no failure; the home path and then the transcript are
    // tried.
    if (provenance && provenance->profileID)
        for (const EngineSessionHome* home : candidates)
            if (home->profileID == provenance->profileID)
                return resolvedFrom(*home);
    if (provenance && provenance->home) {
        const QString wanted = standardizedPath(*provenance->home);
        for (const EngineSessionHome* home : candidates)
            if (standardizedPath(home->path) == wanted)
                return resolvedFrom(*home);
    }
    if (transcriptPath) {
        // Longest path first, so the innermost home wins. With homes /u and /u/projects/x, the
        // transcript /u/projects/x/projects/y/s.jsonl lies under the "/projects/" folder of both,
        // and /u/projects/x is chosen.
        std::stable_sort(candidates.begin(), candidates.end(), [](const auto* a, const auto* b) {
            return a->path.size() > b->path.size();
        });
        const QString transcript = standardizedPath(*transcriptPath);
        for (const EngineSessionHome* home : candidates) {
            const QString folder = standardizedPath(home->path);
            for (const QString& marker : sessionFolderMarkers(provider))
                if (transcript.startsWith(folder + marker))
                    return resolvedFrom(*home);
        }
    }
    return std::nullopt;
}

} // namespace mirovanti::EngineSessionHomes
