/*
 * Forwards browser calls to the project store under one project id, keeping no tab state here. The
 * store is watched through a guarded pointer and the project is looked up again on calls that read
 * or change tabs, so an object that outlives either answers with empty results and drops changes.
 * The agent map is the exception: it needs only the store, not the project.
 */
#include "app/Web/ProjectBrowser.h"

#include "app/Store/ProjectStore.h"
#include "app/Web/WebRegistry.h"

namespace mirovanti {

ProjectBrowser::ProjectBrowser(ProjectStore& store, WebRegistry& registry, const QUuid& projectID)
    : m_store(&store)
    , m_registry(&registry)
    , m_projectID(projectID)
{
}

std::optional<ProjectBrowser> ProjectBrowser::make(ProjectStore& store, WebRegistry& registry, const QUuid& projectID)
{
    if (!store.project(projectID))
        return std::nullopt;
    return ProjectBrowser(store, registry, projectID);
}

std::optional<ProjectBrowser> ProjectBrowser::make(const QUuid& projectID)
{
    ProjectStore* store = ProjectStore::current();
    return store ? make(*store, WebRegistry::shared(), projectID) : std::nullopt;
}

// The copy shares the store and registry without owning them, so holding it keeps neither alive.
std::shared_ptr<AgentBrowser> ProjectBrowser::retained() const { return std::make_shared<ProjectBrowser>(*this); }

ProjectStore* ProjectBrowser::holder() const
{
    return m_store && m_store->project(m_projectID) ? m_store.data() : nullptr;
}

std::vector<BrowserTab> ProjectBrowser::tabs() const
{
    const auto project = m_store ? m_store->project(m_projectID) : std::nullopt;
    return project ? project->browserTabs : std::vector<BrowserTab> {};
}

std::optional<BrowserTab> ProjectBrowser::selectedTab() const
{
    const auto project = m_store ? m_store->project(m_projectID) : std::nullopt;
    return project ? ProjectStore::selectedBrowserTab(*project) : std::nullopt;
}

QHash<QString, QUuid> ProjectBrowser::agentTabs() const
{
    // A project without an entry gives an empty map.
    return m_store ? m_store->agentBrowserTabs().value(m_projectID) : QHash<QString, QUuid> {};
}

void ProjectBrowser::setAgentTabs(QHash<QString, QUuid> tabs)
{
    if (!m_store)
        return;
    // The store takes the map of all projects at once, so the others' entries are read and handed
    // back with this one replaced.
    auto all = m_store->agentBrowserTabs();
    all.insert(m_projectID, std::move(tabs));
    m_store->setAgentBrowserTabs(std::move(all));
}

std::optional<BrowserTab> ProjectBrowser::ensureTab()
{
    ProjectStore* store = holder();
    return store ? store->ensureBrowserTab(m_projectID) : std::nullopt;
}

std::optional<BrowserTab> ProjectBrowser::openTab(const std::optional<QString>& address, bool select)
{
    ProjectStore* store = holder();
    return store ? store->addBrowserTab(m_projectID, address, select) : std::nullopt;
}

void ProjectBrowser::closeTab(const QUuid& tabID)
{
    // The tab id goes first here, while addBrowserTab takes the project first; both are QUuid, so
    // a swap would compile.
    if (ProjectStore* store = holder())
        store->closeBrowserTab(tabID, m_projectID);
}

void ProjectBrowser::select(const QUuid& tabID)
{
    if (ProjectStore* store = holder())
        store->selectBrowserTab(tabID, m_projectID);
}

void ProjectBrowser::setAddress(const QString& address, const QUuid& tabID)
{
    if (ProjectStore* store = holder())
        store->setBrowserAddress(address, tabID, m_projectID);
}

} // namespace mirovanti
