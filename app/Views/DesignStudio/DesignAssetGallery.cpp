/*
 * Shows the images made for one design as a grid of cards and opens a chosen one in a dialog. The
 * gallery loads the runner when it comes on screen, keeps a copy of the jobs it last saw, and
 * rebuilds the whole grid when a signal from the runner finds that list different. A card paints
 * its own shape, shadow and hover lift, and tells a click from a drag by a press position kept
 * between mouse events. The click leaves as a signal, which the gallery answers with the dialog.
 * The root folder and the asset's path travel together, because the picture and the file actions
 * need both.
 */
#include "app/Views/DesignStudio/DesignAssetGallery.h"

#include "app/Agent/DesignTeamRunner.h"
#include "app/Engines/ThreadRoleLabel.h"
#include "app/Style/AppFonts.h"
#include "app/Style/Brand.h"
#include "app/Views/DesignStudio/DesignTeamGrid.h"
#include "app/Views/DesignStudio/DesignTeamImage.h"
#include "app/Views/DesignStudio/DesignTeamStrip.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHBoxLayout>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>

namespace mirovanti {

namespace {

// Room below the card's shape for its shadow, and the lift while hovered.
constexpr int kShadowRoom = 8;
constexpr int kLift = 3;

} // namespace

DesignAssetCard::DesignAssetCard(const QString& root, const DesignAsset& asset, QWidget* parent)
    : DesignTeamLook::Card(10, parent)
    , m_root(root)
    , m_asset(asset)
{
    setCursor(Qt::PointingHandCursor);
    setToolTip(DesignTeamLook::plainToolTip(asset.prompt));
    auto* column = new QVBoxLayout(this);
    // The resting card starts kLift pixels down, which leaves the room it rises into while
    // hovered. The extra pixel on each side keeps the children off the outline drawn in
    // paintEvent.
    column->setContentsMargins(1, kLift + 1, 1, kShadowRoom + 1);
    column->setSpacing(0);
    m_image = new DesignTeamImage(root, asset.path, 22, this);
    // paintEvent repeats this height when it fills the backdrop behind the picture, so the two
    // must change together.
    m_image->setFixedHeight(150);
    // Presses on the picture have to reach the card, whose handlers tell a click from a drag;
    // otherwise the image widget would receive them first.
    m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(m_image);
    auto* caption = new QVBoxLayout;
    caption->setContentsMargins(10, 10, 10, 10);
    caption->setSpacing(3);
    auto* title = new DesignTeamLook::OneLine(name(asset.path), this);
    title->setFont(systemFont(12, QFont::DemiBold));
    QPalette palette = title->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    title->setPalette(palette);
    caption->addWidget(title);
    // The class name is needed here, because the local layout called caption hides the static
    // method.
    auto* detail = new DesignTeamLook::OneLine(DesignAssetCard::caption(asset), this);
    detail->setFont(systemFont(11));
    palette.setColor(QPalette::WindowText, Brand::textSecondary);
    detail->setPalette(palette);
    caption->addWidget(detail);
    column->addLayout(caption);
    setAccessibleName(title->text() + QStringLiteral(", ") + detail->text());
}

QString DesignAssetCard::name(const QString& path)
{
    const QString last = path.section(QLatin1Char('/'), -1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    // A dot in first place does not count as the start of an extension: "art/hero.v2.png" gives
    // "hero.v2", while ".cover" and "cover" stay as they are.
    return dot > 0 ? last.left(dot) : last;
}

QString DesignAssetCard::caption(const DesignAsset& asset)
{
    return QStringLiteral("Assets · %1 · %2 × %3")
        .arg(roleLabel(ThreadRole::fromStored(asset.model)))
        .arg(asset.width)
        .arg(asset.height);
}

void DesignAssetCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int lift = m_hovered ? 0 : kLift;
    // The half pixel puts the one pixel outline on pixel centres, so it stays sharp. At rest the
    // shape runs from 3.5 to 8.5 above the bottom edge, hovered from 0.5 to 11.5 above it: the
    // height is the same and only the position moves.
    const QRectF shape = QRectF(rect()).adjusted(0.5, lift + 0.5, -0.5, -(kShadowRoom + kLift - lift) - 0.5);
    // A soft shadow below: deeper while hovered.
    const int depth = m_hovered ? 5 : 1;
    const qreal strength = m_hovered ? 0.35 : 0.15;
    painter.setPen(Qt::NoPen);
    // Three translucent shapes, the widest first, overlap so that the shadow is darkest near the
    // card and fades outwards. Each has an alpha of 12 at rest and 29 while hovered. The lowest
    // edge lies at most 3 + 5 = 8 pixels below the shape, which is just kShadowRoom.
    for (int step = 3; step >= 1; --step) {
        painter.setBrush(QColor(0, 0, 0, static_cast<int>(255 * strength / 3)));
        painter.drawRoundedRect(shape.translated(0, depth).adjusted(-step, -step + 1, step, step), 10 + step, 10 + step);
    }
    QPainterPath path;
    path.addRoundedRect(shape, 10, 10);
    painter.fillPath(path, Brand::surface);
    // The clip gives the backdrop the card's rounded top corners. It has to be gone again before
    // the outline is drawn, or the outer half of the stroke would be cut off.
    painter.save();
    painter.setClipPath(path);
    painter.fillRect(QRectF(shape.left(), shape.top(), shape.width(), 150 + 1), Brand::base);
    painter.restore();
    QColor stroke = Brand::line;
    if (m_hovered) {
        stroke = Brand::accent;
        stroke.setAlphaF(0.5);
    }
    painter.setPen(QPen(stroke, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

void DesignAssetCard::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    // Both sets of margins add up to 13 pixels vertically (4 + 9 at rest, 1 + 12 here), so the
    // content rises with the painted shape while the card keeps its size and the grid need not
    // move.
    layout()->setContentsMargins(1, 1, 1, kShadowRoom + kLift + 1);
    update();
    Card::enterEvent(event);
}

void DesignAssetCard::leaveEvent(QEvent* event)
{
    m_hovered = false;
    layout()->setContentsMargins(1, kLift + 1, 1, kShadowRoom + 1);
    update();
    Card::leaveEvent(event);
}

// Remembers where a left press began. The base class is not called, so the event stays accepted
// and the moves and the release that follow come to this card.
void DesignAssetCard::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_pressAt = event->position().toPoint();
}

void DesignAssetCard::mouseMoveEvent(QMouseEvent* event)
{
    // A drag needs a left press, a picture that is not refused, and enough distance. With a start
    // distance of 10, a move of 6 across and 5 down counts as 11 and starts it; 6 and 3 make 9 and
    // do not.
    if (!m_pressAt || m_image->isRefused()
        || (event->position().toPoint() - *m_pressAt).manhattanLength() < QApplication::startDragDistance())
        return;
    // Cleared before exec, which runs until the drop, so that a release arriving afterwards cannot
    // count as a click.
    m_pressAt.reset();
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setText(DesignTeamStrip::dragPath(m_asset.path));
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction);
}

void DesignAssetCard::mouseReleaseEvent(QMouseEvent* event)
{
    // Read before the reset below. Releasing outside the card gives up the click, and so does a
    // drag, which has already cleared the position.
    const bool click = m_pressAt.has_value() && rect().contains(event->position().toPoint());
    m_pressAt.reset();
    if (click && event->button() == Qt::LeftButton)
        Q_EMIT open();
}

void DesignAssetCard::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    DesignTeamLook::addPathActions(menu, m_root, m_asset.path, m_image->isRefused());
    menu.exec(event->globalPos());
}

