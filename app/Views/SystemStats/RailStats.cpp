/*
 * Shows live machine readings as a row of chips or a column of meters, and opens a fuller popover
 * on hover. A monitor change reaches showSnapshot through refresh, if the pace lets it;
 * showSnapshot formats the figures, hands them to the child widgets and keeps a text of them for
 * diagnostics. Pointer events on the readout and on the popover drive the same two delays, and
 * scheduling one cancels the other. The popover deletes itself on closing, so it is held by a
 * QPointer and built anew for each opening.
 */
#include "app/Views/SystemStats/RailStats.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Style/AppFonts.h"
#include "app/Style/AppPalette.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/SystemStats/HoverDelay.h"
#include "app/Views/SystemStats/StatsParts.h"
#include "app/Views/SystemStats/SystemStatsView.h"

#include <QCursor>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace mirovanti {

namespace {

constexpr qreal statChipRing = 12;
constexpr qreal statChipGap = 5;

QFont statChipLabelFont() { return systemFont(8.5, QFont::DemiBold); }
QFont statChipValueFont() { return systemFont(10, QFont::DemiBold); }

// The light appearance darkens the chips' ring and texts by a brightness step of 0.22.
QColor statChipInk(QColor color, const QPalette& palette)
{
    if (colorScheme(palette) == ColorScheme::dark)
        return color;
    // Floored at zero to keep the channels in range: 0.90 becomes 0.68, while 0.10 becomes 0 and
    // not -0.12.
    const auto down = [](float part) { return std::max(0.0f, part - 0.22f); };
    return QColor::fromRgbF(down(color.redF()), down(color.greenF()), down(color.blueF()), color.alphaF());
}

double railShare(double value)
{
    // Infinity counts as no share, not as a full one: 1.4 gives 1, but an infinite or NaN reading
    // gives 0.
    return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
}

// The popover of the full readout. While it is open it takes the pointer
// everywhere, so it tells the readout where the pointer is.
class StatsPopover : public QWidget {
public:
    StatsPopover(RailStats& owner, SystemMonitor& monitor)
        : QWidget(&owner, Qt::Popup | Qt::FramelessWindowHint)
        , view(new SystemStatsView(monitor, this))
        , m_owner(owner)
    {
        // Closing deletes the popover, which clears the owner's QPointer; nothing may keep a plain
        // pointer to it or its view.
        setAttribute(Qt::WA_DeleteOnClose);
        // Without tracking, moves would arrive only while a button is held, and mouseMoveEvent
        // could not follow a hovering pointer.
        setMouseTracking(true);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 4, 0, 4);
        column->addWidget(view);
        // The window takes the layout's size hint by itself, so a view that grows or shrinks leads
        // to resizeEvent and a new placement.
        column->setSizeConstraint(QLayout::SetFixedSize);
    }

    // Below the row of chips (above when there is no room), beside the column.
    void place(bool horizontal)
    {
        m_horizontal = horizontal;
        // Sized first, because the placement centres on the width and height.
        adjustSize();
        placeAtSize();
    }

    SystemStatsView* const view;

protected:
    // Placed again as the form grows or shrinks, so the full form fits too.
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        if (isVisible())
            placeAtSize();
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintSurfaceCard(painter, QRectF(rect()), 10, palette(), 0.14);
        // Noted once it is drawn, when a person can read it.
        if (!m_drawn) {
            // Once per popover, however often it repaints; the form noted is the one at the first
            // paint.
            m_drawn = true;
            Diagnostics::note(
                QStringLiteral("statsReadout"), view->isExpanded() ? QStringLiteral("full") : QStringLiteral("compact"));
        }
    }

    void enterEvent(QEnterEvent* event) override
    {
        m_owner.keepOpen();
        QWidget::enterEvent(event);
    }

    void leaveEvent(QEvent* event) override
    {
        m_owner.scheduleHide();
        QWidget::leaveEvent(event);
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        // The popup receives moves outside its own rectangle too. They are compared in global
        // coordinates, since the readout lies in another window.
        const QPoint global = event->globalPosition().toPoint();
        const bool onReadout = QRect(m_owner.mapToGlobal(QPoint(0, 0)), m_owner.size()).contains(global);
        if (rect().contains(event->position().toPoint()) || onReadout)
            m_owner.keepOpen();
        else if (!m_owner.hideTask().isPending())
            m_owner.scheduleHide();
        QWidget::mouseMoveEvent(event);
    }

    void hideEvent(QHideEvent* event) override
    {
        Diagnostics::note(QStringLiteral("statsReadout"), QStringLiteral("closed"));
        QWidget::hideEvent(event);
    }

