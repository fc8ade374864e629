#pragma once

#include "app/Design/DesignProjectStore.h"
#include "app/Harness/DesignWorkspace.h"
#include "core/Design/WorkDesignCatalog.h"

namespace mirovanti {

// A Work project's designs read from its catalog through its host.
class CatalogDesignProjectStore : public DesignProjectStore {
    Q_OBJECT
public:
    CatalogDesignProjectStore(const QString& workRoot, std::shared_ptr<ProjectHost> host, const QUuid& workProjectID,
                              QObject* parent = nullptr);

    QFuture<void> reload() override;
    std::vector<DesignProject> projects() const override;
    std::optional<QUuid> selectedID() const override { return m_selectedID; }
    std::optional<WorkDesignContext> context(const QUuid& designID) const override;
    void setSelectedID(const std::optional<QUuid>& designID);

private:
    WorkDesignCatalog m_catalog;
    std::vector<DesignMetadata> m_designs;
    std::optional<QUuid> m_selectedID;
};

// The workspace that presents a design from its own folder.
class CatalogDesignWorkspace : public DesignWorkspace {
    Q_OBJECT
public:
    CatalogDesignWorkspace(const QString& workRoot, std::shared_ptr<ProjectHost> host, const QUuid& workProjectID);

    DesignProjectStore& store() override { return *m_store; }
    std::optional<QString> presentationRoot() const override { return m_presentationRoot; }
    QFuture<void> selectWorkProject(const QUuid& designID) override;

private:
    CatalogDesignProjectStore* m_store;
    std::optional<QString> m_presentationRoot;
};

} // namespace mirovanti
