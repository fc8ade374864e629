/*
 * Matches a build job to a project, first by id and then by folder, and derives a display name and
 * a key from the match. The result of of() is meant to be passed to label() and key(), which fall
 * back to the job's own fields when it is empty.
 */
#include "app/Agent/BuildJobProject.h"

#include "core/Agent/BuildJob.h"
#include "core/Foundation/PathText.h"

#include <QFileInfo>

namespace mirovanti::BuildJobProject {

namespace {

// The path with symbolic links resolved where it exists, else as written.
QString resolvedJobPath(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical;
}

} // namespace

std::optional<Project> of(const BuildJob& job, const std::vector<Project>& projects)
{
    // An id that does not parse, or that no project carries, falls through to the folder match.
    if (const auto id = job.projectID ? parseUuid(*job.projectID) : std::nullopt)
        for (const Project& project : projects)
            if (project.id == *id)
                return project;
    if (job.cwd.isEmpty())
        return std::nullopt;
    const QString folder = resolvedJobPath(job.cwd);
    const Project* best = nullptr;
    for (const Project& project : projects) {
        if (project.isRemote() || project.path.isEmpty())
            continue; // a remote project's path is not a path here
        const QString root = resolvedJobPath(project.path);
        // The slash keeps /work/app from claiming /work/app2; a root of / already ends in one.
        const bool inside = folder == root || folder.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
        // On equal lengths the earlier project is kept.
        if (inside && (!best || project.path.size() > best->path.size()))
            best = &project;
    }
    return best ? std::optional(*best) : std::nullopt;
}

QString label(const BuildJob& job, const std::optional<Project>& project)
{
    if (project)
        return project->name;
    if (job.projectName)
        return *job.projectName;
    return lastPathComponent(job.cwd);
}

QString key(const BuildJob& job, const std::optional<Project>& project)
{
    if (project)
        return uuidText(project->id);
    return job.projectID.value_or(job.cwd);
}

} // namespace mirovanti::BuildJobProject