private:
    void placeAtSize()
    {
        // In global coordinates. For a row 200 wide starting at x 100 the centre is 199, so a
        // popover 300 wide starts at 49 before it is clamped.
        const QRect anchor(m_owner.mapToGlobal(QPoint(0, 0)), m_owner.size());
        QPoint at = m_horizontal ? QPoint(anchor.center().x() - width() / 2, anchor.bottom() + 4)
                                 : QPoint(anchor.right() + 6, anchor.center().y() - height() / 2);
        if (const QScreen* screen = m_owner.screen()) {
            // Within the window where it fits, as the rail's readout sits at the window's foot.
            const QRect frame = m_owner.window()->frameGeometry();
            QRect room = screen->availableGeometry();
            // A popover taller than the window is held to the screen alone. Otherwise the window
            // limits it vertically only: widening the frame by 10000 on both sides lets the
            // popover reach past the window's left and right edges.
            if (frame.height() >= height())
                room = room.intersected(frame.adjusted(-10000, 0, 10000, 0));
            // Only the row flips to the other side; a popover beside the column is just pushed up
            // or down by the clamp below.
            if (m_horizontal && at.y() + height() > room.bottom())
                at.setY(anchor.top() - 4 - height());
            // The inner max keeps the upper bound from falling under the lower one, which
            // std::clamp does not allow. A popover wider than the room then starts at its left
            // edge.
            at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - width())));
            at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() - height())));
        }
        move(at);
    }

    RailStats& m_owner;
    bool m_horizontal = false;
    bool m_drawn = false;
};

} // namespace

StatChip::StatChip(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The pointer falls through to the parent, so hovering over a chip counts as hovering over the
    // whole readout.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void StatChip::set(double fraction, const QString& label, const QString& value, StatsColor tint)
{
    // A reading that moves the ring by less than a hundredth of a turn draws
    // the same chip: beside a web view any repaint costs the whole window.
    const auto hundredths = [this] { return std::lround(arc() * 100); };
    // Taken before the new fraction is stored, since arc reads the member. Comparing rounded steps
    // means a slow drift still repaints once it crosses one: 0.421 to 0.424 stays at 42, 0.424 to
    // 0.426 goes from 42 to 43.
    const long before = hundredths();
    m_fraction = fraction;
    if (hundredths() == before && label == m_label && value == m_value && tint == m_tint)
        return;
    // A figure of the same length keeps the layout: 41% to 42% only repaints, while 9% to 10% also
    // asks for a new size.
    const bool resized = label != m_label || value.size() != m_value.size();
    m_label = label;
    m_value = value;
    m_tint = tint;
    if (resized)
        updateGeometry();
    update();
}

double StatChip::arc() const
{
    // The finite check comes first because NaN would slip through the comparisons. A negative or
    // unreadable share ends at 0.02 and 1.3 ends at 1, so the ring is neither empty nor wound past
    // a full turn.
    return std::max(std::isfinite(m_fraction) ? std::min(m_fraction, 1.0) : 0.0, 0.02);
}

QSize StatChip::sizeHint() const
{
    // The same sum as in paintEvent; a change to the chip's parts must be made in both, or the
    // text no longer fits the capsule.
    const qreal content = statChipRing + statChipGap + QFontMetricsF(statChipLabelFont()).horizontalAdvance(m_label) + statChipGap
        + QFontMetricsF(statChipValueFont()).horizontalAdvance(m_value);
    const qreal height = std::max(statChipRing, QFontMetricsF(statChipValueFont()).height());
    // paintEvent centres the content, so the 14 and 8 leave about 7 at each end and 4 above and
    // below.
    return { int(std::ceil(content)) + 14, int(std::ceil(height)) + 8 };
}

void StatChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tint = statsColor(m_tint, palette());
    const QRectF frame(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(tint, 0.12));
    painter.drawRoundedRect(frame, frame.height() / 2, frame.height() / 2);

    const QColor ink = statChipInk(tint, palette());
    const QFontMetricsF labelMetrics(statChipLabelFont());
    const QFontMetricsF valueMetrics(statChipValueFont());
    const qreal content = statChipRing + statChipGap + labelMetrics.horizontalAdvance(m_label) + statChipGap
        + valueMetrics.horizontalAdvance(m_value);
    // When the layout stretches the chip, the content stays together in the middle and the spare
    // width goes to both ends.
    qreal x = frame.center().x() - content / 2;
    // Inset by 1 because half of the 2-wide pen falls outside the outline: an ellipse of 10 fills
    // the 12 reserved for the ring.
    const QRectF ring(x + 1, frame.center().y() - statChipRing / 2 + 1, statChipRing - 2, statChipRing - 2);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withOpacity(ink, 0.22), 2, Qt::SolidLine, Qt::FlatCap));
    painter.drawEllipse(ring);
    // QPainter takes angles in sixteenths of a degree, so a share of 0.25 spans 1440 units; the
    // minus sign turns it clockwise.
    painter.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
    // Qt's angles run counter-clockwise from three o'clock: start at the top, grow clockwise.
    painter.drawArc(ring, 90 * 16, -int(std::lround(arc() * 360 * 16)));
    x += statChipRing + statChipGap;
    painter.setFont(statChipLabelFont());
    painter.setPen(withOpacity(ink, 0.7));
    painter.drawText(QRectF(x, frame.top(), labelMetrics.horizontalAdvance(m_label) + 1, frame.height()),
        Qt::AlignVCenter | Qt::AlignLeft, m_label);
    x += labelMetrics.horizontalAdvance(m_label) + statChipGap;
    painter.setFont(statChipValueFont());
    painter.setPen(ink);
    painter.drawText(QRectF(x, frame.top(), valueMetrics.horizontalAdvance(m_value) + 1, frame.height()),
        Qt::AlignVCenter | Qt::AlignLeft, m_value);
}

