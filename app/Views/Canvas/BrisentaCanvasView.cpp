/*
 * Shows one project's design folder as a plane of artboards, with an identity bar, page tabs,
 * switches and a team sheet around it. Data comes in through reload, which queues a read of the
 * folder, copies the answer into the members and ends in refresh. User actions change a member
 * such as the mode, the device or the active page and then call refresh too, which brings the
 * widgets in line with the members. Page edits are made in memory first and written through the
 * same queue of file turns as the reads, and tickets keep an older read from undoing them.
 */
#include "app/Views/Canvas/BrisentaCanvasView.h"

#include "app/Agent/BrisentaAgentSession.h"
#include "app/Brisenta/BrisentaCloud.h"
#include "app/Canvas/BrisentaShots.h"
#include "app/Canvas/BrisentaWorkspace.h"
#include "app/Diagnostics/Diagnostics.h"
#include "app/Style/AppFonts.h"
#include "app/Style/AppPalette.h"
#include "app/Style/Brand.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/System/AppActions.h"
#include "app/Terminal/AppTerminalView.h"
#include "app/Terminal/BrisentaDesignTerminals.h"
#include "app/Terminal/TerminalController.h"
#include "app/Views/Canvas/BrisentaCanvas.h"
#include "app/Views/Canvas/BrisentaCanvasPageBar.h"
#include "app/Views/Canvas/BrisentaPickerOverlay.h"
#include "app/Views/Canvas/CanvasButton.h"
#include "app/Views/CanvasHome/BrisentaTeamPanel.h"
#include "app/Widgets/SettingsModal.h"
#include "core/Brisenta/BrisentaDesign.h"
#include "core/Brisenta/BrisentaFiles.h"
#include "core/Brisenta/BrisentaIndex.h"
#include "core/Brisenta/BrisentaPageEdits.h"
#include "core/Brisenta/BrisentaPickNote.h"
#include "core/Brisenta/BrisentaPicker.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Host/HostFileTurns.h"
#include "core/Host/LocalHost.h"
#include "core/Tasks/ProjectDirectory.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

namespace mirovanti {

namespace L = BrisentaCanvasLoading;

namespace {

// A read that fails counts as no text.
std::optional<QString> readDesignFile(const QString& projectRoot, const QString& name, HostFiles& files)
{
    try {
        return BrisentaFiles::read(projectRoot, BrisentaDesign::rel(name), files);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// What a reload reads of the design folder, on the host layer's waiting pool.
struct DesignFolderRead {
    QString dir;
    BrisentaTheme theme = BrisentaTheme::defaultTheme();
    std::optional<QString> library;
    BrisentaPagesDoc pages;
    // The name under which an unreadable pages file was put aside; empty when there was none.
    QString pagesKeptAs;
    BrisentaLayout layout;
    std::vector<L::Source> sources;
};

// Gets the root and the file access handed in and returns plain values, so it can run away from
// the window's thread without touching the view.
DesignFolderRead readDesignFolder(const QString& root, HostFiles& files)
{
    DesignFolderRead read;
    read.dir = BrisentaDesign::designDir(root, files);
    read.theme = BrisentaTheme::read(read.dir, files);
    read.library = readDesignFile(root, L::designSystemFile, files);
    read.pages = BrisentaPagesDoc::load(root, files, &read.pagesKeptAs);
    read.layout = L::parseLayout(readDesignFile(root, QStringLiteral("layout.json"), files));
    // A listed file that cannot be read is left out, so the other screens still show.
    for (const QString& file : BrisentaFiles::list(root, files))
        if (const auto code = readDesignFile(root, file, files))
            read.sources.push_back({file, *code});
    return read;
}

// A state pill: a text, tinted with the accent or in the secondary colour, with an optional dot.
class CanvasPill : public QWidget {
public:
    // The font is set here because sizeHint measures with it, and the fixed policy holds the pill
    // to that hint.
    CanvasPill(const QString& text, bool tinted, bool dot, QWidget* parent)
        : QWidget(parent)
        , m_text(text)
        , m_tinted(tinted)
        , m_dot(dot)
    {
        setFont(systemFont(10));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setAccessibleName(text);
    }

    QString text() const { return m_text; }
    void setText(const QString& text)
    {
        // The count is set again on every refresh, so an equal text returns before it costs a new
        // layout and paint.
        if (text == m_text)
            return;
        m_text = text;
        setAccessibleName(text);
        updateGeometry();
        update();
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        // The text has 8 on each side, and a dot adds its own 4 and a gap of 4. A text 40 wide
        // with a dot gives 8 + 40 + 16 = 64.
        const qreal content = (m_dot ? 4 + 4 : 0) + metrics.horizontalAdvance(m_text);
        return QSize(qCeil(content + 16), qCeil(metrics.height() + 3));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a unit inwards keeps the 1-wide outline wholly inside the widget; centred on the
        // edge itself, its outer half would be cut off.
        const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal radius = area.height() / 2;
        const QColor foreground = m_tinted ? Brand::accent : labelColor(LabelLevel::secondary, palette());
        painter.setBrush(m_tinted ? withOpacity(Brand::accent, 0.14) : QColor(Qt::transparent));
        painter.setPen(QPen(m_tinted ? withOpacity(Brand::accent, 0.30)
                                     : withOpacity(labelColor(LabelLevel::primary, palette()), 0.09),
                            1));
        painter.drawRoundedRect(area, radius, radius);
        qreal x = 8;
        if (m_dot) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(foreground);
            painter.drawEllipse(QRectF(x, height() / 2.0 - 2, 4, 4));
            // The text starts at 16 after a dot and at 8 without one, the same room that sizeHint
            // counts.
            x += 8;
        }
        painter.setPen(foreground);
        painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, m_text);
    }

private:
    QString m_text;
    bool m_tinted;
    bool m_dot;
};

// A 1-point line in the separator colour at half its opacity.
class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The separator is taken as the primary colour at 18 %, so half of it comes to 9 %.
        painter.fillRect(rect(), withOpacity(labelColor(LabelLevel::primary, palette()), 0.5 * 0.18));
    }
};

