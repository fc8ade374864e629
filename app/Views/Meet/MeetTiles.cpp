/*
 * Paints the two participant tiles of a meeting and the glowing orb in the agent's tile. Animation
 * keeps no running state: MeetTileMotion turns a time in seconds into bar heights, a pulse or an
 * angle, look() gathers these for the session's current state, and paintEvent draws the result.
 * The timer merely requests repaints, and runs while the agent tile is visible, motion is allowed
 * and the agent speaks or works. Both tiles paint their ground first, which sets a rounded clip,
 * and their border last, which lifts it.
 */
#include "app/Views/Meet/MeetTiles.h"

#include "app/Meet/MeetSession.h"
#include "app/Style/AppFonts.h"
#include "app/Style/AppPalette.h"
#include "app/Style/Brand.h"
#include "app/Style/ProviderChipLogo.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/Meet/MeetLobbyArt.h"
#include "app/Views/Meet/MeetLobbyView.h"
#include "app/Views/Meet/MeetPalette.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numbers>

namespace mirovanti {

namespace {

constexpr QSize tileSize {200, 112};

// Both tiles: the stage's ground, clipped to a rounded rectangle, under their content.
void paintTileGround(QPainter& painter, const QRectF& box)
{
    QPainterPath shape;
    shape.addRoundedRect(box, 12, 12);
    // The clip stays on after this returns, so what the tile draws next is cut at the rounded
    // corners until paintTileBorder.
    painter.setClipPath(shape);
    painter.fillRect(box, MeetPalette::stage);
}

void paintTileBorder(QPainter& painter, const QRectF& box)
{
    // The border is drawn unclipped, or the clip's edge would eat into its line. Half a point of
    // inset takes the radius from 12 to 11.5, so both curves stay parallel.
    painter.setClipping(false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withOpacity(Qt::white, 0.08), 1));
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 11.5, 11.5);
}

// The name chip's capsule at the bottom-left corner, for content `width` wide.
QRectF paintNameChip(QPainter& painter, const QRectF& box, qreal leading, qreal width, qreal trailing)
{
    // At least 11 high for the icon, plus 2 above and below. A font 13 high gives 17, so in a box
    // 112 high the chip runs from 87 to 104.
    const qreal height = std::max<qreal>(QFontMetricsF(systemFont(11)).height(), 11) + 4;
    const QRectF chip(box.left() + 8, box.bottom() - 8 - height, leading + width + trailing, height);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(MeetPalette::g900, 0.9));
    painter.drawRoundedRect(chip, height / 2, height / 2);
    return chip;
}

} // namespace

// Seconds since the start of 2001 in UTC, with milliseconds as the fraction. Since frames are
// computed from this clock, a late or missed timer tick skips ahead and does not slow the motion.
double meetFrameTime(const QDateTime& now)
{
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return double(reference.msecsTo(now)) / 1000.0;
}

// ---- Orb ----------------------------------------------------------------------------------------

