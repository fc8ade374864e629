/*
 * Paints a push button in one of three styles, with an optional symbol before its title. The size
 * picks a row of measurements that the constructor, the size hint and the painting all read, so
 * text, frame and layout agree. The setters only store state and ask for a repaint; colours are
 * worked out afresh in each paint from the style, the palette and the enabled, hovered and pressed
 * states.
 */
#include "app/Widgets/ActionButton.h"

#include "app/Style/AppFonts.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Style/Brand.h"

#include <QPainter>

namespace mirovanti {

namespace {

struct ActionButtonMetrics {
    qreal fontSize;
    int height;
    int padding; // left and right together
    qreal radius;
};

ActionButtonMetrics actionButtonMetrics(ActionButton::Size size)
{
    switch (size) {
    case ActionButton::Size::small:
        return { 11, 22, 18, 5 };
    case ActionButton::Size::regular:
        return { 13, 28, 26, 6 };
    case ActionButton::Size::large:
        return { 13, 34, 34, 8 };
    }
    // Reached only by a value outside the enum, which gets the regular measurements.
    return { 13, 28, 26, 6 };
}

} // namespace

ActionButton::ActionButton(const QString& title, Size size, QWidget* parent)
    : QAbstractButton(parent)
    , m_size(size)
{
    setText(title);
    setFont(systemFont(actionButtonMetrics(size).fontSize, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // Makes Qt repaint when the pointer enters or leaves; without it the hover colours in
    // paintEvent could show late or linger.
    setAttribute(Qt::WA_Hover);
}

// The last call of setTint or setAccent wins. Neither changes the size, so a repaint is enough.
void ActionButton::setTint(TintColor tint)
{
    m_style = Style::tinted;
    m_tint = tint;
    update();
}

void ActionButton::setAccent()
{
    m_style = Style::accent;
    update();
}

void ActionButton::setSymbol(const QString& symbol)
{
    m_symbol = symbol;
    // The symbol widens the size hint, so the layout has to ask for it again.
    updateGeometry();
    update();
}

int ActionButton::symbolSize() const
{
    return m_size == Size::small ? 11 : 13;
}

QSize ActionButton::sizeHint() const
{
    const ActionButtonMetrics metrics = actionButtonMetrics(m_size);
    // The 5 is the gap between symbol and title. A small button with a symbol and a title 40 wide
    // asks for 40 + 16 + 18 = 74. The same sum in paintEvent must match.
    const int symbolWidth = m_symbol.isEmpty() ? 0 : symbolSize() + 5;
    return { fontMetrics().horizontalAdvance(text()) + symbolWidth + metrics.padding, metrics.height };
}

void ActionButton::paintEvent(QPaintEvent*)
{
    const ActionButtonMetrics metrics = actionButtonMetrics(m_size);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor primary = labelColor(LabelLevel::primary, palette());
    // The pointer can rest over a disabled button, which must not light up.
    const bool hovered = underMouse() && isEnabled();
    QColor ink = primary;
    if (m_style != Style::bordered) {
        QColor fill = m_style == Style::accent ? Brand::accent : systemColor(m_tint, palette());
        ink = m_style == Style::accent ? Brand::onAccent : QColor(Qt::white);
        if (!isEnabled())
            fill = withOpacity(fill, 0.45);
        painter.setPen(Qt::NoPen);
        // Pressed is tested before hovered, since a button held down usually has the pointer over
        // it as well.
        painter.setBrush(isDown() ? fill.darker(112) : hovered ? fill.lighter(106) : fill);
    } else {
        painter.setPen(QPen(withOpacity(primary, 0.14), 1));
        painter.setBrush(withOpacity(primary, isDown() ? 0.12 : hovered ? 0.08 : 0.04));
    }
    painter.drawRoundedRect(frame, metrics.radius, metrics.radius);
    if (hasFocus()) {
        painter.setPen(QPen(withOpacity(palette().color(QPalette::Highlight), 0.8), 2));
        painter.setBrush(Qt::NoBrush);
        // The two-pixel focus ring is drawn inside the frame, with the radius reduced by the same
        // one pixel so that the corners stay parallel.
        painter.drawRoundedRect(frame.adjusted(1, 1, -1, -1), metrics.radius - 1, metrics.radius - 1);
    }
    // Done once the style has chosen the ink, so symbol and title fade alike in every style.
    if (!isEnabled())
        ink = withOpacity(ink, 0.4);

    const int textWidth = fontMetrics().horizontalAdvance(text());
    const int symbolWidth = m_symbol.isEmpty() ? 0 : symbolSize() + 5;
    // Symbol and title are centred as one group: at a width of 100, with a title of 40 and a
    // symbol part of 16, the symbol starts at 22 and the title at 38.
    int x = (width() - textWidth - symbolWidth) / 2;
    if (!m_symbol.isEmpty()) {
        painter.drawPixmap(
            x, (height() - symbolSize()) / 2, symbolPixmap(m_symbol, ink, symbolSize(), devicePixelRatioF()));
        x += symbolWidth;
    }
    painter.setPen(ink);
    painter.setFont(font());
    painter.drawText(QRect(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

} // namespace mirovanti
