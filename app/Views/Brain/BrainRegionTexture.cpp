/*
 * Renders one brain region from images prepared in advance: a tinted picture over a breathing
 * glow, with fades, a slight swell and a ripple ring. setFrame scales the source images to device
 * pixels, and update compares new inputs with the last ones and starts the matching transitions.
 * Their ticks store plain values and emit changed, and paint combines those values with the cached
 * images without altering anything. setFrame and update may come in either order, since a tint is
 * made once both a size and a valid colour are known.
 */
#include "app/Views/Brain/BrainRegionTexture.h"

#include "app/Views/Brain/BrainBreathingGlow.h"

#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>
#include <algorithm>

namespace mirovanti {

namespace {

// A targeted region 200 points wide is drawn 203 points wide.
constexpr qreal targetedSwell = 1.015;
constexpr qreal litOpacity = 0.85;
constexpr qreal dimmedOpacity = 0.4;
// The map shows the regions a little less saturated than their tints.
constexpr float regionSaturation = 0.85f;

// The parent owns the animation and is also the connection's context, so the callback cannot run
// after the parent is gone.
QVariantAnimation* makeTransition(int milliseconds, QEasingCurve::Type curve, QObject* parent,
                                  std::function<void(qreal)> apply)
{
    auto* animation = new QVariantAnimation(parent);
    animation->setDuration(milliseconds);
    animation->setEasingCurve(curve);
    QObject::connect(animation, &QVariantAnimation::valueChanged, parent,
                     [apply = std::move(apply)](const QVariant& value) { apply(value.toReal()); });
    return animation;
}

void animateTo(QVariantAnimation* animation, qreal from, qreal to)
{
    // The animation is stopped first so that the new range does not apply to a run still in
    // progress.
    animation->stop();
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->start();
}

float clamp01(float value)
{
    return std::clamp(value, 0.0f, 1.0f);
}

} // namespace

BrainRegionTexture::BrainRegionTexture(const BrainRegion& region, const QImage& texture, const QImage& opaqueTexture,
                                       QObject* parent)
    : QObject(parent),
      m_region(region),
      m_texture(texture),
      m_opaqueTexture(opaqueTexture),
      m_glow(new BrainBreathingGlow(texture, this))
{
    connect(m_glow, &BrainBreathingGlow::changed, this, &BrainRegionTexture::changed);
    connect(m_glow, &BrainBreathingGlow::breathed, this, &BrainRegionTexture::glowBreathed);
    m_fade = makeTransition(450, QEasingCurve::InOutQuad, this, [this](qreal value) {
        m_fadeValue = value;
        // The old picture is released once it is invisible; a null image is how paint knows that
        // no cross-fade is running.
        if (value >= 1)
            m_fadingOut = QImage();
        Q_EMIT changed();
    });
    // Close to a spring of 0.3 s response with light damping.
    m_swell = makeTransition(300, QEasingCurve::OutCubic, this, [this](qreal value) {
        m_swellValue = value;
        Q_EMIT changed();
    });
    m_dim = makeTransition(200, QEasingCurve::InOutQuad, this, [this](qreal value) {
        m_opacityValue = value;
        Q_EMIT changed();
    });
    m_rippleGrowth = makeTransition(850, QEasingCurve::OutCubic, this, [this](qreal value) {
        m_ripple = value;
        // The ring's radius and opacity both depend on the growth, so its image is redrawn on each
        // tick.
        drawRing();
        Q_EMIT changed();
    });
}

BrainRegionTexture::~BrainRegionTexture() = default;

void BrainRegionTexture::setFrame(const QRectF& frame, qreal scale, qreal devicePixelRatio)
{
    // A mere move keeps the images, since they are positioned at paint time. A new pixel ratio
    // counts as a resize because it changes their pixel size.
    const bool resized = frame.size() != m_frame.size() || devicePixelRatio != m_devicePixelRatio;
    m_frame = frame;
    m_scale = scale;
    m_devicePixelRatio = devicePixelRatio;
    m_glow->setFrameSize(frame.size(), devicePixelRatio);
    if (!resized)
        return;
    const QSize pixels = (frame.size() * devicePixelRatio).toSize();
    // Cached tints have the old pixel size, or are null if a colour came before any size, so none
    // can be reused.
    m_tints.clear();
    m_fadingOut = QImage();
    if (pixels.isEmpty()) {
        m_sizedOpaque = m_sizedAlpha = m_tinted = QImage();
        return;
    }
    // Both pictures get the same pixel size and a 32-bit format, so makeTinted can walk their rows
    // side by side. A frame of 100 by 80 points at ratio 2 gives 200 by 160 pixels.
    m_sizedOpaque = m_opaqueTexture.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_RGB32);
    m_sizedAlpha = m_texture.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    m_sizedAlpha.setDevicePixelRatio(devicePixelRatio);
    // The colour is invalid until update has run. A resize swaps the tint without a fade, as the
    // old picture would not fit the new frame.
    if (m_inputs.color.isValid())
        retint(false);
    if (m_rippleVisible)
        drawRing();
}

