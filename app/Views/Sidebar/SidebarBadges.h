#pragma once

// The small marks of the sidebar's headers and rows: a count in a faint
// capsule and the pulsing dot of working agents.

#include <QColor>
#include <QPointF>
#include <QSizeF>

class QPainter;
class QPalette;

namespace mirovanti {

struct ActivityPulse;

struct SidebarCountBadge {
    int count = 0;
    QColor tint;

    QSizeF size() const;
    // Drawn with its leading edge at `x`, centred on `middle`.
    void paint(QPainter& painter, qreal x, qreal middle, const QPalette& palette) const;
};

struct SidebarAgentPulse {
    static constexpr qreal diameter = 6;
    // The breath the pulse runs through.
    static ActivityPulse animation();
    // `progress` is the breath's value, 0 to 1 (1 at rest).
    static void paint(QPainter& painter, const QPointF& centre, qreal progress);
};

} // namespace mirovanti
