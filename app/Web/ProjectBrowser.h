#pragma once

#include "app/Web/AgentBrowser.h"

#include <QPointer>

namespace mirovanti {

class ProjectStore;

// The browser of one project over the project store: it holds no tabs of its
// own, so every copy acts on the same tabs. A project that went (or a store
// that went) leaves it without tabs, refusing new ones.
class ProjectBrowser : public AgentBrowser {
public:
    // None when the store does not hold the project.
    static std::optional<ProjectBrowser> make(ProjectStore& store, WebRegistry& registry, const QUuid& projectID);
    // Over the running application's store and the shared registry.
    static std::optional<ProjectBrowser> make(const QUuid& projectID);

    const QUuid& projectID() const { return m_projectID; }

    std::vector<BrowserTab> tabs() const override;
    std::optional<BrowserTab> selectedTab() const override;
    QHash<QString, QUuid> agentTabs() const override;
    // An empty map stays as an empty entry.
    void setAgentTabs(QHash<QString, QUuid> tabs) override;
    std::optional<BrowserTab> ensureTab() override;
    std::optional<BrowserTab> openTab(const std::optional<QString>& address, bool select) override;
    void closeTab(const QUuid& tabID) override;
    void select(const QUuid& tabID) override;
    void setAddress(const QString& address, const QUuid& tabID) override;
    WebRegistry& webRegistry() const override { return *m_registry; }
    std::shared_ptr<AgentBrowser> retained() const override;

private:
    ProjectBrowser(ProjectStore& store, WebRegistry& registry, const QUuid& projectID);
    // The store while it holds the project.
    ProjectStore* holder() const;

    // A page may outlive the store it reports to, as the app quits.
    QPointer<ProjectStore> m_store;
    WebRegistry* m_registry;
    QUuid m_projectID;
};

} // namespace mirovanti
