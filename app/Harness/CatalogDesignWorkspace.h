#pragma once

#include "app/Design/DesignProjectStore.h"
#include "app/Harness/DesignWorkspace.h"

namespace mirovanti {

// A Work project's catalog workspace; its host's design services prepare what it presents.
class CatalogDesignWorkspace : public DesignWorkspace {
    Q_OBJECT
public:
    CatalogDesignWorkspace(const QString& workRoot, std::shared_ptr<ProjectHost> host, const QUuid& workProjectID);

    DesignProjectStore& store() override { return *m_store; }
    std::optional<QString> presentationRoot() const override { return m_presentationRoot; }
    QFuture<void> selectWorkProject(const QUuid& designID) override;

private:
    DesignProjectStore* m_store;
    std::optional<QString> m_presentationRoot;
};

} // namespace mirovanti
