/*
 * Builds a tinted, blurred halo from the alpha of a silhouette and afterwards varies only the
 * opacity it is drawn with. configure() and setFrameSize() rebuild the image when colour, target
 * flag, size or pixel ratio changes; it stays null until both have been called. While a breath
 * runs, its time line drives presentedOpacity(), which paint() reads, and `breathed` asks for a
 * repaint only when the rounded level has moved.
 */
#include "app/Views/Brain/BrainBreathingGlow.h"

#include "app/Widgets/WorkingRing.h"

#include <QPainter>
#include <QTimeLine>
#include <cmath>
#include <vector>

namespace mirovanti {

namespace {

// Three box blurs in a row come close to a Gaussian of that radius.
void blurAlpha(std::vector<int>& alpha, int width, int height, int radius)
{
    if (radius <= 0)
        return;
    std::vector<int> line(std::size_t(std::max(width, height)));
    // Blurs `count` lines of `length` values. `index` maps a line and a position to the array, so
    // rows and columns share this code.
    const auto pass = [&](int count, int length, auto index) {
        for (int l = 0; l < count; ++l) {
            for (int i = 0; i < length; ++i)
                line[std::size_t(i)] = alpha[index(l, i)];
            long sum = 0;
            for (int i = -radius; i <= radius; ++i)
                sum += i >= 0 && i < length ? line[std::size_t(i)] : 0;
            for (int i = 0; i < length; ++i) {
                alpha[index(l, i)] = int(sum / (2 * radius + 1));
                const int out = i - radius;
                const int in = i + radius + 1;
                sum += (in < length ? line[std::size_t(in)] : 0) - (out >= 0 ? line[std::size_t(out)] : 0);
            }
        }
    };
    for (int round = 0; round < 3; ++round) {
        pass(height, width, [width](int y, int x) { return std::size_t(y) * width + x; });
        pass(width, height, [width](int x, int y) { return std::size_t(y) * width + x; });
    }
}

} // namespace

BrainBreathingGlow::BrainBreathingGlow(QImage silhouette, QObject* parent)
    : QObject(parent), m_silhouette(std::move(silhouette))
{
}

void BrainBreathingGlow::configure(const QColor& color, bool targeted, bool animating)
{
    // The target flag matters to the image too, because it sets the shadow radius.
    const bool redraw = color != m_color || targeted != m_targeted || m_image.isNull();
    m_color = color;
    m_targeted = targeted;
    if (redraw)
        rebuild();
    const QString key = QStringLiteral("%1-%2").arg(targeted ? "true" : "false", animating ? "true" : "false");
    if (key == m_animationKey) {
        Q_EMIT changed();
        return;
    }
    m_animationKey = key;
    delete m_breath;
    m_breath = nullptr;
    if (animating) {
        // 5 s in, 5 s out, for ever.
        m_breath = new QTimeLine(10000, this);
        m_breath->setLoopCount(0);
        m_breath->setEasingCurve(activityBreathEasing());
        // A step of 2/255 moves the brightest pixel of the glow by two levels
        // of 255, about as little as shows: the breath from 0.04 to 0.07 is
        // about one step a second, so a look five times a second finds each
        // step in time and the breath does not wake the program every frame.
        m_breath->setUpdateInterval(200);
        // No opacity rounds to -1, so the first value of a new breath is announced.
        m_breathLevel = -1;
        connect(m_breath, &QTimeLine::valueChanged, this, [this] {
            // The range from 0.04 to 0.07 gives the levels 5 to 9, from lround(5.1) and
            // lround(8.925).
            const int level = int(std::lround(presentedOpacity() * 255 / 2));
            if (level == m_breathLevel)
                return;
            m_breathLevel = level;
            Q_EMIT breathed();
        });
        m_breath->start();
    }
    Q_EMIT changed();
}

void BrainBreathingGlow::setFrameSize(const QSizeF& size, qreal devicePixelRatio)
{
    if (size == m_size && devicePixelRatio == m_devicePixelRatio)
        return;
    m_size = size;
    m_devicePixelRatio = devicePixelRatio;
    // Before configure() the size is only kept; that call then finds a null image and builds it.
    if (m_color.isValid())
        rebuild();
}

qreal BrainBreathingGlow::presentedOpacity() const
{
    if (!m_breath)
        return staticOpacity();
    const auto [from, to] = breathRange();
    return from + (to - from) * m_breath->currentValue();
}

void BrainBreathingGlow::rebuild()
{
    const QSize pixels = (m_size * m_devicePixelRatio).toSize();
    if (pixels.isEmpty() || m_silhouette.isNull()) {
        m_image = QImage();
        return;
    }
    // The margin has to hold the whole blur. With a shadow radius of 8 at a ratio of 2, each box
    // has radius 8 and three of them reach 24 pixels, inside the margin of 32.
    m_margin = 2 * shadowRadius();
    const int margin = int(std::ceil(m_margin * m_devicePixelRatio));
    const int width = pixels.width() + 2 * margin;
    const int height = pixels.height() + 2 * margin;
    const QImage fill = m_silhouette.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_ARGB32_Premultiplied);

    std::vector<int> alpha(std::size_t(width) * std::size_t(height), 0);
    for (int y = 0; y < fill.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(fill.constScanLine(y));
        for (int x = 0; x < fill.width(); ++x)
            alpha[std::size_t(y + margin) * width + x + margin] = qAlpha(row[x]);
    }
    blurAlpha(alpha, width, height, int(std::round(shadowRadius() * m_devicePixelRatio / 2)));

    m_image = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    const QRgb tint = m_color.rgb();
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(m_image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            int a = alpha[std::size_t(y) * width + x];
            const int inside = x >= margin && y >= margin && x < margin + fill.width() && y < margin + fill.height()
                ? qAlpha(reinterpret_cast<const QRgb*>(fill.constScanLine(y - margin))[x - margin])
                : 0;
            // The fill over its shadow, both in the tint.
            a = inside + a * (255 - inside) / 255;
            // The premultiplied format needs each channel scaled by the alpha. A fill of 100 over
            // a shadow of 80 gives a = 100 + 80 * 155 / 255 = 148.
            row[x] = qRgba(qRed(tint) * a / 255, qGreen(tint) * a / 255, qBlue(tint) * a / 255, a);
        }
    }
    // With the ratio set, the image is drawn in points, the unit in which paint() offsets it by
    // m_margin.
    m_image.setDevicePixelRatio(m_devicePixelRatio);
}

QRectF BrainBreathingGlow::paintedRect(const QRectF& frame) const
{
    return m_image.isNull() ? QRectF() : frame.adjusted(-m_margin, -m_margin, m_margin, m_margin);
}

void BrainBreathingGlow::paint(QPainter& painter, const QRectF& frame) const
{
    if (m_image.isNull())
        return;
    const qreal opacity = painter.opacity();
    // Multiplied into the painter's own opacity, so a fade set by the caller still holds; the old
    // value is put back after.
    painter.setOpacity(opacity * presentedOpacity());
    painter.drawImage(frame.topLeft() - QPointF(m_margin, m_margin), m_image);
    painter.setOpacity(opacity);
}

} // namespace mirovanti
