#pragma once

#include "app/Models/PaneLayout.h"

#include <QDialog>
#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <optional>

class QDialog;
class QVBoxLayout;

namespace mirovanti {

class AppSettings;
class BrainPresentation;
class BrowserSurface;
class BrowserTabBar;
class EditorPaneView;
class ProjectStore;
class ProjectHeader;
class ProjectWorkspace;
class SessionTabBar;
class TerminalArea;
class TerminalRegistry;
class WebPaneView;
class WebRegistry;

// The workspace pane of the selected project: its view mode's content (the
// terminal panes, the browser, the editor, the task board or the agent
// session) with the design studio and the meeting laid over it once they
// were opened, and the sheets of its workspace.
class ProjectDetailView : public QWidget {
    Q_OBJECT
public:
    ProjectDetailView(ProjectStore& store, TerminalRegistry& terminals, WebRegistry& web, AppSettings& settings,
                      bool refreshAccounts, QWidget* parent = nullptr);
    ~ProjectDetailView() override;

    ProjectWorkspace& workspace() const { return *m_workspace; }
    // Shows another project; its view state starts afresh.
    void setProjectID(const QUuid& projectID);
    // Whose model-roles panel the agent view's message box presents.
    BrainPresentation* brainPresentation = nullptr;

    // What is on screen. The header shows while the inset workspace look is on.
    ProjectHeader* header() const { return m_header; }
    QWidget* modeContent() const { return m_modeContent; }
    TerminalArea* terminalArea() const { return m_terminalArea; }
    SessionTabBar* sessionTabBar() const { return m_sessionTabBar; }
    BrowserSurface* browserSurface() const { return m_browserSurface; }
    BrowserTabBar* browserTabBar() const;
    WebPaneView* webPane() const;
    EditorPaneView* editorPane() const { return m_editorPane; }
    QWidget* studioLayer() const { return m_studioLayer; }
    QWidget* meetLayer() const { return m_meetLayer; }
    QDialog* sheet() const { return m_sheet; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString editorAppearanceToken() const;
    void refresh();
    void rebuildModeContent();
    void refreshLayers();
    void presentSheet();

    AppSettings& m_settings;
    ProjectWorkspace* m_workspace;
    ProjectHeader* m_header;
    QWidget* m_layers;
    QWidget* m_modeContent = nullptr;
    std::optional<ProjectViewMode> m_contentMode;
    QUuid m_contentProject;
    TerminalArea* m_terminalArea = nullptr;
    SessionTabBar* m_sessionTabBar = nullptr;
    BrowserSurface* m_browserSurface = nullptr;
    EditorPaneView* m_editorPane = nullptr;
    QWidget* m_studioLayer = nullptr;
    QWidget* m_meetLayer = nullptr;
    QPointer<QDialog> m_sheet;
};

} // namespace mirovanti