MeetOrb::MeetOrb(qreal size, bool soft, QWidget* parent) : QWidget(parent), m_soft(soft)
{
    setFixedSize(int(size), int(size));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QImage MeetOrb::image(qreal size, bool soft, const QImage& picture, qreal devicePixelRatio)
{
    // Rounds up so that a fractional scale still covers the whole orb: 66 points at 1.25 are 82.5,
    // so 83 pixels. With the ratio set on the image, the drawing below stays in points.
    const int pixels = int(std::ceil(size * devicePixelRatio));
    QImage orb(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    orb.setDevicePixelRatio(devicePixelRatio);
    orb.fill(Qt::transparent);
    QPainter layer(&orb);
    layer.setRenderHint(QPainter::Antialiasing);
    layer.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF square(0, 0, size, size);
    const QPointF centre = square.center();
    QPainterPath circle;
    circle.addEllipse(square);
    layer.setClipPath(circle);
    if (!picture.isNull()) {
        // Filling the square, the longer side cut.
        const QSizeF fitted = QSizeF(picture.size()).scaled(square.size(), Qt::KeepAspectRatioByExpanding);
        // A picture of 200 by 100 in a square of 66 is scaled to 132 by 66 and centred, which cuts
        // 33 from either side.
        layer.drawImage(QRectF(centre - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), picture);
    } else {
        QRadialGradient fill(centre, size / 2);
        fill.setColorAt(0, Brand::accentSoft);
        fill.setColorAt(0.5, withOpacity(Brand::accent, 0.3));
        fill.setColorAt(1, Qt::transparent);
        layer.fillRect(square, fill);
    }
    QRadialGradient mask(centre, size / 2);
    mask.setColorAt(0, Qt::black);
    mask.setColorAt(soft ? 0.74 : 0.92, Qt::black);
    mask.setColorAt(1, Qt::transparent);
    // DestinationIn keeps what is already drawn, multiplied by the mask's alpha, so the mask has
    // to come last. At size 66 the radius is 33: the edge starts to fade at about 30.4, or at
    // about 24.4 when soft.
    layer.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    layer.fillRect(square, mask);
    return orb;
}

void MeetOrb::paint(QPainter& painter, const QRectF& square, bool soft, const QImage& picture)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    painter.save();
    // Lighten keeps the brighter value per channel, so dark parts of the picture sink into the
    // dark ground instead of covering it.
    painter.setCompositionMode(QPainter::CompositionMode_Lighten);
    // The image is made anew on each call, at the scale of the device being painted on. It uses
    // the width alone, so the rectangle has to be square.
    painter.drawImage(square, image(square.width(), soft, picture, ratio));
    painter.restore();
}

void MeetOrb::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_soft, MeetLobbyArt::orbImage());
}

// ---- Motion -------------------------------------------------------------------------------------

double MeetTileMotion::barHeight(double t, int index)
{
    // Swings between 4 and 12 with a period of 1.4 s, each bar 0.12 s behind the one before. At t
    // = 0.35 bar 0 is at its peak of 12, while bar 2 is at about 9.9.
    return 4 + 8 * (std::sin(std::numbers::pi * (t - 0.12 * index) / 0.7) + 1) / 2;
}

MeetTileMotion::Pulse MeetTileMotion::pulse(double t)
{
    const double phase = std::fmod(t, 1.4) / 1.4;
    // Grows by 22 % while fading out, then starts over every 1.4 s. At t = 0.7 the phase is 0.5,
    // so the diameter is 73.26 and the opacity 0.35.
    return {66 * (1 + 0.22 * phase), 0.7 * (1 - phase)};
}

double MeetTileMotion::workingAngle(double t)
{
    // One turn in 1.2 s, in degrees: 0.3 s gives 90.
    return 360 * std::fmod(t, 1.2) / 1.2;
}

// ---- Agent tile ---------------------------------------------------------------------------------

