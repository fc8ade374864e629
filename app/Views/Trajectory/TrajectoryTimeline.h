#pragma once

// The strip that shows a whole session at a glance: three lanes (input,
// model, tools), one small block per event in the colour of its source,
// placed by elapsed time, by turn or by plain order. A click anywhere on the
// drawing area picks the block nearest to it in the lane under the pointer.
// A pure view over what it is given; the blocks are laid out on every change
// of events, scale or width, and painting only draws them.

#include "core/Trajectory/TrajectoryEvent.h"

#include <QWidget>
#include <functional>
#include <optional>

namespace mirovanti {

enum class TrajectoryScale { duration, turns, calls };

template <>
struct EnumNames<TrajectoryScale> {
    static constexpr std::pair<TrajectoryScale, const char*> table[] = {
        {TrajectoryScale::duration, "duration"},
        {TrajectoryScale::turns, "turns"},
        {TrajectoryScale::calls, "calls"},
    };
};

class TrajectoryTimeline : public QWidget {
public:
    struct Block {
        QString id;
        TrajectoryLane lane;
        TrajectoryEvent::Source source; // gives the colour
        double x;
        double width;
    };

    static constexpr double lanePitch = 12;
    static constexpr double blockHeight = 9;
    static constexpr double areaHeight = 33;
    static constexpr double minimumWidth = 2.5;
    static constexpr int labelWidth = 30;
    static constexpr int sidePadding = 10;
    static constexpr int verticalPadding = 7;
    static constexpr int spacing = 8;

    explicit TrajectoryTimeline(std::function<void(const QString&)> onSelect, QWidget* parent = nullptr);

    void setEvents(std::vector<TrajectoryEvent> events);
    void setScale(TrajectoryScale scale);
    void setSelectedID(const std::optional<QString>& id);
    const std::vector<Block>& blocks() const { return m_blocks; }
    // Where the drawing area lies in the strip.
    QRectF drawingArea() const;

    // The blocks of the events for a drawing area `width` points wide.
    static std::vector<Block> layout(const std::vector<TrajectoryEvent>& events, TrajectoryScale scale, double width);
    static std::vector<Block> byDuration(const std::vector<TrajectoryEvent>& events, double width);
    static std::vector<Block> byTurn(const std::vector<TrajectoryEvent>& events, double width);
    static std::vector<Block> byIndex(const std::vector<TrajectoryEvent>& events, double width);
    // The id of the block a click at `point` (drawing-area coordinates) picks.
    static std::optional<QString> nearest(QPointF point, const std::vector<Block>& blocks);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();

    std::function<void(const QString&)> m_onSelect;
    std::vector<TrajectoryEvent> m_events;
    TrajectoryScale m_scale = TrajectoryScale::calls;
    std::optional<QString> m_selectedID;
    std::vector<Block> m_blocks;
};

} // namespace mirovanti
