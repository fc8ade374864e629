/*
 * Paints a fixed-size square logo by scaling one of two bundled pixmaps into the widget's
 * rectangle.
 */
#include "Views/Brand.h"

#include <QPainter>
#include <QPixmap>

namespace mirovanti {

BrandMark::BrandMark(int size, QWidget* parent)
    : QWidget(parent)
    , m_size(size)
{
    setFixedSize(size, size);
    setAccessibleName(QStringLiteral("Mirovanti"));
}

void BrandMark::paintEvent(QPaintEvent*)
{
    // Both images load on the first paint and are then shared by every mark.
    static const QPixmap small(QStringLiteral(":/brand/logo-mark-small.png"));
    static const QPixmap large(QStringLiteral(":/brand/logo-mark.png"));
    // Size 32 still takes the small artwork; 33 takes the large.
    const QPixmap& image = m_size <= 32 ? small : large;
    if (image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(rect(), image);
}

} // namespace mirovanti
