/*
 * Draws panel buttons as small tilted tiles and lays them out in a row, fanned or plain. A tile
 * entering or losing hover reports its id to one shared hover record, then animates a progress
 * from 0 to 1 or back; that number drives its tilt, lift, shadow, colours and input mask together.
 * The record's change signal makes each fanned row restack its tiles so the hovered one lies on
 * top. The row owns placement and scale, handing tilt and scale to its tiles as dynamic
 * properties, which they read whenever they compute their shape.
 */
#include "app/Views/SessionPane/PanelCard.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Widgets/WorkingRing.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

namespace mirovanti {

namespace {

constexpr qreal panelCardRadius = 12;
// The design gives 42 points for its narrower system font; the wider fonts of
// Linux desktops need 50 for the panels' short names to show whole.
constexpr qreal panelCardLabelWidth = 56;
constexpr qreal panelCardLift = 7;
constexpr qreal panelCardSymbolSize = 20;

// Linear blend: progress 0 gives the resting value, 1 the hovered one. Shadow, fill, outline and
// ink go through it with the same progress, so they move in step.
qreal panelCardMix(qreal rest, qreal hovered, qreal progress)
{
    return rest + (hovered - rest) * progress;
}

// The label's font: 10 points, smaller (down to 8) for a word that would
// not fit whole, so "Orchestrator" is never cut.
QFont panelCardLabelFont(const QString& label)
{
    // Tries 10, 9.5, 9 and 8.5 points. The 8 point fallback below is returned unmeasured, so a
    // label can still be too wide there; labelFades() catches that case when painting.
    for (qreal size = 10; size > 8; size -= 0.5)
        if (const QFont font = systemFont(size, QFont::Medium);
            QFontMetricsF(font).horizontalAdvance(label) <= panelCardLabelWidth)
            return font;
    return systemFont(8, QFont::Medium);
}

// The shadow's opacity, blur and downward offset at a hover progress.
struct PanelCardShadow {
    qreal opacity;
    qreal blur;
    qreal offset;
};

PanelCardShadow panelCardShadow(qreal progress)
{
    // Halfway through a hover this gives opacity 0.24, blur 6 and offset 2.5. Blur stays larger
    // than offset at both ends, so the shadow reaches past the tile's top edge as well.
    return {panelCardMix(0.16, 0.32, progress), panelCardMix(3, 9, progress), panelCardMix(1, 4, progress)};
}

QPainterPath panelCardTile(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace

// ---- PanelHover ---------------------------------------------------------------------------------

PanelHover& PanelHover::shared()
{
    static PanelHover hover;
    return hover;
}

// Cards report in either order when the pointer crosses from one to the next. If B enters before A
// leaves, the record already holds B, and A's late release is ignored because only the id on
// record can clear it. The signal goes out only on a real change.
void PanelHover::set(const QString& id, bool over)
{
    if (over) {
        if (m_hovered == id)
            return;
        m_hovered = id;
    } else {
        if (m_hovered != id)
            return;
        m_hovered.reset();
    }
    Q_EMIT hoveredChanged();
}

// ---- PanelCard ----------------------------------------------------------------------------------

PanelCard::PanelCard(Values values, QWidget* parent)
    : QAbstractButton(parent)
    , m_values(std::move(values))
    , m_animation(new QVariantAnimation(this))
{
    // Chosen once, since measuring the label at several sizes on each paint would be waste;
    // labelFades() and the painting both rely on this same font.
    m_labelFont = panelCardLabelFont(m_values.face.label);
    setToolTip(m_values.help);
    setAccessibleName(m_values.face.label);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    resize(sizeHint());
    m_animation->setDuration(140);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toReal();
        // The mask has to follow each step of the animation: it clips painting as well as input,
        // so a stale one would cut off the lifted tile or its growing shadow.
        updateMask();
        update();
    });
    // The open action is optional; a card without one accepts the click and does nothing.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_values.open)
            m_values.open();
    });
    updateMask();
}

PanelCard::~PanelCard()
{
    // A card that leaves the screen raised leaves no claim behind.
    PanelHover::shared().set(m_values.face.id, false);
}

QSize PanelCard::sizeHint() const
{
    // The margin is added after scaling and stays the same at each scale. The rounding matches
    // PanelPile::tileSide(), so a card's own hint agrees with the geometry the pile gives it.
    const int tile = int(std::lround(side * scale()));
    return {tile + 2 * margin, tile + 2 * margin};
}

