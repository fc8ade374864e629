/*
 * Draws the check box by hand from a single box side length, so the square's corners and tick
 * scale with it. The size hint and the painting each work out where the label starts, and the two
 * sums must stay equal or the label is cut off or leaves a gap.
 */
#include "app/Widgets/AccentCheckBox.h"

#include "app/Style/Brand.h"
#include "app/Style/SystemStyle.h"

#include <QPainter>

namespace mirovanti {

AccentCheckBox::AccentCheckBox(const QString& text, int box, QWidget* parent)
    : QCheckBox(text, parent)
    , m_box(box)
{
}

QSize AccentCheckBox::sizeHint() const
{
    // Without a label only the square and a pixel around it are needed: 18 by 18 for a box of 16.
    if (text().isEmpty())
        return { m_box + 2, m_box + 2 };
    // For a box of 16 the label starts at 16 + 1 + 5 = 22, so a label 40 wide asks for 22 + 40 + 2
    // = 64.
    return { m_box + 1 + gap + fontMetrics().horizontalAdvance(text()) + 2,
             std::max(m_box + 2, fontMetrics().height()) };
}

void AccentCheckBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = m_box;
    // One pixel in from the left and centred in the height: a box of 16 in a widget 20 high has
    // its top at 2.
    const QRectF square = QRectF(0, 0, side, side).translated(1, (height() - side) / 2.0);
    const qreal radius = side / 4;
    const QColor primary = labelColor(LabelLevel::primary, palette());
    if (isChecked()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Brand::accent);
        painter.drawRoundedRect(square, radius, radius);
        // The tick, drawn for a 16-point box and scaled to this one.
        const qreal scale = side / 16;
        painter.setPen(QPen(Brand::onAccent, 1.8 * scale, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // With a box of 20 the scale is 1.25, so the first point (4, 8.3) lands at (5, 10.375)
        // from the square's corner.
        painter.drawPolyline(QPolygonF({ square.topLeft() + QPointF(4, 8.3) * scale,
                                         square.topLeft() + QPointF(7, 11.2) * scale,
                                         square.topLeft() + QPointF(12, 5) * scale }));
    } else {
        painter.setPen(QPen(withOpacity(primary, hasFocus() ? 0.6 : 0.35), 1));
        painter.setBrush(withOpacity(primary, 0.04));
        // The half-pixel inset keeps the one-pixel outline within the square.
        painter.drawRoundedRect(square.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
    if (!text().isEmpty()) {
        painter.setPen(labelColor(LabelLevel::secondary, palette()));
        painter.drawText(rect().adjusted(m_box + 1 + gap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
}

} // namespace mirovanti
