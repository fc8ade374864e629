/*
 * Draws three kinds of button by hand, asking their colour functions for a colour with the current
 * palette at each paint, so no colour goes stale. The filled and the text button take their size
 * from font and title in sizeHint() and are held to it by a Fixed policy, so what paintEvent()
 * draws has to fit what sizeHint() counts.
 */
#include "app/Views/TaskPane/TaskPaneButtons.h"

#include "app/Style/Brand.h"
#include "app/Style/SystemStyle.h"

#include <QPainter>
#include <cmath>

namespace mirovanti {

// The button shows no words, so the help text serves as its accessible name as well.
TaskHeaderButton::TaskHeaderButton(
    const QString& symbolName, const QString& help, std::optional<TaskColor> tint, QWidget* parent)
    : PlainButton(parent)
    , m_symbol(symbolName)
    , m_tint(std::move(tint))
{
    setFixedSize(sizeHint());
    setToolTip(help);
    setAccessibleName(help);
    setCursor(Qt::PointingHandCursor);
}

// The help changes along with the symbol, as a toggle's next click does something else: an eye
// that hides becomes one that shows.
void TaskHeaderButton::setSymbol(const QString& symbolName, const QString& help)
{
    m_symbol = symbolName;
    setToolTip(help);
    setAccessibleName(help);
    update();
}

void TaskHeaderButton::setOn(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    update();
}

// The on state goes before hovering, so a button that is on looks the same with the pointer over
// it.
void TaskHeaderButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tint = m_tint ? (*m_tint)(palette()) : Brand::accent;
    if (m_on) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(tint, 0.14));
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    } else if (underMouse()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(labelColor(LabelLevel::primary, palette()), 0.06));
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    TaskPaint::paintSymbol(painter, QRectF(rect()), m_symbol, 11,
        m_on ? tint : labelColor(LabelLevel::secondary, palette()), devicePixelRatioF());
}

TaskFilledButton::TaskFilledButton(const QString& symbolName, const QString& title, const QFont& font,
    TaskColor text, TaskColor fill, QMargins padding, qreal radius, QWidget* parent)
    : PlainButton(parent)
    , m_symbol(symbolName)
    , m_text(std::move(text))
    , m_fill(std::move(fill))
    , m_padding(padding)
    , m_radius(radius)
{
    setText(title);
    setFont(font);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// A symbol takes the font's point size and a gap of 5. At 12 points, with 10 of padding on each
// side and a title 50 wide, that is 10 + 17 + 50 + 10 = 87. The font must be set in points, as
// pointSizeF() gives -1 for one set in pixels.
QSize TaskFilledButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const qreal symbol = m_symbol.isEmpty() ? 0 : font().pointSizeF() + 5;
    return {int(std::ceil(m_padding.left() + symbol + metrics.horizontalAdvance(text()) + m_padding.right())),
        int(std::ceil(m_padding.top() + metrics.height() + m_padding.bottom()))};
}

void TaskFilledButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.45);
    QColor fill = m_fill(palette());
    // Pressed or under the pointer, the ground gains half its opacity, so 0.16 becomes 0.24; the
    // cap keeps a nearly solid fill within the range setAlphaF() takes.
    if (isDown() || (underMouse() && isEnabled()))
        fill.setAlphaF(std::min(1.0, fill.alphaF() * 1.5));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
    const QColor color = m_text(palette());
    QRectF box = QRectF(rect()).marginsRemoved(QMarginsF(m_padding));
    if (!m_symbol.isEmpty()) {
        const qreal size = font().pointSizeF();
        TaskPaint::paintSymbol(painter, QRectF(box.left(), box.top(), size, box.height()), m_symbol, size, color,
            devicePixelRatioF());
        // The same size and gap that sizeHint() reserved; if the two differ, the title is cut or
        // stands off centre.
        box.setLeft(box.left() + size + 5);
    }
    painter.setPen(color);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

TaskTextButton::TaskTextButton(const QString& title, const QFont& font, TaskColor color, QWidget* parent)
    : PlainButton(parent)
    , m_color(std::move(color))
{
    setText(title);
    setFont(font);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Rounded up before the 4 is added: a title 40.3 wide gives 45, and centring leaves about 2 on
// each side.
QSize TaskTextButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    return {int(std::ceil(metrics.horizontalAdvance(text()))) + 4, int(std::ceil(metrics.height())) + 4};
}

void TaskTextButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor color = m_color(palette());
    if (isDown())
        color = withOpacity(color, 0.7);
    painter.setPen(color);
    painter.drawText(QRectF(rect()), Qt::AlignCenter | Qt::TextSingleLine, text());
}

} // namespace mirovanti
