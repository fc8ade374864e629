/*
 * Keeps exactly one child view in step with the workspace: a terminal view for an open project,
 * otherwise the projects home. Both children only ask the workspace to close or open; the swap
 * itself happens in follow() when projectChanged arrives. After each swap, show or resize, a
 * deferred pass reports the home's controls to Diagnostics.
 */
#include "app/Views/Canvas/BrisentaSidebar.h"

#include "app/Canvas/BrisentaWorkspace.h"
#include "app/Diagnostics/Diagnostics.h"
#include "app/Views/Canvas/BrisentaDesignTerminalView.h"
#include "app/Views/CanvasHome/BrisentaHomeView.h"
#include "app/Views/CanvasHome/BrisentaProjectRow.h"

#include <QTimer>

#include <QVBoxLayout>

namespace mirovanti {

BrisentaSidebar::BrisentaSidebar(BrisentaWorkspace& workspace, BrisentaProjects& projects, BrisentaCloud& cloud,
                                 BrisentaDesignTerminals& terminals, AppSettings& settings, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_projects(projects)
    , m_cloud(cloud)
    , m_terminals(terminals)
    , m_settings(settings)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    connect(&workspace, &BrisentaWorkspace::projectChanged, this, &BrisentaSidebar::follow);
    follow();
}

void BrisentaSidebar::follow()
{
    // Later: the back button or a home row may be what asked for the change.
    if (m_content) {
        layout()->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
    }
    if (const std::optional<BrisentaProject>& project = m_workspace.project()) {
        // The callback captures the sidebar, which is the view's parent and so outlives it.
        m_content = new BrisentaDesignTerminalView(*project, [this] { m_workspace.close(); }, m_terminals, m_settings,
                                                   this);
    } else {
        auto* home = new BrisentaHomeView(m_projects, m_cloud, true, this);
        connect(home, &BrisentaHomeView::openRequested, this,
                [this](const BrisentaProject& project) { m_workspace.open(project); });
        m_content = home;
    }
    layout()->addWidget(m_content);
    m_content->show();
    // A zero timer fires once control returns to the event loop, after this call chain has
    // finished. With the sidebar as context, the call is dropped if the sidebar is destroyed
    // first.
    QTimer::singleShot(0, this, &BrisentaSidebar::noteControls);
}

void BrisentaSidebar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Once the rows are laid out.
    QTimer::singleShot(0, this, &BrisentaSidebar::noteControls);
}

void BrisentaSidebar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A new size can move the rows, so what was noted before may no longer match.
    QTimer::singleShot(0, this, &BrisentaSidebar::noteControls);
}

// Looks at whatever content is current when the timer fires, so calls queued before a swap report
// the new view, and repeated calls just note the same controls again.
void BrisentaSidebar::noteControls()
{
    if (!m_content)
        return;
    if (auto* home = qobject_cast<BrisentaHomeView*>(m_content))
        Diagnostics::noteControl(QStringLiteral("control.canvas.newProject"), home->newProjectButton());
    // The search covers all descendants, however deeply the rows are nested. A project named
    // Poster is noted as "control.canvas.project.Poster".
    for (const BrisentaProjectRow* row : m_content->findChildren<BrisentaProjectRow*>())
        Diagnostics::noteControl(QStringLiteral("control.canvas.project.") + row->project().name, row);
}

} // namespace mirovanti