DesignAssetDetail::DesignAssetDetail(const QString& root, const DesignAsset& asset, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(DesignAssetCard::name(asset.path));
    setWindowModality(Qt::WindowModal);
    DesignTeamLook::applyDarkPalette(*this);
    // Fetched after applyDarkPalette, so that only the window colour differs from what that call
    // set.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Brand::surface);
    setPalette(palette);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto* frame = new DesignTeamLook::Card(8, this, Brand::base, std::nullopt);
    frame->setMinimumSize(480, 320);
    frame->setMaximumSize(900, 640);
    frame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    m_image = new DesignTeamImage(root, asset.path, 22, frame);
    m_image->setDraggable(false);
    frameLayout->addWidget(m_image);
    frame->resize(720, 480);
    column->addWidget(frame, 1);
    QLabel* prompt = DesignTeamLook::label(asset.prompt, 12, QFont::Normal, Brand::textSecondary, this);
    DesignTeamLook::wrapLines(*prompt, 4);
    prompt->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(prompt);
    auto* row = new QHBoxLayout;
    QLabel* where = DesignTeamLook::label(QStringLiteral("%1 · %2 × %3").arg(asset.path).arg(asset.width).arg(asset.height),
                                          11, QFont::Normal, Brand::textSecondary, this);
    where->setFont(monospacedFont(11));
    row->addWidget(where);
    row->addStretch(1);
    const bool refused = m_image->isRefused();
    QPushButton* copy = new QPushButton(QStringLiteral("Copy path"), this);
    // The path is captured by value, since asset is a reference that may be gone when the button
    // is clicked.
    connect(copy, &QPushButton::clicked, this, [path = asset.path] { DesignTeamFiles::copyPath(path); });
    QPushButton* show = new QPushButton(QStringLiteral("Show in File Manager"), this);
    connect(show, &QPushButton::clicked, this, [root, path = asset.path] { DesignTeamFiles::reveal(root, {path}); });
    copy->setEnabled(!refused);
    show->setEnabled(!refused);
    QPushButton* close = new QPushButton(QStringLiteral("Close"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    for (QPushButton* button : {copy, show, close}) {
        // Push buttons in a dialog are auto-default unless told otherwise, and Return would then
        // press one of them.
        button->setAutoDefault(false);
        row->addWidget(button);
    }
    column->addLayout(row);
    resize(752, 600);
}

DesignAssetGallery::DesignAssetGallery(const QString& root, DesignTeamRunner& runner, QWidget* parent)
    : QWidget(parent)
    , m_root(root)
    , m_runner(runner)
{
    // The order of the pages matters: refresh picks index 0 for the empty state and index 1 for
    // the grid.
    m_stack = new QStackedLayout(this);
    m_stack->addWidget(DesignTeamLook::emptyState(
        QStringLiteral("photo.on.rectangle.angled"), QStringLiteral("No assets yet"),
        QStringLiteral("Ask the agent for illustrations, photos or backdrops — it orders them from the design team, "
                       "and they appear here."),
        this));
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    m_content = new QWidget;
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(20, 20, 20, 20);
    m_grid = new DesignTeamGrid(190, 280, 16, true);
    column->addLayout(m_grid);
    column->addStretch(1);
    scroll->setWidget(m_content);
    m_stack->addWidget(scroll);
    // Nothing is read during construction; the first show or job change fills the grid.
    connect(&m_runner, &DesignTeamRunner::jobsChanged, this, &DesignAssetGallery::jobsMayHaveChanged);
}

QList<DesignAssetCard*> DesignAssetGallery::cards() const
{
    QList<DesignAssetCard*> cards;
    for (int i = 0; i < m_grid->count(); ++i)
        if (auto* card = qobject_cast<DesignAssetCard*>(m_grid->itemAt(i)->widget()))
            cards << card;
    return cards;
}

// Takes the snapshot of the jobs before refreshing, so a later signal with the same jobs does
// nothing. The refresh itself runs even if the jobs are equal, as the assets are read from the
// root anew.
void DesignAssetGallery::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_runner.load(m_root);
    m_seenJobs = jobs();
    refresh();
}

std::vector<DesignJob> DesignAssetGallery::jobs() const
{
    return DesignTeamFiles::jobsOf(m_runner, m_root);
}

// The slot is not told which design a change belongs to, so it compares the jobs of this root with
// the last list. Equal lists keep the present cards, with their hover and press state.
void DesignAssetGallery::jobsMayHaveChanged()
{
    std::vector<DesignJob> now = jobs();
    if (now == m_seenJobs)
        return;
    m_seenJobs = std::move(now);
    refresh();
}

void DesignAssetGallery::refresh()
{
    // takeAt only unlinks an item, and deleting a layout item leaves its widget alive, so both are
    // deleted.
    while (QLayoutItem* item = m_grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const std::vector<DesignAsset> assets = DesignTeamFiles::newestAssets(m_root);
    for (const DesignAsset& asset : assets) {
        auto* card = new DesignAssetCard(m_root, asset, m_content);
        // The asset is copied into the handler, because the list it comes from ends with this
        // method.
        connect(card, &DesignAssetCard::open, this, [this, asset] { openAsset(asset); });
        m_grid->addWidget(card);
    }
    m_stack->setCurrentIndex(assets.empty() ? 0 : 1);
}

// Allows one sheet at a time. Closing the sheet deletes it through WA_DeleteOnClose, which empties
// the QPointer and lets the next click open another.
void DesignAssetGallery::openAsset(const DesignAsset& asset)
{
    if (m_detail)
        return;
    m_detail = new DesignAssetDetail(m_root, asset, this);
    m_detail->setAttribute(Qt::WA_DeleteOnClose);
    m_detail->open();
}

} // namespace mirovanti