RailMeter::RailMeter(const QString& label, QWidget* parent)
    : QWidget(parent)
    , m_label(label)
{
    // The height comes from font metrics and is fixed here, once, so the column does not move when
    // the figures change.
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RailMeter::set(double fraction, const QString& value)
{
    // Only a change that shows repaints: the figure, the tint, or the bar by a pixel.
    const auto drawn = [this] {
        // Counted in device pixels: at a ratio of 2 the 38-wide bar has 76 steps, so 0.500 and
        // 0.504 both give 38 and 0.510 gives 39. The tint is compared as well, because it can
        // change at a threshold while the bar's pixel count stays the same.
        return std::pair(std::lround(filledWidth(m_fraction, width()) * devicePixelRatioF()), tint());
    };
    const auto before = drawn();
    // Stored even when nothing is repainted, so fraction() reports the latest reading and not the
    // one last drawn.
    m_fraction = fraction;
    if (drawn() == before && value == m_value)
        return;
    m_value = value;
    setToolTip(m_label + u' ' + value);
    update();
}

qreal RailMeter::filledWidth(double fraction, qreal bar)
{
    return railShare(fraction) * bar;
}

QSize RailMeter::sizeHint() const
{
    const int label = QFontMetrics(systemFont(8, QFont::DemiBold)).height();
    const int value = QFontMetrics(systemFont(9)).height();
    // Label, gap, 3-point bar, gap and figure from top to bottom; paintEvent lays them out with
    // the same numbers, so the two must change together.
    return { 38, label + 2 + 3 + 2 + value };
}

void RailMeter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int labelHeight = QFontMetrics(systemFont(8, QFont::DemiBold)).height();
    painter.setFont(systemFont(8, QFont::DemiBold));
    painter.setPen(labelColor(LabelLevel::tertiary, palette()));
    painter.drawText(QRectF(0, 0, width(), labelHeight), Qt::AlignCenter, m_label);
    const QRectF bar(0, labelHeight + 2, width(), 3);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(labelColor(LabelLevel::primary, palette()), 0.12));
    painter.drawRoundedRect(bar, 1.5, 1.5);
    // The same function that set uses to decide on a repaint, so the decision and the drawing
    // cannot disagree.
    const qreal filled = filledWidth(m_fraction, bar.width());
    if (filled > 0) {
        painter.setBrush(statsColor(tint(), palette()));
        painter.drawRoundedRect(QRectF(bar.topLeft(), QSizeF(filled, bar.height())), 1.5, 1.5);
    }
    painter.setFont(systemFont(9));
    painter.setPen(labelColor(LabelLevel::secondary, palette()));
    painter.drawText(QRectF(0, bar.bottom() + 2, width(), height() - bar.bottom() - 2), Qt::AlignCenter, m_value);
}

