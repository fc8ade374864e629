/*
 * Draws one session entry as a clickable row. The widget holds the item, and paintEvent() passes
 * it with the hover state to the static paint(), which takes everything as arguments and so works
 * without a row widget. paint() fills the row from both ends: the dot and mark push `x` to the
 * right, the count pulls `right` to the left, and the title gets what remains.
 */
#include "app/Views/Sidebar/SidebarSessionRow.h"

#include "app/Style/AppFonts.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Style/ProviderChipLogo.h"
#include "app/Style/Brand.h"

#include <QPainter>

namespace mirovanti {

namespace {

constexpr int sessionRowLeading = 30;
constexpr int sessionRowTrailing = 6;
constexpr int sessionRowVertical = 4;
constexpr int sessionRowGap = 6;

} // namespace

SidebarSessionRow::SidebarSessionRow(const SidebarSessionItem& item, QWidget* parent)
    : QAbstractButton(parent)
    , m_item(item)
{
    setFont(systemFont(11));
    setCursor(Qt::PointingHandCursor);
    // A click on the row leaves keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setToolTip(tooltip(item));
    setAccessibleName(tooltip(item));
}

QString SidebarSessionRow::tooltip(const SidebarSessionItem& item)
{
    const QString design = item.destination == SidebarSessionItem::Destination::design ? QStringLiteral("Design · ")
                                                                                       : QString();
    return design + item.title + QStringLiteral(" — ") + toString(item.status);
}

QSize SidebarSessionRow::sizeHint() const
{
    // The width is only a starting hint with 120 for the title, as the row expands sideways. The
    // height is binding because of the fixed policy: a font height of 14 gives 14 + 2 * 4 = 22.
    return {sessionRowLeading + 120 + sessionRowTrailing, fontMetrics().height() + 2 * sessionRowVertical};
}

void SidebarSessionRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, rect(), m_item, palette(), underMouse());
}

void SidebarSessionRow::paint(QPainter& painter, const QRectF& rect, const SidebarSessionItem& item,
                              const QPalette& palette, bool hovered)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = labelColor(LabelLevel::primary, palette);
    if (hovered) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(primary, 0.06));
        // The highlight starts 22 from the left, 8 before the dot at 30.
        painter.drawRoundedRect(QRectF(rect.left() + 22, rect.top(), rect.width() - 22, rect.height()), 6, 6);
    }
    const QColor ink = hovered ? primary : labelColor(LabelLevel::secondary, palette);
    const qreal middle = rect.center().y();
    const qreal dpr = painter.device()->devicePixelRatioF();
    qreal x = rect.left() + sessionRowLeading;

    painter.setPen(Qt::NoPen);
    painter.setBrush(item.status == SidebarSessionItem::Status::waiting ? withOpacity(systemColor(TintColor::orange, palette), 0.8)
                     : item.status == SidebarSessionItem::Status::failed ? systemColor(TintColor::red, palette)
                                                                         : Brand::accent);
    // The dot spans 30 to 35 from the left edge, and the gap puts the next element at 41.
    painter.drawEllipse(QRectF(x, middle - 2.5, 5, 5));
    x += 5 + sessionRowGap;

    // The destination is tested first, so a design entry shows the palette even if it has a
    // provider. An entry with neither starts its title where the mark would be.
    if (item.destination == SidebarSessionItem::Destination::design) {
        painter.drawPixmap(QPointF(x + 0.75, middle - 4.75), symbolPixmap(QStringLiteral("paintpalette"), ink, 9.5, dpr));
        x += 11 + sessionRowGap;
    } else if (item.provider) {
        // The inner save and restore keep the reduced opacity to the logo; the count and title
        // would otherwise be faded too.
        painter.save();
        painter.setOpacity(0.8);
        ProviderChipLogo::paint(painter, QRectF(x, middle - 5, 10, 10), *item.provider, palette);
        painter.restore();
        x += 10 + sessionRowGap;
    }

    qreal right = rect.right() - sessionRowTrailing;
    // A count of zero draws nothing and leaves its space to the title.
    if (item.threadCount >= 1) {
        // The system font's digits are of one width.
        const QFont count = systemFont(9.5);
        const QString text = QString::number(item.threadCount);
        const int countWidth = QFontMetrics(count).horizontalAdvance(text);
        painter.setFont(count);
        painter.setPen(labelColor(LabelLevel::tertiary, palette));
        painter.drawText(QRectF(right - countWidth, rect.top(), countWidth, rect.height()), Qt::AlignVCenter | Qt::AlignRight,
                         text);
        right -= countWidth + sessionRowGap;
    }

    const QFont titleFont = systemFont(11);
    painter.setFont(titleFont);
    painter.setPen(ink);
    // In a row 200 wide with a logo and no count, the title runs from 57 to 194 and gets 137. In a
    // very narrow row the difference turns negative, so it is held at 0.
    const int available = std::max(0, int(right - x));
    painter.drawText(QRectF(x, rect.top(), available, rect.height()), Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(titleFont).elidedText(item.title, Qt::ElideRight, available));
    painter.restore();
}

void SidebarSessionRow::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    // paintEvent() reads the hover state through underMouse(), so entering must request a repaint
    // for the highlight to appear.
    update();
}

void SidebarSessionRow::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    update();
}

} // namespace mirovanti
