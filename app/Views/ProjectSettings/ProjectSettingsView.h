#pragma once

#include "app/Harness/Remote/RemoteEngineSignInTarget.h"
#include "app/Views/ProjectSettings/ProjectSettingsSection.h"

#include <QAbstractButton>
#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <map>
#include <memory>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace mirovanti {

class GitStatusModel;
class ProjectSettingsTile;
class ProjectStore;
class RemoteEngineSignInSheet;
class SettingsModalCloseButton;
struct Project;

// One page in the project settings' sidebar: its symbol and title, filled
// with its tint while selected. Checked means selected.
class ProjectSettingsNavigationRow : public QAbstractButton {
public:
    explicit ProjectSettingsNavigationRow(ProjectSettingsSection section, QWidget* parent = nullptr);

    ProjectSettingsSection section() const { return m_section; }
    QSize sizeHint() const override { return {200, 32}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override {}

private:
    ProjectSettingsSection m_section;
};

// The settings of one project: a sidebar with the project's name, branch and
// folder over one row per page, and the selected page under a header with
// the close button. It keeps no data of its own beyond what the pages share;
// it closes the presentation when its project is gone.
class ProjectSettingsView : public QWidget {
public:
    ProjectSettingsView(const QUuid& projectID, ProjectStore& store, ProjectSettingsSection section,
                        QWidget* parent = nullptr);
    ~ProjectSettingsView() override;

    QUuid projectID() const { return m_projectID; }
    ProjectStore& store() const { return m_store; }
    ProjectSettingsSection section() const { return m_section; }
    // What a sidebar row does: shows the page and leaves the Brain.
    void navigate(ProjectSettingsSection section);
    // The Brain stands in for the page while open; the Engines page opens it.
    bool isShowingBrain() const { return m_showingBrain; }
    void setShowingBrain(bool showing);
    // The server sign-in the Engines page asked for, while its sheet is up.
    const std::optional<RemoteEngineSignInTarget>& remoteSignIn() const { return m_remoteSignIn; }
    // Presents a fresh sign-in sheet for the target (none closes it).
    void setRemoteSignIn(const std::optional<RemoteEngineSignInTarget>& target);
    RemoteEngineSignInSheet* remoteSignInSheet() const;
    // The name the General page edits, taken from the project when the view appears.
    QString name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }

    QString headerTitle() const;
    QString headerSubtitle() const;
    ProjectSettingsNavigationRow* navigationRow(ProjectSettingsSection section) const;
    // The sidebar's line under the name: branch and folder.
    QString folderLine() const;
    QWidget* page() const { return m_page; }
    SettingsModalCloseButton* closeButton() const { return m_close; }
    GitStatusModel& git() const { return *m_git; }

    // "⎇ <branch or —> · <the folder holding the project>": the home folder
    // shown as "~" only for a local project whose folder lies in it.
    static QString folderLine(const std::optional<QString>& branch, const Project& project, const QString& home);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    std::optional<Project> project() const;
    QWidget* makeSidebar();
    void appear();
    void trackGit();
    void projectChanged();
    void refreshIdentity();
    void refreshHeader();
    void showPage();
    QString pageIdentity(const Project& project) const;

    QUuid m_projectID;
    ProjectStore& m_store;
    ProjectSettingsSection m_section;
    bool m_showingBrain = false;
    std::optional<RemoteEngineSignInTarget> m_remoteSignIn;
    QPointer<RemoteEngineSignInSheet> m_remoteSignInSheet;
    QString m_name;
    bool m_appeared = false;
    std::unique_ptr<GitStatusModel> m_git;

    QWidget* m_identity = nullptr;
    ProjectSettingsTile* m_tile = nullptr;
    QLabel* m_projectName = nullptr;
    QLabel* m_folder = nullptr;
    std::map<ProjectSettingsSection, ProjectSettingsNavigationRow*> m_rows;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    SettingsModalCloseButton* m_close = nullptr;
    QVBoxLayout* m_content = nullptr;
    QWidget* m_page = nullptr;
    QString m_shownPage; // what the page was built for
};

} // namespace mirovanti
