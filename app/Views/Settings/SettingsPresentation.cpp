/*
 * Opens and closes the app settings over the main window. The presentation holds only state (pane,
 * open or not, an identity) and signals each change; the overlay answers by building, replacing or
 * removing the surface. A new identity is what forces a rebuild while the settings are already
 * open.
 */
#include "app/Views/Settings/SettingsPresentation.h"

#include "app/Views/ProjectSettings/ProjectSettingsWindows.h"
#include "app/Store/ProjectStore.h"
#include "app/Widgets/SettingsModal.h"
#include "app/Views/Settings/SettingsWindow.h"

#include <QAction>
#include <QWidget>

namespace mirovanti {

SettingsPresentation& SettingsPresentation::shared()
{
    static SettingsPresentation presentation;
    return presentation;
}

void SettingsPresentation::show(SettingsPane pane)
{
    if (m_window) {
        if (m_window->isMinimized())
            m_window->showNormal();
        m_window->raise();
        m_window->activateWindow();
    }
    // The pane, identity and flag are all set before the signal goes out, because the overlay
    // reads them while it is emitted.
    ProjectSettingsWindows& projectSettings = ProjectSettingsWindows::shared();
    if (const std::optional<QUuid> project = projectSettings.projectID())
        projectSettings.close(*project);
    m_pane = pane;
    m_presentationID = QUuid::createUuid();
    m_isPresented = true;
    Q_EMIT changed();
}

void SettingsPresentation::setPresented(bool presented)
{
    // Without a change no signal goes out. Opening this way keeps the last pane and identity.
    if (presented == m_isPresented)
        return;
    m_isPresented = presented;
    Q_EMIT changed();
}

SettingsOverlay::SettingsOverlay(SettingsPresentation& presenter, QWidget* mainWindow)
    : QObject(mainWindow)
    , m_presenter(presenter)
    , m_host(mainWindow)
{
    // The update at the end catches settings that were already presented before this overlay was
    // connected.
    m_presenter.setWindow(mainWindow->window());
    connect(&m_presenter, &SettingsPresentation::changed, this, [this] { update(); });
    update();
}

void SettingsOverlay::update()
{
    if (!m_host)
        return;
    // The same identity means the surface already shows this presentation, so its search and state
    // are kept.
    if (m_surface && m_presenter.isPresented() && m_shownID == m_presenter.presentationID())
        return;
    // The close may come from inside the surface: it goes once its event is handled.
    const bool wasShown = m_surface;
    if (m_surface) {
        m_surface->hide();
        m_surface->deleteLater();
        m_surface = nullptr;
    }
    if (!m_presenter.isPresented()) {
        // Hiding passed the keyboard on along the focus chain: it goes back to the view that had it.
        if (m_focusBefore && m_focusBefore->isVisible())
            m_focusBefore->setFocus(Qt::OtherFocusReason);
        m_focusBefore = nullptr;
        return;
    }
    // Only a first opening records the focus. On a rebuild the keyboard was last in the old
    // surface, and the view remembered earlier must stay.
    if (!wasShown)
        m_focusBefore = m_host->window()->focusWidget();
    m_shownID = m_presenter.presentationID();
    // The close callback holds the presentation rather than the overlay, so it does not depend on
    // the overlay's lifetime.
    SettingsPresentation* presenter = &m_presenter;
    m_surface = new SettingsModalSurface(new SettingsWindow(m_presenter.pane()),
                                         [presenter] { presenter->setPresented(false); }, m_host);
    m_surface->show();
    m_surface->raise();
    m_surface->content()->setFocus();
}

QKeySequence SettingsCommands::shortcut()
{
    return QKeySequence(Qt::CTRL | Qt::Key_Comma);
}

QAction* SettingsCommands::settingsAction(QObject* parent)
{
    auto* action = new QAction(QStringLiteral("Settings…"), parent);
    action->setShortcut(shortcut());
    // The shortcut works from whichever window of the application is active.
    action->setShortcutContext(Qt::ApplicationShortcut);
    // On macOS this role moves the command into the application menu.
    action->setMenuRole(QAction::PreferencesRole);
    QObject::connect(action, &QAction::triggered, [] { SettingsPresentation::shared().show(SettingsPane::appearance); });
    return action;
}

} // namespace mirovanti