// A switch's button (28 × 24, radius 6) or a canvas icon (28 × 28, radius 8): the accent, on its 14 % when on.
CanvasButton::Look iconLook(const QString& symbol, bool on, QSize size, qreal radius)
{
    CanvasButton::Look look;
    look.symbol = symbol;
    look.symbolSize = 12;
    look.size = size;
    look.radius = radius;
    look.foreground = on ? accentAt(1) : secondaryAt(1);
    if (on)
        look.fill = accentAt(0.14);
    return look;
}

CanvasButton::Look switchButtonLook(const QString& symbol, bool current) { return iconLook(symbol, current, {28, 24}, 6); }

CanvasButton::Look canvasIconLook(const QString& symbol, bool active) { return iconLook(symbol, active, {28, 28}, 8); }

struct ModeEntry {
    BrisentaCanvasMode mode;
    const char* symbol;
    const char* tooltip;
};
// The order matters: buildControls makes one button per row, and refreshControls and noteControls
// find a button's mode again by its index.
constexpr ModeEntry modes[] = {
    {BrisentaCanvasMode::hand, "hand.raised", "Hand — pan"},
    {BrisentaCanvasMode::interact, "cursorarrow.click", "Interact — live"},
    {BrisentaCanvasMode::inspect, "dot.viewfinder", "Inspect — pick an element for the agent"},
};
// The device buttons are matched to this list by index too, so both must keep the same order.
constexpr BrisentaDevice devices[] = {BrisentaDevice::desktop, BrisentaDevice::tablet, BrisentaDevice::phone};

} // namespace

// Fills the services from the shared instances and leaves all the setup to the other constructor,
// which takes them ready made.
BrisentaCanvasView::BrisentaCanvasView(BrisentaProject project, BrisentaWorkspace& workspace, QWidget* parent)
    : BrisentaCanvasView(std::move(project),
                         Services {workspace, BrisentaShots::shared(), BrisentaIndex::shared(), BrisentaPicker::shared(),
                                   BrisentaPublish::shared(), BrisentaCloud::shared(), BrisentaDesignTerminals::shared()},
                         parent)
{
}

