/*
 * The geometry of the ring and of the bubbles around it, in radians about the ring's centre.
 * index() turns a point or angle into a segment and midAngle() turns a segment back into its
 * middle angle. slots() fans bubbles out around such an angle, and bubble() searches the places it
 * returned, so its result is an index into that same list.
 */
#include "app/SectionWheel/SectionWheel.h"

#include <algorithm>
#include <cmath>

namespace mirovanti {

namespace {
constexpr double fullTurn = 2 * std::numbers::pi;
}

std::optional<int> SectionWheel::index(double angle, int count)
{
    if (count < 1 || !std::isfinite(angle))
        return std::nullopt;
    const double step = fullTurn / count;
    // The half step makes segment 0 reach to both sides of the top. With 4 segments, pointing
    // right is 90 degrees past the top: 45 + 90 = 135, and 135 / 90 rounds down to segment 1.
    double a = std::fmod(step * 0.5 + (angle - top), fullTurn);
    // fmod keeps the sign of its first operand, so angles before the top come out negative.
    if (a < 0)
        a += fullTurn;
    // Rounding can bring the quotient up to count itself, which would be one past the last
    // segment.
    return std::min(count - 1, int(std::floor(a / step)));
}

double SectionWheel::midAngle(int segment) const
{
    return top + segment * fullTurn / std::max(count, 1);
}

std::optional<int> SectionWheel::index(QPointF point) const
{
    const double dx = point.x() - center.x();
    const double dy = point.y() - center.y();
    const double distance = std::sqrt(dx * dx + dy * dy);
    if (!(distance >= innerRadius && distance <= outerRadius))
        return std::nullopt;
    return index(std::atan2(dy, dx), count);
}

double WheelBubbleLane::step() const
{
    // Neighbouring centres are a chord of 2 * radius + spacing apart, and a chord is 2R *
    // sin(angle / 2). The cap keeps asin defined when the lane is too small for two bubbles.
    return 2 * std::asin(std::min(1.0, (2 * radius + spacing) / (2 * laneRadius())));
}

int WheelBubbleLane::capacity() const
{
    const double theta = step();
    // The small addition keeps an exact fit from losing a bubble to rounding.
    return theta > 0 ? int(std::floor(fullTurn / theta + 1e-9)) : 0;
}

std::vector<WheelBubbleLane::Slot> WheelBubbleLane::slots(double around, int count) const
{
    std::vector<Slot> placed;
    const double theta = step();
    if (count <= 0 || !(theta > 0))
        return placed;
    const std::size_t wanted = std::size_t(std::min(limit, count));
    const double rb = laneRadius();
    const int positions = capacity();
    for (int n = 0; n < positions && placed.size() < wanted; ++n) {
        // 0, +1, -1, +2, -2, ...
        const int k = n % 2 ? (n + 1) / 2 : -(n / 2);
        const double a = around + theta * k;
        const QPointF c(wheel.center.x() + rb * std::cos(a), wheel.center.y() + rb * std::sin(a));
        if (bounds.contains(QRectF(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius)))
            placed.push_back({ a, c });
    }
    return placed;
}

bool WheelBubbleLane::covers(double distance) const
{
    return wheel.outerRadius < distance && distance <= wheel.outerRadius + gap + 2 * radius + 14;
}

std::optional<int> WheelBubbleLane::bubble(QPointF point, const std::vector<Slot>& shown) const
{
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const QPointF d = point - shown[i].center;
        if (std::sqrt(d.x() * d.x() + d.y() * d.y()) <= radius + 4)
            return int(i);
    }
    return std::nullopt;
}

} // namespace mirovanti
