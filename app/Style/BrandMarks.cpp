/*
 * Loads the brand pictures from the packaged resources and paints them in two fixed-size widgets.
 * Each picture is read on first use and kept for the life of the program. The widgets hold no
 * picture themselves: they choose one at every paint, the mark by its size and the lockup by the
 * current scheme.
 */
#include "app/Style/BrandMarks.h"

#include "app/Style/AppPalette.h"
#include "app/Style/AppResources.h"

#include <QEvent>
#include <QPainter>
#include <cmath>

namespace mirovanti {

namespace {

QImage loadBrandImage(const QString& name)
{
    return AppResources::image(name, QStringLiteral("brand"));
}

// Stretched over the widget with smooth scaling, centred.
void drawBrandImage(QWidget& widget, const QImage& image)
{
    if (image.isNull())
        return;
    QPainter painter(&widget);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The image fills the whole rectangle without keeping its proportions, so the widget's own
    // size must have the right ones.
    painter.drawImage(widget.rect(), image);
}

} // namespace

const QImage& BrandImages::mark()
{
    static const QImage image = loadBrandImage(QStringLiteral("logo-mark"));
    return image;
}

const QImage& BrandImages::markSmall()
{
    static const QImage image = loadBrandImage(QStringLiteral("logo-mark-small"));
    return image;
}

const QImage& BrandImages::lockupDark()
{
    static const QImage image = loadBrandImage(QStringLiteral("logo-lockup-dark"));
    return image;
}

const QImage& BrandImages::lockupLight()
{
    static const QImage image = loadBrandImage(QStringLiteral("logo-lockup-light"));
    return image;
}

BrandMark::BrandMark(double size, QWidget* parent)
    : QWidget(parent)
    , m_size(size)
{
    setFixedSize(int(std::lround(size)), int(std::lround(size)));
    setAccessibleName(QStringLiteral("Mirovanti"));
}

const QImage& BrandMark::image() const
{
    // The test uses the size as given, not the rounded one: 32.4 makes a widget 32 wide but takes
    // the large mark.
    return m_size <= 32 ? BrandImages::markSmall() : BrandImages::mark();
}

void BrandMark::paintEvent(QPaintEvent*)
{
    drawBrandImage(*this, image());
}

BrandLockup::BrandLockup(double height, QWidget* parent)
    : QWidget(parent)
{
    // Width and height are rounded separately: a height of 28 gives 101.5, so the widget is 102 by
    // 28.
    setFixedSize(int(std::lround(height * aspectRatio)), int(std::lround(height)));
    setAccessibleName(QStringLiteral("Mirovanti"));
}

const QImage& BrandLockup::image() const
{
    return currentColorScheme() == ColorScheme::dark ? BrandImages::lockupDark() : BrandImages::lockupLight();
}

void BrandLockup::paintEvent(QPaintEvent*)
{
    drawBrandImage(*this, image());
}

void BrandLockup::changeEvent(QEvent* event)
{
    // The variant is picked while painting, so a repaint is enough to follow a change of scheme.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        update();
    QWidget::changeEvent(event);
}

} // namespace mirovanti