// Builds the parts that last as long as the view. The plane is not among them, since refresh makes
// it once there is a board to show, and the first reload waits for showEvent.
BrisentaCanvasView::BrisentaCanvasView(BrisentaProject project, Services services, QWidget* parent)
    : QWidget(parent)
    , m_project(std::move(project))
    , m_services(services)
    // The host's quick answer until a reload has resolved the folder: no move, no wait.
    , m_designDir(ProjectDirectory::child(ProjectDirectory::peek(m_project.path, LocalHost::shared()),
                                          QStringLiteral("design")))
{
    setAutoFillBackground(true);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    buildIdentityBar(m_column);

    m_pageBarRow = new QWidget(this);
    auto* pageRow = new QHBoxLayout(m_pageBarRow);
    pageRow->setContentsMargins(12, 0, 12, 7);
    m_pageBar = new BrisentaCanvasPageBar(m_pageBarRow);
    pageRow->addWidget(m_pageBar);
    m_column->addWidget(m_pageBarRow);
    m_pagesNotice = new QLabel(this);
    m_pagesNotice->setObjectName(QStringLiteral("pagesNotice"));
    m_pagesNotice->setFont(systemFont(11));
    m_pagesNotice->setWordWrap(true);
    m_pagesNotice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_pagesNotice->setContentsMargins(16, 0, 16, 7);
    m_pagesNotice->hide();
    m_column->addWidget(m_pagesNotice);
    // The bar changes no pages itself. Each callback edits the view's own pages or selection, and
    // the refresh at its end hands the result back through setPages.
    m_pageBar->onSelect = [this](const std::optional<QString>& id) { selectPage(id); };
    m_pageBar->onAdd = [this] { addPage(); };
    m_pageBar->onDelete = [this](const BrisentaPage& page) { deletePage(page); };
    m_pageBar->onRename = [this](const BrisentaPage& page, const QString& draft) { commitPageRename(page, draft); };

    m_divider = new Divider(this);
    m_column->addWidget(m_divider);

    m_body = new QWidget(this);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    // The stretch gives the body all the height that the bars above it leave.
    m_column->addWidget(m_body, 1);

    m_empty = new QWidget(m_body);
    auto* empty = new QVBoxLayout(m_empty);
    empty->setSpacing(8);
    empty->addStretch();
    auto* emptySymbol = new SymbolView(QStringLiteral("rectangle.dashed"), 22, m_empty);
    emptySymbol->setObjectName(QStringLiteral("emptySymbol"));
    empty->addWidget(emptySymbol, 0, Qt::AlignHCenter);
    auto* emptyTitle = new QLabel(QStringLiteral("No screens yet"), m_empty);
    emptyTitle->setFont(systemFont(13, QFont::Medium));
    empty->addWidget(emptyTitle, 0, Qt::AlignHCenter);
    auto* emptyHint = new QLabel(QStringLiteral("Ask the agent in the sidebar for a screen."), m_empty);
    emptyHint->setObjectName(QStringLiteral("emptyHint"));
    emptyHint->setFont(systemFont(11.5));
    empty->addWidget(emptyHint, 0, Qt::AlignHCenter);
    empty->addSpacing(4);
    auto* emptyPath = new QLabel(designDir(), m_empty);
    emptyPath->setObjectName(QStringLiteral("emptyPath"));
    emptyPath->setTextFormat(Qt::PlainText);
    emptyPath->setFont(monospacedFont(10));
    emptyPath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    empty->addWidget(emptyPath, 0, Qt::AlignHCenter);
    empty->addStretch();
    m_bodyLayout->addWidget(m_empty);

    m_overlay = new BrisentaPickerOverlay(m_services.picker, this);

    BrisentaWorkspace& workspace = m_services.workspace;
    // Before the first show a new revision needs no reload, because showEvent starts one anyway.
    connect(&workspace, &BrisentaWorkspace::revisionChanged, this, [this] {
        if (m_started)
            reload();
    });
    connect(&workspace, &BrisentaWorkspace::boardHeightsChanged, this, &BrisentaCanvasView::scheduleRefresh);
    // The workspace can change its session, so the busy signal is connected again for the current
    // one. Qt::UniqueConnection keeps a session that comes back from being connected twice, which
    // would call the slot twice for one change.
    const auto watchSession = [this] {
        connect(&m_services.workspace.session(), &BrisentaChat::changed, this, &BrisentaCanvasView::scheduleRefresh,
                Qt::UniqueConnection);
        scheduleRefresh();
    };
    connect(&workspace, &BrisentaWorkspace::sessionChanged, this, watchSession);
    // Called once by hand, as sessionChanged only tells of later sessions and not of the one
    // already there.
    watchSession();

    // This has to follow the building of the empty state, whose labels and symbol applyColours
    // looks up by name and counts on finding.
    applyColours();
    refresh();
}

BrisentaCanvasView::~BrisentaCanvasView() = default;

SettingsModalSurface* BrisentaCanvasView::teamSheet() const { return m_teamSheet; }

QString BrisentaCanvasView::designDir() const { return m_designDir; }

// Runs once, from the constructor, and puts the bar at the top of the column.
void BrisentaCanvasView::buildIdentityBar(QVBoxLayout* column)
{
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    m_name = new QLabel(m_project.name, bar);
    m_name->setTextFormat(Qt::PlainText);
    m_name->setFont(systemFont(13, QFont::DemiBold));
    row->addWidget(m_name);
    // The texts of the three pills are a start only: refreshIdentity sets the real count and
    // decides on every refresh whether the other two show.
    m_count = new CanvasPill(QStringLiteral("0 screens"), false, false, bar);
    m_count->setObjectName(QStringLiteral("countPill"));
    row->addWidget(m_count);
    m_synced = new CanvasPill(QStringLiteral("Synced"), true, true, bar);
    m_synced->setObjectName(QStringLiteral("syncedPill"));
    row->addWidget(m_synced);
    m_running = new CanvasPill(QStringLiteral("Running"), true, true, bar);
    m_running->setObjectName(QStringLiteral("runningPill"));
    row->addWidget(m_running);
    row->addStretch();

    CanvasButton::Look share;
    share.symbol = QStringLiteral("person.2");
    share.symbolSize = 10;
    share.font = systemFont(11);
    share.spacing = 5;
    share.padding = QMargins(8, 3, 8, 3);
    share.radius = 6;
    share.foreground = secondaryAt(1);
    share.edge = primaryAt(0.09);
    auto* shareButton = new CanvasButton(share, QStringLiteral("Share"), bar);
    shareButton->setObjectName(QStringLiteral("shareButton"));
    shareButton->setToolTip(QStringLiteral("Team and invites"));
    connect(shareButton, &QAbstractButton::clicked, this, &BrisentaCanvasView::openTeam);
    row->addWidget(shareButton);

    CanvasButton::Look exportLook;
    exportLook.font = systemFont(11, QFont::Medium);
    exportLook.padding = QMargins(9, 4, 9, 4);
    exportLook.radius = -1;
    exportLook.foreground = surfaceColour();
    exportLook.fill = accentAt(1);
    auto* exportButton = new CanvasButton(exportLook, QStringLiteral("Export"), bar);
    exportButton->setObjectName(QStringLiteral("exportButton"));
    exportButton->setToolTip(QStringLiteral("Reveal the design folder"));
    // The folder is asked for at the click, so the button opens the path that the latest reload
    // resolved and not the constructor's quick answer.
    connect(exportButton, &QAbstractButton::clicked, this, [this] { AppActions::showFolder(designDir()); });
    row->addWidget(exportButton);
    column->addWidget(bar);
}

