/*
 * Works out where the parts of a sidebar project row lie and paints them. The layout closes in
 * from both ends: contentRect insets the row, badgeRect and activityRect take the trailing edge,
 * and place gives the name what is left between them and the folder. paint uses the same rect
 * methods that callers can ask, so what is drawn and what is reported agree. No position is
 * cached; a changed field shows at the next paint.
 */
#include "app/Views/Sidebar/ProjectRow.h"

#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Style/Brand.h"
#include "app/Views/Sidebar/SidebarBadges.h"

#include <QFontMetricsF>
#include <QRegularExpression>
#include <QPainter>

namespace mirovanti {

// Counts and plural endings fill the four places in turn: 1 and 2 give "1 terminal · 2 agents
// working". Zero takes the plural.
QString SidebarActivity::summary(int terminals, int agents)
{
    return QStringLiteral("%1 terminal%2 · %3 agent%4 working")
        .arg(terminals)
        .arg(terminals == 1 ? QString() : QStringLiteral("s"))
        .arg(agents)
        .arg(agents == 1 ? QString() : QStringLiteral("s"));
}

namespace {

constexpr qreal projectRowGap = 8;
constexpr qreal projectRowTrailing = 6;

int rowBadgeCount(const ProjectRowActivity& activity) { return activity.liveCount + activity.agentCount; }

// The selected name in the accent: soft on dark surfaces, deeper on light ones so it stays legible.
QColor selectedNameColor(const QPalette& palette)
{
    return colorScheme(palette) == ColorScheme::dark ? Brand::accentSoft : QColor(20, 133, 96);
}

} // namespace

QString ProjectRow::folderSymbol() const
{
    // The folder check is about this machine, so it says nothing of a remote path and is passed
    // over for one.
    if (project.isRemote() || folderExists.value_or(true))
        return QStringLiteral("folder");
    return QStringLiteral("questionmark.folder");
}

qreal ProjectRow::opacity() const
{
    return !project.isRemote() || hostConnected ? 1.0 : 0.6;
}

QRectF ProjectRow::contentRect(const QRectF& rect) const
{
    // Without a chevron the row starts at 20, where place also puts the folder after one: 6 + 10 +
    // 8 - 4 = 20. The folders of both kinds of row thus line up; change these numbers together.
    const qreal leading = disclosure ? 6 : 20;
    return QRectF(rect.left() + leading, rect.center().y() - height / 2, rect.width() - leading - projectRowTrailing,
                  height);
}

QRectF ProjectRow::chevronRect(const QRectF& rect) const
{
    if (!disclosure)
        return {};
    const QRectF content = contentRect(rect);
    return QRectF(content.left(), content.center().y() - 8, 10, 16);
}

QRectF ProjectRow::badgeRect(const QRectF& rect) const
{
    const int count = rowBadgeCount(activity);
    if (count < 1)
        return {};
    const QRectF content = contentRect(rect);
    const QSizeF size = SidebarCountBadge {count, Brand::accent}.size();
    return QRectF(content.right() - size.width(), content.center().y() - size.height() / 2, size.width(), size.height());
}

QRectF ProjectRow::activityRect(const QRectF& rect) const
{
    // A waiting row gets the mark even with no agent at work; if it has no badge either, the mark
    // takes the content's trailing edge itself.
    if (activity.agentCount < 1 && !activity.isWaiting)
        return {};
    const QRectF content = contentRect(rect);
    const QRectF badge = badgeRect(rect);
    const qreal right = badge.isEmpty() ? content.right() : badge.left() - projectRowGap;
    const qreal d = SidebarAgentPulse::diameter;
    return QRectF(right - d, content.center().y() - d / 2, d, d);
}

QString ProjectRow::shownName() const
{
    // The pair \r\n comes first in the pattern, so it becomes one space and not two.
    static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|[\\r\\n\\x{2028}\\x{2029}]"));
    return QString(project.name).replace(lineBreak, QStringLiteral(" "));
}

ProjectRow::Placement ProjectRow::place(const QRectF& rect) const
{
    Placement placement;
    const QRectF content = contentRect(rect);
    qreal x = disclosure ? chevronRect(rect).right() + projectRowGap - 4 : content.left();
    placement.folderX = x;
    x += 14 + projectRowGap;
    if (project.isRemote()) {
        placement.serverX = x;
        x += 10 + projectRowGap;
    }
    // Everything right of the name, measured from the trailing edge, and the flexible space's least width.
    const QRectF mark = activityRect(rect), badge = badgeRect(rect);
    // The name ends 12 before the mark or badge. With neither, the gap added to the content's edge
    // cancels the one taken off, which leaves 4.
    const qreal right = (!mark.isEmpty() ? mark.left() : !badge.isEmpty() ? badge.left() : content.right() + projectRowGap)
        - projectRowGap - 4;
    const QFontMetricsF metrics(systemFont(12.5));
    const qreal pinWidth = project.isPinned ? 9 + projectRowGap : 0;
    // The pin's 17 are kept back before the name is shortened, so a long name cannot push the pin
    // under the badge. In a local row 240 wide, without chevron, mark or badge, x is 42 and right
    // 230: room is 188, or 171 with a pin.
    const qreal room = std::max<qreal>(0, right - x - pinWidth);
    placement.shownName = metrics.elidedText(shownName(), Qt::ElideRight, room);
    placement.name = QRectF(x, content.top(), room, content.height());
    if (project.isPinned)
        placement.pin = QRectF(x + metrics.horizontalAdvance(placement.shownName) + projectRowGap,
                               content.center().y() - 4.5, 9, 9);
    return placement;
}

QRectF ProjectRow::pinRect(const QRectF& rect) const
{
    return place(rect).pin;
}

void ProjectRow::paint(QPainter& painter, const QRectF& rect, const QPalette& palette) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Multiplied, so a fade the caller has set stays in force.
    painter.setOpacity(painter.opacity() * opacity());
    const QColor primary = labelColor(LabelLevel::primary, palette);
    const QColor secondary = labelColor(LabelLevel::secondary, palette);
    const QRectF content = contentRect(rect);
    const qreal middle = content.center().y();

