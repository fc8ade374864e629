/*
 * Turns a list of events into positioned blocks, paints them and maps a click back to an event id.
 * New events, a new scale and a resize all end in relayout(), which keeps the result of layout()
 * in m_blocks; painting and hit testing read that same list and so agree on where a block lies.
 * The static layout functions and nearest() use no widget state and work in drawing-area
 * coordinates, whose origin comes from drawingArea(). A click only reports an id through
 * m_onSelect; the highlight moves when setSelectedID() is called.
 */
#include "app/Views/Trajectory/TrajectoryTimeline.h"

#include "app/Style/SystemStyle.h"
#include "app/Views/Trajectory/SourceTag.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <map>

namespace mirovanti {

namespace {

// The enum value is the row, counted from the top, so the order of the lanes in TrajectoryLane is
// their order on screen; nearest() relies on the values being 0, 1 and 2.
int timelineRow(TrajectoryLane lane) { return int(lane); }

TrajectoryTimeline::Block timelineBlock(const TrajectoryEvent& event, double x, double width)
{
    return { event.id, laneOf(event.source), event.source, x, width };
}

} // namespace

TrajectoryTimeline::TrajectoryTimeline(std::function<void(const QString&)> onSelect, QWidget* parent)
    : QWidget(parent)
    , m_onSelect(std::move(onSelect))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TrajectoryTimeline::setEvents(std::vector<TrajectoryEvent> events)
{
    m_events = std::move(events);
    relayout();
}

void TrajectoryTimeline::setScale(TrajectoryScale scale)
{
    if (scale == m_scale)
        return;
    m_scale = scale;
    relayout();
}

// Selection affects only the painting, so a repaint is enough and the blocks stay as they are.
void TrajectoryTimeline::setSelectedID(const std::optional<QString>& id)
{
    if (id == m_selectedID)
        return;
    m_selectedID = id;
    update();
}

QRectF TrajectoryTimeline::drawingArea() const
{
    // The labels take 10 + 30 + 8 = 48 points on the left, so a strip 500 wide leaves 500 - 48 -
    // 10 = 442 for blocks. A strip narrower than its margins yields width 0, for which layout()
    // returns no blocks.
    const double left = sidePadding + labelWidth + spacing;
    return { left, double(verticalPadding), std::max(0.0, width() - left - sidePadding), areaHeight };
}

QSize TrajectoryTimeline::sizeHint() const { return { 400, int(areaHeight) + 2 * verticalPadding }; }

QSize TrajectoryTimeline::minimumSizeHint() const { return { 0, int(areaHeight) + 2 * verticalPadding }; }

std::vector<TrajectoryTimeline::Block> TrajectoryTimeline::layout(
    const std::vector<TrajectoryEvent>& events, TrajectoryScale scale, double width)
{
    // The negated test also turns away NaN. The empty check matters to the layouts below:
    // byDuration() reads front() and back(), and the other two divide by a count.
    if (!(width > 0) || events.empty())
        return {};
    switch (scale) {
    case TrajectoryScale::duration: return byDuration(events, width);
    case TrajectoryScale::turns: return byTurn(events, width);
    case TrajectoryScale::calls: break;
    }
    return byIndex(events, width);
}

// Places blocks by start time and sizes them by duration, measured from the first event; the
// events are expected in time order. With 600 points for a 60 s session, an event 15 s in that
// lasts 6 s gets x = 150 and width 60.
std::vector<TrajectoryTimeline::Block> TrajectoryTimeline::byDuration(
    const std::vector<TrajectoryEvent>& events, double width)
{
    std::vector<Block> blocks;
    blocks.reserve(events.size());
    const QDateTime start = events.front().timestamp;
    // The floor of one millisecond avoids a division by zero when there is one event or all share
    // a timestamp.
    const double total = std::max(start.msecsTo(events.back().timestamp) / 1000.0, 0.001);
    for (const TrajectoryEvent& event : events) {
        const double offset = start.msecsTo(event.timestamp) / 1000.0;
        // An event without a duration counts as 0 and is drawn at minimumWidth.
        const double d = event.duration.value_or(0);
        blocks.push_back(timelineBlock(event, width * (offset / total), std::max(width * (d / total), minimumWidth)));
    }
    return blocks;
}

// Gives each turn an equally wide slot and shares it evenly among the turn's events. With 300
// points, two events in turn 1 and three in turn 4, a slot is 150 wide; the second event of turn 4
// starts at 150 + 150 * 1 / 3 = 200 and is 50 - 1 = 49 wide.
std::vector<TrajectoryTimeline::Block> TrajectoryTimeline::byTurn(
    const std::vector<TrajectoryEvent>& events, double width)
{
    std::map<int, int> counts; // by turn, sorted
    for (const TrajectoryEvent& event : events)
        ++counts[event.turn];
    // Numbers the turns 0, 1, 2 in ascending order, so gaps in the turn numbers leave no empty
    // slots.
    std::map<int, int> slots;
    for (const auto& [turn, count] : counts)
        slots.emplace(turn, int(slots.size()));
    const double slot = width / double(counts.size());
    std::map<int, int> seen;
    std::vector<Block> blocks;
    blocks.reserve(events.size());
    for (const TrajectoryEvent& event : events) {
        const int p = ++seen[event.turn];
        const double n = std::max(counts[event.turn], 1);
        const double x = slot * slots[event.turn] + slot * (p - 1) / n;
        blocks.push_back(timelineBlock(event, x, std::max(slot / n - 1, minimumWidth)));
    }
    return blocks;
}

std::vector<TrajectoryTimeline::Block> TrajectoryTimeline::byIndex(
    const std::vector<TrajectoryEvent>& events, double width)
{
    std::vector<Block> blocks;
    blocks.reserve(events.size());
    // 100 events on 400 points give a pitch of 4 and blocks 3.4 wide. With 1000 events the pitch
    // is 0.4 but the width stays at 2.5, so neighbours overlap.
    const double pitch = width / double(events.size());
    for (std::size_t i = 0; i < events.size(); ++i)
        blocks.push_back(timelineBlock(events[i], pitch * double(i), std::max(pitch - 0.6, minimumWidth)));
    return blocks;
}

// Compares the distance from the point to each block's horizontal centre; on a tie the earlier
// block wins. A lane without blocks gives nullopt even if other lanes have some.
std::optional<QString> TrajectoryTimeline::nearest(QPointF point, const std::vector<Block>& blocks)
{
    // The gap below a block belongs to the lane above it: y = 20 gives 1.67, so row 1. For a point
    // outside the three rows the lane is disregarded and all blocks compete.
    const double row = std::trunc(point.y() / lanePitch);
    const bool oneLane = row == 0 || row == 1 || row == 2;
    const Block* best = nullptr;
    double bestDistance = 0;
    for (const Block& block : blocks) {
        if (oneLane && timelineRow(block.lane) != int(row))
            continue;
        const double distance = std::abs(block.x + block.width / 2 - point.x());
        if (!best || distance < bestDistance) {
            best = &block;
            bestDistance = distance;
        }
    }
    if (!best)
        return std::nullopt;
    return best->id;
}

void TrajectoryTimeline::relayout()
{
    m_blocks = layout(m_events, m_scale, drawingArea().width());
    update();
}

void TrajectoryTimeline::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void TrajectoryTimeline::mousePressEvent(QMouseEvent* event)
{
    const QRectF area = drawingArea();
    if (event->button() != Qt::LeftButton || !area.contains(event->position()))
        return QWidget::mousePressEvent(event);
    // nearest() expects coordinates relative to the drawing area, as the blocks have them.
    const QPointF point = event->position() - area.topLeft();
    if (const std::optional<QString> id = nearest(point, m_blocks); id && m_onSelect)
        m_onSelect(*id);
}

void TrajectoryTimeline::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette& pal = palette();
    const QColor secondary = labelColor(LabelLevel::secondary, pal);

