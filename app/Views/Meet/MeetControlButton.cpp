#include "app/Views/Meet/MeetControlButton.h"

#include "app/Style/AppFonts.h"
#include "app/Style/AppPalette.h"
#include "app/Style/Brand.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/Meet/MeetPalette.h"

#include <QEnterEvent>
#include <QPainter>

namespace mirovanti {

QColor MeetPalette::accentTextAdaptive(const QPalette& palette)
{
    return colorScheme(palette) == ColorScheme::dark ? Brand::accentHover : QColor(5, 150, 105);
}

MeetControlButton::MeetControlButton(const QString& symbol, const QString& label, Style style, bool wide,
    bool reduceMotion, QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol), m_style(style), m_wide(wide), m_reduceMotion(reduceMotion)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setLabel(label);
}

void MeetControlButton::setControlStyle(Style style)
{
    m_style = style;
    update();
}

void MeetControlButton::setSymbol(const QString& symbol)
{
    m_symbol = symbol;
    update();
}

void MeetControlButton::setLabel(const QString& label)
{
    setText(label);
    setAccessibleName(label);
    setToolTip(label);
    updateGeometry();
    update();
}

QSize MeetControlButton::sizeHint() const
{
    if (!m_wide)
        return { 44, 44 };
    const int textWidth = QFontMetrics(systemFont(13, QFont::Medium)).horizontalAdvance(text());
    return { 16 + 18 + (text().isEmpty() ? 0 : 8 + textWidth) + 16, 44 };
}

void MeetControlButton::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void MeetControlButton::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void MeetControlButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1 : 0.5);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (isDown() && !m_reduceMotion) {
        const QPointF centre = box.center();
        painter.translate(centre);
        painter.scale(0.96, 0.96);
        painter.translate(-centre);
    }
    const QColor primary = labelColor(LabelLevel::primary, palette());
    const QColor red = systemColor(TintColor::red, palette());
    QColor content, fill, border;
    switch (m_style) {
    case Style::on:
        content = primary;
        fill = withOpacity(primary, m_hovering ? 0.11 : 0.07);
        border = withOpacity(primary, 0.09);
        break;
    case Style::off:
        content = red;
        fill = withOpacity(red, 0.15);
        border = withOpacity(red, 0.3);
        break;
    case Style::soft:
        content = withOpacity(labelColor(LabelLevel::secondary, palette()), 0.65);
        fill = withOpacity(primary, 0.03);
        border = withOpacity(primary, 0.09);
        break;
    case Style::danger:
        content = Qt::white;
        fill = withOpacity(red, m_hovering ? 0.88 : 1);
        border = red;
        break;
    }
    painter.setBrush(fill);
    painter.setPen(QPen(border, 1));
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);

    const QFont font = systemFont(13, QFont::Medium);
    const qreal textWidth = m_wide && !text().isEmpty() ? QFontMetricsF(font).horizontalAdvance(text()) : 0;
    const qreal contentWidth = 18 + (textWidth > 0 ? 8 + textWidth : 0);
    const qreal left = box.center().x() - contentWidth / 2;
    painter.drawPixmap(QPointF(left + 1, box.center().y() - 8), symbolPixmap(m_symbol, content, 16, devicePixelRatioF()));
    if (textWidth > 0) {
        painter.setFont(font);
        painter.setPen(content);
        painter.drawText(QRectF(left + 26, box.top(), textWidth + 1, box.height()), Qt::AlignVCenter, text());
    }
}

} // namespace mirovanti
