#pragma once

// How every trajectory view names and colours an event's source: the label
// in capitals and the colour of the timeline, the log and the inspector.

#include "core/Trajectory/TrajectoryEvent.h"

#include <QColor>
#include <QWidget>

class QPainter;

namespace mirovanti {

QString sourceLabel(TrajectoryEvent::Source source);
QColor sourceColor(TrajectoryEvent::Source source, const QPalette& palette);

// The small capsule naming a source: its label in its colour on the same
// colour at 14 %.
class SourceTag : public QWidget {
public:
    explicit SourceTag(TrajectoryEvent::Source source, QWidget* parent = nullptr);

    TrajectoryEvent::Source source() const { return m_source; }
    void setSource(TrajectoryEvent::Source source);
    QSize sizeHint() const override;

    static QFont font();
    // The capsule's size for the source's label, measured once.
    static QSizeF size(TrajectoryEvent::Source source);
    static void paint(QPainter& painter, const QRectF& rect, TrajectoryEvent::Source source, const QPalette& palette);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TrajectoryEvent::Source m_source;
};

} // namespace mirovanti
