/*
 * Paints a small scene of a meeting as stacked pictures and moves two things in it, a dot and a
 * breathing orb. A timer calls stepFrame, which works out both from the clock and repaints a child
 * widget just where something moved. Card and child alike go through paintCard, which rebuilds the
 * cached layers when the size or pixel ratio changed, copies a ready-made orb square and lets
 * paintLayers stack the rest. The scene is drawn in the coordinates of a fixed stage, scaled down
 * and centred by stageScale and stageOrigin.
 */
#include "app/Views/Meet/MeetLobbyArt.h"
#include "app/Views/Meet/MeetTiles.h"

#include "app/Style/AppFonts.h"
#include "app/Style/AppPalette.h"
#include "app/Style/Brand.h"
#include "app/Style/ProviderChipLogo.h"
#include "app/Style/SystemStyle.h"
#include "app/Widgets/SoftwareComposition.h"
#include "app/Widgets/WorkingRing.h"

#include <QDateTime>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <QTimeZone>
#include <cmath>
#include <numbers>

namespace mirovanti {

namespace {

QColor rgb(double r, double g, double b) { return QColor::fromRgbF(float(r), float(g), float(b)); }
const QColor g950 = rgb(0.055, 0.06, 0.065);
const QColor g900 = rgb(0.085, 0.09, 0.095);
const QColor g800 = rgb(0.13, 0.14, 0.145);
const QColor g600 = rgb(0.24, 0.25, 0.26);
const QColor g500 = rgb(0.36, 0.38, 0.39);
const QColor g400 = rgb(0.52, 0.54, 0.56);
const QColor g300 = rgb(0.68, 0.70, 0.72);
const QColor g200 = rgb(0.80, 0.82, 0.83);
const QColor g100 = rgb(0.90, 0.91, 0.92);
const QColor g50 = rgb(0.96, 0.965, 0.97);
const QColor brand500(0x10, 0xB9, 0x81);
const QColor claude400 = rgb(0.88, 0.54, 0.42);

// A shape filled, then edged by a line of the width inside its outline.
void fillAndEdge(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill, const QColor& edge,
    qreal edgeWidth = 1)
{
    painter.setPen(Qt::NoPen);
    if (fill.isValid()) {
        painter.setBrush(fill);
        painter.drawRoundedRect(rect, radius, radius);
    }
    if (edge.isValid()) {
        // A pen straddles its path, so the path moves in by half the width: 1.5 wide means 0.75 in
        // on each side, with the radius cut by as much to keep the corners concentric.
        const qreal half = edgeWidth / 2;
        painter.setPen(QPen(edge, edgeWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(rect.adjusted(half, half, -half, -half), radius - half, radius - half);
    }
}

void capsule(QPainter& painter, const QRectF& rect, const QColor& fill)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(rect, rect.height() / 2, rect.height() / 2);
}

// The dot with its glow, and a pixel for the antialiased edge, on whole device pixels.
int dotSpriteSide(qreal stageScale, qreal ratio) { return 2 * int(std::ceil((7.5 * stageScale + 1) * ratio)); }

int graphemes(const QString& text)
{
    // Counts what a reader sees as characters, not UTF-16 units: "AB" stops at 1 and 2 and gives
    // 2; empty text gives 0.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

} // namespace

class MeetLobbyArt::Motion : public QWidget {
public:
    explicit Motion(MeetLobbyArt* art) : QWidget(art), m_art(art)
    {
        // Qt then paints nothing beneath this widget first, so paintCard has to cover the whole
        // dirty region with opaque pixels. That holds because the back layer is filled solid and
        // this widget stays clear of the rounded corners.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        // paintCard works in the parent's coordinates. With this widget at (0, 12), the painter
        // moves up by 12 and the dirty region down by 12.
        painter.translate(-pos());
        m_art->paintCard(painter, event->region().translated(pos()));
    }

private:
    MeetLobbyArt* m_art;
};

MeetLobbyArt::MeetLobbyArt(HarnessProvider provider, const QString& initials, bool forceReduceMotion, QWidget* parent)
    : QWidget(parent)
    , m_provider(provider)
    , m_initials(initials)
    , m_forceReduceMotion(forceReduceMotion)
    , m_motion(new Motion(this))
{
    setFixedHeight(height);
    setMinimumWidth(1);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QStringLiteral("You and the agent in a meeting, with a shared screen, notes and tasks"));
    // The dot's place and the orb's breath follow the clock; the timer only gives them their frames.
    m_frames.setInterval(1000 / framesPerSecond);
    connect(&m_frames, &QTimer::timeout, this, &MeetLobbyArt::stepFrame);
}

QPointF MeetLobbyArt::threadPoint(double t)
{
    // The cubic Bézier with the control points of paintBack's main path; the two must change
    // together or the dot leaves its line. At t = 0.5 it gives (1768 / 8, 1200 / 8) = (221, 150).
    const double u = 1 - t;
    return { 118 * u * u * u + 3 * 190 * u * u * t + 3 * 250 * u * t * t + 330 * t * t * t,
        150 * u * u * u + 3 * 90 * u * u * t + 3 * 210 * u * t * t + 150 * t * t * t };
}

// At 3.9 s the remainder is 1.3, so the dot is halfway; at 5.2 s it starts again from 0.
double MeetLobbyArt::dotProgress(double seconds) { return std::fmod(seconds, 2.6) / 2.6; }

double MeetLobbyArt::breathScale(double seconds)
{
    // Phase runs from 0 to 2 and is folded back at 1, so the breath goes out and in alike. At 0.6
    // s and 1.8 s the fold gives 0.5 and the scale 1.025; at 1.2 s it is 1.05.
    const double phase = std::fmod(seconds, 2.4) / 1.2;
    const double out = phase <= 1 ? phase : 2 - phase;
    return 1 + 0.05 * (1 - std::cos(std::numbers::pi * out)) / 2;
}

const QImage& MeetLobbyArt::orbImage()
{
    static const QImage image(QStringLiteral(":/resources/brand/voice-orb.png"));
    return image;
}

bool MeetLobbyArt::reducesMotion() const { return m_forceReduceMotion || reduceMotion(); }

qreal MeetLobbyArt::stageScale() const { return std::min(1.0, width() / stage.width()); }

QPointF MeetLobbyArt::stageOrigin() const
{
    const qreal s = stageScale();
    // At 260 wide the scale is 0.5 and the origin (130, 150) - (130, 75) = (0, 75), which centres
    // the shrunken stage in the fixed height.
    return QRectF(rect()).center() - QPointF(stage.width() / 2 * s, stage.height() / 2 * s);
}

QPoint MeetLobbyArt::dotCorner(double progress) const
{
    // Rounded to a whole device pixel so the sprite is copied without resampling. Its side is
    // even, so half of it is exact.
    const QPointF centre = (stageOrigin() + threadPoint(progress) * stageScale()) * m_ratio;
    const int half = dotSpriteSide(stageScale(), m_ratio) / 2;
    return QPoint(int(std::lround(centre.x())), int(std::lround(centre.y()))) - QPoint(half, half);
}

QRect MeetLobbyArt::dotRect(double progress) const
{
    const int side = dotSpriteSide(stageScale(), m_ratio);
    // At a fractional ratio the sprite's edges can fall between logical pixels; rounding outwards
    // keeps its whole area in the repaint.
    return QRectF(QPointF(dotCorner(progress)) / m_ratio, QSizeF(side, side) / m_ratio).toAlignedRect();
}

QRect MeetLobbyArt::orbRect() const
{
    const qreal s = stageScale();
    const QPointF centre = stageOrigin() + QPointF(250 + 55, 96 + 55) * s;
    // Sized for the largest breath plus one unit, whatever the breath is now, so the orb's frames
    // for one widget size share one rectangle. At full scale the reach is 58.75.
    const qreal reach = 55 * 1.05 * s + 1;
    return QRectF(centre - QPointF(reach, reach), centre + QPointF(reach, reach)).toAlignedRect();
}

void MeetLobbyArt::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The widget can come back in another window, so the filter moves along with it. The pointer
    // goes null by itself when the old window is deleted.
    if (m_watchedWindow != window()) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
    }
    followMotion();
}