RailStats::RailStats(SystemMonitor& monitor, bool horizontal, QWidget* parent)
    : QWidget(parent)
    , m_monitor(monitor)
    , m_horizontal(horizontal)
    , m_showTask(new HoverDelay(showDelay, this))
    , m_hideTask(new HoverDelay(hideDelay, this))
{
    if (horizontal) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 2);
        row->setSpacing(6);
        // Pointers to the members, so one loop both creates the chips and fills the fields. Equal
        // stretch gives them equal shares of spare width, and a hidden chip leaves its share to
        // the others.
        for (StatChip** chip : { &m_temperatureChip, &m_cpuChip, &m_memoryChip }) {
            *chip = new StatChip(this);
            row->addWidget(*chip, 1);
        }
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 4);
        column->setSpacing(7);
        m_figure = new StatsText(systemFont(10, QFont::DemiBold), StatsColor::green, this);
        m_figure->setToolTip(QStringLiteral("Hottest sensor"));
        // The figure takes mouse events so that its tooltip can appear. Qt sends a parent no leave
        // event when the pointer moves onto its child, so the hover goes on.
        m_figure->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        column->addWidget(m_figure, 0, Qt::AlignHCenter);
        m_cpu = new RailMeter(QStringLiteral("CPU"), this);
        // Named once: the figure is the tooltip, which a screen reader reads as the description.
        m_cpu->setAccessibleName(QStringLiteral("CPU use"));
        column->addWidget(m_cpu, 0, Qt::AlignHCenter);
        m_ram = new RailMeter(QStringLiteral("RAM"), this);
        m_ram->setAccessibleName(QStringLiteral("Memory use"));
        column->addWidget(m_ram, 0, Qt::AlignHCenter);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    connect(&monitor, &SystemMonitor::changed, this, &RailStats::refresh);
    // Comes after the children are made, since showSnapshot writes to them without a null check.
    refresh();
}

RailStats::~RailStats()
{
    // Deleted while this object's members still exist, because the popover's events call back into
    // them. Left to QWidget's destructor as an ordinary child, it would outlive the two delays'
    // fields.
    delete m_popover.data();
}

std::vector<StatChip*> RailStats::chips() const
{
    std::vector<StatChip*> shown;
    // In the column form all three are null and the list is empty. isHidden tells only what was
    // hidden explicitly; isVisible would also drop the chips while the window itself is not shown
    // yet.
    for (StatChip* chip : { m_temperatureChip, m_cpuChip, m_memoryChip })
        if (chip && !chip->isHidden())
            shown.push_back(chip);
    return shown;
}

// Beside a web page every repaint of the window, however small, is composited
// whole on the processor (0.03 to 0.05 s on a machine without GPU help, as
// Qt composes a window holding a page): there the readout follows the samples
// at a slower pace. Its popover, a window of its own, follows each.
void RailStats::refresh()
{
    // A change the pace turns down is not queued here: the next one let through reads the
    // monitor's snapshot of that moment.
    if (m_pace.takes(this))
        showSnapshot(m_monitor.snapshot());
}

void RailStats::showSnapshot(const SystemSnapshot& now)
{
    // An empty m_shown equals no snapshot, so the first one is drawn whatever it holds.
    if (m_shown == now)
        return;
    m_shown = now;
    const double memory = now.memoryFraction();
    const std::optional<double> temperature = now.temperature;
    QString noted;
    if (m_horizontal) {
        m_temperatureChip->setVisible(temperature.has_value());
        if (temperature) {
            // One share for both ring and tint: 76° gives (76 - 40) / 50 = 0.72, a ring filled to
            // 72 % in orange.
            const double fraction = railShare(RailFormat::temperatureFraction(*temperature));
            m_temperatureChip->set(fraction, QStringLiteral("TEMP"), RailFormat::temperature(*temperature),
                RailFormat::chip(fraction));
            m_temperatureChip->setToolTip(QStringLiteral("Hottest sensor ") + RailFormat::temperature(*temperature));
        }
        // The raw usage is enough here, as arc and RailFormat::percent each limit it to the range
        // from 0 to 1.
        m_cpuChip->set(now.cpuUsage, QStringLiteral("CPU"), RailFormat::percent(now.cpuUsage),
            RailFormat::chip(now.cpuUsage));
        m_cpuChip->setToolTip(QStringLiteral("CPU ") + RailFormat::percent(now.cpuUsage));
        m_memoryChip->set(memory, QStringLiteral("MEM"), RailFormat::percent(memory), RailFormat::chip(memory));
        m_memoryChip->setToolTip(QStringLiteral("Memory ") + RailFormat::gigabytes(now.memoryUsed)
            + QStringLiteral(" · ") + RailFormat::percent(memory));
        // chips() leaves out a hidden temperature, so the note lists just what the row shows, such
        // as "TEMP 76° CPU 12% MEM 50%".
        for (StatChip* chip : chips())
            noted += (noted.isEmpty() ? QString() : QStringLiteral(" ")) + chip->label() + u' ' + chip->value();
    } else {
        m_figure->setVisible(temperature.has_value());
        if (temperature) {
            m_figure->setText(RailFormat::temperature(*temperature));
            m_figure->setColor(RailFormat::meter(railShare(RailFormat::temperatureFraction(*temperature))));
            noted = m_figure->text() + u' ';
        }
        // llround has no defined result for NaN or infinity, so such a reading is shown as 0%.
        const double cpu = std::isfinite(now.cpuUsage) ? now.cpuUsage : 0;
        m_cpu->set(cpu, QString::number(std::llround(cpu * 100)) + u'%');
        m_ram->set(memory, RailFormat::gigabytes(now.memoryUsed));
        noted += QStringLiteral("CPU ") + m_cpu->value() + QStringLiteral(" RAM ") + m_ram->value();
    }
    // Kept even while hidden, when noteFigures writes nothing, so that showEvent can note the
    // current figures.
    m_noted = noted;
    noteFigures();
}

