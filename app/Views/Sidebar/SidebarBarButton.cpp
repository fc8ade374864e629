/*
 * Paints a button by hand in the palette's label colours: capsule, focus ring, then symbol and
 * label centred as one group. The same font and spacing constants serve sizeHint and paintEvent,
 * so at the hinted width the label fits whole. Pointer changes only ask for a repaint, and
 * paintEvent reads the state then.
 */
#include "app/Views/Sidebar/SidebarBarButton.h"

#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"

#include <QFontMetricsF>
#include <QPainter>

namespace mirovanti {

namespace {

constexpr qreal barButtonHeight = 28;
constexpr qreal barButtonSymbol = 10;
constexpr qreal barButtonSpacing = 5;

QFont barButtonFont() { return systemFont(11, QFont::Medium); }

} // namespace

SidebarBarButton::SidebarBarButton(const QString& symbol, const QString& text, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
{
    setText(text);
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the button, but a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize SidebarBarButton::sizeHint() const
{
    // A label 60 wide asks for 10 + 5 + 60 + 20 = 95; the sum is rounded up so the text is not cut
    // short by a fraction.
    const qreal label = barButtonSymbol + barButtonSpacing + QFontMetricsF(barButtonFont()).horizontalAdvance(text());
    return {int(std::ceil(label + 20)), int(barButtonHeight)};
}

QSize SidebarBarButton::minimumSizeHint() const
{
    // A layout may squeeze the button to a square; paintEvent then shortens the label.
    return {int(barButtonHeight), int(barButtonHeight)};
}

void SidebarBarButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = labelColor(LabelLevel::primary, palette());
    // Half a pixel in, the 1 wide outline lies wholly inside the widget.
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = capsule.height() / 2;
    painter.setPen(QPen(withOpacity(primary, 0.05), 1));
    painter.setBrush(withOpacity(primary, isDown() ? 0.035 * 0.7 : 0.035));
    painter.drawRoundedRect(capsule, radius, radius);
    if (hasFocus()) {
        painter.setPen(QPen(withOpacity(palette().color(QPalette::Highlight), 0.6), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(capsule.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }

    const QColor ink = underMouse() ? primary : labelColor(LabelLevel::secondary, palette());
    const QFont font = barButtonFont();
    const QFontMetricsF metrics(font);
    const qreal room = width() - 20 - barButtonSymbol - barButtonSpacing;
    const QString label = metrics.elidedText(text(), Qt::ElideRight, std::max<qreal>(0, room));
    // Measured after shortening, so that what is really drawn is centred.
    const qreal labelWidth = barButtonSymbol + barButtonSpacing + metrics.horizontalAdvance(label);
    qreal x = (width() - labelWidth) / 2;
    const qreal middle = height() / 2.0;
    painter.drawPixmap(QPointF(x, middle - barButtonSymbol / 2),
                       symbolPixmap(m_symbol, ink, barButtonSymbol, devicePixelRatioF()));
    x += barButtonSymbol + barButtonSpacing;
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, label);
}

void SidebarBarButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    // underMouse decides the ink, and the repaint makes the change show.
    update();
}

void SidebarBarButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    update();
}

} // namespace mirovanti