void MeetLobbyArt::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    stopMotion();
}

bool MeetLobbyArt::eventFilter(QObject* object, QEvent* event)
{
    // A window is made anew when it starts or stops composing through OpenGL.
    if (object == m_watchedWindow
        && (event->type() == QEvent::WindowStateChange || event->type() == QEvent::WinIdChange))
        followMotion();
    return false;
}

// A minimised window still counts its widgets as visible; nothing of it is seen.
// The motion is decoration: where each of its frames would cost a composite of
// the whole window in software (a web page shown beside it on a machine without
// GPU help), more than a core at the display's rate, it stands still instead.
void MeetLobbyArt::followMotion()
{
    if (!isVisible() || reducesMotion() || (window()->windowState() & Qt::WindowMinimized)
        || composesInSoftware(this)) {
        stopMotion();
        return;
    }
    if (!m_frames.isActive())
        m_frames.start();
}

void MeetLobbyArt::stopMotion() { m_frames.stop(); }

int MeetLobbyArt::orbStep(double scale) const
{
    // Whole device pixels: at full scale and a ratio of 2 the orb goes from 220 at rest to 231 at
    // its largest.
    return int(std::lround(110 * stageScale() * scale * m_ratio));
}

int MeetLobbyArt::shownOrbStep() const
{
    // m_orbStep begins at 0 and after a resize may still belong to the old size; the clamp keeps
    // orbFrame's index within its list.
    return reducesMotion() ? orbStep(1.0) : std::clamp(m_orbStep, orbStep(1.0), orbStep(1.05));
}