MeetAgentTile::MeetAgentTile(MeetSession& session, bool reduceMotion, QWidget* parent)
    : QWidget(parent), m_session(&session), m_reduceMotion(reduceMotion)
{
    setFixedSize(tileSize);
    setAccessibleName(QStringLiteral("Gemini Live"));
    m_frames.setInterval(16);
    connect(&m_frames, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    connect(&session, &MeetSession::agentSpeakingChanged, this, &MeetAgentTile::refresh);
    connect(&session, &MeetSession::agentWorkingChanged, this, &MeetAgentTile::refresh);
    refresh();
}

MeetAgentTile::State MeetAgentTile::state(bool speaking, bool working)
{
    // Speaking wins when both flags are set.
    if (speaking)
        return State::speaking;
    return working ? State::working : State::listening;
}

QString MeetAgentTile::stateText(State state)
{
    switch (state) {
    case State::speaking: return QStringLiteral("speaking");
    case State::working: return QStringLiteral("working");
    case State::listening: return QStringLiteral("listening");
    }
    return {};
}

MeetAgentTile::State MeetAgentTile::state() const
{
    // Without a session the tile falls back to listening, which needs no animation.
    return m_session ? state(m_session->agentSpeaking(), m_session->agentWorking()) : State::listening;
}

// Depends on the given time, the session's state and the motion setting alone. Under reduced
// motion the state still shows: the bars stand at a fixed height and the turning arc becomes a
// dashed ring.
MeetAgentTile::Look MeetAgentTile::look(double t) const
{
    Look look;
    look.state = state();
    if (look.state == State::speaking) {
        look.accentRing = true;
        if (!m_reduceMotion)
            look.pulse = MeetTileMotion::pulse(t);
        std::array<double, 3> bars {};
        for (int index = 0; index < 3; ++index)
            bars[size_t(index)] = m_reduceMotion ? MeetTileMotion::stillBarHeight : MeetTileMotion::barHeight(t, index);
        look.bars = bars;
    } else if (look.state == State::working) {
        look.ring = m_reduceMotion ? Ring::dashed : Ring::arc;
        look.ringAngle = m_reduceMotion ? 0 : MeetTileMotion::workingAngle(t);
    }
    return look;
}

void MeetAgentTile::refresh()
{
    setAccessibleDescription(stateText(state()));
    const bool moving = isVisible() && !m_reduceMotion && state() != State::listening;
    // An active timer is left alone, since starting it again would reset its interval.
    if (moving && !m_frames.isActive())
        m_frames.start();
    else if (!moving)
        m_frames.stop();
    update();
}

void MeetAgentTile::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // State changes while hidden do not start the timer, so it is decided again here, where
    // isVisible is already true.
    refresh();
}

void MeetAgentTile::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_frames.stop();
}

void MeetAgentTile::paintEvent(QPaintEvent*)
{
    // Taken once, so that all parts of the frame show the same state and moment.
    const Look shown = look(meetFrameTime());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    paintTileGround(painter, box);

    const QPointF centre = box.center();
    const QRectF orb(centre - QPointF(33, 33), QSizeF(66, 66));
    painter.setBrush(Qt::NoBrush);
    if (shown.pulse) {
        const double scale = shown.pulse->diameter / 66;
        painter.save();
        // Scales about the orb's centre rather than the widget's corner. The pen grows along: at a
        // scale of 1.11 the line of 2 becomes 2.22.
        painter.translate(centre);
        painter.scale(scale, scale);
        painter.translate(-centre);
        painter.setOpacity(shown.pulse->opacity);
        painter.setPen(QPen(Brand::accent, 2));
        painter.drawEllipse(orb.adjusted(1, 1, -1, -1));
        painter.restore();
    }
    if (shown.accentRing) {
        painter.setPen(QPen(Brand::accent, 2));
        // Inset by half the pen's width, so the line's outer edge meets the orb's 66-point circle.
        painter.drawEllipse(orb.adjusted(1, 1, -1, -1));
    }
    MeetOrb::paint(painter, orb, false, MeetLobbyArt::orbImage());
    const QRectF ring(centre - QPointF(38, 38), QSizeF(76, 76));
    if (shown.ring == Ring::dashed) {
        QPen dashes(withOpacity(MeetPalette::g400, 0.6), 1.5);
        // In units of the line's width: 3-point dashes, 4-point gaps.
        dashes.setDashPattern({3 / 1.5, 4 / 1.5});
        painter.setPen(dashes);
        painter.drawEllipse(ring.adjusted(0.75, 0.75, -0.75, -0.75));
    } else if (shown.ring == Ring::arc) {
        painter.setPen(QPen(withOpacity(Brand::accent, 0.8), 1.5, Qt::SolidLine, Qt::RoundCap));
        // Qt turns counter-clockwise: both angles go negative.
        painter.drawArc(ring, int(-shown.ringAngle * 16), int(-0.28 * 360 * 16));
    }

    // The name chip: the engine's mark and "Gemini Live".
    const QFont font = systemFont(11);
    const QString name = QStringLiteral("Gemini Live");
    const qreal textWidth = QFontMetricsF(font).horizontalAdvance(name);
    const QRectF chip = paintNameChip(painter, box, 6, 11 + 5 + textWidth, 8);
    // The dark scheme is fixed because the tile's ground is dark in either appearance.
    ProviderChipLogo::paint(painter, QRectF(chip.left() + 6, chip.center().y() - 5.5, 11, 11), HarnessProvider::gemini,
        appPalette(ColorScheme::dark));
    painter.setFont(font);
    painter.setPen(MeetPalette::g100);
    painter.drawText(QRectF(chip.left() + 6 + 11 + 5, chip.top(), textWidth + 1, chip.height()),
        Qt::AlignLeft | Qt::AlignVCenter, name);

    // The top-right corner: the bars, bottom-aligned in 16, or "working".
    if (shown.bars) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Brand::accent);
        const qreal bottom = box.top() + 8 + 16;
        // Three bars of 3 with two gaps of 2 are 13 wide. In a tile 200 wide they start at 179,
        // 184 and 189 and end 8 short of the edge; a bar 12 high reaches from 24 up to 12.
        qreal x = box.right() - 8 - 13;
        for (const double height : *shown.bars) {
            painter.drawRoundedRect(QRectF(x, bottom - height, 3, height), 1.5, 1.5);
            x += 5;
        }
    } else if (shown.state == State::working) {
        const QFont small = systemFont(10.5, QFont::Medium);
        painter.setFont(small);
        painter.setPen(MeetPalette::g400);
        const QString word = QStringLiteral("working");
        const QFontMetricsF metrics(small);
        painter.drawText(QRectF(box.right() - 8 - metrics.horizontalAdvance(word) - 1, box.top() + 8,
                             metrics.horizontalAdvance(word) + 1, metrics.height()),
            Qt::AlignRight | Qt::AlignTop, word);
    }
    paintTileBorder(painter, box);
}

