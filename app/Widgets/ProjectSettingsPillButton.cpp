/*
 * Paints a capsule button by hand: fill, border, text and an optional symbol after the text. The
 * tint, if there is one, replaces the primary colour as the base of fill and border, while the
 * pressed, hovered and disabled states are read afresh at each paint. Size hint and painting share
 * the font, the symbol size and the gap of 5, so a change to one must be made in the other.
 */
#include "app/Widgets/ProjectSettingsPillButton.h"

#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"

#include <QPainter>
#include <QPainterPath>

namespace mirovanti {

namespace {

constexpr qreal kPillSymbol = 11;

QFont pillFont()
{
    return systemFont(12, QFont::Medium);
}

} // namespace

ProjectSettingsPillButton::ProjectSettingsPillButton(const QString& text, const QString& symbol,
                                                     std::optional<QColor> tint, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_tint(std::move(tint))
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint when the pointer enters or leaves; the hover fill in paintEvent depends on
    // it.
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
}

QSize ProjectSettingsPillButton::sizeHint() const
{
    const int textWidth = QFontMetrics(pillFont()).horizontalAdvance(text());
    // Adds 12 on each side, and 11 + 5 for a symbol: a text 60 wide gives 84 without one and 100
    // with one.
    return {textWidth + 24 + (m_symbol.isEmpty() ? 0 : int(kPillSymbol) + 5), 28};
}

void ProjectSettingsPillButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.45);
    const QColor ink = labelColor(LabelLevel::primary, palette());
    const QColor base = m_tint.value_or(ink);
    QPainterPath capsule;
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    // Pressed wins over hovered, and both look the same with or without a tint; only the resting
    // fill differs.
    painter.fillPath(capsule, withOpacity(base, isDown() ? 0.26 : underMouse() ? 0.2 : m_tint ? 0.16 : 0.08));
    painter.setPen(QPen(withOpacity(base, m_tint ? 0.45 : 0.16), 1));
    painter.drawPath(capsule);
    // On a light background the tint is darkened so the text stands out from a fill of the same
    // hue.
    const QColor textColor = m_tint && colorScheme(palette()) == ColorScheme::light ? m_tint->darker(160) : m_tint.value_or(ink);
    painter.setPen(textColor);
    painter.setFont(pillFont());
    const int textWidth = painter.fontMetrics().horizontalAdvance(text());
    const qreal total = textWidth + (m_symbol.isEmpty() ? 0 : kPillSymbol + 5);
    // Text, gap and symbol are centred as one group, so the text moves left when a symbol is
    // present.
    const qreal left = (width() - total) / 2;
    painter.drawText(QRectF(left, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    if (!m_symbol.isEmpty())
        painter.drawPixmap(QPointF(left + textWidth + 5, (height() - kPillSymbol) / 2),
                           symbolPixmap(m_symbol, textColor, kPillSymbol, devicePixelRatioF()));
}

void ProjectSettingsPillButton::setSymbol(const QString& symbol)
{
    m_symbol = symbol;
    // Going from no symbol to one, or back, changes the size hint by 16, so the layout has to ask
    // again.
    updateGeometry();
    update();
}

} // namespace mirovanti
