/*
 * Supplies the message box with tinted symbols and small widgets that paint text, symbols and
 * dividing lines. The text and symbol widgets keep a colour callback instead of a colour and call
 * it at each paint, so a palette change needs no extra handling. Symbols pass through one function
 * that tints an icon and keeps the result in Qt's shared pixmap cache.
 */
#include "app/Style/ComposerStyle.h"

#include "app/Style/Symbols.h"

#include <QPainter>
#include <QPixmapCache>
#include <QWidget>
#include <cmath>

namespace mirovanti::ComposerStyle {

QColor primary(const QWidget* widget)
{
    return labelColor(LabelLevel::primary, widget->palette());
}

QColor secondary(const QWidget* widget)
{
    return labelColor(LabelLevel::secondary, widget->palette());
}

QColor tertiary(const QWidget* widget)
{
    return labelColor(LabelLevel::tertiary, widget->palette());
}

QPixmap symbol(const QString& sfName, qreal points, const QColor& color, const QWidget* widget)
{
    // Without a widget the scale is 1.
    const qreal scale = widget ? widget->devicePixelRatioF() : 1.0;
    // The side is counted in physical pixels: 13.5 points at scale 2 ask for 27. It is at least 1,
    // so tiny sizes still request a pixmap.
    const int side = std::max(1, int(std::lround(points * scale)));
    // Drawn again with every repaint of what lies under something moving (the send button under its
    // working ring, a dozen times a second), a symbol is made from its file once for each look.
    const QString key = QStringLiteral("composerSymbol:%1:%2:%3:%4").arg(sfName).arg(color.rgba()).arg(side).arg(scale);
    QPixmap pixmap;
    // The key holds the name, colour, pixel side and scale, so a new palette or screen makes a new
    // entry instead of finding an old look.
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    pixmap = symbolIcon(sfName).pixmap(side, side);
    // A missing symbol is returned before the insert, so it is not cached and is looked up again
    // next time.
    if (pixmap.isNull())
        return pixmap;
    // The icons are black on transparent: paint the colour through their shape.
    QPainter painter(&pixmap);
    // SourceIn keeps the alpha already in the pixmap and replaces only its colour, so the smooth
    // edges of the shape survive.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), color);
    painter.end();
    pixmap.setDevicePixelRatio(scale);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

void drawSymbol(QPainter& painter, const QRectF& rect, const QString& sfName, qreal points, const QColor& color,
                const QWidget* widget)
{
    const QPixmap pixmap = symbol(sfName, points, color, widget);
    if (pixmap.isNull())
        return;
    // The size is taken in device-independent units because the rectangle is in those units too.
    const QSizeF size = pixmap.deviceIndependentSize();
    painter.drawPixmap(QPointF(rect.center().x() - size.width() / 2, rect.center().y() - size.height() / 2), pixmap);
}

} // namespace mirovanti::ComposerStyle

namespace mirovanti {

// The colour callback must be callable, since every paint calls it unchecked.
ComposerText::ComposerText(QString text, QFont font, Color color, QWidget* parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_color(std::move(color))
{
    setFont(font);
    setAccessibleName(m_text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ComposerText::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    // The size hint depends on the text, so the layout has to ask again; the repaint is needed
    // even when the size stays the same.
    updateGeometry();
    update();
}

void ComposerText::setWrapping(bool wraps)
{
    // The flag is set first because the layout asks for new hints after updateGeometry, and those
    // hints read it.
    m_wraps = wraps;
    QSizePolicy policy(QSizePolicy::Preferred, wraps ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    policy.setHeightForWidth(wraps);
    setSizePolicy(policy);
    updateGeometry();
}

QSize ComposerText::sizeHint() const
{
    const QFontMetrics metrics(font());
    if (!m_wraps)
        return {metrics.horizontalAdvance(m_text) + 1, metrics.height()};
    // A wrapped text 500 wide asks for 320 and the height it needs there; one 100 wide asks for
    // 101.
    return {std::min(metrics.horizontalAdvance(m_text) + 1, 320), heightForWidth(320)};
}

QSize ComposerText::minimumSizeHint() const
{
    // A single line may shrink to 24 and is then elided, while a shorter text keeps its own width
    // as the minimum.
    return {m_wraps ? 40 : std::min(sizeHint().width(), 24), QFontMetrics(font()).height()};
}

int ComposerText::heightForWidth(int width) const
{
    // The rectangle is far taller than any expected text so that only the width limits it, and a
    // width of 0 or less counts as 1.
    return QFontMetrics(font()).boundingRect(QRect(0, 0, std::max(1, width), 100000), Qt::TextWordWrap, m_text).height();
}

void ComposerText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(m_color(this));
    if (m_wraps) {
        // Wrapped text is always set from the top left; the elide mode and alignment apply to
        // single lines only.
        painter.drawText(rect(), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, m_text);
        return;
    }
    // Line breaks become spaces so the text can be elided as one line; the stored text and
    // accessible name keep them.
    const QString line = QString(m_text).replace(QLatin1Char('\n'), QLatin1Char(' '));
    painter.drawText(rect(), int(m_alignment), painter.fontMetrics().elidedText(line, m_elide, width()));
}

} // namespace mirovanti

namespace mirovanti {

ComposerSymbol::ComposerSymbol(QString sfName, qreal points, ComposerText::Color color, QWidget* parent)
    : QWidget(parent)
    , m_name(std::move(sfName))
    , m_points(points)
    , m_color(std::move(color))
{
    // Rounding up and adding 2 leaves a small margin: 13.5 points make a widget 16 wide.
    const int side = int(std::ceil(points)) + 2;
    setFixedSize(side, side);
}

void ComposerSymbol::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    ComposerStyle::drawSymbol(painter, QRectF(rect()), m_name, m_points, m_color(this), this);
}

} // namespace mirovanti

namespace mirovanti {

ComposerGlyphButton::ComposerGlyphButton(QString sfName, qreal points, ComposerText::Color color, QSize size,
                                         QWidget* parent)
    : QAbstractButton(parent)
    , m_name(std::move(sfName))
    , m_points(points)
    , m_color(std::move(color))
    , m_size(size)
{
    setFixedSize(size);
    // Without a focus policy, a click leaves the keyboard focus where it was, for example in a
    // text field.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

void ComposerGlyphButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The symbol keeps its own point size and is centred, so a larger button only widens the area
    // that takes clicks.
    ComposerStyle::drawSymbol(painter, QRectF(rect()), m_name, m_points, m_color(this), this);
}

ComposerDivider::ComposerDivider(qreal strength, QWidget* parent)
    : QWidget(parent)
    , m_strength(strength)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ComposerDivider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The colour is taken from the palette at each paint, with the strength as its opacity.
    painter.fillRect(rect(), withOpacity(ComposerStyle::primary(this), m_strength));
}

} // namespace mirovanti
