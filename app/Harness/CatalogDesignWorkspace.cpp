#include "app/Harness/CatalogDesignWorkspace.h"

#include "core/Host/ProjectHost.h"

namespace mirovanti {

CatalogDesignProjectStore::CatalogDesignProjectStore(const QString& workRoot, std::shared_ptr<ProjectHost> host,
                                                     const QUuid& workProjectID, QObject* parent)
    : DesignProjectStore(parent)
    , m_catalog(workRoot, std::move(host), workProjectID)
{
}

QFuture<void> CatalogDesignProjectStore::reload()
{
    return m_catalog.list(false)
        .then(this, [this](const std::vector<DesignMetadata>& designs) {
            const auto same = [](const DesignMetadata& a, const DesignMetadata& b) {
                return a.id == b.id && a.name == b.name && a.device == b.device;
            };
            if (std::equal(designs.begin(), designs.end(), m_designs.begin(), m_designs.end(), same))
                return;
            m_designs = designs;
            Q_EMIT changed();
        });
}

std::vector<DesignProject> CatalogDesignProjectStore::projects() const
{
    std::vector<DesignProject> out;
    for (const DesignMetadata& design : m_designs) {
        DesignProject project;
        project.id = design.id;
        project.name = design.name;
        project.device = design.device;
        out.push_back(project);
    }
    return out;
}

std::optional<WorkDesignContext> CatalogDesignProjectStore::context(const QUuid& designID) const
{
    for (const DesignMetadata& design : m_designs)
        if (design.id == designID)
            return m_catalog.context(design);
    return std::nullopt;
}

void CatalogDesignProjectStore::setSelectedID(const std::optional<QUuid>& designID)
{
    if (designID == m_selectedID)
        return;
    m_selectedID = designID;
    Q_EMIT changed();
}

CatalogDesignWorkspace::CatalogDesignWorkspace(const QString& workRoot, std::shared_ptr<ProjectHost> host,
                                               const QUuid& workProjectID)
    : m_store(new CatalogDesignProjectStore(workRoot, std::move(host), workProjectID, this))
{
}

QFuture<void> CatalogDesignWorkspace::selectWorkProject(const QUuid& designID)
{
    const std::optional<WorkDesignContext> context = m_store->context(designID);
    if (!context)
        return QtFuture::makeExceptionalFuture(std::make_exception_ptr(WorkDesignCatalog::Failure::missing(designID)));
    m_store->setSelectedID(designID);
    m_presentationRoot = context->designRoot;
    Q_EMIT changed();
    return QtFuture::makeReadyFuture();
}

} // namespace mirovanti