// One paint a frame for the dot and the orb, painted at once: the toolkit's
// own cost of a frame, not the drawing, is most of the lobby's. Each is
// repainted when it has moved by a device pixel since its last frame.
void MeetLobbyArt::stepFrame()
{
    QRegion dirty;
    const double now = meetFrameTime();
    // Stored before the repaint, because paintCard reads it to place the dot.
    m_dotProgress = dotProgress(now);
    const QRect shown = dotRect(m_dotProgress);
    // Old and new place both need painting, or the dot would leave a copy of itself behind.
    if (shown != m_dotShown) {
        // One rectangle where the two overlap, as they do from frame to frame:
        // a plain rectangle is the painter's quickest clip.
        dirty = shown.intersects(m_dotShown) ? QRegion(shown | m_dotShown) : QRegion(shown) + m_dotShown;
        m_dotShown = shown;
    }
    m_orbScale = breathScale(now);
    // The scale moves on continuously, but the drawn width changes in whole pixels; only a new
    // width costs a repaint.
    const int step = orbStep(m_orbScale);
    if (step != m_orbStep) {
        m_orbStep = step;
        dirty += orbRect();
    }
    if (!dirty.isEmpty())
        m_motion->repaint(dirty.translated(-m_motion->pos()));
}

QPixmap MeetLobbyArt::makeLayer(const std::function<void(QPainter&)>& paintStagePart, bool background)
{
    const qreal ratio = devicePixelRatioF();
    QPixmap layer(size() * ratio);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    QPainter painter(&layer);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect());
    QPainterPath outline;
    outline.addRoundedRect(card, 12, 12);
    painter.setClipPath(outline);
    if (background) {
        painter.fillRect(card, g950);
        QRadialGradient glow(QPointF(card.width() * 0.62, card.height() * 0.45), 240);
        glow.setColorAt(0, withOpacity(Brand::accent, 0.16));
        glow.setColorAt(1, Qt::transparent);
        painter.fillRect(card, glow);
    }
    const qreal s = stageScale();
    // From here the painter works in stage units: at 260 wide, stage point (118, 150) lands on
    // (59, 150).
    painter.translate(stageOrigin());
    painter.scale(s, s);
    paintStagePart(painter);
    return layer;
}

