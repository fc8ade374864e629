/*
 * Turns symbol names into resource paths and renders them as tinted pixmaps. The label and the
 * widget both draw through symbolPixmap, which shares its results in Qt's global pixmap cache;
 * symbolIcon bypasses that and hands the SVG to QIcon untinted. The label takes its pixmap once,
 * at creation, whereas the widget asks for it again at each paint and so follows changes of name,
 * tint, palette and pixel ratio.
 */
#include "app/Style/Symbols.h"

#include "app/Style/AppPalette.h"
#include "app/Style/SystemStyle.h"

#include <QFileInfo>
#include <QHash>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

namespace mirovanti {

namespace {

QString symbolResource(const QString& name) { return QStringLiteral(":/symbols/") + name + QStringLiteral(".svg"); }

} // namespace

bool hasSymbol(const QString& name) { return QFile::exists(symbolResource(name)); }

QIcon symbolIcon(const QString& name)
{
    if (hasSymbol(name))
        return QIcon(symbolResource(name));
    qWarning("no symbol image for %s", qPrintable(name));
    return {};
}

QLabel* symbolLabel(const QString& name, const QColor& color, qreal size, QWidget* parent, int room)
{
    auto* label = new QLabel(parent);
    label->setPixmap(symbolPixmap(name, color, size, parent ? parent->devicePixelRatioF() : qApp->devicePixelRatio()));
    // The fraction of the size is dropped before the room is added: 13.5 with room 2 gives a
    // 15-point label.
    label->setFixedSize(int(size) + room, int(size) + room);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QPixmap symbolPixmap(const QString& name, const QColor& color, qreal size, qreal devicePixelRatio)
{
    // The key must name everything that changes the pixels, or one variant would be served for
    // another. The colour goes in with its alpha.
    const QString key = QStringLiteral("symbol:%1:%2:%3:%4").arg(name).arg(color.rgba()).arg(size).arg(devicePixelRatio);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    QSvgRenderer renderer(symbolResource(name));
    // Failures return before the insert, so no null pixmap is cached for a bad name or size.
    if (!renderer.isValid() || size <= 0)
        return {};
    // A 16-point symbol at a ratio of 1.5 is rendered 24 pixels wide; setting the ratio on the
    // pixmap below makes it draw at 16 points again.
    const int pixels = qRound(size * devicePixelRatio);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, pixels, pixels));
        // The artwork's own colour is only a mask: the symbol takes the tint.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

SymbolView::SymbolView(const QString& name, int size, QWidget* parent)
    : QWidget(parent)
    , m_name(name)
    , m_size(size)
{
    setFixedSize(size, size);
    // Clicks pass through to the widget underneath, so a symbol placed on a button does not block
    // it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SymbolView::setName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    update();
}

void SymbolView::setTint(const std::optional<QColor>& tint)
{
    m_tint = tint;
    update();
}

void SymbolView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor color = m_tint.value_or(labelColor(LabelLevel::secondary, palette()));
    painter.drawPixmap(0, 0, symbolPixmap(m_name, color, m_size, devicePixelRatioF()));
}

} // namespace mirovanti
