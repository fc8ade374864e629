/*
 * Selects a design and announces the folder it is presented from. The store's selection and the
 * root change after the host's services have prepared that folder, so a failed preparation leaves
 * the earlier pair in place.
 */
#include "app/Harness/CatalogDesignWorkspace.h"

#include "app/Design/DesignWorkspaceServices.h"
#include "core/Host/ProjectHost.h"

namespace mirovanti {

CatalogDesignWorkspace::CatalogDesignWorkspace(const QString& workRoot, std::shared_ptr<ProjectHost> host,
                                               const QUuid& workProjectID)
    : m_store(new DesignProjectStore(workRoot, std::move(host), workProjectID, this))
{
}

QFuture<void> CatalogDesignWorkspace::selectWorkProject(const QUuid& designID)
{
    const std::optional<WorkDesignContext> context = m_store->context(designID);
    if (!context)
        return QtFuture::makeExceptionalFuture(std::make_exception_ptr(WorkDesignCatalog::Failure::missing(designID)));
    std::shared_ptr<DesignWorkspaceServices> services;
    try {
        services = DesignWorkspaceServiceFactory::services(m_store->host());
    } catch (...) {
        return QtFuture::makeExceptionalFuture(std::current_exception());
    }
    // A design on a server is presented from this machine's mirror of it, which its services prepare.
    return services->preparePresentation(*context).then(this, [this, services, designID](const QString& root) {
        // The context object makes this run on the workspace's thread and not at all once it is
        // destroyed; the capture holds the services until then.
        m_store->select(designID);
        m_presentationRoot = root;
        Q_EMIT changed();
    });
}

} // namespace mirovanti
