#include "app/Views/Meet/MeetTaskMarks.h"

#include "app/Style/AppFonts.h"
#include "app/Style/AppPalette.h"
#include "app/Style/Symbols.h"
#include "app/Style/Brand.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace mirovanti {

namespace {

const QFont& meetChipFont()
{
    static const QFont font = systemFont(9.5, QFont::Medium);
    return font;
}

// The accent reads on dark as it is; on light a deeper shade keeps the text legible.
QColor meetChipTone(const QPalette& palette)
{
    return colorScheme(palette) == ColorScheme::dark ? Brand::accent : QColor(4, 120, 87);
}

} // namespace

QString MeetAgentTaskChip::text(const QString& label)
{
    return label.isEmpty() ? QStringLiteral("Meet") : label;
}

QSizeF MeetAgentTaskChip::size(const QString& label)
{
    const QFontMetricsF metrics(meetChipFont());
    return { 5 + 8 + 3 + std::ceil(metrics.horizontalAdvance(text(label))) + 5, std::ceil(metrics.height() + 3) };
}

void MeetAgentTaskChip::paint(
    QPainter& painter, QPointF topLeft, const QString& label, const QPalette& palette, qreal devicePixelRatio)
{
    const QRectF box(topLeft, size(label));
    const QColor tone = meetChipTone(palette);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor fill = tone;
    fill.setAlphaF(0.14f);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    const QPixmap sparkle = symbolPixmap(QStringLiteral("sparkle"), tone, 8, devicePixelRatio);
    painter.drawPixmap(QPointF(box.left() + 5, box.center().y() - 4), sparkle);
    painter.setPen(tone);
    painter.setFont(meetChipFont());
    painter.drawText(box.adjusted(5 + 8 + 3, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text(label));
    painter.restore();
}

void MeetTaskHighlightFill::paint(QPainter& painter, const QRectF& rect, qreal radius)
{
    QColor fill = Brand::accent;
    fill.setAlphaF(0.049f);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(rect, radius, radius);
    painter.restore();
}

} // namespace mirovanti
