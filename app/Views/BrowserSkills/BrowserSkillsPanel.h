#pragma once

#include "app/Models/AgentLibrary.h"

#include <QDialog>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;

namespace mirovanti {

class ActionButton;
class BrowserSkillSettings;
class ComposerText;
class SwitchButton;

// The sheet of the browser agent's skills: a searchable list in which each
// skill is switched on or off or opened in the editor, and the editor of a
// new or an existing skill. It deletes nothing.
class BrowserSkillsPanel : public QDialog {
    Q_OBJECT
public:
    BrowserSkillsPanel(AgentLibrary& library, BrowserSkillSettings& settings, QWidget* parent = nullptr);

    // Opens a panel as a sheet over the parent's window; it goes when closed.
    static BrowserSkillsPanel* present(AgentLibrary& library, BrowserSkillSettings& settings, QWidget* parent);

    // What "New skill" starts from.
    static AgentDefinition newSkill();
    // Whether the name, a space and the description contain the search, in
    // the current locale's lower case; an empty search keeps every skill.
    static bool matches(const AgentDefinition& skill, const QString& search);

    static inline const QString failureText =
        QStringLiteral("Could not save this skill. Your changes are kept here.");

    QLineEdit* searchField() const { return m_search; }
    const std::optional<AgentDefinition>& draft() const { return m_editing; }
    bool saveFailed() const { return m_saveFailed; }
    // The skills the list shows now, in order.
    const std::vector<AgentDefinition>& shownSkills() const { return m_shown; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildList();
    void refreshSwitches();
    void edit(std::optional<AgentDefinition> original, AgentDefinition draft);
    void showList();
    void save();
    void finishSave(bool saved);
    void refreshEditor();

    AgentLibrary& m_library;
    BrowserSkillSettings& m_settings;
    std::optional<AgentDefinition> m_editing;
    std::optional<AgentDefinition> m_original;
    bool m_saveFailed = false;
    std::vector<AgentDefinition> m_shown;

    QWidget* m_list;
    QLineEdit* m_search;
    QScrollArea* m_scroll;
    QVBoxLayout* m_rows;
    std::vector<std::pair<QString, SwitchButton*>> m_switches; // by slug

    QWidget* m_editor;
    QLineEdit* m_name;
    QLineEdit* m_description;
    QPlainTextEdit* m_instructions;
    ComposerText* m_failure;
    ActionButton* m_save;
};

} // namespace mirovanti
