/*
 * Rasterizes a packaged SVG at the screen's physical pixel size, then recolours it as a
 * single-colour stencil.
 */
#include "Views/SymbolImage.h"

#include "Views/Brain/AppResources.h"

#include <QIcon>
#include <QPainter>

namespace mirovanti {

QPixmap symbolPixmap(const QString& name, int pointSize, const QColor& color, qreal devicePixelRatio)
{
    const std::optional<QString> path = AppResources::path(name, QStringLiteral("svg"), QStringLiteral("symbols"));
    if (!path)
        return {};
    const int pixels = qRound(pointSize * devicePixelRatio);
    QPixmap pixmap = QIcon(*path).pixmap(QSize(pixels, pixels));
    QPainter painter(&pixmap);
    // SourceIn keeps the symbol's alpha and replaces its colours, so the fill shows only where the
    // SVG drew something.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), color);
    painter.end();
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

} // namespace mirovanti