void MeetLobbyArt::makeLayers()
{
    // Set first: the orb picture, the sprite's side and the orb steps below are worked out from
    // it.
    m_ratio = devicePixelRatioF();
    m_back = makeLayer([this](QPainter& painter) { paintBack(painter); }, true);
    m_front = makeLayer([this](QPainter& painter) { paintFront(painter); }, false);
    m_top = makeLayer([this](QPainter& painter) { paintChip(painter); }, false);
    {
        QPainter painter(&m_top);
        painter.setRenderHint(QPainter::Antialiasing);
        // The card's own edge follows the widget and not the stage, so it needs this second
        // painter without the stage's transform.
        fillAndEdge(painter, QRectF(rect()), 12, QColor(), withOpacity(Qt::white, 0.07));
    }
    // Made at the breath's largest, so a breath only ever shrinks it a little.
    m_orb = MeetOrb::image(110 * 1.05 * stageScale(), true, orbImage(), m_ratio);

    const int side = dotSpriteSide(stageScale(), m_ratio);
    m_dotSprite = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
    m_dotSprite.setDevicePixelRatio(m_ratio);
    m_dotSprite.fill(Qt::transparent);
    QPainter dot(&m_dotSprite);
    dot.setRenderHint(QPainter::Antialiasing);
    // Integer half of an even side, so the dot's centre lies on a whole device pixel, as dotCorner
    // expects.
    dot.translate(side / 2 / m_ratio, side / 2 / m_ratio);
    dot.scale(stageScale(), stageScale());
    paintDot(dot);

    // Null slots, one for each width the breath can take, so pictures of the old size are dropped.
    // With 220 to 231 that is 12 slots, filled by orbFrame on first use.
    m_orbFrames.assign(size_t(orbStep(1.05) - orbStep(1.0) + 1), QImage());
}

const QImage& MeetLobbyArt::orbFrame()
{
    QImage& frame = m_orbFrames[size_t(shownOrbStep() - orbStep(1.0))];
    if (frame.isNull()) {
        // Opaque, so a frame copies it rather than blending it.
        const QRect orb = orbRect();
        frame = QImage(orb.size() * m_ratio, QImage::Format_RGB32);
        frame.setDevicePixelRatio(m_ratio);
        frame.fill(g950);
        QPainter painter(&frame);
        painter.translate(-orb.topLeft());
        // Without the dot, since this picture is kept and used again when the dot is elsewhere.
        paintLayers(painter, orb, false);
    }
    return frame;
}

void MeetLobbyArt::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Clear of the corners' radius above and below.
    m_motion->setGeometry(0, 12, width(), std::max(0, QWidget::height() - 24));
}

void MeetLobbyArt::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    paintCard(painter, event->region());
}

// A frame repaints the dot's rectangles and the orb's, each from pictures made
// before: the orb's whole square from one, where the dot is not.
void MeetLobbyArt::paintCard(QPainter& painter, const QRegion& dirty)
{
    // The first paint finds a null layer and so makes them all. The size is rounded as in
    // makeLayer, so it also matches at fractional ratios.
    if (m_back.size() != size() * devicePixelRatioF() || m_back.devicePixelRatio() != devicePixelRatioF())
        makeLayers();
    QRegion layered = dirty;
    const QRect orb = orbRect();
    if (dirty.intersects(orb)) {
        painter.drawImage(orb.topLeft(), orbFrame());
        layered -= orb;
        // The copied square has no dot, so where the dot overlaps it the layers are drawn again on
        // top. A dot wholly outside the square leaves its own rectangle untouched in `layered`.
        if (!reducesMotion())
            layered += dirty & (orb & dotRect(m_dotProgress));
    }
    if (layered.isEmpty())
        return;
    // The bounding rectangle can take in parts of the orb's square just copied; the clip keeps
    // them from being drawn twice. Where nothing was taken out, the paint event's own clip is
    // enough.
    if (layered != dirty)
        painter.setClipRegion(layered, Qt::IntersectClip);
    paintLayers(painter, layered.boundingRect(), true);
}

