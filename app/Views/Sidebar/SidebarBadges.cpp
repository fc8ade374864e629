/*
 * Measures and paints two small marks of the sidebar: a count on a capsule and a round accent dot.
 * A caller needs size first to place the count, and paint asks it again, so the reserved and the
 * drawn width agree.
 */
#include "app/Views/Sidebar/SidebarBadges.h"

#include "app/Style/SystemStyle.h"
#include "app/Style/Brand.h"
#include "app/Widgets/WorkingRing.h"

#include <QFontMetricsF>
#include <QPainter>

namespace mirovanti {

namespace {

// size measures and paint draws with this one font; were they to differ, the text could outgrow
// its capsule.
QFont countBadgeFont()
{
    QFont font = systemFont(10, QFont::DemiBold);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

} // namespace

QSizeF SidebarCountBadge::size() const
{
    // A text 7 wide gets the least width, 18, which with the height of 18 makes a circle; one of
    // 12 gets 22.
    const qreal text = QFontMetricsF(countBadgeFont()).horizontalAdvance(QString::number(count));
    return {std::max<qreal>(18, text + 10), 18};
}

void SidebarCountBadge::paint(QPainter& painter, qreal x, qreal middle, const QPalette& palette) const
{
    const QSizeF badge = size();
    const QRectF capsule(x, middle - badge.height() / 2, badge.width(), badge.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(labelColor(LabelLevel::primary, palette), 0.1));
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    painter.setFont(countBadgeFont());
    painter.setPen(tint);
    painter.drawText(capsule, Qt::AlignCenter, QString::number(count));
    painter.restore();
}

ActivityPulse SidebarAgentPulse::animation()
{
    return ActivityPulse {0.9, {0.35, 1}, {0.75, 1}, true, true};
}

void SidebarAgentPulse::paint(QPainter& painter, const QPointF& centre, qreal progress)
{
    const ActivityPulse pulse = animation();
    // Opacity and scale run together between their two ends. At progress 1 both are 1, which gives
    // the accent dot its full radius of 3.
    const qreal opacity = pulse.opacity.first + (pulse.opacity.second - pulse.opacity.first) * progress;
    const qreal scale = pulse.scale.first + (pulse.scale.second - pulse.scale.first) * progress;
    const qreal radius = diameter / 2 * scale;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(Brand::accent, opacity));
    painter.drawEllipse(centre, radius, radius);
    painter.restore();
}

} // namespace mirovanti