    if (activity.isSelected || hover > 0) {
        const QRectF highlight(rect.left(), content.top() - 3, rect.width(), content.height() + 6);
        painter.setPen(Qt::NoPen);
        // Selection wins over hover: 0.1 fixed, against up to 0.05 that grows with the fade.
        painter.setBrush(withOpacity(primary, activity.isSelected ? 0.1 : 0.05 * hover));
        painter.drawRoundedRect(highlight, 6, 6);
        if (activity.isSelected) {
            painter.setBrush(Brand::accent);
            painter.drawRoundedRect(QRectF(highlight.left(), highlight.top(), 2.5, highlight.height()), 1.25, 1.25);
        }
    }

    const qreal dpr = painter.device()->devicePixelRatioF();
    if (disclosure) {
        const QRectF box = chevronRect(rect);
        painter.save();
        // The origin moves to the chevron's centre so that the quarter turn keeps it in place and
        // points it down.
        painter.translate(box.center());
        if (*disclosure)
            painter.rotate(90);
        painter.drawPixmap(QPointF(-4, -4), symbolPixmap(QStringLiteral("chevron.right"), withOpacity(secondary, 0.65), 8, dpr));
        painter.restore();
    }
    const Placement placement = place(rect);
    painter.drawPixmap(QPointF(placement.folderX + 1, middle - 6),
                       symbolPixmap(folderSymbol(), systemColor(project.tint, palette), 12, dpr));
    if (placement.serverX)
        painter.drawPixmap(QPointF(*placement.serverX, middle - 5), symbolPixmap(QStringLiteral("server.rack"), secondary, 10, dpr));

    const QRectF badge = badgeRect(rect);
    if (!badge.isEmpty())
        SidebarCountBadge {rowBadgeCount(activity), Brand::accent}.paint(painter, badge.left(), middle, palette);
    const QRectF mark = activityRect(rect);
    if (!mark.isEmpty()) {
        // Working agents pulse; a row that only waits gets a steady dot.
        if (activity.agentCount >= 1)
            SidebarAgentPulse::paint(painter, mark.center(), pulse);
        else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(withOpacity(Brand::accent, 0.7));
            painter.drawEllipse(mark);
        }
    }

    QColor name = selectedNameColor(palette);
    if (!activity.isSelected) {
        // From the secondary colour to the primary one as the hover fades in.
        name = primary;
        // At a hover of 0.5 the alpha lies halfway; hover must stay within 0 to 1, or the alpha
        // runs past the two colours.
        name.setAlphaF(float(secondary.alphaF() + (primary.alphaF() - secondary.alphaF()) * hover));
    }
    painter.setFont(systemFont(12.5));
    painter.setPen(name);
    painter.drawText(placement.name, Qt::AlignVCenter | Qt::AlignLeft, placement.shownName);
    if (!placement.pin.isEmpty())
        painter.drawPixmap(placement.pin.topLeft(), symbolPixmap(QStringLiteral("pin.fill"), withOpacity(secondary, 0.65), 9, dpr));
    painter.restore();
}

} // namespace mirovanti
