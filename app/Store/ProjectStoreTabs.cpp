// Browser tabs and editor files.
#include "app/Store/ProjectStore.h"

#include "app/Models/AppSettings.h"
#include "app/Models/SearchEngine.h"

#include <algorithm>

namespace mirovanti {

namespace {

// Only the address is set here; callers select the tab by the id it already has once constructed.
BrowserTab newTab(const QString& address)
{
    BrowserTab tab;
    tab.address = address;
    return tab;
}

} // namespace

// Creates, repairs and reads the selection in a single update. The result stays empty if the
// update never runs the change.
std::optional<BrowserTab> ProjectStore::ensureBrowserTab(const QUuid& projectID)
{
    std::optional<BrowserTab> selected;
    update(projectID, [&](Project& p) {
        if (p.browserTabs.empty()) {
            p.browserTabs.push_back(newTab(p.browserAddress));
            p.selectedBrowserTabID = p.browserTabs.front().id;
        } else if (!p.selectedBrowserTabID || indexOfID(p.browserTabs, *p.selectedBrowserTabID) < 0) {
            // A selection that is unset or names a tab no longer in the list moves to the first
            // tab, so the record itself is corrected, not just the answer.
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
    // A missing or stale selection gives -1, which the clamp turns into index 0. The list is not
    // empty at this point, so that index exists.
    const int at = project.selectedBrowserTabID ? indexOfID(project.browserTabs, *project.selectedBrowserTabID) : -1;
    return project.browserTabs[std::max(at, 0)];
}

std::optional<BrowserTab> ProjectStore::addBrowserTab(const QUuid& projectID, const std::optional<QString>& address,
                                                      bool select)
{
    if (!project(projectID))
        return std::nullopt;
    const BrowserTab tab = newTab(address.value_or(homePage(AppSettings::shared().searchEngineName())));
    update(projectID, [&](Project& p) {
        p.browserTabs.push_back(tab);
        // A tab added in the background still becomes the selected one when the project has no
        // selection.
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
    const int at = indexOfID(current->browserTabs, tabID);
    if (at < 0)
        return;
    // The web view closes before the tab leaves the record.
    Q_EMIT browserTabClosing(tabID);
    update(projectID, [&](Project& p) {
        const auto next = removeAndFollow(p.browserTabs, at);
        // The follower only matters when the closed tab was the selected one; closing another tab
        // leaves the selection alone.
        if (p.selectedBrowserTabID == tabID)
            p.selectedBrowserTabID = next ? std::optional(next->id) : std::nullopt;
    });
    // The project is looked up again to see its tabs after the removal. Closing the last one opens
    // a selected tab on the home page, so the list does not stay empty.
    if (project(projectID)->browserTabs.empty())
        addBrowserTab(projectID, std::nullopt, true);
    if (m_agentBrowserTabs.contains(projectID)) {
        // Drops the entries that point at the closed tab, whatever their key, so none is left
        // naming a tab that is gone.
        m_agentBrowserTabs[projectID].removeIf([&](const auto& pair) { return pair.value() == tabID; });
        Q_EMIT agentBrowserTabsChanged();
    }
}

void ProjectStore::selectBrowserTab(const QUuid& tabID, const QUuid& projectID)
{
    // The id is stored without a lookup; ensureBrowserTab and selectedBrowserTab fall back to the
    // first tab when it matches none.
    update(projectID, [&](Project& p) { p.selectedBrowserTabID = tabID; });
}

void ProjectStore::setBrowserAddress(const QString& address, const QUuid& tabID, const QUuid& projectID)
{
    update(projectID, [&](Project& p) {
        const int at = indexOfID(p.browserTabs, tabID);
        if (at >= 0 && p.browserTabs[at].address != address) {
            p.browserTabs[at].address = address;
            // The project also remembers the address, whichever tab it came from; ensureBrowserTab
            // starts its first tab from it.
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
        const auto next = removeAndFollow(p.editorFiles, at);
        if (p.selectedEditorFile == path)
            p.selectedEditorFile = next;
    });
    // A document shared by several projects of its host stays open until the last one closes it.
    const auto closing = project(projectID);
    if (!closing)
        return;
    // With two projects on one host listing the same path, closing it in the first emits nothing
    // and closing it in the second releases it. The general project is tested separately because
    // it is held outside m_projects.
    const auto lists = [&](const Project& p) { return p.hostID == closing->hostID && p.editorFiles.contains(path); };
    if (std::none_of(m_projects.begin(), m_projects.end(), lists) && !lists(m_general))
        Q_EMIT editorFileReleased(closing->hostID.value_or(QStringLiteral("local")), path);
}

void ProjectStore::selectEditorFile(const QString& path, const QUuid& projectID)
{
    update(projectID, [&](Project& p) {
        if (p.editorFiles.contains(path))
            p.selectedEditorFile = path;
    });
}

} // namespace mirovanti