// Read from the card itself only, unlike the tilt; without the property the card is drawn at full
// size.
qreal PanelCard::scale() const
{
    const QVariant value = property(scaleProperty);
    return value.isValid() ? value.toReal() : 1;
}

qreal PanelCard::tilt() const
{
    // The nearest object that has the property wins, starting with the card. A tilt set on the
    // card therefore overrides one set on a container, and with none set the tile stands straight.
    for (const QObject* object = this; object; object = object->parent()) {
        const QVariant value = object->property(tiltProperty);
        if (value.isValid())
            return value.toReal();
    }
    return 0;
}

// A badge change repaints without touching the mask, because the badge is drawn inside the tile
// and leaves its outline as it was.
void PanelCard::setBadge(std::optional<int> count, std::optional<QColor> dot)
{
    if (count == m_values.count && dot == m_values.dot)
        return;
    m_values.count = count;
    m_values.dot = std::move(dot);
    update();
}

QString PanelCard::countText() const
{
    // A count of zero or below shows nothing, the same as no count.
    return m_values.count && *m_values.count >= 1 ? QString::number(*m_values.count) : QString();
}

bool PanelCard::labelFades() const
{
    return QFontMetricsF(m_labelFont).horizontalAdvance(m_values.face.label) > panelCardLabelWidth;
}

QTransform PanelCard::tileTransform(qreal progress) const
{
    // Tilted about the tile's bottom centre, lifted while hovered.
    QTransform transform;
    // Each call applies before the ones above it, so read them from the bottom: the tile's bottom
    // centre moves to the origin, is scaled and rotated there, then goes to its place in the
    // widget. The lift is part of the last move and so is not scaled: at progress 1 the tile is
    // straight and 7 higher than at rest.
    const qreal scale = this->scale();
    transform.translate(margin + side * scale / 2.0, margin + side * scale - panelCardLift * progress);
    transform.rotate(tilt() * (1 - progress));
    transform.scale(scale, scale);
    transform.translate(-side / 2.0, -side);
    return transform;
}

QPainterPath PanelCard::tileShape() const
{
    return tileTransform(m_progress).map(panelCardTile(QRectF(0, 0, side, side), panelCardRadius));
}

bool PanelCard::hitButton(const QPoint& pos) const
{
    // Only the tile as currently drawn takes a click. The mask is wider, as it includes the
    // shadow, so hovering can begin where a press does not count.
    return tileShape().contains(QPointF(pos));
}

void PanelCard::updateMask()
{
    // The tile with its shadow takes the pointer, and the tile at rest too
    // while it is lifted, so a pointer near its lower edge does not drop it.
    auto shapeAt = [this](qreal progress) {
        const PanelCardShadow shadow = panelCardShadow(progress);
        // The tile grown by the blur on all sides and shifted down by the offset. At rest that
        // adds 3 at the sides, 2 above and 4 below; fully hovered 9, 5 and 13. It has to enclose
        // everything the shadow layers in paintEvent() draw.
        const QRectF outline =
            QRectF(0, 0, side, side).adjusted(-shadow.blur, -(shadow.blur - shadow.offset), shadow.blur,
                                              shadow.blur + shadow.offset);
        const QPolygonF polygon =
            panelCardTile(outline, panelCardRadius + shadow.blur).toFillPolygon(tileTransform(progress));
        return QRegion(polygon.toPolygon());
    };
    QRegion region = shapeAt(m_progress);
    // The resting shape stays in until the tile has sunk back completely, so a pointer returning
    // during the way down is still caught.
    if (m_hovering || m_progress > 0)
        region += shapeAt(0);
    setMask(region);
}

void PanelCard::setHovering(bool hovering)
{
    // Leaving and hiding can both report the end of a hover; the second report stops here and does
    // not restart the animation.
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    // Announced before the animation starts, so a pile has already raised this card above its
    // neighbours when it begins to lift.
    PanelHover::shared().set(m_values.face.id, hovering);
    m_animation->stop();
    // With reduced motion the card jumps to its end state. No animation step runs, so the mask and
    // the repaint are requested by hand.
    if (reduceMotion()) {
        m_progress = hovering ? 1 : 0;
        updateMask();
        update();
        return;
    }
    // Starts from the present progress rather than from 0 or 1, so a pointer that leaves halfway
    // makes the tile turn back without a jump.
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(hovering ? 1.0 : 0.0);
    m_animation->start();
}