void BrainRegionTexture::update(const Inputs& inputs)
{
    const Inputs previous = m_inputs;
    const bool first = !m_appeared;
    m_appeared = true;
    // The new inputs are stored before anything else runs, because retint and startRipple read
    // them from the member.
    m_inputs = inputs;
    const bool motion = !inputs.reduceMotion;

    if (first || inputs.color != previous.color)
        retint(!first && motion);
    m_glow->configure(inputs.color, inputs.targeted, inputs.active && motion);

    const qreal swell = inputs.targeted && motion ? targetedSwell : 1;
    // The first update and reduced motion jump straight to the end value, and stopping the
    // animation keeps a late tick from overwriting it.
    if (first || !motion) {
        m_swell->stop();
        m_swellValue = swell;
    } else if (inputs.targeted != previous.targeted) {
        // Starts at the value on screen, so a region released at 1.008 shrinks from there.
        animateTo(m_swell, m_swellValue, swell);
    }

    const qreal opacity = inputs.dimmed ? dimmedOpacity : litOpacity;
    if (first || !motion) {
        m_dim->stop();
        m_opacityValue = opacity;
    } else if (inputs.dimmed != previous.dimmed) {
        animateTo(m_dim, m_opacityValue, opacity);
    }

    // The ticket's value has no meaning here, just its change. The first one is taken as the
    // starting point and causes no ripple.
    if (!first && inputs.ticket != previous.ticket)
        startRipple();
    Q_EMIT changed();
}

void BrainRegionTexture::retint(bool animate)
{
    const QRgb key = m_inputs.color.rgba();
    // Tints are kept per colour for the current size, so switching back to an earlier colour skips
    // the pixel loop.
    auto found = m_tints.find(key);
    if (found == m_tints.end())
        found = m_tints.insert(key, makeTinted(m_inputs.color));
    m_fade->stop();
    // With no earlier picture there is nothing to fade from, so the new tint shows at once.
    if (animate && !m_tinted.isNull()) {
        m_fadingOut = m_tinted;
        m_fadeValue = 0;
        animateTo(m_fade, 0, 1);
    } else {
        m_fadingOut = QImage();
        m_fadeValue = 1;
    }
    m_tinted = *found;
}

// Without a GPU effect the tint is drawn: the opaque picture brightened and
// multiplied by the colour, its highlights screened over it, all cut to the
// region's silhouette.
QImage BrainRegionTexture::makeTinted(const QColor& color) const
{
    if (m_sizedOpaque.isNull())
        return {};
    QImage image(m_sizedOpaque.size(), QImage::Format_ARGB32_Premultiplied);
    const float tint[3] = {float(color.redF()), float(color.greenF()), float(color.blueF())};
    for (int y = 0; y < image.height(); ++y) {
        const auto* opaque = reinterpret_cast<const QRgb*>(m_sizedOpaque.constScanLine(y));
        const auto* silhouette = reinterpret_cast<const QRgb*>(m_sizedAlpha.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = qAlpha(silhouette[x]);
            if (alpha == 0) {
                // Pixels outside the silhouette become fully transparent and skip the colour work.
                out[x] = 0;
                continue;
            }
            const float source[3] = {qRed(opaque[x]) / 255.0f, qGreen(opaque[x]) / 255.0f, qBlue(opaque[x]) / 255.0f};
            float result[3];
            // Brightness above about 0.58 starts to add a highlight, at most 0.3. A source of 0.9
            // with tint 0.5 gives base 0.5 and highlight 0.3, so the screen yields 1 - 0.5 * 0.7 =
            // 0.65.
            for (int c = 0; c < 3; ++c) {
                const float base = clamp01(source[c] + 0.15f) * tint[c];
                const float highlight = clamp01(clamp01((source[c] - 0.5f) * 2.4f + 0.5f) - 0.7f);
                result[c] = 1 - (1 - base) * (1 - highlight);
            }
            // Mixing towards the luminance lowers the saturation: a channel of 1 at luminance 0.6
            // becomes 0.6 + 0.85 * 0.4 = 0.94.
            const float luminance = 0.2126f * result[0] + 0.7152f * result[1] + 0.0722f * result[2];
            const float a = alpha / 255.0f;
            int channel[3];
            // The format is premultiplied, so no channel may exceed alpha. Clamping before the
            // multiplication ensures that: full brightness at alpha 128 gives 128.
            for (int c = 0; c < 3; ++c)
                channel[c] = int(clamp01(luminance + regionSaturation * (result[c] - luminance)) * a * 255 + 0.5f);
            out[x] = qRgba(channel[0], channel[1], channel[2], alpha);
        }
    }
    image.setDevicePixelRatio(m_devicePixelRatio);
    return image;
}

