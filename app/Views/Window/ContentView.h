#pragma once

#include "app/System/AppSection.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <memory>
#include <optional>

class QHBoxLayout;
class QSplitter;
class QStackedWidget;

namespace mirovanti {

class BrowserSurface;

class AddLocalProjectOverlay;
class AddRemoteProjectOverlay;
class AppRail;
class BrainPresentation;
class BrisentaProjects;
class GoogleOnboardingGate;
class HostUpdateOverlay;
class PhoneLinkApprovalOverlay;
class ProjectSettingsOverlay;
class ProjectStore;
class ResizeHandle;

// Everything inside the main window: the Google step of onboarding, the
// first-run welcome, or the app itself with its sections, the project
// sidebar, the selected project's workspace and the browser column beside
// it; with the window-wide panels over it.
class ContentView : public QWidget {
    Q_OBJECT
public:
    enum class Face { googleStep, welcome, app };

    static constexpr int sidebarMinimum = 256;
    static constexpr int sidebarIdeal = 306;
    static constexpr int sidebarInsetMaximum = 346;
    static constexpr int sidebarSplitMaximum = 396;

    ContentView(
        ProjectStore& store, BrisentaProjects& onboarding, GoogleOnboardingGate& googleGate, QWidget* parent = nullptr);
    ~ContentView() override;

    Face face() const;
    AppSection section() const;
    // The selected project when the store finds it.
    std::optional<QUuid> workspaceID() const;
    // Whether a browser column may stand beside the workspace.
    bool hasColumn() const;
    bool isSidebarVisible() const { return m_sidebarVisible; }
    void setSidebarVisible(bool visible);
    int sidebarWidth() const { return m_sidebarWidth; }
    // One drag step of the inset sidebar's handle.
    void dragSidebar(double dx);
    // One drag step of the browser column's handle, in a row `width` wide.
    void dragColumn(double dx, double width);
    BrainPresentation& brainPresentation() const { return *m_brainPresentation; }

    QWidget* sidebar() const { return m_sidebar; }
    // The selected project's workspace, or the welcome view in its place.
    QWidget* workspace() const { return m_workspace; }
    QWidget* browserColumn() const { return m_column; }
    AppRail* rail() const;
    AddLocalProjectOverlay* addLocalProjectOverlay() const { return m_addLocalProject; }
    AddRemoteProjectOverlay* addRemoteProjectOverlay() const { return m_addRemoteProject; }
    ProjectSettingsOverlay* projectSettings() const { return m_projectSettings; }
    HostUpdateOverlay* hostUpdates() const { return m_hostUpdates; }
    PhoneLinkApprovalOverlay* phoneLinks() const { return m_phoneLinks; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void layoutApp();
    void refreshWorkspace();
    void refreshSection();
    void refreshRail();
    void layoutWorkRow();
    void refreshColumn();
    // Keeps noting where the control is, for a driver from outside.
    void followControl(QWidget* control, const QString& key);

    ProjectStore& m_store;
    BrisentaProjects& m_onboarding;
    GoogleOnboardingGate& m_googleGate;
    std::unique_ptr<BrainPresentation> m_brainPresentation;
    QStackedWidget* m_faces = nullptr;
    QPointer<QWidget> m_googleView;
    QPointer<QWidget> m_welcomeFace;
    QWidget* m_app = nullptr;
    QWidget* m_sidebarCard = nullptr;
    QWidget* m_sidebar = nullptr;
    ResizeHandle* m_sidebarHandle = nullptr;
    QSplitter* m_splitter = nullptr;
    QWidget* m_detail = nullptr;
    QHBoxLayout* m_detailRow = nullptr;
    QPointer<AppRail> m_rail;
    QWidget* m_railDivider = nullptr;
    QStackedWidget* m_sections = nullptr;
    QWidget* m_workPage = nullptr;
    QWidget* m_workspaceHost = nullptr;
    QPointer<QWidget> m_workspace;
    std::optional<QUuid> m_workspaceProject;
    bool m_workspaceIsWelcome = false;
    ResizeHandle* m_columnHandle = nullptr;
    QWidget* m_column = nullptr;
    // What the column shows and whose browser it is.
    QPointer<BrowserSurface> m_columnSurface;
    std::optional<QUuid> m_columnWorkspace;
    QPointer<QWidget> m_columnClose;
    QWidget* m_otherSection = nullptr;
    QString m_otherSectionRaw;
    AddLocalProjectOverlay* m_addLocalProject = nullptr;
    AddRemoteProjectOverlay* m_addRemoteProject = nullptr;
    ProjectSettingsOverlay* m_projectSettings = nullptr;
    HostUpdateOverlay* m_hostUpdates = nullptr;
    PhoneLinkApprovalOverlay* m_phoneLinks = nullptr;
    bool m_sidebarVisible = true;
    int m_sidebarWidth = sidebarIdeal;
    std::optional<bool> m_laidOutInset;
};

} // namespace mirovanti