void PanelCard::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    setHovering(true);
}

void PanelCard::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    setHovering(false);
}

void PanelCard::hideEvent(QHideEvent* event)
{
    QAbstractButton::hideEvent(event);
    // A card hidden under the pointer must not depend on a leave event to give up its hover, or it
    // would keep its claim and come back raised.
    setHovering(false);
    Diagnostics::note(QStringLiteral("card ") + m_values.face.label, QStringLiteral("off"));
}

bool PanelCard::event(QEvent* event)
{
    // A pile that sets this card's tilt changes its shape.
    if (event->type() == QEvent::DynamicPropertyChange || event->type() == QEvent::ParentChange) {
        // A new scale arrives here as a property change too. A new parent matters because tilt()
        // searches up through the parents.
        updateMask();
        update();
    }
    return QAbstractButton::event(event);
}

void PanelCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPalette& pal = palette();
    const QColor primary = labelColor(LabelLevel::primary, pal);
    const qreal p = m_progress;
    const QRectF tile(0, 0, side, side);
    // From here on all drawing uses the unscaled tile, 0 to side in both directions; tilt, lift
    // and scale come from the transform alone.
    painter.setTransform(tileTransform(p));

    // A soft shadow: layers that widen as they fade, adding up to its opacity.
    const PanelCardShadow shadow = panelCardShadow(p);
    // About one layer per point of blur: 3 at rest, 9 when hovered. Each gets an equal share of
    // the opacity, so the resting layers carry about 0.053 each at spreads 3, 2 and 1. At least
    // one layer keeps the divisions below from dividing by zero.
    const int layers = std::max(1, int(std::ceil(shadow.blur)));
    painter.setPen(Qt::NoPen);
    for (int layer = layers; layer >= 1; --layer) {
        const qreal spread = shadow.blur * layer / layers;
        QColor shade(0, 0, 0);
        shade.setAlphaF(shadow.opacity / layers);
        painter.setBrush(shade);
        painter.drawRoundedRect(tile.adjusted(-spread, -spread, spread, spread).translated(0, shadow.offset),
                                panelCardRadius + spread, panelCardRadius + spread);
    }

    const QPainterPath shape = panelCardTile(tile, panelCardRadius);
    painter.fillPath(shape, appSurface(colorScheme(pal)));
    painter.fillPath(shape, withOpacity(primary, panelCardMix(0.035, 0.07, p)));
    painter.setPen(QPen(withOpacity(primary, panelCardMix(0.05, 0.16, p)), 1));
    painter.setBrush(Qt::NoBrush);
    // The half point inset keeps the one point wide line wholly inside the tile's edge, with the
    // radius reduced to match.
    painter.drawPath(panelCardTile(tile.adjusted(0.5, 0.5, -0.5, -0.5), panelCardRadius - 0.5));

    // Symbol over label, centred as one column.
    const QFont& labelFont = m_labelFont;
    const QFontMetricsF metrics(labelFont);
    const qreal labelHeight = metrics.height();
    const qreal columnHeight = panelCardSymbolSize + 5 + labelHeight;
    const qreal top = (side - columnHeight) / 2;
    QColor symbolColor = m_values.tint;
    // Multiplies the tint's own alpha instead of replacing it, so a translucent tint stays
    // translucent when hovered.
    symbolColor.setAlphaF(symbolColor.alphaF() * panelCardMix(0.8, 1, p));
    const QPixmap symbol =
        symbolPixmap(m_values.face.icon, symbolColor, panelCardSymbolSize, devicePixelRatioF());
    painter.drawPixmap(QPointF((side - panelCardSymbolSize) / 2, top), symbol);

    const QColor secondary = labelColor(LabelLevel::secondary, pal);
    const QColor ink = QColor::fromRgbF(panelCardMix(secondary.redF(), primary.redF(), p),
                                        panelCardMix(secondary.greenF(), primary.greenF(), p),
                                        panelCardMix(secondary.blueF(), primary.blueF(), p),
                                        panelCardMix(secondary.alphaF(), primary.alphaF(), p));
    const QRectF labelArea((side - panelCardLabelWidth) / 2, top + panelCardSymbolSize + 5, panelCardLabelWidth,
                           labelHeight);
    painter.setFont(labelFont);
    if (!labelFades()) {
        painter.setPen(ink);
        painter.drawText(labelArea, Qt::AlignCenter, m_values.face.label);
    } else {
        // Too long: from the leading edge, fading out instead of an ellipsis.
        const qreal ratio = devicePixelRatioF();
        // Sized in device pixels so the text stays sharp: at a ratio of 1.5 the 56 points become
        // 84 pixels. Setting the ratio on the image lets the painter below work in points again.
        QImage text(QSize(int(std::ceil(panelCardLabelWidth * ratio)), int(std::ceil(labelHeight * ratio))),
                    QImage::Format_ARGB32_Premultiplied);
        text.setDevicePixelRatio(ratio);
        text.fill(Qt::transparent);
        {
            // The inner block ends this painter before the image is drawn onto the card.
            QPainter textPainter(&text);
            textPainter.setRenderHint(QPainter::TextAntialiasing);
            textPainter.setFont(labelFont);
            textPainter.setPen(ink);
            // The very wide rectangle keeps the label on one line at its full length; the image's
            // edge does the cutting.
            textPainter.drawText(QRectF(0, 0, 1000, labelHeight), Qt::AlignLeft | Qt::AlignVCenter,
                                 m_values.face.label);
            QLinearGradient fade(0, 0, panelCardLabelWidth, 0);
            fade.setColorAt(0, Qt::black);
            fade.setColorAt(0.72, Qt::black);
            fade.setColorAt(1, Qt::transparent);
            // Keeps the text's colour and multiplies its alpha by the gradient's: full up to about
            // 40 points, then falling to nothing at 56. A separate image is needed, since on the
            // card itself this mode would also erase the tile behind the text.
            textPainter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            textPainter.fillRect(QRectF(0, 0, panelCardLabelWidth, labelHeight), fade);
        }
        painter.drawImage(labelArea.topLeft(), text);
    }

    // The badge in the top-leading corner: the count, then the dot.
    qreal x = 6;
    const QString count = countText();
    if (!count.isEmpty()) {
        const QFont countFont = monospacedFont(9.5);
        painter.setFont(countFont);
        painter.setPen(withOpacity(labelColor(LabelLevel::secondary, pal), 0.65));
        const QFontMetricsF countMetrics(countFont);
        painter.drawText(QRectF(x, 6, countMetrics.horizontalAdvance(count) + 1, countMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, count);
        x += countMetrics.horizontalAdvance(count) + 3;
    }
    if (m_values.dot) {
        // Beside a count the dot is centred on the count's line; alone it is its own line, 5 high,
        // and sits right at the top offset of 6.
        const qreal lineHeight = count.isEmpty() ? 5 : QFontMetricsF(monospacedFont(9.5)).height();
        painter.setPen(Qt::NoPen);
        painter.setBrush(*m_values.dot);
        painter.drawEllipse(QRectF(x, 6 + (lineHeight - 5) / 2, 5, 5));
    }

    // Where the card is now, for drivers from outside the program: a point of the tile at rest that the next
    // card of a pile leaves free. Noted as drawn, so the note follows every move of the card or its column.
    const QPoint free = mapTo(window(), tileTransform(0).map(QPointF(side * 0.3, side / 2.0)).toPoint());
    Diagnostics::note(QStringLiteral("card ") + m_values.face.label, QStringLiteral("%1 %2").arg(free.x()).arg(free.y()));
}

