#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class QDialog;
class QLabel;
class QLineEdit;
class QStackedLayout;
class QToolButton;

namespace mirovanti {

class AppSettings;
class BuildJobsPanel;
class RailStats;
class ProjectStore;
class SidebarBarButton;
class SidebarList;
class SidebarModel;
class TerminalRegistry;

// The sidebar column of the main window: the header with the button that
// hides it, the filter field over the project list (in the work section;
// other sections show their own column), and the bottom bar's Add Project
// and New Area, with the Builds & tests panel over the bar. It presents the
// name sheets and the removal question.
class SidebarView : public QWidget {
    Q_OBJECT
public:
    SidebarView(ProjectStore& store, TerminalRegistry& terminals, AppSettings& settings,
                std::function<void()> onToggleSidebar, QWidget* parent = nullptr);
    ~SidebarView() override;

    SidebarModel& model() const { return *m_model; }
    SidebarList* list() const { return m_list; }
    QLineEdit* filterField() const { return m_filter; }
    QToolButton* toggleButton() const { return m_toggle; }
    // The header's title: what the column below lists.
    QString title() const;
    SidebarBarButton* addProjectButton() const { return m_addProject; }
    SidebarBarButton* newAreaButton() const { return m_newArea; }
    // Builds & tests, under the project list.
    BuildJobsPanel* buildsPanel() const { return m_builds; }
    // The machine's statistics in the account row, shown with "showRailStats".
    RailStats* stats() const { return m_stats; }
    // The hint over the list, when one shows.
    QWidget* placeholder() const { return m_placeholderView; }
    // The name sheet or removal question on screen.
    QDialog* sheet() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeHeader();
    QWidget* makeProjectList();
    QWidget* makeBottomBar();
    // The account's button and, with "showRailStats", the machine's statistics.
    QWidget* makeAccountRow();
    void refresh();
    void refreshPlaceholder(bool force);
    void refreshSection();
    void presentSheet();
    void showSheet(QDialog* sheet);

    ProjectStore& m_store;
    AppSettings& m_settings;
    SidebarModel* m_model;
    std::function<void()> m_onToggleSidebar;
    QLabel* m_title = nullptr;
    QToolButton* m_toggle = nullptr;
    QLineEdit* m_filter = nullptr;
    QToolButton* m_clearFilter = nullptr;
    SidebarList* m_list = nullptr;
    BuildJobsPanel* m_builds = nullptr;
    QWidget* m_listArea = nullptr;
    QWidget* m_placeholderView = nullptr;
    QString m_placeholderKey;
    QStackedLayout* m_mainColumn = nullptr;
    QWidget* m_projectColumn = nullptr;
    QWidget* m_otherSection = nullptr;
    QWidget* m_bottomBar = nullptr;
    RailStats* m_stats = nullptr;
    SidebarBarButton* m_addProject = nullptr;
    SidebarBarButton* m_newArea = nullptr;
    QPointer<QDialog> m_sheet;
    QString m_sheetKey;
};

} // namespace mirovanti
