#pragma once

#include "app/Brisenta/BrisentaProjects.h"

#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace mirovanti {

class BrisentaCloud;
class BrisentaNewProjectSheet;

// The design canvas's home, shown while no canvas project is open: a new
// project in a new folder, any folder adopted as one, the recent projects
// newest opened first (opened, renamed, removed from the list), and joining
// a team with a pasted invitation. It never opens a project itself: it asks
// with `openRequested`.
class BrisentaHomeView : public QWidget {
    Q_OBJECT
public:
    // `compact` is the sidebar's tight form.
    BrisentaHomeView(BrisentaProjects& projects, BrisentaCloud& cloud, bool compact, QWidget* parent = nullptr);
    ~BrisentaHomeView() override;

    // The system's folder chooser (folders only, one, new folders allowed),
    // `prompt` on its confirm button; none when cancelled. Tests replace it.
    std::function<std::optional<QString>(const QString& prompt)> chooseFolder;

    // The new-project sheet while it is open.
    BrisentaNewProjectSheet* sheet() const { return m_sheet; }
    QWidget* newProjectButton() const { return m_newProject; }
    // Above the recent projects when the canvas database could not be read; none otherwise.
    QLabel* notice() const { return m_notice; }

Q_SIGNALS:
    void openRequested(const BrisentaProject& project);

private:
    QWidget* joinRow();
    void showRecent();
    QWidget* renameRow(const BrisentaProject& project);
    void openNewProjectSheet();
    void openExistingFolder();
    void create();

    BrisentaProjects& m_projects;
    BrisentaCloud& m_cloud;
    QWidget* m_newProject = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_notice = nullptr;
    QVBoxLayout* m_list = nullptr;
    std::optional<QString> m_editingID;
    QString m_editName;
    BrisentaNewProjectSheet* m_sheet = nullptr;
};

} // namespace mirovanti
