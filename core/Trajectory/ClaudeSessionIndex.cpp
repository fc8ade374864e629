/*
 * Finds the transcripts that belong to one project path across several configuration homes.
 * sessions() turns the path into a folder name, looks for it below each root from projectsRoots(),
 * checks the path recorded in each transcript, then sorts and keeps one log per id. The registered
 * homes are the only shared state: updateHomes() replaces them and projectsRoots() copies them,
 * both under one mutex, so file access never happens with the lock held.
 */
#include "core/Trajectory/ClaudeSessionIndex.h"

#include "core/Foundation/SupportFiles.h"
#include "core/Sessions/EngineSessionDiscovery.h"
#include "core/Sessions/EngineSessionHomes.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <mutex>

namespace mirovanti::ClaudeSessionIndex {

namespace {

std::mutex& homesLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<EngineSessionHome>& snapshot()
{
    // Never destroyed, so it stays usable while other statics are torn down at exit. Callers must
    // hold homesLock() for as long as they use the reference.
    static auto* homes = new std::vector<EngineSessionHome>;
    return *homes;
}

// The folders of the slug below a projects root: the one named by it, or,
// for a slug the CLI cuts, every folder named by its first part and a hash.
QStringList slugFolders(const QString& root, const QString& folderName)
{
    // A name within the limit is used without checking that the folder exists.
    if (folderName.size() <= EngineSessionDiscovery::claudeSlugLimit)
        return { root + QLatin1Char('/') + folderName };
    // The hash is not computed here, so folders of other long paths with the same first part match
    // too; sessions() rejects their transcripts by the recorded path.
    const QString prefix = folderName.left(EngineSessionDiscovery::claudeSlugLimit) + QLatin1Char('-');
    QStringList folders;
    for (const QString& name : supportFolderNames(root, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
        if (name.startsWith(prefix))
            folders << root + QLatin1Char('/') + name;
    return folders;
}

} // namespace

QString slug(const QString& path)
{
    return EngineSessionDiscovery::claudeSlug(path);
}

void updateHomes(const std::vector<EngineSessionHome>& homes)
{
    std::vector<EngineSessionHome> claude;
    for (const EngineSessionHome& home : homes)
        if (home.provider == HarnessProvider::claude)
            claude.push_back(home);
    // The list is filtered before locking and swapped in whole, so a reader sees either the old
    // homes or the new ones, never a mixture.
    std::lock_guard guard(homesLock());
    snapshot() = std::move(claude);
}

QStringList projectsRoots()
{
    const QString projects = QStringLiteral("/projects");
    QStringList roots { QDir::homePath() + QStringLiteral("/.claude/projects") };
    for (const QFileInfo& entry : supportFolderEntries(QDir::homePath() + QStringLiteral("/.claude-profiles"),
                                                       QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
        roots << entry.filePath() + projects;
    if (const QString variable = qEnvironmentVariable("CLAUDE_CONFIG_DIR"); !variable.isEmpty())
        roots << variable + projects;
    std::vector<EngineSessionHome> homes;
    {
        std::lock_guard guard(homesLock());
        homes = snapshot();
    }
    for (const EngineSessionHome& home : homes)
        roots << home.path + projects;
    // Compares spelling only. A folder reached by two spellings stays twice, and its sessions are
    // reduced to one by the id check in sessions().
    roots.removeDuplicates();
    roots.sort();
    return roots;
}

std::vector<ClaudeSessionLog> sessions(const QString& projectPath)
{
    const QString folderName = slug(projectPath);
    // Both sides of the comparison below are standardized, so a difference in spelling alone does
    // not exclude a transcript.
    const QString target = EngineSessionHomes::standardizedPath(projectPath);
    std::vector<ClaudeSessionLog> found;
    QStringList folders;
    for (const QString& root : projectsRoots())
        folders += slugFolders(root, folderName);
    for (const QString& folder : folders) {
        for (const QFileInfo& entry : supportFolderEntries(folder, QDir::Files | QDir::Hidden | QDir::System)) {
            // Only the name and size decide before any content is read.
            if (entry.suffix() != QLatin1String("jsonl") || entry.size() <= 0)
                continue;
            const QString path = entry.filePath();
            const auto start = EngineSessionDiscovery::claudeStart(path);
            // A folder of another path with the same slug holds its own sessions.
            if (!start || EngineSessionHomes::standardizedPath(start->cwd) != target)
                continue;
            // The tail is read only once the path has matched, which spares that read for
            // transcripts of other projects.
            const EngineSessionDiscovery::ClaudeTail tail = EngineSessionDiscovery::claudeTail(path);
            const QDateTime written = entry.lastModified().isValid() ? entry.lastModified().toUTC() : distantPast();
            found.push_back({ .id = entry.completeBaseName(),
                .url = path,
                .cwd = start->cwd,
                .title = tail.title,
                .entrypoint = start->entrypoint.value_or(QString()),
                .modified = tail.lastActivity.value_or(written),
                .byteSize = entry.size(),
                .isThread = start->isThread });
        }
    }
    // The path settles what time and size leave equal, so the order does not depend on which root
    // was searched first.
    std::stable_sort(found.begin(), found.end(), [](const ClaudeSessionLog& a, const ClaudeSessionLog& b) {
        if (a.modified != b.modified)
            return a.modified > b.modified;
        if (a.byteSize != b.byteSize)
            return a.byteSize > b.byteSize;
        return a.url < b.url;
    });
    QSet<QString> seen;
    // Relies on the sort above: the first log met for an id is the one to keep. Copies last active
    // at 09:00 and 10:00 leave the 10:00 one.
    std::erase_if(found, [&](const ClaudeSessionLog& log) {
        if (seen.contains(log.id))
            return true;
        seen.insert(log.id);
        return false;
    });
    return found;
}

} // namespace mirovanti::ClaudeSessionIndex
