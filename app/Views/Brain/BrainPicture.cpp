/*
 * Paints the brain's regions as light added together in an off-screen image, then lays the seams
 * over it. Each setter stores its value and calls refresh(), which hands the whole state to every
 * region texture; the textures signal back when they need repainting. relayout() rebuilds what
 * depends on size and pixel ratio: texture frames, seam images and the off-screen image that
 * paintEvent() fills.
 */
#include "app/Views/Brain/BrainPicture.h"

#include "app/Brain/BrainColor.h"
#include "app/Brain/BrainResources.h"
#include "app/Views/Brain/BrainRegionTexture.h"
#include "app/Widgets/SoftwareComposition.h"
#include "app/Widgets/WorkingRing.h"

#include <QPaintEvent>
#include <QPainter>

namespace mirovanti {

namespace {

constexpr qreal seamOpacity = 0.7;
// On screen the seams stay about this wide, in points.
constexpr qreal seamPoints = 0.9;

} // namespace

BrainPicture::BrainPicture(std::shared_ptr<const BrainResources> resources, QWidget* parent)
    : QWidget(parent), m_resources(std::move(resources)), m_reduceMotion(reduceMotion())
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    for (const BrainRegion& region : m_resources->geometry().regions()) {
        auto* texture = new BrainRegionTexture(region, m_resources->texture(region.id()),
                                               m_resources->opaqueTexture(region.id()), this);
        connect(texture, &BrainRegionTexture::changed, this, qOverload<>(&QWidget::update));
        // A breath repaints just the glow's rectangle, while any other change repaints the whole
        // picture.
        connect(texture, &BrainRegionTexture::glowBreathed, this, [this, texture] { update(texture->glowRect()); });
        m_textures.push_back(texture);
        m_colors[region.kind] = brainColor(HarnessProvider::claude, region.kind);
    }
    // Seams share their index with m_textures; relayout() and paintEvent() rely on that.
    m_seams.resize(m_textures.size());
    refresh();
}

BrainPicture::~BrainPicture() = default;

// Null when no region has this kind.
BrainRegionTexture* BrainPicture::texture(ThreadKind kind) const
{
    for (BrainRegionTexture* texture : m_textures)
        if (texture->region().kind == kind)
            return texture;
    return nullptr;
}

void BrainPicture::setColor(ThreadKind kind, const QColor& color)
{
    m_colors[kind] = color;
    refresh();
}

void BrainPicture::setHovered(std::optional<ThreadKind> kind)
{
    m_hovered = kind;
    refresh();
}

void BrainPicture::setTicket(ThreadKind kind, int ticket)
{
    m_tickets[kind] = ticket;
    refresh();
}

void BrainPicture::setWindowActive(bool active)
{
    m_windowActive = active;
    refresh();
}

void BrainPicture::setReduceMotion(bool reduce)
{
    m_reduceMotion = reduce;
    refresh();
}

// Visibility is part of the state, so showing and hiding must call this too. While one kind is
// hovered it is targeted and all others are dimmed; with none hovered, neither flag is set.
void BrainPicture::refresh()
{
    // The glows' breath is decoration: where each of its steps would cost a
    // composite of the whole window in software (a web page on screen on a
    // machine without GPU help), the glows rest.
    const bool breathes = m_windowActive && isVisible() && !composesInSoftware(this);
    for (BrainRegionTexture* texture : m_textures) {
        const ThreadKind kind = texture->region().kind;
        const auto ticket = m_tickets.find(kind);
        texture->update({.color = m_colors[kind],
                         .targeted = m_hovered == kind,
                         .dimmed = m_hovered && *m_hovered != kind,
                         .ticket = ticket == m_tickets.end() ? 0 : ticket->second,
                         .active = breathes,
                         .reduceMotion = m_reduceMotion});
    }
}

void BrainPicture::relayout()
{
    const BrainTransform transform = layout().transform();
    const qreal ratio = devicePixelRatioF();
    // Converts the on-screen width into the picture's own units: at scale 0.5 a seam is asked for
    // at 1.8, which shrinks back to 0.9. The fallback avoids dividing by zero before there is a
    // size.
    const double pixels = transform.scale > 0 ? seamPoints / transform.scale : 2;
    for (std::size_t i = 0; i < m_textures.size(); ++i) {
        BrainRegionTexture* texture = m_textures[i];
        const QRectF frame = transform.toView(texture->region().visibleBounds);
        texture->setFrame(frame, transform.scale, ratio);
        const QSize framePixels = (frame.size() * ratio).toSize();
        // A null image marks a region with no pixels to cover, and paintEvent() skips it.
        if (framePixels.isEmpty()) {
            m_seams[i] = QImage();
            continue;
        }
        m_seams[i] = m_resources->seams()
                         .image(texture->region().id(), pixels)
                         .scaled(framePixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // The image holds device pixels; the ratio makes it draw at the frame's size. A 100 by 80
        // frame at ratio 2 has 200 by 160 pixels.
        m_seams[i].setDevicePixelRatio(ratio);
    }
    m_group = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    m_group.setDevicePixelRatio(ratio);
}

void BrainPicture::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void BrainPicture::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The ratio may differ from the one the images were made for, for instance on another screen.
    if (m_group.devicePixelRatio() != devicePixelRatioF())
        relayout();
    refresh();
}

void BrainPicture::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    refresh();
}

void BrainPicture::paintEvent(QPaintEvent* event)
{
    // Null while the widget has no area.
    if (m_group.isNull())
        return;
    {
        // The regions light each other, not the window behind them. Only the
        // asked part is made again: a breath asks for one glow's rectangle.
        QPainter group(&m_group);
        group.setClipRegion(event->region());
        // Source mode overwrites, so the old pixels really become transparent. With normal
        // blending a transparent fill would change nothing, and each repaint would add its light
        // to the last.
        group.setCompositionMode(QPainter::CompositionMode_Source);
        group.fillRect(rect(), Qt::transparent);
        group.setCompositionMode(QPainter::CompositionMode_Plus);
        for (const BrainRegionTexture* texture : m_textures)
            texture->paint(group);
    }
    // The block above has ended its painter on m_group, so the image is complete before it is
    // drawn.
    QPainter painter(this);
    painter.drawImage(0, 0, m_group);
    painter.setOpacity(seamOpacity);
    for (std::size_t i = 0; i < m_textures.size(); ++i)
        if (!m_seams[i].isNull())
            painter.drawImage(m_textures[i]->frame().topLeft(), m_seams[i]);
}

} // namespace mirovanti
