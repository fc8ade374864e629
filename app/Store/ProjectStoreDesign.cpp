// The project store's design link: one design (or none) per project, kept in
// the project's selection file, its record and the design studio's state.
#include "app/Store/ProjectStore.h"

#include "app/Design/DesignMigration.h"
#include "app/Design/DesignProjectStore.h"
#include "core/Design/DesignSelection.h"
#include "core/Foundation/ReceivedFuture.h"
#include "app/Design/WorkDesignStudioController.h"
#include "core/Host/LocalHost.h"
#include "core/Models/AppPaths.h"

#include <QDir>
#include <QFileInfo>

namespace mirovanti {

namespace {

using DesignFailure = WorkDesignCatalog::Failure;

template <typename Failure> QFuture<void> failedDesignLink(const Failure& failure)
{
    return QtFuture::makeExceptionalFuture<void>(std::make_exception_ptr(failure));
}

} // namespace

QFuture<void> ProjectStore::setDesignProject(const std::optional<WorkDesignContext>& context, const QUuid& projectID,
                                             std::shared_ptr<ProjectHost> host, const std::optional<QString>& legacyRoot)
{
    const std::optional<Project> project = this->project(projectID);
    if (!project)
        return failedDesignLink(DesignFailure::unavailable());
    if (!host)
        host = ProjectStore::host(*project);
    QString root = standardizedDesignPath(project->path);
    if (!host->isRemote()) {
        const QString resolved = QFileInfo(project->path).canonicalFilePath();
        root = resolved.isEmpty() ? root : resolved;
    }
    if (host->id() != project->hostID.value_or(LocalHost::shared().id()))
        return failedDesignLink(DesignFailure::wrongHost());
    if (!context)
        return recordDesignLink(std::nullopt, std::nullopt, root, host, projectID);
    if (context->workProjectID != project->id || context->hostID != host->id() || context->workRoot != root
        || !context->designID)
        return failedDesignLink(DesignFailure::wrongHost());
    const QUuid designID = *context->designID;

    if (!legacyRoot) {
        // Read afresh, as the design studio lists them; let go on the main thread.
        const std::shared_ptr<DesignProjectStore> designs(new DesignProjectStore(root, host, project->id),
                                                          [](DesignProjectStore* store) { store->deleteLater(); });
        return designs->reload()
            .then(this,
                  [this, designs, designRoot = context->designRoot, designID, root, host, projectID] {
                      const std::optional<WorkDesignContext> listed = designs->context(designID);
                      if (!listed || listed->designRoot != designRoot)
                          throw DesignFailure::missing(designID);
                      return recordDesignLink(designID, std::nullopt, root, host, projectID);
                  })
            .unwrap();
    }
    if (host->isRemote())
        return failedDesignLink(DesignFailure::unavailable());
    try {
        const DesignMigration migration(AppPaths::support(QStringLiteral("design"), true), m_projects);
        const std::vector<DesignProject> unlinked = migration.unlinked();
        const auto legacy = std::find_if(unlinked.begin(), unlinked.end(),
                                         [&](const DesignProject& design) { return design.id == designID; });
        if (legacy == unlinked.end() || QDir::cleanPath(migration.sourceRoot(*legacy)) != QDir::cleanPath(*legacyRoot))
            return failedDesignLink(DesignFailure::unavailable());
    } catch (const Error&) {
        return QtFuture::makeExceptionalFuture<void>(std::current_exception());
    }
    return recordDesignLink(designID, QDir::cleanPath(*legacyRoot), root, host, projectID);
}

QFuture<void> ProjectStore::recordDesignLink(const std::optional<QUuid>& designID,
                                             const std::optional<QString>& legacyRoot, const QString& root,
                                             const std::shared_ptr<ProjectHost>& host, const QUuid& projectID)
{
    const auto link = [this, designID, projectID] {
        update(projectID, [&](Project& project) { project.designProjectID = designID; });
        WorkDesignStudioController& studio = WorkDesignStudioController::shared();
        WorkDesignStudioController::Saved saved = studio.state(projectID);
        saved.selectedID = designID;
        studio.save(saved, projectID);
    };
    std::optional<DesignSelection::Choice> choice;
    if (designID)
        choice = DesignSelection::Choice {*designID, legacyRoot};
    if (!host->isRemote()) {
        try {
            DesignSelection::record(choice, root);
        } catch (const std::exception&) {
            return QtFuture::makeExceptionalFuture<void>(std::current_exception());
        }
        link();
        return QtFuture::makeReadyFuture();
    }
    const QString file = DesignSelection::fileURL(root);
    const QByteArray bytes = DesignSelection::encoded(choice);
    HostWriteMode mode;
    mode.atomic = true;
    return receivedBy(this, host->createDirectory(file.section(QLatin1Char('/'), 0, -2), true))
        .then(this, [this, host, file, bytes, mode] { return receivedBy(this, host->writeFile(file, bytes, mode)); })
        .unwrap()
        .then(this, link);
}

} // namespace mirovanti
