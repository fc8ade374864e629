/*
 * Small hand-painted widgets that the pane's other views are built from. Colours are mostly worked
 * out from the palette while painting, so a switch between light and dark needs no extra work; the
 * label instead stores its tint in its palette and renews it on a palette change. Widgets that
 * shorten text keep the full string beside the shown one and cut it again when their width
 * changes. Setters store a value and ask for a repaint, and several return early when nothing has
 * changed.
 */
#include "app/Views/BrowserPane/PaneParts.h"

#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace mirovanti {

PaneDivider::PaneDivider(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PaneDivider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), withOpacity(labelColor(LabelLevel::primary, palette()), 0.1));
}

FloatingSurface::FloatingSurface(qreal radius, QWidget* parent)
    : QWidget(parent)
    , m_radius(radius)
{
}

void FloatingSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen one pixel wide is centred on its path, so moving the shape in by half a pixel keeps
    // the whole outline inside the widget.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A negative radius asks for a capsule: a widget 33 pixels high has a shape of 32 and so a
    // radius of 16.
    const qreal radius = m_radius < 0 ? shape.height() / 2 : m_radius;
    painter.setBrush(appSurface(colorScheme(palette())));
    painter.setPen(QPen(withOpacity(labelColor(LabelLevel::primary, palette()), 0.1), 1));
    painter.drawRoundedRect(shape, radius, radius);
}

// Text may come from a web page, so it is set as plain text and any markup in it appears as
// written. m_full keeps the whole string, while text() may be a shortened one.
PlainLabel::PlainLabel(const QString& text, const QFont& font, QWidget* parent)
    : QLabel(parent)
    , m_full(text)
{
    setTextFormat(Qt::PlainText);
    setFont(font);
    setText(text);
}

// Use this rather than setText() to change the label: elide() works from m_full and would put the
// old string back at the next resize.
void PlainLabel::setFullText(const QString& text)
{
    m_full = text;
    elide();
}

void PlainLabel::setElideMode(Qt::TextElideMode mode)
{
    m_mode = mode;
    // With the width ignored, the layout decides how wide the label is and the text is cut to
    // that. Otherwise a long text would push its neighbours aside.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    elide();
}

// An eliding label may shrink to nothing. QLabel's own hint follows the text shown at the moment
// and would stop it from getting narrower.
QSize PlainLabel::minimumSizeHint() const
{
    if (m_mode == Qt::ElideNone)
        return QLabel::minimumSizeHint();
    return {0, QLabel::minimumSizeHint().height()};
}

QSize PlainLabel::sizeHint() const
{
    if (!wordWrap())
        return QLabel::sizeHint();
    const QMargins margins = contentsMargins();
    // A wrapping label asks for the width of its text on one line, up to its maximum, and the
    // height that goes with it. With no margins and a maximum of 320, a text of 100 pixels asks
    // for 102, and one of 500 asks for 320 and wraps.
    const int line = fontMetrics().size(0, text()).width() + 2 + margins.left() + margins.right();
    const int width = std::min(line, maximumWidth());
    return {width, heightForWidth(width)};
}

int PlainLabel::heightForWidth(int width) const
{
    // The label never gets wider than its maximum, so a height worked out for a greater width
    // would have too few lines.
    return QLabel::heightForWidth(std::min(width, maximumWidth()));
}

void PlainLabel::setLevel(LabelLevel level)
{
    m_level = level;
    tint();
}

void PlainLabel::tint()
{
    if (!m_level)
        return;
    // From the text colour around it: its own is already tinted.
    const QColor color = labelColor(*m_level, parentWidget() ? parentWidget()->palette() : QApplication::palette());
    // setPalette() below brings another PaletteChange and so calls tint() again; this test ends
    // that loop.
    if (palette().color(QPalette::WindowText) == color)
        return;
    QPalette tinted = palette();
    tinted.setColor(QPalette::WindowText, color);
    setPalette(tinted);
}

void PlainLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // A switch between light and dark comes as a new palette.
    if (event->type() == QEvent::PaletteChange)
        tint();
}

// The width decides how much text fits, so the cut is made afresh from the full string. A label
// that has grown gets its text back.
void PlainLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void PlainLabel::elide()
{
    const QString shown = m_mode == Qt::ElideNone ? m_full : fontMetrics().elidedText(m_full, m_mode, width());
    if (text() != shown)
        setText(shown);
    // The full text is offered as a tooltip only while the label shows a shortened one.
    setToolTip(shown == m_full ? QString() : m_full.toHtmlEscaped());
}

NavButton::NavButton(const QString& symbol, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
{
    setFixedSize(24, 24);
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
}

void NavButton::setSymbol(const QString& symbol)
{
    if (m_symbol == symbol)
        return;
    m_symbol = symbol;
    update();
}

void NavButton::setHighlight(const std::optional<QColor>& tint)
{
    m_highlight = tint;
    update();
}

void NavButton::setDimmed(bool dimmed)
{
    if (m_dimmed == dimmed)
        return;
    m_dimmed = dimmed;
    update();
}

void NavButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // A highlight wins over everything else, even on a disabled button. Without one, disabled and
    // dimmed look the same, though a dimmed button can still be clicked.
    const QColor colour = m_highlight ? *m_highlight
        : labelColor(isEnabled() && !m_dimmed ? LabelLevel::secondary : LabelLevel::tertiary, palette());
    if (isDown()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(labelColor(LabelLevel::primary, palette()), 0.08));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
    }
    const qreal side = 13;
    // The screen's pixel ratio is passed along so that the symbol is sharp on dense displays.
    const QPixmap pixmap = symbolPixmap(m_symbol, colour, side, devicePixelRatioF());
    painter.drawPixmap(QPointF((width() - side) / 2, (height() - side) / 2), pixmap);
}

