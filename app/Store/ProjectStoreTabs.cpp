// Browser tabs and editor files.
#include "Store/ProjectStore.h"

#include "Models/AppSettings.h"
#include "Models/SearchEngine.h"

#include <algorithm>

namespace mirovanti {

namespace {

int tabIndex(const Project& project, const QUuid& tabID)
{
    const auto& tabs = project.browserTabs;
    const auto it = std::find_if(tabs.begin(), tabs.end(), [&](const BrowserTab& t) { return t.id == tabID; });
    return it == tabs.end() ? -1 : int(it - tabs.begin());
}

BrowserTab newTab(const QString& address)
{
    BrowserTab tab;
    tab.address = address;
    return tab;
}

} // namespace

std::optional<BrowserTab> ProjectStore::ensureBrowserTab(const QUuid& projectID)
{
    std::optional<BrowserTab> selected;
    update(projectID, [&](Project& p) {
        if (p.browserTabs.empty()) {
            p.browserTabs.push_back(newTab(p.browserAddress));
            p.selectedBrowserTabID = p.browserTabs.front().id;
        } else if (!p.selectedBrowserTabID || tabIndex(p, *p.selectedBrowserTabID) < 0) {
            p.selectedBrowserTabID = p.browserTabs.front().id;
        }
        selected = selectedBrowserTab(p);
    });
    return selected;
}

std::optional<BrowserTab> ProjectStore::selectedBrowserTab(const Project& project)
{
    if (project.browserTabs.empty())
        return std::nullopt;
    const int at = project.selectedBrowserTabID ? tabIndex(project, *project.selectedBrowserTabID) : -1;
    return project.browserTabs[std::max(at, 0)];
}

std::optional<BrowserTab> ProjectStore::addBrowserTab(const QUuid& projectID, const std::optional<QString>& address,
                                                      bool select)
{
    if (!project(projectID))
        return std::nullopt;
    const BrowserTab tab = newTab(address.value_or(homePage(AppSettings::shared().searchEngineName)));
    update(projectID, [&](Project& p) {
        p.browserTabs.push_back(tab);
        if (select || !p.selectedBrowserTabID)
            p.selectedBrowserTabID = tab.id;
    });
    return tab;
}

void ProjectStore::closeBrowserTab(const QUuid& tabID, const QUuid& projectID)
{
    const auto current = project(projectID);
    if (!current)
        return;
    const int at = tabIndex(*current, tabID);
    if (at < 0)
        return;
    // The web view closes before the tab leaves the record.
    Q_EMIT browserTabClosing(tabID);
    update(projectID, [&](Project& p) {
        p.browserTabs.erase(p.browserTabs.begin() + at);
        if (p.selectedBrowserTabID == tabID) {
            if (p.browserTabs.empty())
                p.selectedBrowserTabID.reset();
            else
                p.selectedBrowserTabID = p.browserTabs[std::min<std::size_t>(at, p.browserTabs.size() - 1)].id;
        }
    });
    if (project(projectID)->browserTabs.empty())
        addBrowserTab(projectID, std::nullopt, true);
    if (m_agentBrowserTabs.contains(projectID)) {
        m_agentBrowserTabs[projectID].removeIf([&](const auto& pair) { return pair.value() == tabID; });
        Q_EMIT agentBrowserTabsChanged();
    }
}

void ProjectStore::selectBrowserTab(const QUuid& tabID, const QUuid& projectID)
{
    update(projectID, [&](Project& p) { p.selectedBrowserTabID = tabID; });
}

void ProjectStore::setBrowserAddress(const QString& address, const QUuid& tabID, const QUuid& projectID)
{
    update(projectID, [&](Project& p) {
        const int at = tabIndex(p, tabID);
        if (at >= 0 && p.browserTabs[at].address != address) {
            p.browserTabs[at].address = address;
            p.browserAddress = address;
        }
    });
}

void ProjectStore::openEditorFile(const QString& path, const QUuid& projectID)
{
    update(projectID, [&](Project& p) {
        if (!p.editorFiles.contains(path))
            p.editorFiles.append(path);
        p.selectedEditorFile = path;
    });
}

void ProjectStore::closeEditorFile(const QString& path, const QUuid& projectID)
{
    update(projectID, [&](Project& p) {
        const qsizetype at = p.editorFiles.indexOf(path);
        if (at < 0)
            return;
        p.editorFiles.removeAt(at);
        if (p.selectedEditorFile == path) {
            if (p.editorFiles.isEmpty())
                p.selectedEditorFile.reset();
            else
                p.selectedEditorFile = p.editorFiles[std::min(at, p.editorFiles.size() - 1)];
        }
    });
    // A document shared by several projects stays open until the last one closes it.
    const auto lists = [&](const Project& p) { return p.editorFiles.contains(path); };
    if (std::none_of(m_projects.begin(), m_projects.end(), lists) && !lists(m_general))
        Q_EMIT editorFileReleased(path);
}

void ProjectStore::selectEditorFile(const QString& path, const QUuid& projectID)
{
    update(projectID, [&](Project& p) {
        if (p.editorFiles.contains(path))
            p.selectedEditorFile = path;
    });
}

} // namespace mirovanti