void RailStats::noteFigures() const
{
    if (isVisible())
        Diagnostics::note(m_horizontal ? QStringLiteral("stats.sidebar") : QStringLiteral("stats.rail"), m_noted);
}

void RailStats::scheduleShow()
{
    // Coming back within the hide delay keeps an open popover; showDetail then finds it showing
    // and does nothing.
    m_hideTask->cancel();
    m_showTask->start([this] { showDetail(); });
}

void RailStats::scheduleHide()
{
    // Leaving before the show delay ends means nothing opens, as when the pointer merely crosses
    // the readout.
    m_showTask->cancel();
    m_hideTask->start([this] {
        // The pointer came back without the move being heard (a grab taken or let go).
        if (!pointerInside())
            hideDetail();
    });
}

void RailStats::keepOpen()
{
    // Both are dropped: the pointer is on the open popover or its readout, so there is nothing to
    // open or to close.
    m_hideTask->cancel();
    m_showTask->cancel();
}

bool RailStats::isShowingDetail() const
{
    // The pointer alone is not enough: a closed popover is hidden at once but deleted later, from
    // the event loop.
    return m_popover && m_popover->isVisible();
}

SystemStatsView* RailStats::detail() const
{
    // The cast holds because showDetail is the one place that sets m_popover, and to a
    // StatsPopover.
    return isShowingDetail() ? static_cast<StatsPopover*>(m_popover.data())->view : nullptr;
}

bool RailStats::pointerInside() const
{
    const QPoint pointer = QCursor::pos();
    // Both rectangles are in global coordinates: the readout's is mapped, while the popover is a
    // top-level window whose geometry already is.
    if (QRect(mapToGlobal(QPoint(0, 0)), size()).contains(pointer))
        return true;
    return m_popover && m_popover->isVisible() && m_popover->geometry().contains(pointer);
}

void RailStats::showDetail()
{
    // Checked when the delay ends, since the readout may have been hidden while it ran.
    if (isShowingDetail() || !isVisible())
        return;
    auto* popover = new StatsPopover(*this, m_monitor);
    m_popover = popover;
    // Placed before it is shown, so it does not first appear at a default position and then jump.
    popover->place(m_horizontal);
    popover->show();
}

void RailStats::hideDetail()
{
    // A popover the platform has already dismissed and deleted leaves the pointer null, and there
    // is nothing to close.
    if (m_popover)
        m_popover->close();
}

void RailStats::enterEvent(QEnterEvent* event)
{
    scheduleShow();
    QWidget::enterEvent(event);
}

void RailStats::leaveEvent(QEvent* event)
{
    scheduleHide();
    QWidget::leaveEvent(event);
}

void RailStats::notePlace()
{
    const QString name = m_horizontal ? QStringLiteral("stats.sidebar") : QStringLiteral("stats.rail");
    Diagnostics::noteControl(QStringLiteral("control.") + name, this);
    // Its whole rectangle too: the figures change with every sample, so a driver
    // that waits for the window's picture to settle leaves this area out.
    const QPoint at = mapTo(window(), QPoint(0, 0));
    Diagnostics::note(QStringLiteral("area.") + name,
        isVisible() ? QStringLiteral("%1,%2,%3,%4").arg(at.x()).arg(at.y()).arg(width()).arg(height())
                    : QStringLiteral("off"));
}

void RailStats::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    notePlace();
}

void RailStats::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    notePlace();
}

void RailStats::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    notePlace();
    // Snapshots that came while the readout was hidden were stored but not noted, so the latest is
    // noted now.
    noteFigures();
}

void RailStats::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Qt clears the visible state before it sends this event, so the area is noted as "off".
    notePlace();
}

} // namespace mirovanti