// ---- PanelPile ----------------------------------------------------------------------------------

PanelPile::PanelPile(std::vector<PanelCard*> cards, bool trailing, Form form, QWidget* parent)
    : QWidget(parent)
    , m_cards(cards.begin(), cards.end())
    , m_trailing(trailing)
    , m_form(form)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const int count = int(cards.size());
    for (int index = 0; index < count; ++index) {
        PanelCard* card = cards[index];
        // The pile takes ownership of the card here. Changing a widget's parent hides it, hence
        // the explicit show() below.
        card->setParent(this);
        if (m_form == Form::pile)
            card->setProperty(PanelCard::tiltProperty, tiltAt(index, count));
        card->show();
    }
    if (m_form == Form::pile)
        connect(&PanelHover::shared(), &PanelHover::hoveredChanged, this, &PanelPile::restack);
    restack();
}

PanelPile::~PanelPile()
{
    // The cards go after this pile's own parts: their last hover change must not reach it.
    disconnect(&PanelHover::shared(), nullptr, this, nullptr);
}

std::vector<PanelCard*> PanelPile::cards() const
{
    // Skips cards deleted elsewhere, so positions in this list can differ from those in m_cards.
    // Code that needs a card's slot goes through m_cards.
    std::vector<PanelCard*> cards;
    for (const QPointer<PanelCard>& card : m_cards)
        if (card)
            cards.push_back(card);
    return cards;
}

