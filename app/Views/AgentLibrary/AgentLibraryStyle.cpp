/*
 * Supplies the agent library's shared colours and painted pieces. Colours are worked out from the
 * palette or tint at each call and nothing is stored, so a repaint is enough to follow a theme
 * change.
 */
#include "app/Views/AgentLibrary/AgentLibraryStyle.h"

#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"

#include <QPainter>

namespace mirovanti {

QColor agentRoleColor(AgentRoleMenu::Dot dot, const QPalette& palette)
{
    const bool dark = colorScheme(palette) == ColorScheme::dark;
    switch (dot) {
    case AgentRoleMenu::Dot::purple: return systemColor(TintColor::purple, palette);
    // Indigo and cyan are literal pairs, so the scheme is chosen here; the other dots leave that
    // to systemColor().
    case AgentRoleMenu::Dot::indigo: return dark ? QColor(94, 92, 230) : QColor(88, 86, 214);
    case AgentRoleMenu::Dot::blue: return systemColor(TintColor::blue, palette);
    case AgentRoleMenu::Dot::teal: return systemColor(TintColor::teal, palette);
    case AgentRoleMenu::Dot::green: return systemColor(TintColor::green, palette);
    case AgentRoleMenu::Dot::cyan: return dark ? QColor(100, 210, 255) : QColor(50, 173, 230);
    }
    return {};
}

void paintAgentTile(QPainter& painter, const QRectF& tile, const QString& icon, const QColor& tint, qreal symbolSize)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(tint, 0.12));
    painter.drawRoundedRect(tile, 6, 6);
    // An icon name without a symbol falls back to sparkles. The position uses logical units: size
    // 14 in a 26 by 26 tile starts at 6, 6.
    const QPixmap symbol = symbolPixmap(hasSymbol(icon) ? icon : QStringLiteral("sparkles"), tint, symbolSize,
                                        painter.device()->devicePixelRatioF());
    painter.drawPixmap(QPointF(tile.center().x() - symbolSize / 2, tile.center().y() - symbolSize / 2), symbol);
}

void AgentControlBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(appSurface(colorScheme(palette())));
    painter.setPen(QPen(withOpacity(labelColor(LabelLevel::primary, palette()), 0.05), 1));
    // The half-pixel inset keeps the 1-wide edge inside the widget and on whole pixels.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

} // namespace mirovanti
