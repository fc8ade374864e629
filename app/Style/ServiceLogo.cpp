/*
 * A fixed-size widget that resolves its colour at each paint from the slug and the current
 * palette, so a change of scheme needs no stored state. The colour comes from the catalogue's hex
 * value or, failing that, from a hash of the slug, and is then corrected for contrast. Painting
 * lays down the optional tile, then either the catalogue's mark recoloured with that tint or the
 * title's monogram.
 */
#include "app/Style/ServiceLogo.h"

#include "app/Style/AppFonts.h"
#include "app/Style/ServiceLogoCatalog.h"
#include "app/Style/SystemStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <algorithm>

namespace mirovanti {

ServiceLogo::ServiceLogo(const QString& slug, const QString& title, int size, Style style, QWidget* parent)
    : QWidget(parent)
    , m_slug(slug)
    , m_title(title)
    , m_size(size)
    , m_style(style)
{
    setFixedSize(size, size);
}

// Skips spaces and punctuation, so "1Password" gives "1P" and "Fly.io" gives "FL"; a title with a
// single usable character gives just that one.
QString ServiceLogo::monogram(const QString& title)
{
    QString letters;
    for (const QChar c : title) {
        if (!c.isLetterOrNumber())
            continue;
        letters += c;
        if (letters.size() == 2)
            break;
    }
    return letters.isEmpty() ? QStringLiteral("??") : letters.toUpper();
}

TintColor ServiceLogo::fallbackTint(const QString& slug)
{
    quint64 hash = 0xcbf29ce484222325ULL;
    for (const char byte : slug.toUtf8()) {
        hash ^= quint8(byte);
        // The unsigned product wraps modulo 2^64, as the hash requires. The result depends on
        // nothing but the slug, so a service keeps its tint between runs as long as the order and
        // number of the tints below stay the same.
        hash *= 0x100000001b3ULL;
    }
    constexpr TintColor tints[] = { TintColor::blue, TintColor::purple, TintColor::pink, TintColor::red,
        TintColor::orange, TintColor::yellow, TintColor::green, TintColor::teal, TintColor::gray };
    return tints[hash % std::size(tints)];
}

QColor ServiceLogo::color(const QString& slug, const QPalette& palette)
{
    double red = 0;
    double green = 0;
    double blue = 0;
    const auto row = ServiceLogoCatalog::entries().constFind(slug);
    bool parsed = false;
    if (row != ServiceLogoCatalog::entries().cend() && row->hex && !row->hex->isEmpty()) {
        // A value that is not hexadecimal leaves parsed false, and the fallback below then
        // replaces all three channels.
        const uint value = row->hex->toUInt(&parsed, 16);
        red = ((value >> 16) & 0xFF) / 255.0;
        green = ((value >> 8) & 0xFF) / 255.0;
        blue = (value & 0xFF) / 255.0;
    }
    if (!parsed) {
        const QColor fallback = systemColor(fallbackTint(slug), palette).toRgb();
        red = fallback.redF();
        green = fallback.greenF();
        blue = fallback.blueF();
    }
    // Tests the spread between channels rather than brightness: 181717 differs by 1/255 and counts
    // as grey, so it follows the text colour instead of vanishing on a dark window.
    if (std::max({ red, green, blue }) - std::min({ red, green, blue }) < 0.12)
        return labelColor(LabelLevel::primary, palette);
    const double luminance = 0.2126 * red + 0.7152 * green + 0.0722 * blue;
    const bool dark = colorScheme(palette) == ColorScheme::dark;
    if (dark && luminance < 0.42) {
        // Mixing in white by f brings the luminance to exactly 0.42, since the three weights sum
        // to 1. From 0.13, f is 0.29 / 0.87, a third of the way to white.
        const double f = (0.42 - luminance) / (1 - luminance);
        red += (1 - red) * f;
        green += (1 - green) * f;
        blue += (1 - blue) * f;
    } else if (!dark && luminance > 0.52) {
        // Scaling all channels alike keeps their proportions and lands the luminance on 0.52: from
        // 0.65, f is 0.8.
        const double f = 0.52 / luminance;
        red *= f;
        green *= f;
        blue *= f;
    }
    return QColor::fromRgbF(float(red), float(green), float(blue));
}

void ServiceLogo::setDesaturated(bool desaturated)
{
    m_desaturated = desaturated;
    update();
}

bool ServiceLogo::showsMark() const
{
    return ServiceLogoCatalog::image(m_slug) != nullptr;
}

void ServiceLogo::paintEvent(QPaintEvent*)
{
    const QColor tint = m_desaturated ? labelColor(LabelLevel::tertiary, palette()) : color(m_slug, palette());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square(rect());
    if (m_style == Style::tile) {
        QPainterPath tile;
        tile.addRoundedRect(square, cornerRadius(m_size), cornerRadius(m_size));
        painter.fillPath(tile, withOpacity(tint, colorScheme(palette()) == ColorScheme::dark ? 0.16 : 0.12));
    }
    if (QSvgRenderer* mark = ServiceLogoCatalog::image(m_slug)) {
        // A template: the mark's shape, filled with the logo's colour.
        QSizeF fitted = mark->defaultSize().toSizeF();
        const qreal side = markSide(m_size, m_style);
        fitted.scale(side, side, Qt::KeepAspectRatio);
        const qreal ratio = devicePixelRatioF();
        // Rendered in device pixels to stay sharp: a 36-point tile gives a mark side of 20, so 40
        // pixels at a ratio of 2.
        QImage image((fitted * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The inner scope ends this painter before the image is given its ratio and drawn.
            QPainter shape(&image);
            mark->render(&shape);
            shape.setCompositionMode(QPainter::CompositionMode_SourceIn);
            shape.fillRect(image.rect(), tint);
        }
        image.setDevicePixelRatio(ratio);
        const QRectF target(square.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, image);
        return;
    }
    painter.setFont(systemFont(m_size * 0.34, QFont::DemiBold));
    painter.setPen(tint);
    painter.drawText(square, Qt::AlignCenter, monogram(m_title));
}

} // namespace mirovanti
