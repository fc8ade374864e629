/*
 * Paints a single symbol over a ground that appears only on hover, press or check. Setters and
 * hover events just change state and ask for a repaint, and paintEvent picks the colours from that
 * state.
 */
#include "app/Widgets/SymbolButton.h"

#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Style/Brand.h"

#include <QPainter>

namespace mirovanti {

SymbolButton::SymbolButton(const QString& symbol, const QString& label, int side, int symbolSize, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_side(side)
    , m_symbolSize(symbolSize)
{
    setFixedSize(side, side);
    setToolTip(label);
    setAccessibleName(label);
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::TabFocus);
}

void SymbolButton::setTint(const std::optional<QColor>& tint)
{
    // An empty value brings back the secondary label colour.
    m_tint = tint;
    update();
}

void SymbolButton::setSymbolSize(int size)
{
    // Only the symbol changes; the button keeps its fixed side.
    m_symbolSize = size;
    update();
}

void SymbolButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SymbolButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void SymbolButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = labelColor(LabelLevel::primary, palette());
    if (isDown() || isChecked() || m_hovered) {
        painter.setPen(Qt::NoPen);
        // The strongest state wins: a checked button that is pressed gets 0.12, not 0.09.
        painter.setBrush(withOpacity(primary, isDown() ? 0.12 : isChecked() ? 0.09 : 0.06));
        painter.drawRoundedRect(QRectF(rect()), 7, 7);
    }
    // Being checked overrides even a tint of its own.
    const QColor tint = isChecked() ? Brand::accent : m_tint.value_or(labelColor(LabelLevel::secondary, palette()));
    const QPixmap symbol
        = symbolPixmap(m_symbol, isEnabled() ? tint : withOpacity(tint, 0.4), m_symbolSize, devicePixelRatioF());
    // Centred by the nominal size: a symbol of 16 in a side of 28 starts at 6.
    painter.drawPixmap(QPointF((width() - m_symbolSize) / 2.0, (height() - m_symbolSize) / 2.0), symbol);
}

} // namespace mirovanti
