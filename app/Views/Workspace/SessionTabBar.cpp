#include "app/Views/Workspace/SessionTabBar.h"

#include "app/Store/ProjectStore.h"
#include "app/Terminal/TerminalController.h"
#include "app/Terminal/TerminalRegistry.h"
#include "app/Views/Workspace/ProjectWorkspace.h"
#include "app/Widgets/WorkspaceTabButton.h"

#include <QEvent>
#include <QHBoxLayout>

namespace mirovanti {

SessionTabBar::SessionTabBar(ProjectWorkspace& workspace, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_row(new QHBoxLayout(this))
{
    m_row->setContentsMargins(10, 6, 10, 4);
    m_row->setSpacing(4);
    refresh();
}

void SessionTabBar::refresh()
{
    // Rebuilt from a click on one of them: the old buttons go once it returns.
    while (QLayoutItem* item = m_row->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const auto project = m_workspace.project();
    if (!project)
        return;
    const auto selected = m_workspace.store().selectedSessionID(*project);
    for (const SessionSpec& session : project->sessions) {
        const TerminalController* controller = m_workspace.terminals().existingController(session.id);
        auto* tab = new WorkspaceTabButton(session.title, this);
        tab->setChecked(session.id == selected);
        // Output the person has not seen yet.
        tab->setMarked(controller && controller->hasUnseenOutput());
        tab->setProperty("sessionID", session.id);
        tab->installEventFilter(this);
        connect(tab, &QAbstractButton::clicked, this, [this, id = session.id] {
            m_workspace.store().selectSession(id, m_workspace.projectID());
        });
        m_row->addWidget(tab);
        tab->show();
    }
    m_row->addStretch();
}

bool SessionTabBar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        const QUuid id = watched->property("sessionID").toUuid();
        if (const auto project = m_workspace.project())
            for (const SessionSpec& session : project->sessions)
                if (session.id == id)
                    m_workspace.setRenamingSession(session);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace mirovanti
