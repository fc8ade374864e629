/*
 * Draws one artboard as a title row over a framed picture, and decides whether that picture is a
 * stored shot or a running web page. A new code, width or snapshot revision starts a read in the
 * background; its answer sets the images and the captured height, then settles whether a page is
 * still needed. Heights measured by the page are weighed against the shot's, and the callbacks
 * pass on the needed height or ask for a new shot. A change of placement only moves the page and
 * repaints.
 */
#include "app/Views/Canvas/ArtboardTile.h"

#include "app/Canvas/BrisentaArtboardView.h"
#include "app/Canvas/BrisentaWorkspace.h"
#include "app/Style/AppFonts.h"
#include "app/Style/Brand.h"
#include "app/Style/SystemStyle.h"
#include "core/Brisenta/BRDebug.h"
#include "core/Brisenta/BrisentaDesign.h"
#include "core/Brisenta/BrisentaFiles.h"
#include "core/Brisenta/BrisentaHexColor.h"
#include "core/Brisenta/BrisentaPlaneGeometry.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Host/HostFiles.h"
#include "core/Host/LocalHost.h"

#include <QPainter>
#include <QPainterPath>
#include <QWebEngineView>
#include <algorithm>
#include <exception>

namespace mirovanti {

namespace {

// In artboard points. frameArea multiplies it by the scale, while paintEvent uses it as it is,
// because its painter is already scaled.
constexpr double frameTop = BrisentaPlaneGeometry::titleHeight + BrisentaPlaneGeometry::titleGap;
constexpr double frameRadius = 10;
// The smallest zoom a web view takes.
constexpr double smallestPageZoom = 0.25;

QString whole(double value) { return QString::number(safeInt(value)); }

} // namespace

ArtboardTile::ArtboardTile(BrisentaWorkspace& workspace, Inputs inputs, Callbacks callbacks, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_inputs(std::move(inputs))
    , m_callbacks(std::move(callbacks))
{
    connect(&m_workspace, &BrisentaWorkspace::snapshotRevisionChanged, this, &ArtboardTile::loadSnapshot);
    m_wasLive = isLive();
    // The read comes before updateLiveView because it sets the pending flag; without that the
    // missing shot would start a page at once.
    loadSnapshot();
    updateLiveView();
}

ArtboardTile::~ArtboardTile() = default;

QSizeF ArtboardTile::planeSize(const BrisentaArtboard& board) { return {board.width, frameTop + board.height}; }

QRectF ArtboardTile::frameArea() const
{
    return {m_corner.x(), m_corner.y() + frameTop * m_scale, m_inputs.board.width * m_scale,
            m_inputs.board.height * m_scale};
}

bool ArtboardTile::isLive() const { return m_inputs.mode != BrisentaCanvasMode::hand && m_inputs.isActive; }

// The height is not part of the key, so a board that only grows or shrinks after a height report
// is not read again.
QString ArtboardTile::snapshotKey() const { return m_inputs.board.code + QLatin1Char('#') + whole(m_inputs.board.width); }

void ArtboardTile::setInputs(Inputs inputs)
{
    // Compared before the move below, which overwrites the old inputs.
    const bool repaint = inputs.board != m_inputs.board || inputs.theme.surface != m_inputs.theme.surface
        || inputs.mode != m_inputs.mode || inputs.isActive != m_inputs.isActive || inputs.covered != m_inputs.covered;
    m_inputs = std::move(inputs);
    if (snapshotKey() != m_loadedKey) {
        // Both heights belong to the former code or width and would be wrongly weighed against the
        // next shot. The old shot itself stays on view until the new read answers.
        m_pageHeight = 0;
        m_retakeAsked = 0;
        loadSnapshot();
    }
    const bool live = isLive();
    // While live the tile may have asked for the page's greater height; as a still it goes back to
    // the shot's. With a shot of 600 and a page of 720 it asked for 720 and now reports 600.
    if (m_wasLive && !live && m_capturedHeight > 0 && m_callbacks.onHeight)
        m_callbacks.onHeight(m_capturedHeight);
    m_wasLive = live;
    updateLiveView();
    if (repaint)
        update();
}

void ArtboardTile::setPlacement(double scale, QPointF corner)
{
    if (scale == m_scale && corner == m_corner)
        return;
    m_scale = scale;
    m_corner = corner;
    placeLiveView();
    update();
}

void ArtboardTile::setMoving(bool moving)
{
    if (moving == m_moving)
        return;
    m_moving = moving;
    // Only the end of a move needs a repaint of its own, to replace the fast sampling with the
    // smooth one; during the move setPlacement asks for the frames.
    if (!moving && !m_snapshot.isNull())
        update();
}

void ArtboardTile::tap()
{
    if (m_inputs.mode != BrisentaCanvasMode::hand && !m_inputs.isActive && m_callbacks.onActivate)
        m_callbacks.onActivate();
}

namespace {

// A stored shot decoded, with the halved copies a zoom draws from.
struct DecodedShot {
    // Widest first, with the full shot at the front; snapshotFor searches from the back and relies
    // on this order.
    std::vector<QImage> halves;
};

DecodedShot decodeShot(const QString& designDir, const QString& id, int width, HostFiles& files)
{
    std::optional<QString> base64;
    // A read that throws counts as no shot, the same as data that does not decode.
    try {
        base64 = BrisentaFiles::loadShot(designDir, id, width, files);
    } catch (const std::exception&) {
        base64.reset();
    }
    QImage image;
    if (base64)
        image = QImage::fromData(QByteArray::fromBase64(base64->toLatin1()), "PNG");
    if (image.isNull() || image.width() <= 0)
        return {};
    // Halved copies made once here, so no frame of a zoom waits for one.
    DecodedShot shot {{image.convertToFormat(QImage::Format_ARGB32_Premultiplied)}};
    // A shot 1000 wide gets copies of 500, 250 and 125; the next would be 62, under the limit of
    // 64. Each copy is made from the one before, and the height is held at 1 or more so that a
    // very flat shot does not become an empty image.
    while (shot.halves.back().width() / 2 >= 64) {
        const QImage& last = shot.halves.back();
        shot.halves.push_back(last.scaled(last.width() / 2, std::max(1, last.height() / 2), Qt::IgnoreAspectRatio,
                                          Qt::SmoothTransformation));
    }
    return shot;
}

} // namespace

// Read and decoded off the window's thread; the newest read's answer is shown.
void ArtboardTile::loadSnapshot()
{
    // Noted at the start and not when the answer comes, so inputs with the same key that arrive
    // during the read do not start another.
    m_loadedKey = snapshotKey();
    // Taken before the check for an empty folder, so an earlier read still under way is out of
    // date in that case too.
    const NewestAnswer::Ticket ticket = m_snapshotReads.ask();
    const BrisentaArtboard& board = m_inputs.board;
    if (m_inputs.designDir.isEmpty()) {
        m_snapshotPending = false;
        clearSnapshot();
        return;
    }
    m_snapshotPending = true;
    const std::shared_ptr<ProjectHost> here = LocalHost::sharedHost();
    // The reading function gets copies of the folder, id and width and does not touch the tile,
    // whose inputs may change meanwhile.
    receivedBy(this, withHostFiles(here, BrisentaDesign::projectOf(m_inputs.designDir), [dir = m_inputs.designDir, id = board.id, width = int(safeInt(board.width))](
                                             HostFiles& files) { return decodeShot(dir, id, width, files); }))
        .then(this, [this, ticket](const DecodedShot& shot) {
            // An outdated answer leaves the pending flag alone, as it belongs to the newer read.
            if (!m_snapshotReads.isCurrent(ticket))
                return;
            m_snapshotPending = false;
            if (shot.halves.empty()) {
                // clearSnapshot updates the page only if there was a shot to drop, so a first read
                // that finds none needs the call that follows.
                clearSnapshot();
                // Without a shot the live page runs.
                updateLiveView();
                return;
            }
            showSnapshot(shot.halves);
        });
}

// Needs at least one image, since front() is taken unchecked; the caller has already turned an
// empty answer away.
void ArtboardTile::showSnapshot(std::vector<QImage> halves)
{
    const BrisentaArtboard& board = m_inputs.board;
    m_halves = std::move(halves);
    m_snapshot = m_halves.front();
    const QImage& image = m_snapshot;
    // Turns image pixels into artboard points: a shot of 800 × 1200 for a board 400 wide is 1200 ×
    // (400 / 800) = 600 high.
    m_capturedHeight = image.height() * (board.width / image.width());
    BRDebug::log(QStringLiteral("%1 shot %2x%3 → captured=%4 boardWidth=%5")
                     .arg(board.id)
                     .arg(image.width())
                     .arg(image.height())
                     .arg(whole(m_capturedHeight), whole(board.width)));
    updateLiveView();
    update();
    // A live page taller than the shot keeps its height: a new shot of the
    // same page must not cut what the page shows.
    if (m_callbacks.onHeight)
        m_callbacks.onHeight(isLive() ? std::max(m_capturedHeight, m_pageHeight) : m_capturedHeight);
    // The last measured height is kept after the page is gone, so a shot that arrives later is
    // still checked against it.
    checkShotAgainstPage();
}

void ArtboardTile::checkShotAgainstPage()
{
    // One point of slack absorbs rounding. With a shot of 600, a page of 600.8 asks for nothing
    // and one of 640 does; after that only a page above 641 asks again.
    if (m_snapshot.isNull() || m_pageHeight <= m_capturedHeight + 1 || m_pageHeight <= m_retakeAsked + 1)
        return;
    // Noted before the callback, so if that leads back here the same height is not asked for
    // twice.
    m_retakeAsked = m_pageHeight;
    if (m_callbacks.onShotShort)
        m_callbacks.onShotShort(m_pageHeight);
}

void ArtboardTile::clearSnapshot()
{
    const bool had = !m_snapshot.isNull();
    m_snapshot = QImage();
    m_halves.clear();
    m_capturedHeight = 0;
    if (had) {
        updateLiveView();
        update();
    }
}

void ArtboardTile::heightReported(double height)
{
    const bool snap = !m_snapshot.isNull();
    const bool live = isLive();
    BRDebug::log(QStringLiteral("%1 report=%2 captured=%3 tile=%4 live=%5 snap=%6")
                     .arg(m_inputs.board.id, whole(height), whole(m_capturedHeight), whole(m_inputs.board.height),
                          live ? QStringLiteral("true") : QStringLiteral("false"),
                          snap ? QStringLiteral("true") : QStringLiteral("false")));
    m_pageHeight = height;
    checkShotAgainstPage();
    // A still tile with a shot takes its height from the shot, so a late report from its page must
    // not resize it.
    if (!m_callbacks.onHeight || (snap && !live))
        return;
    m_callbacks.onHeight(snap ? std::max(height, m_capturedHeight) : height);
}

void ArtboardTile::updateLiveView()
{
    // While a shot is being read no page starts: most tiles have one.
    const bool wanted = (m_snapshot.isNull() && !m_snapshotPending) || isLive();
    // An unwanted page is deleted, not hidden, so a still tile keeps no web view.
    if (!wanted) {
        delete m_live;
        m_live = nullptr;
        return;
    }
    BrisentaArtboardView::Value value;
    value.designDir = m_inputs.designDir;
    value.code = m_inputs.board.code;
    value.width = m_inputs.board.width;
    value.theme = m_inputs.theme;
    value.library = m_inputs.board.file == BrisentaCanvasLoading::designSystemFile ? std::nullopt : m_inputs.library;
    value.inspecting = m_inputs.mode == BrisentaCanvasMode::inspect;
    value.building = m_inputs.building;
    value.onHeight = [this](double height) { heightReported(height); };
    value.onPick = [this](const QVariantMap& info) {
        if (m_callbacks.onPick)
            m_callbacks.onPick(info);
    };
    // Until the page has drawn, paintEvent shows the shot in its place; this repaint makes the
    // change.
    value.onDrawn = [this] { update(); };
    if (!m_live) {
        m_live = new BrisentaArtboardView(std::move(value), this);
        m_live->show();
    } else {
        // An unchanged value is not handed over again. The callbacks are not compared: they look
        // up m_callbacks when called, so those of an older value still reach the current ones.
        const BrisentaArtboardView::Value& old = m_live->value();
        if (BrisentaArtboardView::loadKey(old) != BrisentaArtboardView::loadKey(value) || old.width != value.width
            || old.inspecting != value.inspecting || old.building != value.building)
            m_live->setValue(std::move(value));
    }
    // Only the live tile's page takes the mouse; the others pass clicks to the plane.
    m_live->setAttribute(Qt::WA_TransparentForMouseEvents, !isLive());
    m_live->webView()->setAttribute(Qt::WA_TransparentForMouseEvents, !isLive());
    // Placed before the covering step, so that a grabbed picture has the page's present size.
    placeLiveView();
    // The picture must be taken before the page is hidden. With a shot none is needed, as
    // paintEvent falls back to the shot while the page is hidden.
    if (m_inputs.covered && !m_live->isHidden()) {
        if (m_snapshot.isNull())
            m_coveredPage = m_live->grab().toImage();
        m_live->hide();
    } else if (!m_inputs.covered && m_live->isHidden()) {
        m_coveredPage = QImage();
        m_live->show();
    }
}

void ArtboardTile::placeLiveView()
{
    if (!m_live)
        return;
    // Inside the frame's border, so the live tile's accent edge shows around the page.
    const double inset = isLive() ? 2 : 1;
    // toAlignedRect rounds outwards, so the page covers its fractional frame instead of leaving a
    // gap.
    m_live->setGeometry(frameArea().adjusted(inset, inset, -inset, -inset).toAlignedRect());
    // Below a scale of 0.25 the geometry goes on shrinking while the zoom stays there.
    const double zoom = std::max(smallestPageZoom, m_scale);
    if (m_live->webView()->zoomFactor() != zoom)
        m_live->webView()->setZoomFactor(zoom);
}

void ArtboardTile::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeLiveView();
}

QColor ArtboardTile::surfaceColor(const QString& surface)
{
    const auto rgb = brisentaHexColor(surface);
    return rgb ? QColor(rgb->red, rgb->green, rgb->blue) : QColor(Qt::white);
}

const QImage& ArtboardTile::snapshotFor(double pixels) const
{
    // With copies of 1000, 500, 250 and 125, a need of 300 pixels finds 500, and a need of 1400
    // falls back to the full shot. There must be a shot, as front() is not checked.
    auto fitting = std::find_if(m_halves.rbegin(), m_halves.rend(), [&](const QImage& half) { return half.width() >= pixels; });
    return fitting == m_halves.rend() ? m_halves.front() : *fitting;
}

void ArtboardTile::paintEvent(QPaintEvent*)
{
    const BrisentaArtboard& board = m_inputs.board;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The corner is in view points, so it is applied before the scale; everything after is in
    // artboard points.
    painter.translate(m_corner);
    painter.scale(m_scale, m_scale);

    // Title row: the id, then the size in the tertiary colour.
    const QFont idFont = systemFont(13, QFont::Medium);
    const QFont sizeFont = systemFont(11);
    painter.setFont(idFont);
    painter.setPen(labelColor(LabelLevel::primary, palette()));
    const QRectF titleRow(0, 0, board.width, BrisentaPlaneGeometry::titleHeight);
    QRectF idRect;
    painter.drawText(titleRow, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, board.id, &idRect);
    painter.setFont(sizeFont);
    painter.setPen(labelColor(LabelLevel::tertiary, palette()));
    // idRect holds the space the id took, so the size starts 8 points after it.
    painter.drawText(titleRow.adjusted(idRect.width() + 8, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     whole(board.width) + QStringLiteral(" × ") + whole(board.height));

    const QRectF frame(0, frameTop, board.width, board.height);
    QPainterPath shape;
    shape.addRoundedRect(frame, frameRadius, frameRadius);
    painter.fillPath(shape, surfaceColor(m_inputs.theme.surface));
    // A live page drawn over its shot would let the shot show through where it is transparent.
    const bool pageDrawn = m_live && !m_live->isHidden() && m_live->hasDrawn();
    if (!m_snapshot.isNull() && !pageDrawn) {
        // The shot as the shape's texture: no clip mask, so a frame of many tiles stays cheap.
        const QImage& image = snapshotFor(board.width * m_scale * devicePixelRatioF());
        QBrush texture(image);
        QTransform fit;
        fit.translate(frame.left(), frame.top());
        // A texture starts at the painter's origin in image pixels, so it is moved to the frame
        // and stretched: an image 500 wide on a board of 400 is scaled by 0.8.
        fit.scale(frame.width() / image.width(), frame.height() / image.height());
        texture.setTransform(fit);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, !m_moving);
        painter.fillPath(shape, texture);
    } else if (m_live && m_live->isHidden() && !m_coveredPage.isNull()) {
        // Restored afterwards, or the clip would also cut the border drawn below.
        painter.save();
        painter.setClipPath(shape);
        painter.drawImage(frame, m_coveredPage);
        painter.restore();
    }
    const bool live = isLive();
    const double edge = live ? 2 : 1;
    painter.setPen(QPen(live ? Brand::accent : QColor(0, 0, 0, qRound(0.12 * 255)), edge));
    painter.setBrush(Qt::NoBrush);
    // A stroke is centred on its path. With an edge of 2 the path moves in by 1 and its radius
    // drops from 10 to 9, so the stroke's outer side meets the frame.
    const double half = edge / 2;
    painter.drawRoundedRect(frame.adjusted(half, half, -half, -half), frameRadius - half, frameRadius - half);
}

} // namespace mirovanti
