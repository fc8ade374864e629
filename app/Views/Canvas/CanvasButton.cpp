/*
 * Paints the canvas screen's buttons and grounds from a look that holds sizes, a font and colour
 * functions instead of fixed colours. The size hint and the button's paint each add up symbol,
 * spacing and text, so a change to one sum must be made in the other as well. Buttons and grounds
 * share one helper for the rounded shape, and the functions at the end make the colour functions
 * that a look takes.
 */
#include "app/Views/Canvas/CanvasButton.h"

#include "app/Style/AppPalette.h"
#include "app/Style/Brand.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace mirovanti {

CanvasButton::CanvasButton(Look look, const QString& label, QWidget* parent)
    : QAbstractButton(parent)
    , m_look(std::move(look))
    , m_label(label)
{
    setAccessibleName(label);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CanvasButton::setLook(Look look)
{
    // The new look may have another size, font or symbol, so the layout is asked to measure again
    // as well as to repaint. The label stays as it was.
    m_look = std::move(look);
    updateGeometry();
    update();
}

QSize CanvasButton::sizeHint() const
{
    // QSize counts as empty when either side is zero or less, so a look that gives only a width is
    // still sized by its content.
    if (!m_look.size.isEmpty())
        return m_look.size;
    const QFontMetricsF metrics(m_look.font);
    qreal width = 0;
    qreal height = 0;
    if (!m_look.symbol.isEmpty()) {
        width += m_look.symbolSize;
        height = m_look.symbolSize;
    }
    if (!m_label.isEmpty()) {
        // Spacing counts only when a symbol came first. A symbol of 12, spacing of 5 and text of
        // 30.2 make 47.2, rounded up to 48 before the padding.
        width += (width > 0 ? m_look.spacing : 0) + metrics.horizontalAdvance(m_label);
        height = std::max(height, metrics.height());
    }
    return QSize(qCeil(width) + m_look.padding.left() + m_look.padding.right(),
                 qCeil(height) + m_look.padding.top() + m_look.padding.bottom());
}

namespace {

void paintGround(QPainter& painter, const QRectF& area, qreal radius, const CanvasButton::Colour& fill,
                 const CanvasButton::Colour& edge, const QPalette& palette)
{
    // A negative radius becomes half the height, so an area 24 high gets corners of 12 and round
    // ends.
    const qreal corner = radius < 0 ? area.height() / 2 : radius;
    // An empty colour function tests false and leaves its part undrawn; calling one would throw.
    if (fill) {
        QPainterPath shape;
        shape.addRoundedRect(area, corner, corner);
        painter.fillPath(shape, fill(palette));
    }
    if (edge) {
        painter.setPen(QPen(edge(palette), 1));
        painter.setBrush(Qt::NoBrush);
        // A line of width 1 is centred on its path, so moving in by half keeps all of it inside
        // the area.
        painter.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), corner - 0.5, corner - 0.5);
    }
}

} // namespace

void CanvasButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect());
    paintGround(painter, area, m_look.radius, m_look.fill, m_look.edge, palette());
    const QColor colour = m_look.foreground ? m_look.foreground(palette()) : labelColor(LabelLevel::secondary, palette());
    const QFontMetricsF metrics(m_look.font);
    const qreal textWidth = m_label.isEmpty() ? 0 : metrics.horizontalAdvance(m_label);
    const qreal symbolWidth = m_look.symbol.isEmpty() ? 0 : m_look.symbolSize;
    const qreal contentWidth = symbolWidth + textWidth + (symbolWidth > 0 && textWidth > 0 ? m_look.spacing : 0);
    // Symbol and text are centred as one group. The padding plays no part here, as it has already
    // gone into the size hint.
    qreal x = area.center().x() - contentWidth / 2;
    if (!m_look.symbol.isEmpty()) {
        const QPixmap symbol = symbolPixmap(m_look.symbol, colour, m_look.symbolSize, devicePixelRatioF());
        painter.drawPixmap(QRectF(x, area.center().y() - m_look.symbolSize / 2, m_look.symbolSize, m_look.symbolSize),
                           symbol, QRectF(QPointF(), QSizeF(symbol.size())));
        x += symbolWidth + m_look.spacing;
    }
    if (!m_label.isEmpty()) {
        painter.setFont(m_look.font);
        painter.setPen(colour);
        // One extra unit of width leaves room for rounding, so the last letter isn't cut.
        painter.drawText(QRectF(x, area.top(), textWidth + 1, area.height()), Qt::AlignLeft | Qt::AlignVCenter, m_label);
    }
}

CanvasGround::CanvasGround(qreal radius, CanvasButton::Colour fill, CanvasButton::Colour edge, QWidget* parent)
    : QWidget(parent)
    , m_radius(radius)
    , m_fill(std::move(fill))
    , m_edge(std::move(edge))
{
}

void CanvasGround::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintGround(painter, QRectF(rect()), m_radius, m_fill, m_edge, palette());
}

CanvasButton::Colour primaryAt(qreal opacity)
{
    // The opacity is copied into the function, while the palette comes with each call.
    return [opacity](const QPalette& palette) { return withOpacity(labelColor(LabelLevel::primary, palette), opacity); };
}

CanvasButton::Colour secondaryAt(qreal opacity)
{
    return [opacity](const QPalette& palette) { return withOpacity(labelColor(LabelLevel::secondary, palette), opacity); };
}

CanvasButton::Colour accentAt(qreal opacity)
{
    return [opacity](const QPalette&) { return withOpacity(Brand::accent, opacity); };
}

CanvasButton::Colour surfaceColour()
{
    return [](const QPalette& palette) { return appSurface(colorScheme(palette)); };
}

} // namespace mirovanti
