/*
 * Builds the widgets of both the compact and the full readout once, then shows or hides rows to
 * change form. Readings come in through showReadings, which stores them and calls refresh; refresh
 * writes the texts, shares and colours from the stored snapshot, the history and m_expanded. A
 * header click saves the new form and goes through switchForm, which applies it and then eases the
 * height from the old form to the new. The widgets must exist before any of this runs, so both
 * constructors go through build first.
 */
#include "app/Views/SystemStats/SystemStatsView.h"

#include "app/Style/AppFonts.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/SystemStats/StatsFormats.h"
#include "app/Views/SystemStats/StatsParts.h"
#include "app/Widgets/WorkingRing.h"
#include "core/Foundation/Defaults.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// Read at construction and written on a header click; both must use the same key for the form to
// be remembered.
const QString statsExpandedKey = QStringLiteral("statsExpanded");

// The header: the whole row is the click target, the texts only drawn on it.
class ReadoutHeader : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;

protected:
    // QAbstractButton leaves paintEvent pure virtual, so it has to be overridden; the empty body
    // leaves the drawing to the child widgets.
    void paintEvent(QPaintEvent*) override {}
};

// The chevron: right in the compact readout, down in the full one.
class ReadoutChevron : public QWidget {
public:
    explicit ReadoutChevron(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(9, 9);
        // Lets a click on the chevron reach the header button beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // 0 points right (compact), 1 points down (full).
    void setTurn(qreal turn)
    {
        if (m_turn == turn)
            return;
        m_turn = turn;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.translate(width() / 2.0, height() / 2.0);
        // The symbol points down, so a turn of 0 rotates it by -90° to point right, 0.5 by -45°
        // and 1 not at all. The translations around this make it spin about its centre and not its
        // top left corner.
        painter.rotate(-90 * (1 - m_turn));
        painter.translate(-width() / 2.0, -height() / 2.0);
        painter.drawPixmap(rect(), symbolPixmap(QStringLiteral("chevron.down"),
            labelColor(LabelLevel::tertiary, palette()), width(), devicePixelRatioF()));
    }

private:
    qreal m_turn = 0;
};

// The footer's 5-point dot in the colour of the app's own CPU use.
class ReadoutDot : public QWidget {
public:
    explicit ReadoutDot(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(5, 5);
    }

