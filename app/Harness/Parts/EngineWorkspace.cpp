/*
 * Forwards worktree work to one shared WorktreeSteps and wraps each Worktree it hands back as an
 * EngineWorkspace. Preparing or looking up a record yields the value that changes() and
 * integrate() then work on; integrate() returns a new value and leaves the one it was called on as
 * it was. Removal adds work of its own: it notes which folders have retrieval caches while the
 * record can still be read, and deletes those caches afterwards.
 */
#include "app/Harness/Parts/EngineWorkspace.h"

#include "core/Agent/CodebaseRAGIndex.h"
#include "core/Foundation/StoredFile.h"

#include <QDir>
#include <QFileInfo>

namespace mirovanti {

namespace {

// The retrieval caches of a root and of its project memory.
void deleteRetrievalCaches(const QStringList& roots)
{
    for (const QString& root : roots) {
        QDir().remove(CodebaseRAGIndex::cacheURL(root));
        QDir().remove(CodebaseRAGIndex::cacheURL(root + QStringLiteral("/.mirovanti/memory")));
    }
}

} // namespace

WorktreeSteps& EngineWorkspace::steps()
{
    // Built on first use and handed out by reference, so a change made through it applies to every
    // later call of this struct in the process.
    static WorktreeSteps shared(QStringLiteral("/usr/bin/git"), {});
    return shared;
}

EngineWorkspace EngineWorkspace::fromJson(const JsonDecoder& decoder)
{
    return {Worktree::fromJson(decoder)};
}

QByteArray EngineWorkspace::git(const QStringList& arguments, const QString& folder,
                                const QMap<QString, QString>& environment, WorktreeSteps::Limits limits)
{
    return steps().git(arguments, folder, environment, limits);
}

QStringList EngineWorkspace::ignoredSecrets(const QString& folder, WorktreeSteps::Limits limits)
{
    return steps().ignoredSecrets(folder, limits);
}

EngineWorkspace EngineWorkspace::prepare(const QString& projectPath, const QString& directory)
{
    return {steps().prepare(projectPath, directory)};
}

std::optional<EngineWorkspace> EngineWorkspace::recorded(const QString& projectPath, const QString& directory)
{
    if (const std::optional<Worktree> stored = steps().recorded(projectPath, directory))
        return EngineWorkspace {*stored};
    return std::nullopt;
}

EngineWorkspace EngineWorkspace::prepare(const QString& projectPath, const QString& directory, const QString& commit)
{
    return {steps().prepare(projectPath, directory, commit)};
}

std::optional<GitOperation> EngineWorkspace::operationInProgress(const QString& folder)
{
    try {
        return steps().operationInProgress(folder);
    } catch (const Failure&) {
        // Only a Failure turns into none; an exception of another type still reaches the caller.
        return std::nullopt;
    }
}

EngineWorkspace::Changes EngineWorkspace::changes() const
{
    return steps().changes(*this);
}

EngineWorkspace EngineWorkspace::integrate() const
{
    return {steps().integrate(*this)};
}

std::optional<QString> EngineWorkspace::remove(const QString& directory)
{
    // exists() follows links and is false for a dangling one, so the link test keeps such a link
    // from passing as already removed and lets refuseLinks() see it.
    if (!QFileInfo::exists(directory) && !QFileInfo(directory).isSymLink())
        return std::nullopt;
    WorktreeSteps::refuseLinks(directory);
    const QString checkout = directory + QStringLiteral("/checkout");
    QStringList roots = {checkout};
    try {
        if (const std::optional<QByteArray> stored = readRegularFile(directory + QStringLiteral("/workspace.json"))) {
            EngineWorkspace workspace = JsonDecoder(parseJson(*stored)).decode<EngineWorkspace>();
            // The location comes from the folder being removed, not from the path in the record,
            // so workingPath() is asked of a workspace in this directory.
            workspace.path = checkout;
            if (!roots.contains(workspace.workingPath()))
                roots << workspace.workingPath();
        }
    } catch (const std::exception&) {
        // The removal itself reports an unreadable record.
    }
    // The caches go only when the checkout is really gone; a removal that failed earlier leaves
    // the checkout and its caches together.
    const auto settle = [&] {
        if (!QFileInfo::exists(checkout) && !QFileInfo(checkout).isSymLink())
            deleteRetrievalCaches(roots);
    };
    try {
        const std::optional<QString> kept = steps().remove(directory);
        settle();
        return kept;
    } catch (...) {
        // remove() can throw after the checkout was deleted, so the caches are settled here too
        // before the same error goes on.
        settle();
        throw;
    }
}

} // namespace mirovanti
