/*
 * Sends each request either to the browser panel of the current agent conversation or to the
 * shared browser split. The choice is made anew on every call from the project's view mode, so
 * open, isOpen and toggle agree only while that mode stays the same.
 */
#include "app/Harness/Commands/BrowserColumn.h"

#include "app/Harness/Session/HarnessPanels.h"
#include "app/Store/ProjectStore.h"
#include "app/Web/BrowserSplit.h"

namespace mirovanti::BrowserColumn {

namespace {

bool isAgentPane(const std::optional<QUuid>& workspaceID)
{
    const ProjectStore* store = ProjectStore::current();
    // No workspace, no store and an unknown project all mean the split. The callers rely on this
    // when they dereference workspaceID after a true answer.
    if (!workspaceID || !store)
        return false;
    const auto project = store->project(*workspaceID);
    return project && project->viewMode == ProjectViewMode::agent;
}

} // namespace

void open(const std::optional<QUuid>& workspaceID)
{
    if (isAgentPane(workspaceID))
        HarnessPanels::openInCurrentSession(HarnessPanels::Panel::browser, *workspaceID);
    else
        BrowserSplit::shared().open(workspaceID);
}

bool isOpen(const std::optional<QUuid>& workspaceID)
{
    if (isAgentPane(workspaceID))
        return HarnessPanels::isOpenInCurrentSession(HarnessPanels::Panel::browser, workspaceID);
    return BrowserSplit::shared().isOpen(workspaceID);
}

void toggle(const std::optional<QUuid>& workspaceID)
{
    if (isAgentPane(workspaceID))
        HarnessPanels::toggleInCurrentSession(HarnessPanels::Panel::browser, *workspaceID);
    else
        BrowserSplit::shared().toggle(workspaceID);
}

} // namespace mirovanti::BrowserColumn