void MeetLobbyArt::paintLayers(QPainter& painter, const QRect& bounds, bool withDot)
{
    // Only the part of each layer that shows.
    const QRectF source(QPointF(bounds.topLeft()) * m_ratio, QSizeF(bounds.size()) * m_ratio);
    painter.drawPixmap(bounds, m_back, source);
    // Drawn before the front layer, so the dot slides out from under the person at (118, 150) and
    // in behind the shared screen at (330, 150).
    if (withDot && !reducesMotion() && bounds.intersects(dotRect(m_dotProgress)))
        painter.drawImage(QPointF(dotCorner(m_dotProgress)) / m_ratio, m_dotSprite);
    painter.drawPixmap(bounds, m_front, source);
    if (bounds.intersects(orbRect())) {
        const qreal side = shownOrbStep() / m_ratio;
        const QPointF centre = stageOrigin() + QPointF(250 + 55, 96 + 55) * stageScale();
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Keeps the lighter of the orb and what is already there, channel by channel, so the
        // layers beneath have to be drawn first.
        painter.setCompositionMode(QPainter::CompositionMode_Lighten);
        painter.drawImage(QRectF(centre - QPointF(side / 2, side / 2), QSizeF(side, side)), m_orb);
        painter.restore();
    }
    painter.drawPixmap(bounds, m_top, source);
}

// At the stage's origin, for the sprite.
void MeetLobbyArt::paintDot(QPainter& painter)
{
    const QPointF dot(0, 0);
    // The halo's radius is 7.5 and its fade starts at 0.45 of it, 3.375, just under the rim of the
    // 3.5 dot painted on top.
    QRadialGradient halo(dot, 3.5 + 4);
    halo.setColorAt(0.45, withOpacity(Brand::accent, 0.8));
    halo.setColorAt(1, Qt::transparent);
    painter.setPen(Qt::NoPen);
    painter.setBrush(halo);
    painter.drawEllipse(dot, 7.5, 7.5);
    painter.setBrush(Brand::accentSoft);
    painter.drawEllipse(dot, 3.5, 3.5);
}