    painter.setFont(systemFont(8, QFont::DemiBold));
    painter.setPen(withOpacity(secondary, 0.65));
    for (const TrajectoryLane lane : allCases<TrajectoryLane>()) {
        // One point taller than the block above and below, so the centred text shares the block's
        // middle line.
        const QRectF label(sidePadding, verticalPadding + lanePitch * timelineRow(lane) - 1, labelWidth, blockHeight + 2);
        QString name = toString(lane);
        name[0] = name[0].toUpper();
        painter.drawText(label, Qt::AlignRight | Qt::AlignVCenter, name);
    }

    const QRectF area = drawingArea();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.translate(area.topLeft());
    // Colours are looked up once per paint instead of once per block. The arrays are indexed by
    // the source's enum value, which must therefore stay below 8.
    QColor colors[8];
    for (const TrajectoryEvent::Source source : allCases<TrajectoryEvent::Source>())
        colors[int(source)] = sourceColor(source, pal);
    QColor faded[8];
    for (int i = 0; i < 8; ++i)
        faded[i] = withOpacity(colors[i], 0.62);
    const QColor primary = labelColor(LabelLevel::primary, pal);
    // Blocks too narrow for their corners to show are filled as plain
    // rectangles: a long session has thousands of them.
    const double plainBelow = 6 / std::max(1.0, devicePixelRatioF());
    // The whole widget in drawing-area coordinates, not just the drawing area, so a block reaching
    // into the side padding is still painted.
    const QRectF visible = QRectF(rect()).translated(-area.topLeft());
    for (const Block& block : m_blocks) {
        const QRectF rect(block.x, lanePitch * timelineRow(block.lane), block.width, blockHeight);
        if (rect.left() > visible.right() || rect.right() < visible.left())
            continue;
        const bool selected = m_selectedID && block.id == *m_selectedID;
        // An earlier narrow block may have switched antialiasing off, so it is turned on again
        // before rounded corners are drawn.
        if (selected || block.width >= plainBelow)
            painter.setRenderHint(QPainter::Antialiasing);
        if (selected) {
            painter.setBrush(colors[int(block.source)]);
            painter.drawRoundedRect(rect, 1.5, 1.5);
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(primary, 1));
            painter.drawRoundedRect(rect.adjusted(-1.5, -1.5, 1.5, 1.5), 3, 3);
            // Without this reset the rounded blocks that follow would get the selection's outline
            // too.
            painter.setPen(Qt::NoPen);
        } else if (block.width < plainBelow) {
            // Changes the hint only if it is still on, which spares a run of narrow blocks the
            // repeated state change.
            if (painter.testRenderHint(QPainter::Antialiasing))
                painter.setRenderHint(QPainter::Antialiasing, false);
            painter.fillRect(rect, faded[int(block.source)]);
        } else {
            painter.setBrush(faded[int(block.source)]);
            painter.drawRoundedRect(rect, 1.5, 1.5);
        }
    }
}

} // namespace mirovanti
