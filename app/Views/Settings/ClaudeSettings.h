#pragma once

#include "app/Design/DesignRole.h"
#include "app/Widgets/SettingsBlocks.h"
#include "core/Harness/ThreadOptions.h"

#include <map>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;

namespace mirovanti {

class ActionButton;
class AgentBuildSettings;
class AppSettings;
class ClaudeProfiles;
class SwitchButton;

// The Claude & models pane: how Claude Code tabs start and when Claude
// compacts, the agent builds, the engine and model of each kind of thread,
// the engine defaults, the model of new projects, the engine of design
// assets, and the Claude accounts at a glance. Every control writes its
// setting at once; opening the pane writes nothing.
class ClaudeSettings : public SettingsForm {
public:
    ClaudeSettings(AppSettings& settings, ClaudeProfiles& profiles, QWidget* parent = nullptr);

    // "N of M signed in" over the Claude profiles.
    QString summary() const;
    // The kind's stored role in its normal form; writing stores the parsed text.
    QString roleText(ThreadKind kind) const;
    void setRoleText(ThreadKind kind, const QString& text);
    QString designText(DesignRole role) const;
    void setDesignText(DesignRole role, const QString& text);

    // What every thread-kind picker offers, asked afresh each time.
    static std::vector<ThreadRole> roleOptions();
    // The Codex options of roleOptions, then agy's image tool.
    static std::vector<ThreadRole> designRoleOptions(DesignRole role);
    // "Sonnet · Claude", "Codex default · Codex".
    static QString roleOptionLabel(const ThreadRole& role);
    // The design picker's labels: agy's tool by name, else as a Codex option.
    static QString designOptionLabel(const ThreadRole& role);

    QLineEdit* commandField() const { return m_command; }
    SwitchButton* claudeTabToggle() const { return m_claudeTab; }
    QComboBox* compactPicker() const { return m_compact; }
    AgentBuildSettings* agentBuilds() const { return m_agentBuilds; }
    QComboBox* rolePicker(ThreadKind kind) const { return m_rolePickers.at(kind); }
    SwitchButton* codeContextToggle() const { return m_codeContext; }
    SwitchButton* autoEffortToggle() const { return m_autoEffort; }
    SwitchButton* codexAgentsToggle() const { return m_codexAgents; }
    SwitchButton* geminiAgentsToggle() const { return m_geminiAgents; }
    QComboBox* newProjectPicker() const { return m_newProject; }
    QComboBox* assetsPicker() const { return m_assets; }
    QLabel* summaryLabel() const { return m_summary; }
    // The avatars drawn for the first profiles, in list order.
    const std::vector<QWidget*>& profileAvatars() const { return m_avatars; }
    ActionButton* enginesButton() const { return m_engines; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* claudeCodeGroup();
    QWidget* rolesGroup();
    QWidget* designGroup();
    QWidget* accountsGroup();
    void showSettings();
    void showAccounts();

    AppSettings& m_settings;
    ClaudeProfiles& m_profiles;
    QLineEdit* m_command = nullptr;
    SwitchButton* m_claudeTab = nullptr;
    QComboBox* m_compact = nullptr;
    AgentBuildSettings* m_agentBuilds = nullptr;
    std::map<ThreadKind, QComboBox*> m_rolePickers;
    SwitchButton* m_codeContext = nullptr;
    SwitchButton* m_autoEffort = nullptr;
    SwitchButton* m_codexAgents = nullptr;
    SwitchButton* m_geminiAgents = nullptr;
    QComboBox* m_newProject = nullptr;
    QComboBox* m_assets = nullptr;
    QWidget* m_avatarRow = nullptr;
    std::vector<QWidget*> m_avatars;
    QLabel* m_summary = nullptr;
    ActionButton* m_engines = nullptr;
};

} // namespace mirovanti
