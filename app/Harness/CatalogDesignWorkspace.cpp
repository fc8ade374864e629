#include "app/Harness/CatalogDesignWorkspace.h"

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
    m_store->select(designID);
    m_presentationRoot = context->designRoot;
    Q_EMIT changed();
    return QtFuture::makeReadyFuture();
}

} // namespace mirovanti