// ---- The person's tile --------------------------------------------------------------------------

MeetYouTile::MeetYouTile(bool micOn, QWidget* parent) : MeetYouTile(micOn, MeetLobbyView::fullUserName(), parent) { }

MeetYouTile::MeetYouTile(bool micOn, const QString& fullName, QWidget* parent)
    : QWidget(parent), m_micOn(!micOn), m_initials(MeetLobbyView::initials(fullName))
{
    setFixedSize(tileSize);
    setMicOn(micOn);
}

void MeetYouTile::setMicOn(bool on)
{
    if (on == m_micOn)
        return;
    m_micOn = on;
    setAccessibleName(on ? QStringLiteral("You") : QStringLiteral("You, muted"));
    update();
}

void MeetYouTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    paintTileGround(painter, box);

    const QRectF disc(box.center() - QPointF(28, 28), QSizeF(56, 56));
    painter.setPen(Qt::NoPen);
    painter.setBrush(MeetPalette::g600);
    painter.drawEllipse(disc);
    painter.setFont(systemFont(18, QFont::DemiBold));
    painter.setPen(MeetPalette::g50);
    painter.drawText(disc, Qt::AlignCenter, m_initials);

    const QFont font = systemFont(11);
    const QString you = QStringLiteral("You");
    const qreal textWidth = QFontMetricsF(font).horizontalAdvance(you);
    // Room for the muted symbol, 10 wide with a gap of 4. It widens the chip and shifts the text
    // by the same amount; with the microphone on both are 0.
    const qreal mark = m_micOn ? 0 : 10 + 4;
    const QRectF chip = paintNameChip(painter, box, 8, mark + textWidth, 8);
    if (!m_micOn)
        painter.drawPixmap(QPointF(chip.left() + 8, chip.center().y() - 5),
            symbolPixmap(QStringLiteral("mic.slash.fill"), systemColor(TintColor::red, palette()),
                10, devicePixelRatioF()));
    painter.setFont(font);
    painter.setPen(MeetPalette::g100);
    painter.drawText(QRectF(chip.left() + 8 + mark, chip.top(), textWidth + 1, chip.height()),
        Qt::AlignLeft | Qt::AlignVCenter, you);
    paintTileBorder(painter, box);
}

} // namespace mirovanti