void RingButton::setRing(const std::optional<double>& fraction, const QColor& tint)
{
    m_ring = fraction;
    m_tint = tint;
    update();
}

void RingButton::paintEvent(QPaintEvent* event)
{
    // The button is painted first, so the ring lies on top of it.
    NavButton::paintEvent(event);
    if (!m_ring)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(m_tint, 1.5);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // The pen reaches 0.75 past the circle on either side, so a diameter of 21.5 gives a ring 23
    // across. In a button of 24 the circle starts at 1.25. drawArc() counts in sixteenths of a
    // degree, and negative spans run clockwise: a fraction of 0.25 is -1440, a quarter turn.
    const QRectF circle((width() - 23) / 2.0 + 0.75, (height() - 23) / 2.0 + 0.75, 21.5, 21.5);
    // From the top, clockwise.
    painter.drawArc(circle, 90 * 16, -static_cast<int>(*m_ring * 360 * 16));
}

AddressCapsule::AddressCapsule(QWidget* parent)
    : QWidget(parent)
{
}

void AddressCapsule::setFocused(bool focused, const QColor& tint)
{
    m_focused = focused;
    m_tint = tint;
    update();
}

void AddressCapsule::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = shape.height() / 2;
    painter.setBrush(withOpacity(labelColor(LabelLevel::primary, palette()), m_focused ? 0.10 : 0.06));
    painter.setPen(m_focused ? QPen(withOpacity(m_tint, 0.5), 1) : QPen(Qt::NoPen));
    painter.drawRoundedRect(shape, radius, radius);
}

AddressDisplay::AddressDisplay(QWidget* parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::IBeamCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void AddressDisplay::setAddress(const QString& host, const QString& rest)
{
    if (m_host == host && m_rest == rest)
        return;
    m_host = host;
    m_rest = rest;
    elide();
    update();
}

QSize AddressDisplay::sizeHint() const
{
    // Asks for room for the whole address, not for the shortened strings on show.
    return {fontMetrics().horizontalAdvance(m_host + m_rest), fontMetrics().height()};
}

void AddressDisplay::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    elide();
}

void AddressDisplay::elide()
{
    const QFontMetrics metrics = fontMetrics();
    // The host has first claim on the width and the rest gets what remains: with 200 pixels and a
    // host of 120, the rest is cut to 80. m_hostWidth is that of the shortened host, since
    // painting starts the rest there.
    m_shownHost = metrics.elidedText(m_host, Qt::ElideRight, width());
    m_hostWidth = metrics.horizontalAdvance(m_shownHost);
    m_shownRest = metrics.elidedText(m_rest, Qt::ElideRight, std::max(0, width() - m_hostWidth));
}

void AddressDisplay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect area = rect();
    painter.setPen(labelColor(LabelLevel::primary, palette()));
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_shownHost);
    const QColor dim = labelColor(LabelLevel::secondary, palette());
    // Without a host the rest is the whole address, so it isn't faded further.
    painter.setPen(m_host.isEmpty() ? dim : withOpacity(dim, 0.65));
    painter.drawText(area.adjusted(m_hostWidth, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_shownRest);
}

CapsuleMenuButton::CapsuleMenuButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    QFont font = systemFont(10, QFont::Medium);
    setFont(font);
}

void CapsuleMenuButton::setLabel(const QString& text)
{
    if (this->text() == text)
        return;
    setText(text);
    // The size hint depends on the text, so the layout has to be told to ask for it again.
    updateGeometry();
}

QSize CapsuleMenuButton::sizeHint() const
{
    // Leaves 6 pixels at either side of the text and 2 above and below: a label 30 wide makes a
    // button of 42.
    return {fontMetrics().horizontalAdvance(text()) + 12, fontMetrics().height() + 4};
}

void CapsuleMenuButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(labelColor(LabelLevel::primary, palette()), isDown() ? 0.14 : 0.07));
    painter.drawRoundedRect(shape, shape.height() / 2, shape.height() / 2);
    painter.setPen(labelColor(LabelLevel::secondary, palette()));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

ProgressLine::ProgressLine(QWidget* parent)
    : QWidget(parent)
    , m_animation(new QVariantAnimation(this))
{
    setFixedHeight(2);
    m_animation->setDuration(200);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    // m_shown is the value on screen and follows the animation step by step, while m_progress is
    // the target it moves towards.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_shown = value.toDouble();
        update();
    });
}

void ProgressLine::setProgress(double progress, const QColor& tint)
{
    m_tint = tint;
    // qFuzzyCompare() is relative and doesn't work against zero, so 1 is added to both sides.
    if (qFuzzyCompare(progress + 1, m_progress + 1))
        return;
    m_progress = progress;
    m_animation->stop();
    // Starts from what is on screen rather than from the old target, so the line doesn't jump. If
    // 0.8 arrives while the line is at 0.3 on its way to 0.5, it goes on from 0.3.
    m_animation->setStartValue(m_shown);
    m_animation->setEndValue(progress);
    m_animation->start();
}

void ProgressLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The clamp keeps the line within the widget: 0.25 of a width of 400 paints 100 pixels.
    painter.fillRect(QRectF(0, 0, width() * std::clamp(m_shown, 0.0, 1.0), height()), m_tint);
}

} // namespace mirovanti
