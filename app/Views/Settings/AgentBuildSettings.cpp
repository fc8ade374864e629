/*
 * Lets the user limit agent builds and choose how many run in parallel, and shows the current
 * budget as one line of text. User actions go straight to AppSettings, while showSettings does the
 * reverse and reloads the controls from the settings and the monitor. It runs once at
 * construction, then when either build setting changes or the monitor reports a new budget.
 */
#include "app/Views/Settings/AgentBuildSettings.h"

#include "app/Agent/AgentResourceMonitor.h"
#include "app/Agent/MacLoadSummary.h"
#include "app/Models/AppSettings.h"
#include "app/Widgets/SettingsBlocks.h"
#include "app/Widgets/SwitchButton.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace mirovanti {

AgentBuildSettings::AgentBuildSettings(AppSettings& settings, AgentResourceMonitor& monitor, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_monitor(monitor)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(settingsLabel(QStringLiteral("Agent builds"), 13, QFont::DemiBold, false));

    m_limit = new SwitchButton;
    connect(m_limit, &QAbstractButton::toggled, this, [this](bool on) { m_settings.setAgentBuildLimitEnabled(on); });
    column->addWidget(SettingsGroup::toggleRow(QStringLiteral("Keep this computer responsive"), m_limit));

    m_concurrency = new QComboBox;
    // The number shown and the number stored are kept apart: Auto is stored as 0, and 1 to 4 are
    // stored as themselves.
    m_concurrency->addItem(QStringLiteral("Auto (recommended)"), 0);
    for (int builds = 1; builds <= 4; ++builds)
        m_concurrency->addItem(QString::number(builds), builds);
    // activated answers only to a pick by the user, so the setCurrentIndex call in showSettings
    // never writes a setting back.
    connect(m_concurrency, &QComboBox::activated, this,
            [this](int index) { m_settings.setAgentBuildConcurrency(m_concurrency->itemData(index).toInt()); });
    column->addWidget(SettingsGroup::labeledRow(QStringLiteral("Parallel builds/tests"), m_concurrency));

    m_budget = settingsCaption(QString());
    m_budget->setForegroundRole(QPalette::WindowText);
    column->addWidget(m_budget);
    column->addWidget(settingsCaption(QStringLiteral(
        "Every project and engine shares one queue. Each build gets a share of the cores, runs below Mirovanti's "
        "priority, and waits while this computer is busy, hot, short of memory or on a low-power profile. Changes apply to new "
        "commands; running work continues.")));

    showSettings();
    connect(&m_settings, &AppSettings::changed, this, [this](const QString& key) {
        if (key == QLatin1String("agentBuildLimitEnabled") || key == QLatin1String("agentBuildConcurrency"))
            showSettings();
    });
    connect(&m_monitor, &AgentResourceMonitor::budgetChanged, this, &AgentBuildSettings::showSettings);
}

void AgentBuildSettings::showSettings()
{
    {
        // setChecked emits toggled when the state changes, and the handler connected to it writes
        // the setting. Blocking signals keeps a reload from turning into a write.
        const QSignalBlocker quiet(m_limit);
        m_limit->setChecked(m_settings.agentBuildLimitEnabled());
    }
    // A stored number outside the options selects none, and stays until one is picked.
    m_concurrency->setCurrentIndex(m_concurrency->findData(m_settings.agentBuildConcurrency()));
    m_budget->setText(MacLoadSummary::budget(m_monitor.budget()));
}

} // namespace mirovanti
