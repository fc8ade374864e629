/*
 * Paints an enabled text field of a dark palette in three layers: a faint fill, Fusion's own
 * frame, then a thin edge while the field has no focus. Every other primitive goes straight to
 * Fusion.
 */
#include "app/Style/AppStyle.h"

#include "app/Style/SystemStyle.h"

#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

namespace mirovanti {

AppStyle::AppStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const
{
    const bool darkField = element == PE_FrameLineEdit && colorScheme(option->palette) == ColorScheme::dark
        && (option->state & State_Enabled);
    if (darkField) {
        // Under Fusion's own frame, so its focus ring stays on top.
        const QColor ink = labelColor(LabelLevel::primary, option->palette);
        // The half-pixel inset puts a one-pixel line on whole pixels: a field 100 wide is outlined
        // from 0.5 to 99.5.
        const QRectF field = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(withOpacity(ink, 0.05));
        painter->drawRoundedRect(field, 2, 2);
        painter->restore();
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    // The edge is drawn over Fusion's frame, so it is left out on a focused field, where it would
    // cover the focus ring.
    if (darkField && !(option->state & State_HasFocus)) {
        const QColor ink = labelColor(LabelLevel::primary, option->palette);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(withOpacity(ink, 0.2), 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
        painter->restore();
    }
}

} // namespace mirovanti
