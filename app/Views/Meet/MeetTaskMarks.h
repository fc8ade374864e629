#pragma once

// How task views mark the tasks a meeting's agent added: a small chip with
// the agent's label ("Meet" when it has none) and a faint accent fill.

#include <QPointF>
#include <QSizeF>
#include <QString>

class QPainter;
class QPalette;
class QRectF;

namespace mirovanti::MeetAgentTaskChip {

QString text(const QString& label);
QSizeF size(const QString& label);
void paint(QPainter& painter, QPointF topLeft, const QString& label, const QPalette& palette, qreal devicePixelRatio);

} // namespace mirovanti::MeetAgentTaskChip

namespace mirovanti::MeetTaskHighlightFill {

// The settled fill (the brand accent at 4.9 %) in a rounded rectangle.
void paint(QPainter& painter, const QRectF& rect, qreal radius);

} // namespace mirovanti::MeetTaskHighlightFill
