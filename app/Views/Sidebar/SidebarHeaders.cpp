/*
 * Turns a sidebar section into a header value that can measure and draw itself, and draws the
 * one-line hint of an empty area. The list asks for height() when it stacks its entries, then
 * builds the header anew for painting and passes back a rect of that height. paint() works out its
 * centre line from the same paddings that height() adds up, so the two have to change together.
 * Nothing is kept between calls.
 */
#include "app/Views/Sidebar/SidebarHeaders.h"

#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Style/Brand.h"
#include "app/Views/Sidebar/SidebarBadges.h"

#include <QFontMetricsF>
#include <QPainter>

namespace mirovanti {

namespace {

constexpr qreal sidebarHeaderLeading = 6;
constexpr qreal sidebarHeaderGap = 8;

} // namespace

SidebarHeader SidebarHeader::of(const SidebarSection& section)
{
    // The values go to the struct's fields by position. Reordering the fields in the header needs
    // the same reordering here, and the two neighbouring bools would swap without a compile error.
    return {section.kind, section.title, section.count, section.isCollapsed, section.isFirst, section.area};
}

qreal SidebarHeader::height() const
{
    // Each case is an 18-pixel content band plus the space above and below it. The first area
    // header comes to 18 + 8 + 4 = 30, a later one to 26.
    switch (kind) {
    case SidebarSection::Kind::active: return 18 + 2 * 3;
    case SidebarSection::Kind::pinned: return 18 + 2 * 4;
    case SidebarSection::Kind::area: return 18 + (isFirst ? 8 : 4) + 4;
    case SidebarSection::Kind::noArea: return 26;
    }
    return 26;
}

std::optional<QString> SidebarHeader::chevronSymbol() const
{
    if (kind != SidebarSection::Kind::pinned && kind != SidebarSection::Kind::area)
        return std::nullopt;
    return isCollapsed ? QStringLiteral("chevron.down") : QStringLiteral("chevron.up");
}

void SidebarHeader::paint(QPainter& painter, const QRectF& rect, const QPalette& palette) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = labelColor(LabelLevel::primary, palette);
    const QColor secondary = labelColor(LabelLevel::secondary, palette);
    const qreal dpr = painter.device()->devicePixelRatioF();
    // The content's own band: area headers have more room above than below.
    const qreal top = kind == SidebarSection::Kind::area ? (isFirst ? 8 : 4) : (height() - 18) / 2;
    const qreal middle = rect.top() + top + 9;
    qreal x = rect.left() + sidebarHeaderLeading;

    // This header is its title alone, in the smaller secondary font and centred over the full
    // height. It leaves early, so it needs its own restore() to balance the save() above.
    if (kind == SidebarSection::Kind::noArea) {
        QFont font = systemFont(11, QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(secondary);
        painter.drawText(QRectF(x, rect.top(), rect.width() - x, rect.height()), Qt::AlignVCenter | Qt::AlignLeft, title);
        painter.restore();
        return;
    }

    // All three marks are centred on x + 8 in a column 16 wide: the dot directly, the 12-pixel pin
    // from x + 2, the 13-pixel area symbol from x + 1.5.
    switch (kind) {
    case SidebarSection::Kind::active:
        painter.setPen(Qt::NoPen);
        painter.setBrush(Brand::accent);
        painter.drawEllipse(QPointF(x + 8, middle), 3.5, 3.5);
        break;
    case SidebarSection::Kind::pinned:
        painter.drawPixmap(QPointF(x + 2, middle - 6), symbolPixmap(QStringLiteral("pin.fill"), secondary, 12, dpr));
        break;
    default:
        painter.drawPixmap(QPointF(x + 1.5, middle - 6.5),
                           symbolPixmap(area ? area->symbol : QString(), systemColor(area ? area->tint : TintColor::gray, palette),
                                        13, dpr));
        break;
    }
    x += 16 + sidebarHeaderGap;

    // From here the row fills from its right edge inwards: right moves left past the chevron and
    // the badge, and whatever lies between x and right is left for the title.
    qreal right = rect.right();
    if (const auto chevron = chevronSymbol()) {
        right -= 6 + 12;
        painter.drawPixmap(QPointF(right + 2, middle - 4), symbolPixmap(*chevron, secondary, 8, dpr));
        right -= sidebarHeaderGap;
    } else {
        right -= 18; // as wide as the chevron column of the other headers
    }
    // An area without projects shows no badge, while the other headers that get this far show
    // theirs even at zero.
    if (kind != SidebarSection::Kind::area || count >= 1) {
        const SidebarCountBadge badge {count, secondary};
        right -= badge.size().width();
        badge.paint(painter, right, middle, palette);
        right -= sidebarHeaderGap;
    }

    const QFont font = systemFont(13, QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(primary);
    // In a very narrow sidebar the badge and chevron can push right past x; the clamp keeps the
    // title's width from going negative.
    const qreal room = std::max<qreal>(0, right - x);
    painter.drawText(QRectF(x, middle - 10, room, 20), Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetricsF(font).elidedText(title, Qt::ElideRight, room));
    painter.restore();
}

void EmptyAreaHint::paint(QPainter& painter, const QRectF& rect, const QPalette& palette)
{
    painter.save();
    painter.setFont(systemFont(11));
    painter.setPen(labelColor(LabelLevel::tertiary, palette));
    painter.drawText(rect.adjusted(20, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
    painter.restore();
}

} // namespace mirovanti
