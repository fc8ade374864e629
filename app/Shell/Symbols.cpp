/*
 * Maps a symbol name to a bundled SVG and hands it out as an icon or as a pixmap in one colour.
 * The pixmap path looks in the shared cache first, and only on a miss renders the drawing and
 * recolours it pixel by pixel.
 */
#include "Shell/Symbols.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

namespace mirovanti {

namespace {

QString symbolPath(const QString& sfName)
{
    return QStringLiteral(":/symbols/") + sfName + QStringLiteral(".svg");
}

} // namespace

QIcon symbolIcon(const QString& sfName)
{
    const QString path = symbolPath(sfName);
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

QPixmap symbolPixmap(const QString& sfName, qreal side, const QColor& color, qreal devicePixelRatio)
{
    // At least one pixel, since a zero-sized image is null and cannot be painted on; side 16 at
    // ratio 1.5 gives 24.
    const int pixels = qMax(1, qRound(side * devicePixelRatio));
    const QString key = QStringLiteral("symbol:%1:%2:%3").arg(sfName).arg(pixels).arg(color.rgba(), 0, 16);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(symbolPath(sfName));
    // A missing or broken drawing gives a null pixmap and is not cached, so the next call tries
    // again.
    if (!renderer.isValid())
        return {};
    QPainter painter(&image);
    renderer.render(&painter);
    // The drawings are black on clear, white for cut-outs: the black becomes
    // the colour and the white clear.
    painter.end();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = qAlpha(line[x]);
            // Opaque black has ink 255 and keeps its alpha, opaque white has ink 0 and vanishes.
            // An edge pixel of black at alpha 128 stays 128 under an opaque colour and becomes 64
            // under one of alpha 128.
            const int ink = alpha == 0 ? 0 : 255 - qGray(qUnpremultiply(line[x])) ;
            const int a = alpha * ink / 255 * color.alpha() / 255;
            line[x] = qPremultiply(qRgba(color.red(), color.green(), color.blue(), a));
        }
    }
    pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

} // namespace mirovanti