// Returns the switches without a parent, for the plane to take through setControls. It runs again
// for each new plane, and the lists are emptied first because they still point to the buttons of
// the last one.
QWidget* BrisentaCanvasView::buildControls()
{
    auto* controls = new QWidget;
    auto* row = new QHBoxLayout(controls);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_modeButtons.clear();
    m_deviceButtons.clear();

    // The zoom pill's backing: over an artboard a faint fill would vanish into the page.
    const auto backing = [controls] { return new CanvasGround(8, surfaceColour(), primaryAt(0.08), controls); };
    // fill is run on the spot, so it may capture this function's locals by reference. The click
    // handlers inside it run long after the return and therefore hold their mode or device by
    // value.
    const auto makeSwitch = [&](auto fill) {
        auto* ground = backing();
        auto* buttons = new QHBoxLayout(ground);
        buttons->setContentsMargins(2, 2, 2, 2);
        buttons->setSpacing(1);
        fill(ground, buttons);
        row->addWidget(ground);
    };
    makeSwitch([&](QWidget* ground, QHBoxLayout* buttons) {
        for (const ModeEntry& entry : modes) {
            auto* button = new CanvasButton(switchButtonLook(QString::fromUtf8(entry.symbol), entry.mode == m_mode), {}, ground);
            button->setToolTip(QString::fromUtf8(entry.tooltip));
            const BrisentaCanvasMode mode = entry.mode;
            connect(button, &QAbstractButton::clicked, this, [this, mode] { setMode(mode); });
            buttons->addWidget(button);
            m_modeButtons << button;
        }
    });
    makeSwitch([&](QWidget* ground, QHBoxLayout* buttons) {
        for (BrisentaDevice device : devices) {
            auto* button = new CanvasButton(switchButtonLook(BrisentaDevices::symbol(device), device == m_device), {}, ground);
            button->setToolTip(BrisentaDevices::tooltip(device));
            connect(button, &QAbstractButton::clicked, this, [this, device] { setDevice(device); });
            buttons->addWidget(button);
            m_deviceButtons << button;
        }
    });
    // Each icon on a backing of its own, so the toggle can go without leaving one behind.
    const auto backedIcon = [&](const QString& symbol) {
        QWidget* ground = backing();
        auto* layout = new QHBoxLayout(ground);
        layout->setContentsMargins(0, 0, 0, 0);
        // Made in the off state. The refresh that builds the controls calls refreshControls next,
        // which gives the design system toggle its real look; the refresh button keeps this one.
        auto* button = new CanvasButton(canvasIconLook(symbol, false), {}, ground);
        layout->addWidget(button);
        row->addWidget(ground);
        return button;
    };
    m_designSystemButton = backedIcon(QStringLiteral("swatchpalette"));
    m_designSystemButton->setObjectName(QStringLiteral("designSystemButton"));
    // The new state is worked out at the click, so the same handler turns the view on and off.
    connect(m_designSystemButton, &QAbstractButton::clicked, this, [this] { setDesignSystemView(!m_designSystemView); });
    CanvasButton* refreshButton = backedIcon(QStringLiteral("arrow.clockwise"));
    refreshButton->setObjectName(QStringLiteral("refreshButton"));
    refreshButton->setToolTip(QStringLiteral("Refresh previews"));
    connect(refreshButton, &QAbstractButton::clicked, this, &BrisentaCanvasView::reload);
    return controls;
}

