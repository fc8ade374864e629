#pragma once

#include "app/Widgets/SettingsBlocks.h"

#include <QAbstractButton>
#include <QUuid>
#include <array>

class QComboBox;
class QLabel;
class QLineEdit;
class QHBoxLayout;
class QVariantAnimation;

namespace mirovanti {

class ProjectSettingsIconButton;
class ProjectSettingsPillButton;
class ProjectSettingsRow;
class ProjectSettingsView;
class SwitchButton;
struct Project;
enum class TintColor;

// One colour a project can take: a disc of the tint in a ring drawn while it
// is the project's. Read by assistive technology as the tint's name, with
// "Selected" as the value of the current one.
class ProjectSettingsSwatch : public QAbstractButton {
    Q_OBJECT
public:
    ProjectSettingsSwatch(TintColor tint, QWidget* parent = nullptr);
    TintColor tint() const { return m_tint; }
    bool isCurrent() const { return m_current; }
    void setCurrent(bool current);
    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TintColor m_tint;
    bool m_current = false;
};

// The General page: what identifies the project (name, colour, area, pin)
// and where it lives (folder, host, git state, design studio). Every edit
// goes to the store at once but the name, which waits for Return or "Save".
class ProjectSettingsGeneral : public SettingsForm {
public:
    explicit ProjectSettingsGeneral(ProjectSettingsView& view, QWidget* parent = nullptr);

    // Stores the trimmed name unless nothing is left of it.
    void saveName();
    // Where sessions of the project run, for the Host row.
    static QString hostDescription(const Project& project);
    // The Host row's chip: "Local", "Server <name>" or "Server".
    static QString hostChip(const Project& project);

    QLineEdit* nameField() const { return m_nameField; }
    ProjectSettingsPillButton* saveButton() const { return m_save; }
    const std::array<ProjectSettingsSwatch*, 9>& swatches() const { return m_swatches; }
    // None for the General project, which takes no area.
    QComboBox* areaPicker() const { return m_area; }
    SwitchButton* pinnedSwitch() const { return m_pinned; }
    ProjectSettingsIconButton* copyButton() const { return m_copy; }
    // None for a project on a server.
    ProjectSettingsIconButton* revealButton() const { return m_reveal; }
    QLabel* copiedNote() const { return m_copied; }
    ProjectSettingsRow* hostRow() const { return m_hostRow; }
    // The Git row's control: chips or the note, then the refresh button.
    QWidget* gitControl() const { return m_git; }
    ProjectSettingsIconButton* refreshButton() const { return m_refresh; }
    ProjectSettingsPillButton* openDesignButton() const { return m_openDesign; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void refreshName();
    void refreshGit();
    void copyPath();
    void openDesign();
    QWidget* makeIdentity(const Project& project);
    QWidget* makeLocation(const Project& project);

    ProjectSettingsView& m_view;
    QUuid m_projectID;
    QLineEdit* m_nameField = nullptr;
    ProjectSettingsPillButton* m_save = nullptr;
    std::array<ProjectSettingsSwatch*, 9> m_swatches {};
    QComboBox* m_area = nullptr;
    SwitchButton* m_pinned = nullptr;
    QLabel* m_copied = nullptr;
    ProjectSettingsIconButton* m_copy = nullptr;
    ProjectSettingsIconButton* m_reveal = nullptr;
    ProjectSettingsRow* m_hostRow = nullptr;
    QWidget* m_git = nullptr;
    QHBoxLayout* m_gitChips = nullptr;
    ProjectSettingsIconButton* m_refresh = nullptr;
    QVariantAnimation* m_turn = nullptr;
    ProjectSettingsPillButton* m_openDesign = nullptr;
};

} // namespace mirovanti
