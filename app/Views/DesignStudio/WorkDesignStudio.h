#pragma once

#include "app/Models/Project.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QStackedLayout;

namespace mirovanti {

class Defaults;
class DesignMigration;
class DesignSectionView;
class DesignWorkspace;
class ProjectHost;
class ProjectStore;
class WorkDesignStudioController;

// A Work project's design tab: loads the project's design catalog, reopens
// the design selected last time and hosts the design section over the
// project's design workspace, with progress while it loads and the reason
// and "Retry" when it failed. An older app-level design opened from the
// suggestions is shown in its place, under "Back to project designs". It
// writes the workspace's selection back into the project's record.
class WorkDesignStudio : public QWidget {
    Q_OBJECT
public:
    WorkDesignStudio(Project project, std::shared_ptr<ProjectHost> host, WorkDesignStudioController& controller,
                     bool refreshAccounts, ProjectStore& store, DesignWorkspace& workspace, Defaults& defaults,
                     QWidget* parent = nullptr);
    ~WorkDesignStudio() override;

    // Reloads the catalog and opens the remembered design, or presents none.
    void prepare();
    void openLegacy(const QUuid& id);
    void backToProjectDesigns();

    bool isLoading() const { return m_loading; }
    const std::optional<QString>& error() const { return m_error; }
    const std::optional<QUuid>& legacy() const { return m_legacy; }
    DesignWorkspace& workspace() const { return m_workspace; }
    // The section on screen: the Work project's, or the app-level one in legacy mode.
    DesignSectionView* section() const;
    QLabel* errorLabel() const { return m_errorText; }
    QPushButton* retryButton() const { return m_retry; }
    QPushButton* backButton() const { return m_back; }
    QWidget* loadingView() const { return m_loadingView; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    // Writes the store's selection into the project's record when it changed, or a design was opened.
    void followSelection(bool opened);
    bool isOpen() const;

    Project m_project;
    std::shared_ptr<ProjectHost> m_host;
    WorkDesignStudioController& m_controller;
    bool m_refreshAccounts;
    ProjectStore& m_store;
    DesignWorkspace& m_workspace;
    Defaults& m_defaults;
    bool m_loading = true;
    std::optional<QString> m_error;
    std::optional<QUuid> m_legacy;
    bool m_prepared = false;
    std::optional<std::optional<QUuid>> m_seenSelection;
    std::unique_ptr<DesignMigration> m_migration;

    QStackedLayout* m_stack;
    QWidget* m_loadingView;
    QWidget* m_errorView;
    QLabel* m_errorText;
    QPushButton* m_retry;
    QPointer<DesignSectionView> m_section;
    QPointer<QWidget> m_legacyView;
    QPointer<DesignSectionView> m_legacySection;
    QPushButton* m_back = nullptr;
};

} // namespace mirovanti
