/*
 * Keeps the modal surface over the host widget in step with the presenter. On each change the
 * presenter reports, update() compares its presentation ID with the one last shown, then keeps the
 * surface, takes it down or replaces it with a new settings view. Closing the surface goes back
 * through the presenter.
 */
#include "app/Views/ProjectSettings/ProjectSettingsOverlay.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Views/ProjectSettings/ProjectSettingsView.h"
#include "app/Views/ProjectSettings/ProjectSettingsWindows.h"
#include "app/Widgets/SettingsModal.h"

namespace mirovanti {

ProjectSettingsOverlay::ProjectSettingsOverlay(ProjectSettingsWindows& presenter, QWidget* host)
    : QObject(host)
    , m_presenter(presenter)
    , m_host(host)
{
    connect(&m_presenter, &ProjectSettingsWindows::changed, this, [this] { update(); });
    // A presenter that was already showing sent its signal before the connection above existed.
    update();
}

ProjectSettingsOverlay::~ProjectSettingsOverlay() = default;

ProjectSettingsView* ProjectSettingsOverlay::view() const
{
    return m_surface ? static_cast<ProjectSettingsView*>(m_surface->content()) : nullptr;
}

void ProjectSettingsOverlay::update()
{
    if (!m_host)
        return;
    const bool showing = m_presenter.isShowing();
    if (m_surface && showing && m_shownID == m_presenter.presentationID())
        return;
    // The close may come from inside the surface: it goes once its event is handled.
    if (m_surface) {
        m_surface->hide();
        m_surface->deleteLater();
        m_surface = nullptr;
    }
    if (!showing) {
        Diagnostics::note(QStringLiteral("projectSettings"), QStringLiteral("none"));
        return;
    }
    m_shownID = m_presenter.presentationID();
    // isShowing() was true above, and that is what lets the project ID and the store be
    // dereferenced here without a test.
    const QUuid projectID = *m_presenter.projectID();
    ProjectSettingsWindows* presenter = &m_presenter;
    auto* view = new ProjectSettingsView(projectID, *m_presenter.store(), m_presenter.section());
    m_surface = new SettingsModalSurface(view, [presenter, projectID] { presenter->close(projectID); }, m_host);
    m_surface->show();
    m_surface->raise();
    view->setFocus();
}

SettingsModalSurface* ProjectSettingsOverlay::surface() const
{
    return m_surface;
}

} // namespace mirovanti