qreal PanelPile::tiltAt(int index, int count)
{
    // Spreads the tilt evenly from -5 to 5 degrees: three cards get -5, 0 and 5, five get -5,
    // -2.5, 0, 2.5 and 5. A single card stands straight, which also avoids dividing by zero.
    return count < 2 ? 0 : (qreal(index) / (count - 1) * 2 - 1) * 5;
}

int PanelPile::step() const
{
    // A pile's fanned tiles stand apart, so no card hides the next one's label.
    return m_form == Form::pile ? tileSide() + 6 : tileSide() + 3;
}

int PanelPile::tileSide() const
{
    return int(std::lround(PanelCard::side * m_scale));
}

void PanelPile::setScale(qreal scale)
{
    if (scale == m_scale)
        return;
    // The scale is stored first because step(), tileSide() and tileRect() all derive from it. The
    // cards then get it as a property, which renews their masks, and place() gives them the
    // matching size at once instead of waiting for a resize from the layout.
    m_scale = scale;
    for (PanelCard* card : cards())
        card->setProperty(PanelCard::scaleProperty, scale);
    updateGeometry();
    place();
    update();
}

QSize PanelPile::sizeHint() const
{
    const int count = int(m_cards.size());
    // The last tile needs no gap after it. With tiles of 60 in a pile, three cards take 2 * 66 +
    // 60 = 192 plus the margins. A deleted card still counts, so the remaining ones keep their
    // slots.
    const int width = count == 0 ? 0 : (count - 1) * step() + tileSide();
    return {width + 2 * PanelCard::margin, tileSide() + 2 * PanelCard::margin};
}

QRect PanelPile::tileRect(int index) const
{
    const int count = int(m_cards.size());
    const int span = count == 0 ? 0 : (count - 1) * step() + tileSide();
    // In a trailing pile the whole row moves so that its last tile ends one margin before the
    // right edge; the order from left to right stays the same.
    const int left = m_trailing ? width() - PanelCard::margin - span : PanelCard::margin;
    return {left + index * step(), PanelCard::margin, tileSide(), tileSide()};
}

void PanelPile::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void PanelPile::place()
{
    // Each card's widget is its tile grown by the margin, the same margin tileTransform() adds, so
    // the resting tile lands exactly on tileRect() apart from its tilt.
    for (int index = 0; index < int(m_cards.size()); ++index)
        if (m_cards[index])
            m_cards[index]->setGeometry(tileRect(index).adjusted(-PanelCard::margin, -PanelCard::margin,
                                                             PanelCard::margin, PanelCard::margin));
}

void PanelPile::paintEvent(QPaintEvent*)
{
    // Where each tile is, for drivers from outside the program. Noted as drawn, not as placed: a pile that
    // moves with its column, or as its column shortens, gets no resize of its own.
    for (int index = 0; index < int(m_cards.size()); ++index)
        if (m_cards[index])
            Diagnostics::notePlace(QStringLiteral("place.card.") + m_cards[index]->face().id, *this, tileRect(index));
}

void PanelPile::restack()
{
    // Later cards over earlier ones, the hovered one over all.
    PanelCard* hovered = nullptr;
    // Raising every card in turn first restores the plain order, so a card that has lost the hover
    // sinks back to its place. An id hovered in another pile matches none here and leaves just
    // that order.
    for (PanelCard* card : cards()) {
        card->raise();
        if (PanelHover::shared().hovered() == card->face().id)
            hovered = card;
    }
    if (hovered)
        hovered->raise();
}

} // namespace mirovanti