void MeetLobbyArt::paintBack(QPainter& painter)
{
    // Threads.
    QLinearGradient threadPaint(QPointF(118, 150), QPointF(330, 150));
    threadPaint.setColorAt(0, withOpacity(g300, 0.5));
    threadPaint.setColorAt(1, Brand::accent);
    QPainterPath main(QPointF(118, 150));
    main.cubicTo(QPointF(190, 90), QPointF(250, 210), QPointF(330, 150));
    QPainterPath second(QPointF(118, 158));
    second.cubicTo(QPointF(190, 110), QPointF(250, 230), QPointF(330, 158));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QBrush(threadPaint), 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.drawPath(main);
    painter.setOpacity(0.5);
    painter.setPen(QPen(QBrush(threadPaint), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.drawPath(second);
    painter.setOpacity(1);
}

void MeetLobbyArt::paintFront(QPainter& painter)
{
    // The person.
    const QRectF person(56, 116, 68, 68);
    painter.setPen(Qt::NoPen);
    painter.setBrush(g800);
    painter.drawEllipse(person);
    painter.setPen(QPen(g600, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(person.adjusted(0.5, 0.5, -0.5, -0.5));
    // Two initials take 17; the longer fallback "You" has three graphemes and takes 14.
    painter.setFont(systemFont(graphemes(m_initials) <= 2 ? 17 : 14, QFont::DemiBold));
    painter.setPen(g100);
    painter.drawText(person, Qt::AlignCenter, m_initials);

    // The shared screen.
    painter.save();
    painter.translate(300, 34);
    const QRectF window(0, 0, 190, 118);
    fillAndEdge(painter, window, 10, g800, withOpacity(Brand::accent, 0.45));
    painter.setPen(Qt::NoPen);
    painter.setBrush(g500);
    painter.drawEllipse(QRectF(9.5, 8.5, 5, 5));
    painter.drawEllipse(QRectF(17.5, 8.5, 5, 5));
    capsule(painter, QRectF(30, 6, 150, 10), g900);
    capsule(painter, QRectF(36, 9.5, 60, 3), g500);
    fillAndEdge(painter, QRectF(6, 22, 178, 90), 5, g100, QColor());
    capsule(painter, QRectF(60, 34, 70, 6), g400);
    fillAndEdge(painter, QRectF(50, 48, 90, 10), 3, g50, g300);
    fillAndEdge(painter, QRectF(50, 63, 90, 10), 3, g50, g300);
    fillAndEdge(painter, QRectF(50, 80, 90, 12), 4, brand500, QColor());
    // A ring round the green button, 5 out at the sides and 4 above and below; the tip of the
    // pointer drawn next lies inside it at (140, 90).
    fillAndEdge(painter, QRectF(45, 76, 100, 20), 6, QColor(), claude400, 1.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(claude400);
    painter.drawPolygon(QPolygonF({ QPointF(140, 90), QPointF(149, 114), QPointF(152.8, 104.2), QPointF(162.6, 100.4) }));
    painter.restore();

    // Note card and task card.
    fillAndEdge(painter, QRectF(330, 190, 150, 34), 8, g800, g600);
    capsule(painter, QRectF(342, 201, 80, 4), g400);
    capsule(painter, QRectF(342, 210, 56, 4), g600);
    fillAndEdge(painter, QRectF(350, 234, 150, 34), 8, g800, g600);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Brand::accent);
    painter.drawEllipse(QRectF(362, 245, 12, 12));
    painter.setPen(QPen(Brand::onAccent, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(QPolygonF({ QPointF(365, 251), QPointF(367, 253), QPointF(371, 249) }));
    capsule(painter, QRectF(382, 249, 90, 4), g400);

}

// Engine chip: the mark and "Gemini Live" on a dark capsule.
void MeetLobbyArt::paintChip(QPainter& painter)
{
    const QFont font = systemFont(11);
    painter.setFont(font);
    const QString label = QStringLiteral("Gemini Live");
    const qreal textWidth = QFontMetricsF(font).horizontalAdvance(label);
    const qreal textHeight = QFontMetricsF(font).height();
    const qreal rowHeight = std::max<qreal>(13, textHeight);
    const QRectF chip(262, 214, 5 + 13 + 5 + textWidth + 8, rowHeight + 4);
    capsule(painter, chip, withOpacity(g900, 0.9));
    fillAndEdge(painter, chip, chip.height() / 2, QColor(), withOpacity(Qt::white, 0.1));
    // The mark is 11 square in a slot 13 wide, hence the 1 on the left. The dark palette is fixed
    // because the card is dark in either appearance.
    ProviderChipLogo::paint(painter, QRectF(chip.left() + 5 + 1, chip.center().y() - 5.5, 11, 11), m_provider,
        appPalette(ColorScheme::dark));
    painter.setPen(g200);
    painter.drawText(QRectF(chip.left() + 5 + 13 + 5, chip.top(), textWidth + 1, chip.height()),
        Qt::AlignVCenter | Qt::AlignLeft, label);
}

} // namespace mirovanti
