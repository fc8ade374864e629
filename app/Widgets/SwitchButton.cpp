/*
 * Draws the switch from the button's checked, enabled and focus states, while QAbstractButton does
 * the toggling. The knob jumps between the two ends without an animation.
 */
#include "app/Widgets/SwitchButton.h"

#include "app/Style/AppPalette.h"
#include "app/Style/SystemStyle.h"

#include <QPainter>
#include <QPainterPath>

namespace mirovanti {

SwitchButton::SwitchButton(const QString& label, QWidget* parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    // A click does not take the focus, so the ring appears for keyboard users.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SwitchButton::sizeHint() const { return {34, 20}; }

void SwitchButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = track.height() / 2;
    QColor fill = isChecked() ? palette().color(QPalette::Highlight) : withOpacity(labelColor(LabelLevel::primary, palette()), 0.14);
    // Scales the alpha instead of setting it, since the off track is already translucent.
    if (!isEnabled())
        fill.setAlphaF(fill.alphaF() * 0.45f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);

    const qreal inset = 2;
    const qreal knob = track.height() - 2 * inset;
    // At 34 × 20 the track is 33 × 19 and the knob 15, so it starts at 2.5 when off and at 16.5
    // when on.
    const qreal x = isChecked() ? track.right() - inset - knob : track.left() + inset;
    const QRectF knobRect(x, track.top() + inset, knob, knob);
    painter.setBrush(QColor(0, 0, 0, 40));
    // Drawn first and slightly lower, so only a thin shadow shows beneath the knob.
    painter.drawEllipse(knobRect.translated(0, 0.6));
    painter.setBrush(isEnabled() ? QColor(Qt::white) : QColor(245, 245, 245));
    painter.drawEllipse(knobRect);
    if (hasFocus()) {
        QColor ring = palette().color(QPalette::Highlight);
        ring.setAlphaF(0.5f);
        painter.setPen(QPen(ring, 2));
        painter.setBrush(Qt::NoBrush);
        // Inset by half the pen's width, so the ring stays within the track.
        painter.drawRoundedRect(track.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }
}

} // namespace mirovanti