void BrainRegionTexture::startRipple()
{
    if (m_inputs.reduceMotion)
        return;
    // The single-shot timers below cannot be cancelled, so they compare this number and do nothing
    // if a newer ripple has begun.
    const quint64 id = ++m_rippleID;
    m_rippleGrowth->stop();
    m_ripple = 0;
    m_rippleVisible = true;
    drawRing();
    QTimer::singleShot(0, this, [this, id] {
        if (id == m_rippleID)
            animateTo(m_rippleGrowth, 0, 1);
    });
    // The growth takes 850 ms, so at 900 ms the ring has normally faded out already and its
    // removal is not seen.
    QTimer::singleShot(900, this, [this, id] {
        if (id != m_rippleID)
            return;
        m_rippleVisible = false;
        m_ring = QImage();
        Q_EMIT changed();
        Q_EMIT rippleHidden();
    });
}

// The ring only shows inside the region's silhouette.
void BrainRegionTexture::drawRing()
{
    if (m_sizedAlpha.isNull() || !m_rippleVisible) {
        m_ring = QImage();
        return;
    }
    m_ring = QImage(m_sizedAlpha.size(), QImage::Format_ARGB32_Premultiplied);
    m_ring.setDevicePixelRatio(m_devicePixelRatio);
    m_ring.fill(Qt::transparent);
    QPainter painter(&m_ring);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = m_inputs.color;
    // The ring fades as it grows: at 0.4 on a frame 200 wide its radius is 100 and its opacity
    // 0.6.
    color.setAlphaF(float(1 - m_ripple));
    QPen pen(color, 3, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    // Turns the anchor from the region's coordinates into points within the frame: anchor (300,
    // 200), bounds from (250, 160) and scale 0.5 give (25, 20).
    const QPointF centre = (m_region.calloutAnchor - m_region.visibleBounds.topLeft()) * m_scale;
    const qreal radius = m_ripple * 2.5 * m_frame.width() / 2;
    painter.drawEllipse(centre, radius, radius);
    // DestinationIn keeps what is already drawn just where the silhouette is opaque, so it must
    // come after the ellipse.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.drawImage(0, 0, m_sizedAlpha);
}

QRect BrainRegionTexture::glowRect() const
{
    QRectF glow = m_glow->paintedRect(m_frame);
    // Repeats the scaling about the centre that paint applies, so the rectangle covers the swollen
    // glow. A left edge at 40 with the centre at 100 moves to 39.1 at full swell.
    if (m_swellValue != 1) {
        const QPointF centre = m_frame.center();
        glow = QRectF(centre + (glow.topLeft() - centre) * m_swellValue, glow.size() * m_swellValue);
    }
    // A pixel more for the smooth edges of a drawing between pixels.
    return glow.toAlignedRect().adjusted(-1, -1, 1, 1);
}

void BrainRegionTexture::paint(QPainter& painter) const
{
    if (m_frame.isEmpty())
        return;
    painter.save();
    // Multiplies the opacity the caller set, so a faded painter stays faded.
    painter.setOpacity(painter.opacity() * m_opacityValue);
    if (m_swellValue != 1) {
        const QPointF centre = m_frame.center();
        painter.translate(centre);
        painter.scale(m_swellValue, m_swellValue);
        painter.translate(-centre);
    }
    m_glow->paint(painter, m_frame);
    const qreal opacity = painter.opacity();
    // The glow stays at full strength while the two tints trade places over it.
    if (!m_fadingOut.isNull()) {
        painter.setOpacity(opacity * (1 - m_fadeValue));
        painter.drawImage(m_frame.topLeft(), m_fadingOut);
        painter.setOpacity(opacity * m_fadeValue);
    }
    if (!m_tinted.isNull())
        painter.drawImage(m_frame.topLeft(), m_tinted);
    // The ring must not inherit the cross-fade's opacity, so the region's own opacity is put back
    // first.
    painter.setOpacity(opacity);
    if (!m_ring.isNull())
        painter.drawImage(m_frame.topLeft(), m_ring);
    painter.restore();
}

} // namespace mirovanti
