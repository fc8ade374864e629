#pragma once

#include "app/Widgets/SettingsBlocks.h"

#include <QPointer>
#include <QUuid>

class QLabel;
class QMessageBox;

namespace mirovanti {

class ProjectSettingsPillButton;
class ProjectSettingsView;

// The Remove Project page: how many sessions and threads removal closes,
// "Keep" and "Remove Project…", which asks once more. Removal takes the
// project out of the store with what runs for it; its folder stays on disk.
class ProjectSettingsRemoval : public SettingsForm {
public:
    explicit ProjectSettingsRemoval(ProjectSettingsView& view, QWidget* parent = nullptr);

    // "Closes N sessions and M threads. …" for the project as it stands now.
    QString countLine() const;
    QLabel* countLabel() const { return m_counts; }
    ProjectSettingsPillButton* keepButton() const { return m_keep; }
    ProjectSettingsPillButton* removeButton() const { return m_remove; }

private:
    void refresh();
    void confirm();

    ProjectSettingsView& m_view;
    QUuid m_projectID;
    QLabel* m_title = nullptr;
    QLabel* m_counts = nullptr;
    ProjectSettingsPillButton* m_keep = nullptr;
    ProjectSettingsPillButton* m_remove = nullptr;
    QPointer<QMessageBox> m_confirmation;
};

} // namespace mirovanti