void BrisentaCanvasView::refreshControls()
{
    // The button pointers hold good only while there is a plane: before the first one they are
    // unset, and after one is dropped they are left over from it.
    if (!m_plane)
        return;
    for (int i = 0; i < m_modeButtons.size(); ++i)
        static_cast<CanvasButton*>(m_modeButtons[i])
            ->setLook(switchButtonLook(QString::fromUtf8(modes[i].symbol), modes[i].mode == m_mode));
    for (int i = 0; i < m_deviceButtons.size(); ++i)
        static_cast<CanvasButton*>(m_deviceButtons[i])
            ->setLook(switchButtonLook(BrisentaDevices::symbol(devices[i]), devices[i] == m_device));
    auto* toggle = static_cast<CanvasButton*>(m_designSystemButton);
    // The parent is the icon's own backing, so hiding it takes the ground away together with the
    // button.
    toggle->parentWidget()->setVisible(hasDesignSystem());
    // The icon and the tip tell where a click leads rather than what is on screen, so they change
    // with the state.
    toggle->setLook(canvasIconLook(
        m_designSystemView ? QStringLiteral("rectangle.on.rectangle") : QStringLiteral("swatchpalette"), m_designSystemView));
    toggle->setToolTip(m_designSystemView ? QStringLiteral("Back to the screens") : QStringLiteral("Show the design system"));
}

void BrisentaCanvasView::refreshIdentity()
{
    // Counted from the full list, so switching pages or opening the design system does not change
    // the number.
    const size_t count = m_artboards.size();
    static_cast<CanvasPill*>(m_count)->setText(QString::number(count)
                                               + (count == 1 ? QStringLiteral(" screen") : QStringLiteral(" screens")));
    m_synced->setVisible(m_project.workspaceID.has_value());
    m_running->setVisible(m_services.workspace.session().isBusy());
}

// Works on the full list in two steps: first keep the boards of the current view and page, then
// give them the heights the workspace holds. The result is a list of its own, because m_artboards
// must keep the other boards for the next page switch, the shots and publishing.
std::vector<BrisentaArtboard> BrisentaCanvasView::shown() const
{
    return L::sized(L::filtered(m_artboards, m_designSystemView, m_activePage, m_pages),
                    m_services.workspace.boardHeights());
}

bool BrisentaCanvasView::hasDesignSystem() const { return L::hasDesignSystem(m_artboards); }

void BrisentaCanvasView::scheduleRefresh()
{
    // Heights and the busy flag come in bursts, and from inside a tile's own work.
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    // A timer of zero fires once control is back in the event loop, so ten heights reported in a
    // row end in one refresh. The flag is checked again there because a direct refresh in between
    // clears it and has already done the work.
    QTimer::singleShot(0, this, [this] {
        if (m_refreshPending)
            refresh();
    });
}

// Callers change the members first and call this last. The plane is made when the first board
// appears and dropped when none is left; in between it is kept and only its inputs are replaced.
void BrisentaCanvasView::refresh()
{
    // Cleared before the work, so that a signal raised during it can ask for another refresh.
    m_refreshPending = false;
    refreshIdentity();
    m_pageBarRow->setVisible(!m_designSystemView);
    m_pageBar->setPages(m_pages, m_activePage);
    std::vector<BrisentaArtboard> boards = shown();
    if (boards.empty()) {
        if (m_plane) {
            // The refresh may have been started by a button on this very plane, such as the design
            // system toggle, so the plane is hidden now and deleted only when that click has been
            // handled. The pointer is cleared so that refreshControls leaves the old buttons
            // alone.
            m_plane->hide();
            m_plane->deleteLater();
            m_plane = nullptr;
        }
        m_empty->show();
        return;
    }
    m_empty->hide();
    if (!m_plane) {
        // A new plane starts afresh: 55 %, no active artboard.
        m_plane = new BrisentaCanvas(m_services.workspace, m_body);
        m_plane->setControls(buildControls());
        // Heights are handed to the workspace and not kept here; shown asks it for them on the
        // next refresh.
        m_plane->onHeight = [this](const QString& id, double height) { m_services.workspace.report(height, id); };
        m_plane->onPick = [this](const QString& id, const QVariantMap& info) { tellAgent(id, info); };
        // The folder, theme and library are read from the members when the call comes, so a retake
        // uses those of the latest reload even though the plane was made earlier.
        m_plane->onShotShort = [this](const BrisentaArtboard& board, double height) {
            m_services.shots.retake(board, m_designDir, m_theme, m_library, height);
        };
        m_plane->onRest = [this] { noteControls(); };
        m_bodyLayout->addWidget(m_plane);
        m_plane->show();
        m_overlay->raise();
    }
    refreshControls();
    // The last input is true while the team sheet is open, which is why openTeam and closeTeam
    // both end in a refresh.
    m_plane->setInputs({std::move(boards), m_theme, m_library, designDir(), m_mode,
                        m_services.workspace.session().isBusy(), m_teamSheet != nullptr});
}

