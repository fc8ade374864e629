#pragma once

#include <QWidget>

class QComboBox;
class QLabel;

namespace mirovanti {

class AgentResourceMonitor;
class AppSettings;
class SwitchButton;

// The agent build section: whether agent builds and tests are limited, how
// many run at once, and what the budget does right now. Shown inside a group.
class AgentBuildSettings : public QWidget {
public:
    AgentBuildSettings(AppSettings& settings, AgentResourceMonitor& monitor, QWidget* parent = nullptr);

    SwitchButton* limitSwitch() const { return m_limit; }
    QComboBox* concurrencyPicker() const { return m_concurrency; }
    QLabel* budgetLine() const { return m_budget; }

private:
    void showSettings();

    AppSettings& m_settings;
    AgentResourceMonitor& m_monitor;
    SwitchButton* m_limit;
    QComboBox* m_concurrency;
    QLabel* m_budget;
};

} // namespace mirovanti