    void setTint(StatsColor tint)
    {
        if (tint == m_tint)
            return;
        m_tint = tint;
        update();
    }
    StatsColor tint() const { return m_tint; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(statsColor(m_tint, palette()));
        painter.drawEllipse(QRectF(rect()));
    }

private:
    StatsColor m_tint = StatsColor::green;
};

// The layout installs itself on the owner, which therefore must not have one yet, and is deleted
// with it.
QHBoxLayout* readoutRow(QWidget* owner, int spacing)
{
    auto* row = new QHBoxLayout(owner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

QString readoutUsedOfTotal(uint64_t used, uint64_t total)
{
    return ReadoutFormat::bytes(used) + QStringLiteral(" / ") + ReadoutFormat::bytes(total);
}

// A total of 0, as before the first reading or without swap, gives 0 and not NaN. The operands are
// converted before dividing because integer division would cut 4 / 16 to 0 where 0.25 is wanted.
double readoutShare(uint64_t used, uint64_t total)
{
    return total == 0 ? 0 : double(used) / double(total);
}

} // namespace

// The other constructor has already built the widgets when this body runs. The direct call shows
// the monitor's present readings without waiting for its next signal. Having this view as the
// connection's context ends the connection when the view is destroyed.
SystemStatsView::SystemStatsView(SystemMonitor& monitor, QWidget* parent)
    : SystemStatsView(parent)
{
    connect(&monitor, &SystemMonitor::changed, this,
        [this, &monitor] { showReadings(monitor.snapshot(), monitor.history()); });
    showReadings(monitor.snapshot(), monitor.history());
}

// The saved form is loaded ahead of build, which ends by applying m_expanded.
SystemStatsView::SystemStatsView(QWidget* parent)
    : QWidget(parent)
    , m_expanded(Defaults::standard().value(statsExpandedKey, false).toBool())
{
    build();
}

void SystemStatsView::build()
{
    setFixedWidth(fixedWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 9, 12, 9);
    column->setSpacing(7);

    m_header = new ReadoutHeader(this);
    m_header->setObjectName(QStringLiteral("readout.header"));
    m_header->setToolTip(QStringLiteral("Show or hide the full readout"));
    m_header->setCursor(Qt::PointingHandCursor);
    auto* headerRow = readoutRow(m_header, 5);
    auto* title = new StatsText(systemFont(9, QFont::DemiBold), StatsColor::tertiary, m_header);
    title->setText(QStringLiteral("SYSTEM"));
    headerRow->addWidget(title);
    m_headerTemperature = new StatsText(systemFont(9, QFont::Medium), StatsColor::secondary, m_header);
    m_headerTemperature->setObjectName(QStringLiteral("readout.headerTemperature"));
    headerRow->addWidget(m_headerTemperature);
    headerRow->addStretch(1);
    auto* chevron = new ReadoutChevron(m_header);
    m_chevron = chevron;
    headerRow->addWidget(chevron);
    connect(m_header, &QAbstractButton::clicked, this, [this] {
        // Saved before the switch, because switchForm changes m_expanded; in the other order the
        // old form would be stored.
        Defaults::standard().setValue(statsExpandedKey, !m_expanded);
        switchForm(!m_expanded);
    });
    m_formMotion = new QVariantAnimation(this);
    m_formMotion->setObjectName(QStringLiteral("readout.formMotion"));
    m_formMotion->setDuration(160);
    m_formMotion->setEasingCurve(QEasingCurve::InOutCubic);
    // The motion runs over a plain 0 to 1 and the heights are read from m_formFrom and m_formTo at
    // each step, so one animation serves both directions.
    m_formMotion->setStartValue(0.0);
    m_formMotion->setEndValue(1.0);
    connect(m_formMotion, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const qreal progress = value.toReal();
        // Between heights of 120 and 220, a progress of 0.5 fixes the height at 170. The chevron
        // uses the progress as it is when unfolding and reversed when folding.
        setFixedHeight(qRound(m_formFrom + (m_formTo - m_formFrom) * progress));
        static_cast<ReadoutChevron*>(m_chevron)->setTurn(m_expanded ? progress : 1 - progress);
    });
    // Runs when the motion reaches its end, not when switchForm stops it midway. It releases the
    // fixed height so the layout decides again, then applies the form once more, which hides the
    // rows kept in view during a fold.
    connect(m_formMotion, &QVariantAnimation::finished, this, [this] {
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
        setExpanded(m_expanded);
    });
    column->addWidget(m_header);

    auto* cpuRow = new QWidget(this);
    auto* cpuLayout = readoutRow(cpuRow, 6);
    cpuLayout->addWidget(meterRow(QStringLiteral("CPU"), m_cpuValue, m_cpuMeter, cpuRow), 1);
    m_sparkline = new StatsSparkline(cpuRow);
    cpuLayout->addWidget(m_sparkline, 0, Qt::AlignVCenter);
    column->addWidget(cpuRow);
    column->addWidget(meterRow(QStringLiteral("RAM"), m_ramValue, m_ramMeter, this));
    m_diskRow = meterRow(QStringLiteral("DISK"), m_diskValue, m_diskMeter, this);
    m_diskRow->setObjectName(QStringLiteral("readout.disk"));
    column->addWidget(m_diskRow);
    m_swapRow = meterRow(QStringLiteral("SWAP"), m_swapValue, m_swapMeter, this);
    m_swapRow->setObjectName(QStringLiteral("readout.swap"));
    column->addWidget(m_swapRow);

    m_grid = new QWidget(this);
    m_grid->setObjectName(QStringLiteral("readout.grid"));
    auto* grid = new QGridLayout(m_grid);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    // Takes the label that reading hands back where nobody needs it later. The power cell's label
    // is kept instead, since refresh rewrites it.
    StatsText* label = nullptr;
    grid->addWidget(reading(QStringLiteral("Temp"), label, m_temperature, m_grid), 0, 0);
    grid->addWidget(reading(QStringLiteral("Load"), label, m_load, m_grid), 0, 1);
    grid->addWidget(reading(QStringLiteral("Net ↓"), label, m_down, m_grid), 1, 0);
    grid->addWidget(reading(QStringLiteral("Net ↑"), label, m_up, m_grid), 1, 1);
    grid->addWidget(reading(QStringLiteral("Power"), m_powerLabel, m_power, m_grid), 2, 0);
    m_powerLabel->setObjectName(QStringLiteral("readout.powerLabel"));
    grid->addWidget(reading(QStringLiteral("Uptime"), label, m_uptime, m_grid), 2, 1);
    column->addWidget(m_grid);

    auto* footer = new QWidget(this);
    auto* footerRow = readoutRow(footer, 5);
    m_appDot = new ReadoutDot(footer);
    footerRow->addWidget(m_appDot, 0, Qt::AlignVCenter);
    auto* name = new StatsText(systemFont(10, QFont::Medium), StatsColor::secondary, footer);
    name->setText(QStringLiteral("Mirovanti"));
    footerRow->addWidget(name);
    m_appUse = new StatsText(systemFont(10), StatsColor::tertiary, footer);
    m_appUse->setObjectName(QStringLiteral("readout.appUse"));
    footerRow->addWidget(m_appUse);
    footerRow->addStretch(1);
    m_footerEnd = new StatsText(systemFont(10), StatsColor::tertiary, footer);
    m_footerEnd->setObjectName(QStringLiteral("readout.footerEnd"));
    footerRow->addWidget(m_footerEnd);
    column->addWidget(footer);
    // Must stay last: it reaches the chevron, the rows and, through refresh, the value widgets
    // created above. No snapshot is stored yet, so the readout starts with the values of a default
    // SystemSnapshot.
    setExpanded(m_expanded);
}

// Hands the value and the meter back through the references and returns the row that holds them.
// Object names come from the label: "CPU" gives "readout.cpuValue" and "readout.cpuMeter", so
// changing a label also changes the names.
QWidget* SystemStatsView::meterRow(const QString& label, StatsText*& value, StatsMeter*& meter, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    auto* texts = new QHBoxLayout;
    texts->setSpacing(6);
    auto* name = new StatsText(systemFont(10, QFont::DemiBold), StatsColor::secondary, row);
    name->setText(label);
    texts->addWidget(name);
    texts->addStretch(1);
    value = new StatsText(systemFont(10, QFont::Medium), StatsColor::secondary, row);
    value->setObjectName(QStringLiteral("readout.") + label.toLower() + QStringLiteral("Value"));
    texts->addWidget(value);
    column->addLayout(texts);
    meter = new StatsMeter(row);
    meter->setObjectName(QStringLiteral("readout.") + label.toLower() + QStringLiteral("Meter"));
    column->addWidget(meter);
    return row;
}

QWidget* SystemStatsView::reading(const QString& label, StatsText*& labelText, StatsText*& value, QWidget* parent)
{
    auto* cell = new QWidget(parent);
    auto* row = readoutRow(cell, 4);
    labelText = new StatsText(systemFont(9.5), StatsColor::tertiary, cell);
    labelText->setText(label);
    row->addWidget(labelText);
    row->addStretch(1);
    value = new StatsText(systemFont(9.5, QFont::Medium), StatsColor::secondary, cell);
    // The name uses the label's first word: "Temp" gives "readout.temp". Both network cells begin
    // with "Net", so the one with the up arrow gets a suffix: "readout.net" and "readout.netUp".
    value->setObjectName(QStringLiteral("readout.") + label.section(u' ', 0, 0).toLower()
        + (label.endsWith(QStringLiteral("↑")) ? QStringLiteral("Up") : QString()));
    row->addWidget(value);
    return cell;
}

// The rows come and go while the height eases to the new form's and the chevron turns; folding rows stay
// in view until the height has closed over them.
void SystemStatsView::switchForm(bool expanded)
{
    // A click may come while the last motion still runs. It is stopped and its height limits are
    // lifted, so that they do not hold the new form back.
    m_formMotion->stop();
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    // Taken before the rows change; after an interrupted motion this is the height reached so far,
    // and the next one starts from there.
    const int from = height();
    // Puts the final form in place first, so that its height can be measured below. With reduced
    // motion or a hidden view that is already the end result.
    setExpanded(expanded);
    if (reduceMotion() || !isVisible())
        return;
    // Drops the layout's cached sizes, so sizeHint counts the rows as they are now shown or
    // hidden.
    layout()->invalidate();
    m_formFrom = from;
    m_formTo = sizeHint().height();
    // Shown again only after measuring, or a fold would take the full form's height as its goal. A
    // refresh during the motion leaves the visibility of these two alone.
    m_diskRow->setVisible(true);
    m_grid->setVisible(true);
    // Holds the old height until the motion moves it, so the view does not jump to the new size
    // first.
    setFixedHeight(from);
    m_formMotion->start();
}

// Applies a form without motion and may be repeated with the same value. m_expanded is set before
// refresh, which uses it for the header temperature, the swap row and the end of the footer.
void SystemStatsView::setExpanded(bool expanded)
{
    m_expanded = expanded;
    static_cast<ReadoutChevron*>(m_chevron)->setTurn(expanded ? 1 : 0);
    m_diskRow->setVisible(expanded);
    m_grid->setVisible(expanded);
    refresh();
}

void SystemStatsView::showReadings(const SystemSnapshot& snapshot, const std::vector<double>& history)
{
    // An empty m_snapshot equals no snapshot, so the first call gets past this even with default
    // readings.
    if (m_snapshot == snapshot && m_history == history)
        return;
    m_snapshot = snapshot;
    m_history = history;
    refresh();
}

void SystemStatsView::refresh()
{
    const SystemSnapshot shown = m_snapshot.value_or(SystemSnapshot {});
    const StatsColor thermal = ReadoutFormat::thermal(shown.thermalState, shown.temperature);

    // Shown in the compact form alone, as the full one has the temperature in its grid.
    m_headerTemperature->setVisible(!m_expanded && shown.temperature);
    m_headerTemperature->setText(shown.temperature ? ReadoutFormat::temperature(*shown.temperature) : QString());
    m_headerTemperature->setColor(thermal);

    const StatsColor cpu = ReadoutFormat::usage(shown.cpuUsage);
    m_cpuValue->setText(ReadoutFormat::percent(shown.cpuUsage));
    m_cpuMeter->setFraction(shown.cpuUsage, cpu);
    m_sparkline->setValues(m_history, cpu);
    m_ramValue->setText(readoutUsedOfTotal(shown.memoryUsed, shown.memoryTotal));
    m_ramMeter->setFraction(shown.memoryFraction(), ReadoutFormat::usage(shown.memoryFraction()));
    const double disk = readoutShare(shown.diskUsed, shown.diskTotal);
    m_diskValue->setText(readoutUsedOfTotal(shown.diskUsed, shown.diskTotal));
    m_diskMeter->setFraction(disk, ReadoutFormat::usage(disk));
    // Decided at each refresh and not just in setExpanded, because the swap total can change
    // between readings while the form stays the same.
    m_swapRow->setVisible(m_expanded && shown.swapTotal != 0);
    const double swap = readoutShare(shown.swapUsed, shown.swapTotal);
    m_swapValue->setText(readoutUsedOfTotal(shown.swapUsed, shown.swapTotal));
    m_swapMeter->setFraction(swap, ReadoutFormat::usage(swap));

    m_temperature->setText(
        shown.temperature ? ReadoutFormat::temperature(*shown.temperature) : QStringLiteral("—"));
    m_temperature->setColor(thermal);
    m_load->setText(QString::asprintf("%.2f", shown.loadAverage));
    m_down->setText(ReadoutFormat::rate(shown.networkDown));
    m_up->setText(ReadoutFormat::rate(shown.networkUp));
    // Without a battery level the cell reads "Power" and "AC". The level turns red below 0.2
    // unless charging: 0.15 is red while discharging and secondary while charging, and exactly 0.2
    // is secondary.
    if (shown.batteryLevel) {
        m_powerLabel->setText(shown.batteryCharging ? QStringLiteral("Charging") : QStringLiteral("Battery"));
        m_power->setText(ReadoutFormat::batteryText(
            *shown.batteryLevel, shown.batteryCharging, shown.batteryMinutesRemaining));
        m_power->setColor(
            *shown.batteryLevel < 0.2 && !shown.batteryCharging ? StatsColor::red : StatsColor::secondary);
    } else {
        m_powerLabel->setText(QStringLiteral("Power"));
        m_power->setText(QStringLiteral("AC"));
        m_power->setColor(StatsColor::secondary);
    }
    m_uptime->setText(ReadoutFormat::uptimeText(shown.uptime));

    static_cast<ReadoutDot*>(m_appDot)->setTint(ReadoutFormat::usage(shown.appCPU));
    m_appUse->setText(ReadoutFormat::percent(shown.appCPU) + QStringLiteral(" · ") + ReadoutFormat::bytes(shown.appMemory));
    // Under thermal pressure the state's word takes the place of the load here. While nominal, the
    // compact form shows the load and the full form leaves this empty, having the load in its
    // grid. Both branches set font, text and colour, so nothing carries over from the other.
    if (shown.thermalState != MacLoadPolicy::Thermal::nominal) {
        m_footerEnd->setTextFont(systemFont(9, QFont::DemiBold));
        m_footerEnd->setText(ReadoutFormat::thermalWord(shown.thermalState));
        m_footerEnd->setColor(thermal);
    } else {
        m_footerEnd->setTextFont(systemFont(10));
        m_footerEnd->setText(m_expanded ? QString() : QString::asprintf("load %.2f", shown.loadAverage));
        m_footerEnd->setColor(StatsColor::tertiary);
    }
}

} // namespace mirovanti