void BrisentaCanvasView::reload()
{
    // This ticket covers the whole answer, the next one only its pages. A newer reload makes the
    // entire read outdated, while a page edited here outdates no more than the page list.
    const NewestAnswer::Ticket ticket = m_folderReads.ask();
    const NewestAnswer::Ticket pagesTicket = m_pagesAnswers.askAlongside();
    // After the pages' writes asked before it, this canvas's or an earlier one's.
    receivedBy(this, BrisentaFiles::turns().run(LocalHost::sharedHost(), m_project.path, [root = m_project.path](HostFiles& files) {
        // The root is captured as a copy, because the read may still be waiting or running when
        // this view is gone.
        return readDesignFolder(root, files);
    })).then(this, [this, ticket, pagesTicket](const DesignFolderRead& read) {
        // If a second reload is asked for while the first is still reading, the first answer is
        // dropped here and only the second reaches the members.
        if (!m_folderReads.isCurrent(ticket))
            return;
        m_designDir = read.dir;
        m_theme = read.theme;
        m_library = read.library;
        // A page added, renamed or deleted meanwhile is newer than the file read.
        if (m_pagesAnswers.isCurrent(pagesTicket))
            m_pages = read.pages;
        // Said once: the file is aside now, so later reloads find none.
        if (!read.pagesKeptAs.isEmpty()) {
            m_pagesNotice->setText(
                QStringLiteral("The canvas's pages could not be read, so every screen shows under All. They were kept as %1.")
                    .arg(read.pagesKeptAs));
            m_pagesNotice->show();
        }
        // Kept because selectPage, addPage and deletePage place the boards again from it without
        // another read.
        m_layout = read.layout;
        // Placing the boards needs the layout, the pages and the active page, so it comes after
        // the lines that set them. The device is passed as well, so a reload keeps the chosen
        // widths.
        m_artboards = L::place(read.sources, m_layout, m_device, m_activePage, m_pages);
        m_services.shots.capture(m_artboards, m_designDir, m_theme, m_library);
        // Thousands of rows on a first open: the screen does not wait for them.
        m_services.index.rebuildInBackground(m_designDir);
        refresh();
        // Sent last, so listeners find the members and the widgets already up to date.
        Q_EMIT reloaded();
    });
}

void BrisentaCanvasView::tellAgent(const QString& artboardID, const QVariantMap& info)
{
    // The id with its ending serves when no artboard carries it, for instance because a reload has
    // removed the board since; otherwise the loop puts in the board's real file name.
    QString file = artboardID + QStringLiteral(".tsx");
    for (const BrisentaArtboard& board : m_artboards)
        if (board.id == artboardID)
            file = board.file;
    // Without a terminal for the project there is nowhere to type, and the pick is dropped.
    TerminalController* agent = m_services.terminals.controller(m_project);
    if (!agent || !agent->termView())
        return;
    // Typed, not sent: the person says what to do with it.
    agent->termView()->pasteText(BrisentaPickNote::text(file, info));
    // The focus follows the text, so the next keys typed go on from the pasted note.
    agent->termView()->setFocus();
}

// Asks for the stored publish record and brings the members and an open team panel in line with
// it. It runs on the first show and after each attempt to publish or unpublish, whatever its
// outcome.
void BrisentaCanvasView::readRecord()
{
    // Each call takes the next number, and an answer counts only while its number is the latest.
    // With reads 1 and 2 both out, answer 1 is ignored whichever comes back first.
    const int read = ++m_recordReads;
    // The answer may come after the canvas has been closed, so the callback holds a QPointer and
    // tests it before it looks at the counter.
    m_services.publish.record(m_project.id, [self = QPointer(this), read](std::optional<BrisentaPublishRecord> record,
                                                                         const std::optional<QString>& failure) {
        if (!self || read != self->m_recordReads)
            return;
        // An unreadable record keeps the link shown: it may well be public still.
        if (failure)
            self->m_publishFailure = failure;
        else
            self->m_publishRecord = record;
        // The publish callback leaves this flag on and goes through here, so the link, the failure
        // and the end of the progress reach the panel together.
        self->m_isPublishing = false;
        if (self->m_teamPanel) {
            // A read that succeeds without a record, as after unpublishing, leaves no link and so
            // takes the shown one away.
            self->m_teamPanel->setPublishedURL(self->m_publishRecord ? std::optional(self->m_publishRecord->url)
                                                                     : std::nullopt);
            self->m_teamPanel->setPublishFailure(self->m_publishFailure);
            self->m_teamPanel->setPublishing(false);
        }
    });
}

// Kept in the member as well as handed on, because the panel may be closed when the answer comes;
// openTeam then gives the kept failure to the next panel.
void BrisentaCanvasView::setPublishFailure(const std::optional<QString>& failure)
{
    m_publishFailure = failure;
    if (m_teamPanel)
        m_teamPanel->setPublishFailure(failure);
}

