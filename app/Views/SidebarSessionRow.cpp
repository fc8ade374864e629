/*
 * Paints one session entry by hand as a clickable row. Painting moves x from the left past the
 * status dot and an optional mark, then takes the thread count off the right edge; the title gets
 * what lies between and is cut with an ellipsis.
 */
#include "Views/SidebarSessionRow.h"

#include "Shell/AppFonts.h"
#include "Shell/Symbols.h"
#include "Shell/SystemStyle.h"
#include "System/ProviderChipLogo.h"
#include "Views/Brand.h"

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
    // Clicking a row leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setToolTip(tooltip(item));
    setAccessibleName(tooltip(item));
}

// Joins kind, title and status, as in "Design · Landing page — Waiting for reply". It also serves
// as the accessible name, since the painted row has no text of its own for a screen reader.
QString SidebarSessionRow::tooltip(const SidebarSessionItem& item)
{
    const QString design = item.destination == SidebarSessionItem::Destination::design ? QStringLiteral("Design · ")
                                                                                       : QString();
    return design + item.title + QStringLiteral(" — ") + toString(item.status);
}

QSize SidebarSessionRow::sizeHint() const
{
    // Asks for 120 points of title room, so 156 in all; the width may grow, while the height is
    // fixed by the font.
    return {sessionRowLeading + 120 + sessionRowTrailing, fontMetrics().height() + 2 * sessionRowVertical};
}

void SidebarSessionRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = labelColor(LabelLevel::primary, palette());
    if (underMouse()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(primary, 0.06));
        // The fill starts at 22, 8 points left of the dot, and runs to the right edge.
        painter.drawRoundedRect(QRectF(22, 0, width() - 22, height()), 6, 6);
    }
    const QColor ink = underMouse() ? primary : labelColor(LabelLevel::secondary, palette());
    const qreal middle = height() / 2.0;
    qreal x = sessionRowLeading;

    painter.setPen(Qt::NoPen);
    painter.setBrush(m_item.status == SidebarSessionItem::Status::waiting
                         ? withOpacity(systemColor(TintColor::orange, palette()), 0.8)
                         : Brand::accent);
    painter.drawEllipse(QRectF(x, middle - 2.5, 5, 5));
    x += 5 + sessionRowGap;

    if (m_item.destination == SidebarSessionItem::Destination::design) {
        // Centres the 9.5 point glyph in an 11 point slot: 0.75 on either side, and 4.75 above the
        // middle.
        painter.drawPixmap(QPointF(x + 0.75, middle - 4.75),
                           symbolPixmap(QStringLiteral("paintpalette"), ink, 9.5, devicePixelRatioF()));
        x += 11 + sessionRowGap;
    } else if (m_item.provider) {
        painter.save();
        painter.setOpacity(0.8);
        ProviderChipLogo::paint(painter, QRectF(x, middle - 5, 10, 10), *m_item.provider, palette());
        painter.restore();
        x += 10 + sessionRowGap;
    }

    qreal right = width() - sessionRowTrailing;
    if (m_item.threadCount >= 1) {
        // The system font's digits are of one width.
        const QFont count = systemFont(9.5);
        const QString text = QString::number(m_item.threadCount);
        const int countWidth = QFontMetrics(count).horizontalAdvance(text);
        painter.setFont(count);
        painter.setPen(labelColor(LabelLevel::tertiary, palette()));
        painter.drawText(QRectF(right - countWidth, 0, countWidth, height()), Qt::AlignVCenter | Qt::AlignRight, text);
        right -= countWidth + sessionRowGap;
    }

    painter.setFont(font());
    painter.setPen(ink);
    // In a row 200 wide, a design chat without a count has x at 30 + 11 + 17 = 58 and right at
    // 194, which leaves 136. A very narrow row gives 0 instead of a negative width.
    const int available = std::max(0, int(right - x));
    painter.drawText(QRectF(x, 0, available, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     fontMetrics().elidedText(m_item.title, Qt::ElideRight, available));
}

void SidebarSessionRow::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    // The fill and the ink depend on underMouse(), so the row must be repainted here and on
    // leaving.
    update();
}

void SidebarSessionRow::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    update();
}

} // namespace mirovanti
