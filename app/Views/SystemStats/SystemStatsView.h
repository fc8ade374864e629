#pragma once

#include "core/System/SystemMonitor.h"

#include <QWidget>
#include <optional>
#include <vector>

class QAbstractButton;
class QGridLayout;
class QVariantAnimation;

namespace mirovanti {

class StatsMeter;
class StatsSparkline;
class StatsText;

// The readout of this machine's load, 280 points wide: compact (header, CPU
// with its sparkline, RAM, footer with the app's own use) or full (also DISK,
// SWAP while there is swap, and six readings). A click on the header switches
// the form, remembered in the user defaults as "statsExpanded". It only reads
// the monitor, redrawing what changed each time the monitor publishes.
class SystemStatsView : public QWidget {
public:
    static constexpr int fixedWidth = 280;

    explicit SystemStatsView(SystemMonitor& monitor, QWidget* parent = nullptr);
    // Over readings a caller gives instead (tests, benchmarks).
    explicit SystemStatsView(QWidget* parent = nullptr);

    // Shows these readings; the same readings again change nothing.
    void showReadings(const SystemSnapshot& snapshot, const std::vector<double>& history);
    bool isExpanded() const { return m_expanded; }
    QAbstractButton* header() const { return m_header; }

private:
    void build();
    void setExpanded(bool expanded);
    void switchForm(bool expanded);
    void refresh();
    // A row of a label, its value at the trailing edge and a meter under them.
    QWidget* meterRow(const QString& label, StatsText*& value, StatsMeter*& meter, QWidget* parent);
    // One cell of the grid: a label and its value.
    QWidget* reading(const QString& label, StatsText*& labelText, StatsText*& value, QWidget* parent);

    std::optional<SystemSnapshot> m_snapshot;
    std::vector<double> m_history;
    bool m_expanded = false;

    QAbstractButton* m_header = nullptr;
    StatsText* m_headerTemperature = nullptr;
    QWidget* m_chevron = nullptr;
    QVariantAnimation* m_formMotion = nullptr;
    int m_formFrom = 0;
    int m_formTo = 0;
    StatsText* m_cpuValue = nullptr;
    StatsMeter* m_cpuMeter = nullptr;
    StatsSparkline* m_sparkline = nullptr;
    StatsText* m_ramValue = nullptr;
    StatsMeter* m_ramMeter = nullptr;
    QWidget* m_diskRow = nullptr;
    StatsText* m_diskValue = nullptr;
    StatsMeter* m_diskMeter = nullptr;
    QWidget* m_swapRow = nullptr;
    StatsText* m_swapValue = nullptr;
    StatsMeter* m_swapMeter = nullptr;
    QWidget* m_grid = nullptr;
    StatsText* m_temperature = nullptr;
    StatsText* m_load = nullptr;
    StatsText* m_down = nullptr;
    StatsText* m_up = nullptr;
    StatsText* m_powerLabel = nullptr;
    StatsText* m_power = nullptr;
    StatsText* m_uptime = nullptr;
    QWidget* m_appDot = nullptr;
    StatsText* m_appUse = nullptr;
    StatsText* m_footerEnd = nullptr;
};

} // namespace mirovanti