// Sends the whole canvas, whatever page or view is on screen. The steps are to mark the start,
// gather the boards and pages, publish them, and let readRecord settle the link and the progress
// flag.
void BrisentaCanvasView::publishCanvas()
{
    m_isPublishing = true;
    // The failure of an earlier attempt goes away before the new one starts, so it is not taken
    // for the new result.
    setPublishFailure(std::nullopt);
    if (m_teamPanel)
        m_teamPanel->setPublishing(true);
    QList<BrisentaPublishArtboard> boards;
    // Taken from the full list and not from shown, so boards of other pages are included.
    for (const BrisentaArtboard& board : m_artboards)
        boards.push_back({board.file, board.code, board.width, board.x, board.y});
    BrisentaPublishPages pages;
    for (const BrisentaPage& page : m_pages.pages)
        pages.pages.push_back({page.id, page.name});
    for (auto entry = m_pages.assign.cbegin(); entry != m_pages.assign.cend(); ++entry)
        pages.assign.insert(entry.key(), entry.value());
    // Built in full before the call, so pages edited or files reloaded while publishing is under
    // way are not part of it.
    const Json bundle = BrisentaPublish::bundle(m_project.name, boards, designDir(), pages, m_library);
    // Whatever the outcome, the link shown is the stored one: a failed update keeps a link that is still public.
    m_services.publish.publish(bundle, m_project.id,
                               [self = QPointer(this)](std::optional<BrisentaPublishRecord>, const QString& failure) {
                                   if (!self)
                                       return;
                                   // The service reports success as an empty string, while the
                                   // member and the panel use an absent value for it.
                                   self->setPublishFailure(failure.isEmpty() ? std::nullopt : std::optional(failure));
                                   self->readRecord();
                               });
}

// The shown link is not touched here. It goes only when the record read afterwards comes back
// empty, so a failed attempt leaves it in place.
void BrisentaCanvasView::unpublish()
{
    setPublishFailure(std::nullopt);
    m_services.publish.unpublish(m_project.id, [self = QPointer(this)](std::optional<QString> failure) {
        if (!self)
            return;
        // This text outlasts the read below: readRecord replaces the failure only when it meets
        // one of its own and otherwise just stores the record.
        self->setPublishFailure(failure);
        self->readRecord();
    });
}

void BrisentaCanvasView::openTeam()
{
    // One sheet at a time: a second click on "Share" while it is open does nothing.
    if (m_teamSheet)
        return;
    // These values show the state at the moment of opening. Later changes reach the panel through
    // its setters, called from publishCanvas, setPublishFailure and readRecord.
    BrisentaTeamPanel::Inputs inputs;
    inputs.publish = [this] { publishCanvas(); };
    inputs.publishedURL = m_publishRecord ? std::optional<QString>(m_publishRecord->url) : std::nullopt;
    inputs.isPublishing = m_isPublishing;
    inputs.publishFailure = m_publishFailure;
    inputs.onUnpublish = [this] { unpublish(); };
    m_teamPanel = new BrisentaTeamPanel(std::move(inputs), m_services.cloud);
    connect(m_teamPanel, &BrisentaTeamPanel::closeRequested, this, &BrisentaCanvasView::closeTeam);
    SettingsModalSurface::Panel panel;
    // The panel's own size: a wider frame would leave its "Done" mid-header over the screen.
    panel.size = [content = QPointer<QWidget>(m_teamPanel)](QSize area) {
        // The panel gets the size it asks for, less if the window leaves under 24 on each side. A
        // panel that wants 560 in an area 500 wide gets 500 - 48 = 452, and an area narrower than
        // 48 gives 0 instead of a negative width. The QPointer covers a size asked for after the
        // panel is gone.
        const QSize wanted = content ? content->sizeHint() : QSize();
        return QSize(std::min(wanted.width(), std::max(0, area.width() - 48)),
                     std::min(wanted.height(), std::max(0, area.height() - 48)));
    };
    // The surface's own way of closing and the panel's closeRequested both lead to closeTeam, so
    // the members are cleared either way.
    m_teamSheet = new SettingsModalSurface(m_teamPanel, [this] { closeTeam(); }, this, panel);
    m_teamSheet->show();
    m_teamSheet->raise();
    refresh();
}

void BrisentaCanvasView::closeTeam()
{
    // Cleared at once, so that a publish answer arriving before the sheet is really deleted no
    // longer reaches the closed panel.
    m_teamPanel = nullptr;
    if (m_teamSheet) {
        // The close can come from a signal of the panel inside this sheet, so the sheet must live
        // until that signal has been handled. A second call finds no sheet and only refreshes.
        m_teamSheet->hide();
        m_teamSheet->deleteLater();
    }
    // Set to null before the refresh, which tells the plane whether a sheet is open by this
    // pointer.
    m_teamSheet = nullptr;
    refresh();
}

void BrisentaCanvasView::setDevice(BrisentaDevice device)
{
    if (device == m_device)
        return;
    m_device = device;
    // Only the widths depend on the device, so the boards are changed in memory and the folder is
    // not read again.
    L::applyWidths(m_artboards, m_device);
    refresh();
}

void BrisentaCanvasView::setMode(BrisentaCanvasMode mode)
{
    m_mode = mode;
    refresh();
}

