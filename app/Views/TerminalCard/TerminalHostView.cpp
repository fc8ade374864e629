/*
 * Keeps one container child filled with the controller's current terminal view. Setting the
 * controller or the focus callback stores it and runs refresh(), which hands the callback, the
 * terminal and the background to the container, and embeds the terminal at once only if the
 * container is already visible. A font scale set while the view is hidden is just stored until
 * showEvent() passes it to the controller.
 */
#include "app/Views/TerminalCard/TerminalHostView.h"

#include "app/Models/AppSettings.h"
#include "app/Terminal/AppTerminalView.h"
#include "app/Terminal/TerminalContainerView.h"
#include "app/Terminal/TerminalController.h"

#include <QStringList>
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

void TerminalHostView::setFontScale(double scale)
{
    m_fontScale = scale;
    // A hidden view leaves the controller's scale alone, as another view may be showing the same
    // controller at a scale of its own.
    if (isVisible())
        applyFontScale();
}

void TerminalHostView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    applyFontScale();
}

void TerminalHostView::applyFontScale()
{
    // The scale belongs to the controller: every view that shows it sets its own.
    if (m_controller && m_controller->fontScale() != m_fontScale) {
        m_controller->setFontScale(m_fontScale);
        m_controller->applyAppearance();
    }
}

void TerminalHostView::refresh()
{
    m_container->onFocus = m_onFocus;
    // With no controller the pending terminal is null, so the embedding below is skipped.
    m_container->setPendingTerminal(m_controller ? m_controller->termView() : nullptr);
    if (m_container->isVisible() && m_container->pendingTerminal()) {
        m_container->embed(m_container->pendingTerminal());
        applyFontScale();
    }
    m_container->setBackgroundColor(AppSettings::shared().terminalBackground());
}

QString TerminalHostView::appearanceToken(const AppSettings& settings)
{
    // A size of 13 prints as "13" and gets ".0" added below, while 12.5 already has its point and
    // stays as it is.
    QString size = QString::number(settings.fontSize(), 'g', 15);
    if (!size.contains(QLatin1Char('.')) && !size.contains(QLatin1Char('e')))
        size += QStringLiteral(".0");
    return QStringList {settings.themeName(), settings.fontName(), size,
                        settings.terminalUsesAppBackground() ? QStringLiteral("true") : QStringLiteral("false"),
                        settings.appAppearanceName()}
        .join(QLatin1Char('|'));
}

} // namespace mirovanti
