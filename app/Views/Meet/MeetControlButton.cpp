/*
 * Paints a pill-shaped button with a symbol and, in its wide form, a label, and animates its
 * changes of look. The colours come from controlColours() for the style and hover state.
 * setControlStyle() starts a short fade, during which paintEvent() blends the previous style's
 * colours into the new ones. Pressing and releasing animate m_scale, which paintEvent() applies
 * about the centre. With reduced motion neither animation is started, and a new style shows at
 * once.
 */
#include "app/Views/Meet/MeetControlButton.h"

#include "app/Style/AppFonts.h"
#include "app/Style/AppPalette.h"
#include "app/Style/Brand.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/Meet/MeetEntrance.h"
#include "app/Views/Meet/MeetPalette.h"

#include <QEnterEvent>
#include <QPainter>

namespace mirovanti {

QColor MeetPalette::accentTextAdaptive(const QPalette& palette)
{
    return colorScheme(palette) == ColorScheme::dark ? Brand::accentHover : QColor(5, 150, 105);
}

namespace {

struct ControlColours {
    QColor content, fill, border;
};

// Hovering changes only the fill of the on and danger styles; off and soft look the same with or
// without it.
ControlColours controlColours(MeetControlButton::Style style, bool hovering, const QPalette& palette)
{
    using Style = MeetControlButton::Style;
    const QColor primary = labelColor(LabelLevel::primary, palette);
    const QColor red = systemColor(TintColor::red, palette);
    switch (style) {
    case Style::on: return {primary, withOpacity(primary, hovering ? 0.11 : 0.07), withOpacity(primary, 0.09)};
    case Style::off: return {red, withOpacity(red, 0.15), withOpacity(red, 0.3)};
    case Style::soft:
        return {withOpacity(labelColor(LabelLevel::secondary, palette), 0.65), withOpacity(primary, 0.03),
            withOpacity(primary, 0.09)};
    case Style::danger: return {Qt::white, withOpacity(red, hovering ? 0.88 : 1), red};
    }
    return {};
}

// Moves each channel, alpha included, in a straight line from one colour to the other: alphas of
// 0.2 and 0.6 give 0.4 at t = 0.5.
QColor blend(const QColor& from, const QColor& to, qreal t)
{
    const auto mix = [t](float a, float b) { return a + (b - a) * float(t); };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()), mix(from.blueF(), to.blueF()),
        mix(from.alphaF(), to.alphaF()));
}

} // namespace

MeetControlButton::MeetControlButton(const QString& symbol, const QString& label, Style style, bool wide,
    bool reduceMotion, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_style(style)
    , m_wide(wide)
    , m_reduceMotion(reduceMotion)
    , m_fromStyle(style)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setLabel(label);
    m_styleFade.setStartValue(0.0);
    m_styleFade.setEndValue(1.0);
    m_styleFade.setDuration(120);
    m_styleFade.setEasingCurve(meetEaseOut());
    connect(&m_styleFade, &QVariantAnimation::valueChanged, this, [this] { update(); });
    m_press.setDuration(100);
    m_press.setEasingCurve(meetEaseOut());
    connect(&m_press, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_scale = value.toReal();
        update();
    });
    connect(this, &QAbstractButton::pressed, this, [this] {
        if (m_reduceMotion)
            return;
        m_press.stop();
        // Starts from the scale reached so far, so a press during the release animation does not
        // make the button jump.
        m_press.setStartValue(m_scale);
        m_press.setEndValue(0.96);
        m_press.start();
    });
    connect(this, &QAbstractButton::released, this, [this] {
        if (m_reduceMotion)
            return;
        m_press.stop();
        m_press.setStartValue(m_scale);
        m_press.setEndValue(1.0);
        m_press.start();
    });
}

void MeetControlButton::setControlStyle(Style style)
{
    if (style == m_style)
        return;
    // paintEvent() fades from this style, so it is saved before m_style is replaced.
    m_fromStyle = m_style;
    m_style = style;
    m_styleFade.stop();
    // When no fade is running, paintEvent() uses the new style's colours directly, so a hidden
    // button needs no animation.
    if (!m_reduceMotion && isVisible())
        m_styleFade.start();
    update();
}

void MeetControlButton::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    // A button disabled while pressed never sees its release.
    if (event->type() == QEvent::EnabledChange && !isEnabled() && m_scale != 1) {
        // Stopped first, since a running animation would write m_scale again.
        m_press.stop();
        m_scale = 1;
        update();
    }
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
    // The wide form's size hint depends on the text, so the layout has to ask for it again.
    updateGeometry();
    update();
}

QSize MeetControlButton::sizeHint() const
{
    if (!m_wide)
        return { 44, 44 };
    const int textWidth = QFontMetrics(systemFont(13, QFont::Medium)).horizontalAdvance(text());
    // Padding of 16 on both sides, 18 for the symbol and 8 between symbol and text: a text 50 wide
    // gives 108, and no text gives 50.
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
    if (m_scale != 1) {
        const QPointF centre = box.center();
        // Scaling works about the origin, so the centre is moved there and back; otherwise the
        // button would shrink towards its top left corner.
        painter.translate(centre);
        painter.scale(m_scale, m_scale);
        painter.translate(-centre);
    }
    ControlColours colours = controlColours(m_style, m_hovering, palette());
    if (m_styleFade.state() == QAbstractAnimation::Running) {
        const ControlColours from = controlColours(m_fromStyle, m_hovering, palette());
        const qreal t = m_styleFade.currentValue().toReal();
        colours = {blend(from.content, colours.content, t), blend(from.fill, colours.fill, t),
            blend(from.border, colours.border, t)};
    }
    const QColor& content = colours.content;
    const QColor& fill = colours.fill;
    const QColor& border = colours.border;
    painter.setBrush(fill);
    painter.setPen(QPen(border, 1));
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);

    const QFont font = systemFont(13, QFont::Medium);
    const qreal textWidth = m_wide && !text().isEmpty() ? QFontMetricsF(font).horizontalAdvance(text()) : 0;
    // The same parts as in sizeHint(), without the outer padding. In a button 108 wide with a text
    // 50 wide, the content is 76 wide, left is 16 and the text starts at 42.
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
