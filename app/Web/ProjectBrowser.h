#pragma once

#include <QHash>
#include <QString>
#include <QUuid>
#include <optional>

namespace mirovanti {

class ProjectStore;
class WebRegistry;
struct BrowserTab;

// The browser of one project: its tabs' web views report their addresses,
// new tabs and pop-ups to the project's record in the store.
class ProjectBrowser {
public:
    // None when the store does not hold the project.
    static std::optional<ProjectBrowser> make(ProjectStore& store, WebRegistry& registry, const QUuid& projectID);

    const QUuid& projectID() const { return m_projectID; }
    // The agent driving each tab, by tab id; agents come with the browser agent.
    QHash<QUuid, QString> tabOwners() const { return {}; }

    // Makes (or takes) the tab's web view and routes its page's requests to
    // the project; tabs it opens are selected when `isVisible`.
    void wire(const BrowserTab& tab, bool isVisible) const;

private:
    ProjectBrowser(ProjectStore& store, WebRegistry& registry, const QUuid& projectID)
        : m_store(&store)
        , m_registry(&registry)
        , m_projectID(projectID)
    {
    }

    ProjectStore* m_store;
    WebRegistry* m_registry;
    QUuid m_projectID;
};

} // namespace mirovanti
