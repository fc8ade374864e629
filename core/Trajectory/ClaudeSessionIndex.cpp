#include "core/Trajectory/ClaudeSessionIndex.h"

#include <QDir>
#include <QFileInfo>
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
    static auto* homes = new std::vector<EngineSessionHome>;
    return *homes;
}

} // namespace

void updateHomes(const std::vector<EngineSessionHome>& homes)
{
    std::vector<EngineSessionHome> claude;
    for (const EngineSessionHome& home : homes)
        if (home.provider == HarnessProvider::claude)
            claude.push_back(home);
    std::lock_guard guard(homesLock());
    snapshot() = std::move(claude);
}

QStringList projectsRoots()
{
    const QString projects = QStringLiteral("/projects");
    QStringList roots {QDir::homePath() + QStringLiteral("/.claude/projects")};
    const QDir profiles(QDir::homePath() + QStringLiteral("/.claude-profiles"));
    for (const QFileInfo& entry : profiles.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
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
    roots.removeDuplicates();
    roots.sort();
    return roots;
}

} // namespace mirovanti::ClaudeSessionIndex
