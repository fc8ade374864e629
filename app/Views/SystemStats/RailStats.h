#pragma once

#include "app/Views/SystemStats/StatsFormats.h"
#include "app/Widgets/SoftwareComposition.h"
#include "core/System/SystemMonitor.h"

#include <QPointer>
#include <QWidget>
#include <optional>

namespace mirovanti {

class HoverDelay;
class StatsText;
class SystemStatsView;

// One ring chip of the sidebar's row: a ring filled to the share, a short
// name and the figure, on a capsule of its tint.
class StatChip : public QWidget {
public:
    explicit StatChip(QWidget* parent = nullptr);

    void set(double fraction, const QString& label, const QString& value, StatsColor tint);
    double fraction() const { return m_fraction; }
    const QString& label() const { return m_label; }
    const QString& value() const { return m_value; }
    StatsColor tint() const { return m_tint; }
    // The share of the ring drawn: at least its 2 % minimum arc.
    double arc() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_fraction = 0;
    QString m_label;
    QString m_value;
    StatsColor m_tint = StatsColor::accent;
};

// One meter of the rail's column, 38 points wide: its name, a 3-point bar and the figure.
class RailMeter : public QWidget {
public:
    RailMeter(const QString& label, QWidget* parent = nullptr);

    void set(double fraction, const QString& value);
    double fraction() const { return m_fraction; }
    const QString& value() const { return m_value; }
    StatsColor tint() const { return RailFormat::meter(m_fraction); }
    // The bar's filled width on a bar `bar` wide.
    static qreal filledWidth(double fraction, qreal bar);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    double m_fraction = 0;
    QString m_value;
};

// The live temperature, CPU and memory of the machine: a row of chips
// (`horizontal`, the sidebar's) or a column of a figure and two meters (the
// rail's). Resting on it for 0.35 s opens the full readout in a popover,
// which stays while the pointer is on either and closes 0.28 s after it left
// both, or when the platform dismisses it.
class RailStats : public QWidget {
public:
    static constexpr int showDelay = 350;
    static constexpr int hideDelay = 280;

    RailStats(SystemMonitor& monitor, bool horizontal, QWidget* parent = nullptr);
    ~RailStats() override;

    bool isHorizontal() const { return m_horizontal; }
    // Shows these readings in place of the monitor's (tests); the same again change nothing.
    void showSnapshot(const SystemSnapshot& snapshot);
    // The chips of the row: temperature (while known), CPU, memory.
    std::vector<StatChip*> chips() const;
    StatsText* temperatureFigure() const { return m_figure; }
    RailMeter* cpuMeter() const { return m_cpu; }
    RailMeter* ramMeter() const { return m_ram; }

    // The hover operations: opening after the pause, closing after the
    // shorter one, and staying open while the pointer is on the popover.
    void scheduleShow();
    void scheduleHide();
    void keepOpen();
    HoverDelay& showTask() const { return *m_showTask; }
    HoverDelay& hideTask() const { return *m_hideTask; }
    bool isShowingDetail() const;
    // The readout of the open popover, none while closed.
    SystemStatsView* detail() const;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void showDetail();
    void hideDetail();
    // Whether the pointer is on the readout or its popover.
    bool pointerInside() const;
    void notePlace();
    // What it shows, for a driver from outside.
    void noteFigures() const;

    SystemMonitor& m_monitor;
    bool m_horizontal;
    std::optional<SystemSnapshot> m_shown;
    SamplePace m_pace;
    QString m_noted;
    StatChip* m_temperatureChip = nullptr;
    StatChip* m_cpuChip = nullptr;
    StatChip* m_memoryChip = nullptr;
    StatsText* m_figure = nullptr;
    RailMeter* m_cpu = nullptr;
    RailMeter* m_ram = nullptr;
    HoverDelay* m_showTask;
    HoverDelay* m_hideTask;
    QPointer<QWidget> m_popover;
};

} // namespace mirovanti
