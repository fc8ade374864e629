/*
 * Wraps one terminal container in a layout without margins and hands it the controller's terminal,
 * the focus callback and the background colour; the constructor and both setters end in refresh(),
 * which does that work.
 */
#include "app/Views/Workspace/TerminalHostView.h"

#include "app/Models/AppSettings.h"
#include "app/Terminal/AppTerminalView.h"
#include "app/Terminal/TerminalContainerView.h"
#include "app/Terminal/TerminalController.h"

#include <QVBoxLayout>

namespace mirovanti {

TerminalHostView::TerminalHostView(TerminalController* controller, std::function<void()> onFocus, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_onFocus(std::move(onFocus))
    , m_container(new TerminalContainerView(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_container);
    refresh();
}

void TerminalHostView::setController(TerminalController* controller)
{
    m_controller = controller;
    refresh();
}

void TerminalHostView::setOnFocus(std::function<void()> onFocus)
{
    m_onFocus = std::move(onFocus);
    refresh();
}

void TerminalHostView::refresh()
{
    m_container->onFocus = m_onFocus;
    // Without a controller the pending terminal becomes null and the step below embeds nothing.
    m_container->setPendingTerminal(m_controller ? m_controller->termView() : nullptr);
    // A container that is not visible only keeps the terminal as pending; one already on screen
    // gets it embedded at once.
    if (m_container->isVisible() && m_container->pendingTerminal())
        m_container->embed(m_container->pendingTerminal());
    m_container->setBackgroundColor(AppSettings::shared().terminalBackground());
}

} // namespace mirovanti
