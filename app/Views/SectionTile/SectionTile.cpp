/*
 * Chooses what stands for a section on its square tile and paints it. look() turns a section into
 * a plain Look value, and paintEvent draws from the Look stored in the widget without asking the
 * store or the icon cache. The constructor stores the first Look; later signals from the store and
 * the icons lead to refresh(), which swaps it and repaints if something visible changed. The tile
 * keeps references to both sources, so they must outlive it.
 */
#include "app/Views/SectionTile/SectionTile.h"

#include "app/Style/AppFonts.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/System/WebAppStore.h"
#include "app/Web/AppIcons.h"

#include <QPainter>
#include <QPainterPath>

namespace mirovanti {

// The first match wins: the section's own glyph, the web app's site icon, the app's monogram, then
// the symbol. Sizes are fractions of the tile: at size 50 the corner radius is 13, a glyph gets
// 30, a logo 34, a monogram 17 and a symbol 22.
SectionTile::Look SectionTile::look(const AppSection& section, qreal size, WebAppStore& store, AppIcons& icons)
{
    Look look;
    look.cornerRadius = size * 0.26;
    // An app section whose ID the store doesn't hold turns gray here and, without a glyph, ends at
    // the symbol.
    look.tint = section.kind == AppSection::Kind::app
        ? (store.app(section.appID) ? store.app(section.appID)->tint : TintColor::gray)
        : section.tint();
    if (const std::optional<QImage> glyph = section.glyph()) {
        look.content = Look::Content::glyph;
        look.contentSize = size * 0.6;
        look.image = *glyph;
        return look;
    }
    const std::optional<WebApp> app
        = section.kind == AppSection::Kind::app ? store.app(section.appID) : std::nullopt;
    if (app) {
        if (const std::optional<QImage> logo = icons.icon(app->address)) {
            look.content = Look::Content::logo;
            look.contentSize = size * 0.68;
            look.image = *logo;
            return look;
        }
        look.content = Look::Content::monogram;
        look.contentSize = size * 0.34;
        look.text = app->monogram();
        return look;
    }
    look.content = Look::Content::symbol;
    look.contentSize = size * 0.44;
    look.text = section.symbol();
    return look;
}

SectionTile::SectionTile(const AppSection& section, qreal size, QWidget* parent)
    : SectionTile(section, size, WebAppStore::shared(), AppIcons::shared(), parent)
{
}

SectionTile::SectionTile(const AppSection& section, qreal size, WebAppStore& store, AppIcons& icons, QWidget* parent)
    : QWidget(parent)
    , m_section(section)
    , m_size(size)
    , m_store(store)
    , m_icons(icons)
{
    // A fractional size is rounded up for the widget while painting keeps the exact value: 20.5 is
    // drawn inside 21 pixels.
    setFixedSize(qCeil(size), qCeil(size));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&icons, &AppIcons::iconsChanged, this, &SectionTile::refresh);
    connect(&store, &WebAppStore::changed, this, &SectionTile::refresh);
    m_look = look(m_section, m_size, m_store, m_icons);
}

void SectionTile::refresh()
{
    Look next = look(m_section, m_size, m_store, m_icons);
    // Corner radius and content size need no check: they follow from the content and the fixed
    // tile size. Images are compared by cache key, not by pixels, so an equal image under another
    // key costs just one extra repaint.
    if (next.content == m_look.content && next.text == m_look.text && next.tint == m_look.tint
        && next.image.cacheKey() == m_look.image.cacheKey())
        return;
    m_look = std::move(next);
    update();
}

void SectionTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF tile(0, 0, m_size, m_size);
    const QColor tint = systemColor(m_look.tint, palette());
    QColor ground;
    switch (m_look.content) {
    case Look::Content::glyph:
        ground = withOpacity(labelColor(LabelLevel::secondary, palette()), 0.08);
        break;
    case Look::Content::logo:
        ground = withOpacity(Qt::white, 0.9);
        break;
    case Look::Content::monogram:
    case Look::Content::symbol:
        ground = withOpacity(tint, 0.22);
        break;
    }
    QPainterPath shape;
    shape.addRoundedRect(tile, m_look.cornerRadius, m_look.cornerRadius);
    painter.fillPath(shape, ground);
    const qreal side = m_look.contentSize;
    switch (m_look.content) {
    case Look::Content::glyph:
    case Look::Content::logo: {
        // Fitted into the square, its own proportions kept.
        QSizeF fitted = QSizeF(m_look.image.size()).scaled(QSizeF(side, side), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(tile.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted),
            m_look.image);
        break;
    }
    case Look::Content::monogram:
        painter.setFont(systemFont(side, QFont::Bold));
        painter.setPen(tint);
        painter.drawText(tile, Qt::AlignCenter, m_look.text);
        break;
    case Look::Content::symbol: {
        const QPixmap symbol = symbolPixmap(m_look.text, tint, side, devicePixelRatioF());
        // The source is the whole pixmap in its own pixels, the target a square in logical units,
        // so a denser screen gets a sharper symbol, not a larger one.
        painter.drawPixmap(QRectF(tile.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), symbol,
            QRectF(symbol.rect()));
        break;
    }
    }
}

} // namespace mirovanti