// Called when the plane reports that it has come to rest, to note the mode buttons' places and the
// current mode.
void BrisentaCanvasView::noteControls() const
{
    // An index is good for both lists, because buildControls adds one button per entry of modes
    // and in the same order.
    for (qsizetype i = 0; i < m_modeButtons.size(); ++i)
        Diagnostics::notePlace(QStringLiteral("control.canvas.mode.") + toString(modes[i].mode), *m_modeButtons[i]);
    Diagnostics::note(QStringLiteral("canvasMode"), toString(m_mode));
}

void BrisentaCanvasView::setDesignSystemView(bool on)
{
    // The active page is left as it is while the tabs are hidden, so coming back shows the page
    // chosen before.
    m_designSystemView = on;
    refresh();
}

void BrisentaCanvasView::selectPage(const std::optional<QString>& id)
{
    m_activePage = id;
    // Where a board stands depends on the active page, so the boards are placed again, from the
    // layout last read, before the refresh filters and shows them.
    L::position(m_artboards, m_layout, m_activePage, m_pages);
    refresh();
}

void BrisentaCanvasView::addPage()
{
    // A reload already under way may have read the file without the new page. This makes its page
    // list outdated, so only its theme, library, layout and boards are taken.
    m_pagesAnswers.change();
    // The edit returns the new page's id, which becomes the active page at once.
    m_activePage = BrisentaPageEdits::addPage(m_pages);
    savePages();
    L::position(m_artboards, m_layout, m_activePage, m_pages);
    refresh();
}

void BrisentaCanvasView::deletePage(const BrisentaPage& page)
{
    // As in addPage, this comes with the edit so that a read begun earlier cannot bring the
    // deleted page back.
    m_pagesAnswers.change();
    BrisentaPageEdits::deletePage(m_pages, page.id);
    savePages();
    // With its page gone the filter would have nothing to go by, so the view falls back to "All".
    // Deleting another page leaves the selection alone.
    if (m_activePage == page.id)
        m_activePage.reset();
    L::position(m_artboards, m_layout, m_activePage, m_pages);
    refresh();
}

void BrisentaCanvasView::commitPageRename(const BrisentaPage& page, const QString& draft)
{
    // Only when renamePage reports true is there something to save and a read to overtake. The
    // boards are not placed again, since a new name changes neither the layout nor the active
    // page.
    if (BrisentaPageEdits::renamePage(m_pages, page.id, draft)) {
        m_pagesAnswers.change();
        savePages();
    }
    // Hands the pages back to the bar, which shows the new name.
    refresh();
}

// In turn after the writes and reads asked before, off the window's thread; a
// canvas closed meanwhile still has the file written.
void BrisentaCanvasView::savePages()
{
    // The pages are copied into the job, so each save writes the list as it was when asked for,
    // even if m_pages is edited again while the job waits for its turn.
    BrisentaFiles::turns().run(LocalHost::sharedHost(), m_project.path, [root = m_project.path, pages = m_pages](HostFiles& files) {
        pages.save(root, files);
    });
}

// Reading starts with the first show, so a view that is built but not yet shown costs no folder
// read. Hiding and showing it again does not reload.
void BrisentaCanvasView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    // From here on a change of the workspace's revision reloads as well.
    m_started = true;
    reload();
    readRecord();
}

void BrisentaCanvasView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The event also comes from the setPalette call in applyColours itself, so that method is
    // entered again and must find nothing left to change.
    if (event->type() == QEvent::PaletteChange)
        applyColours();
}

void BrisentaCanvasView::applyColours()
{
    // Each colour is set only when it changed: setting one raises the next palette change.
    const QColor surface = appSurface(currentColorScheme());
    if (palette().color(QPalette::Window) != surface) {
        QPalette own = palette();
        own.setColor(QPalette::Window, surface);
        setPalette(own);
    }
    // Read from the application's palette, so the labels follow the app's colours and not the
    // palette set on this view above.
    const QColor dim = withOpacity(labelColor(LabelLevel::secondary, QApplication::palette()), 0.65);
    // These must match the object names given in the constructor, as the lookups count on finding
    // a label for each.
    for (const char* name : {"emptyHint", "emptyPath"}) {
        auto* label = findChild<QLabel*>(QString::fromLatin1(name));
        if (label->palette().color(QPalette::WindowText) == dim)
            continue;
        QPalette own = label->palette();
        own.setColor(QPalette::WindowText, dim);
        label->setPalette(own);
    }
    findChild<SymbolView*>(QStringLiteral("emptySymbol"))->setTint(dim);
    const QColor orange = systemColor(TintColor::orange, QApplication::palette());
    if (m_pagesNotice->palette().color(QPalette::WindowText) != orange) {
        QPalette own = m_pagesNotice->palette();
        own.setColor(QPalette::WindowText, orange);
        m_pagesNotice->setPalette(own);
    }
}

} // namespace mirovanti
