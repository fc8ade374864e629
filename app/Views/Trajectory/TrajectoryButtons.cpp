/*
 * Draws three checkable buttons entirely by hand, with the checked state deciding both ground and
 * text colour. Labels live in the button's text, which measuring and painting both read, while
 * colours are looked up at paint time and so follow the palette. The source chip borrows its
 * label, colour and font from the source tag so the two match.
 */
#include "app/Views/Trajectory/TrajectoryButtons.h"

#include "app/Style/Brand.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/Trajectory/SourceTag.h"

#include <QFontMetricsF>
#include <QPainter>

namespace mirovanti {

TrajectoryTabButton::TrajectoryTabButton(const QString& title, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(title);
    setCheckable(true);
    // Among buttons with the same parent, checking one unchecks the others, and a click on the
    // checked one leaves it checked.
    setAutoExclusive(true);
    setCursor(Qt::PointingHandCursor);
}

QSize TrajectoryTabButton::sizeHint() const
{
    // Measured in the heavier font of the checked state, so switching tabs doesn't change the
    // width or shift the neighbours.
    const QFontMetricsF metrics(systemFont(10.5, QFont::DemiBold));
    // toSize rounds to the nearest pixel and can lose a fraction; the extra pixel covers it. A
    // width of 61.3 becomes 61, then 62.
    return QSizeF(metrics.horizontalAdvance(text()) + 16, metrics.height() + 8).toSize() + QSize(1, 0);
}

void TrajectoryTabButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = labelColor(LabelLevel::primary, palette());
    if (isChecked()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(primary, 0.1));
        painter.drawRoundedRect(QRectF(rect()), 4, 4);
    }
    painter.setFont(systemFont(10.5, isChecked() ? QFont::DemiBold : QFont::Normal));
    painter.setPen(isChecked() ? primary : labelColor(LabelLevel::secondary, palette()));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

TrajectoryIconButton::TrajectoryIconButton(const QString& symbol, std::optional<QColor> tint, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_tint(std::move(tint))
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TrajectoryIconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tint = m_tint.value_or(Brand::accent);
    if (isChecked()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(tint, 0.14));
        painter.drawRoundedRect(QRectF(rect()), 5, 5);
    }
    // Centred in the button: at 24 × 22 the 13-point symbol starts at (5.5, 4.5). The device pixel
    // ratio is passed so it is rendered for the screen's density.
    const qreal side = 13;
    const QColor color = isChecked() ? tint : labelColor(LabelLevel::secondary, palette());
    painter.drawPixmap(QPointF((width() - side) / 2, (height() - side) / 2),
                       symbolPixmap(m_symbol, color, side, devicePixelRatioF()));
}

SourceToggle::SourceToggle(TrajectoryEvent::Source source, QWidget* parent)
    : QAbstractButton(parent)
    , m_source(source)
{
    setCheckable(true);
    // Starts checked, before anyone can connect to it, so a new chip counts its source as shown.
    setChecked(true);
    setCursor(Qt::PointingHandCursor);
    setText(sourceLabel(source));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SourceToggle::sizeHint() const
{
    const QFontMetricsF metrics(SourceTag::font());
    // The spare pixel makes up for a width rounded down, as in the tab button.
    return QSizeF(metrics.horizontalAdvance(text()) + 10, metrics.height() + 5).toSize() + QSize(1, 0);
}

void SourceToggle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = sourceColor(m_source, palette());
    if (isChecked()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(color, 0.14));
        painter.drawRoundedRect(QRectF(rect()), 3.5, 3.5);
    }
    painter.setFont(SourceTag::font());
    painter.setPen(isChecked() ? color : withOpacity(labelColor(LabelLevel::secondary, palette()), 0.55));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace mirovanti
