#pragma once

#include <QPointF>
#include <QRectF>
#include <numbers>
#include <optional>
#include <vector>

namespace mirovanti {

// The ring of the section wheel: one segment per section around a round hub,
// segment 0 centred straight up, the others following clockwise. Panel
// coordinates: y grows downwards, so growing angles turn clockwise on screen.
struct SectionWheel {
    static constexpr double top = -std::numbers::pi / 2;

    QPointF center;
    double innerRadius = 0;
    double outerRadius = 0;
    int count = 0;

    // The segment an angle falls in: a boundary belongs to the segment after
    // it clockwise. None for no segments or an angle that is no number.
    static std::optional<int> index(double angle, int count);
    double midAngle(int segment) const;
    // The segment under a point of the ring (both edges included); none in
    // the hub, beyond the ring, or for a point that is no number.
    std::optional<int> index(QPointF point) const;

    bool operator==(const SectionWheel&) const = default;
};

// The bubbles fanned out around the ring beside a segment: each `radius`
// round, `gap` clear of the ring, `spacing` apart, wholly inside `bounds`.
struct WheelBubbleLane {
    struct Slot {
        double angle = 0;
        QPointF center;
        bool operator==(const Slot&) const = default;
    };

    SectionWheel wheel;
    double radius = 0;
    double gap = 0;
    double spacing = 0;
    QRectF bounds;
    int limit = 1;

    // The circle the bubbles' centres lie on, and the angle between neighbours.
    double laneRadius() const { return wheel.outerRadius + gap + radius; }
    double step() const;
    // How many bubbles fit around the whole circle.
    int capacity() const;
    // Up to min(limit, count) places, the middle first, then alternately
    // clockwise and counter-clockwise; places that leave `bounds` are skipped
    // and made up for on the other side.
    std::vector<Slot> slots(double around, int count) const;
    // Whether a distance from the centre lies in the band of the bubbles,
    // which reaches 14 points beyond them.
    bool covers(double distance) const;
    // The first slot whose bubble (4 points beyond its edge) is under the point.
    std::optional<int> bubble(QPointF point, const std::vector<Slot>& shown) const;

    bool operator==(const WheelBubbleLane&) const = default;
};

} // namespace mirovanti
