#pragma once

#include <QObject>
#include <QPointer>
#include <QUuid>

class QWidget;

namespace mirovanti {

class ProjectSettingsView;
class ProjectSettingsWindows;
class SettingsModalSurface;

// Lays a project's settings over the main window's content while the
// presenter names a project and its store: the settings view on the modal
// surface the app settings use, built afresh for every presentation.
class ProjectSettingsOverlay : public QObject {
public:
    ProjectSettingsOverlay(ProjectSettingsWindows& presenter, QWidget* host);
    ~ProjectSettingsOverlay() override;

    // The surface shown now, if any.
    SettingsModalSurface* surface() const;
    ProjectSettingsView* view() const;

private:
    void update();

    ProjectSettingsWindows& m_presenter;
    QPointer<QWidget> m_host;
    QPointer<SettingsModalSurface> m_surface;
    QUuid m_shownID;
};

} // namespace mirovanti
