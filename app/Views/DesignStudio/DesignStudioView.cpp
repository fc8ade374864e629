/*
 * Shows the studio of the design the workspace presents and replaces it when another design takes
 * its place. The outer view settles the design's folder and shows either a message or one content
 * pane for that folder. The pane rebuilds its body for the live preview, the assets, the team's
 * jobs, a design without artboards or a folder that is gone. The mode lives in the defaults and a
 * change is posted, so that each open pane rebuilds itself from the stored value. The pane also
 * passes the selected artboard to the workspace and holds a remote design's mirror while it is on
 * screen.
 */
#include "app/Views/DesignStudio/DesignStudioView.h"

#include "app/Agent/DesignTeamRunner.h"
#include "app/Design/DesignArtboardList.h"
#include "app/Design/DesignLivePreview.h"
#include "app/Design/DesignPickerOverlay.h"
#include "app/Design/DesignProjectStore.h"
#include "app/Design/DesignShareController.h"
#include "app/Design/DesignShots.h"
#include "app/Style/Brand.h"
#include "app/Design/DesignWorkspaceServices.h"
#include "app/Diagnostics/Diagnostics.h"
#include "app/Harness/Workspaces/DesignWorkspace.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/System/AppActions.h"
#include "app/Views/DesignStudio/DesignAssetGallery.h"
#include "app/Views/DesignStudio/DesignShareButton.h"
#include "app/Views/DesignStudio/DesignStepEnd.h"
#include "app/Views/DesignStudio/DesignTeamImage.h"
#include "app/Views/DesignStudio/DesignTeamStrip.h"
#include "app/Views/Sheets/DesignExportSheet.h"
#include "app/Widgets/ActionButton.h"
#include "app/Widgets/PanelDivider.h"
#include "app/Widgets/SymbolButton.h"
#include "core/Design/DesignArtboards.h"
#include "core/Foundation/Defaults.h"
#include "core/Foundation/NotificationCenter.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Host/ProjectHost.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QShowEvent>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

const QString reducedMotionKey = QStringLiteral("designReducedMotion");
// Every pane follows a mode chosen in another.
const QString modeChanged = QStringLiteral("Mirovanti.designStudioModeChanged");
// Handed to the picture scheduler with each request: after a good render, after a change of the
// artboards and when the pane is shown.
constexpr std::chrono::milliseconds shotDelay {500};
// Between the stale notice and the header above it, or the pane's edge.
constexpr int mirrorStatusGap = 8;

// The live preview names artboards without their folder and extension.
QStringList previewNames(const QStringList& artboards)
{
    QStringList names;
    for (const QString& artboard : artboards)
        names << DesignArtboards::name(artboard);
    return names;
}

// The way back from a bare name to a path: "Home" becomes the artboards' folder plus "/Home.tsx".
// The result has to match the list's entries exactly, or current() will not find the selection.
QString artboardPath(const QString& name)
{
    return DesignArtboards::folder + u'/' + name + QStringLiteral(".tsx");
}

// A notice centred in the studio's body, its symbol and title on top; the
// caller adds what follows and the closing stretch.
QVBoxLayout* studioNoticeColumn(QWidget& notice, const QString& symbolName, const QColor& tint, const QString& title)
{
    // The layout belongs to the notice. The stretch below centres the contents only together with
    // the caller's closing one; alone it would push them to the bottom edge.
    auto* column = new QVBoxLayout(&notice);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(10);
    column->addStretch();
    auto* symbol = new SymbolView(symbolName, 28, &notice);
    symbol->setTint(tint);
    column->addWidget(symbol, 0, Qt::AlignHCenter);
    auto* heading = new QLabel(title, &notice);
    heading->setFont(systemFont(15, QFont::DemiBold));
    column->addWidget(heading, 0, Qt::AlignHCenter);
    return column;
}

QLabel* secondaryLabel(const QString& text, qreal size, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // The text may hold a folder's path, in which characters such as < could otherwise be read as
    // markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(systemFont(size));
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

// Three jobs with one running read "3 jobs · 1 running"; with none running the second part is left
// out, and zero jobs read "0 jobs".
QString DesignStudioView::jobTitle(int jobs, int running)
{
    QString title = jobs == 1 ? QStringLiteral("1 job") : QStringLiteral("%1 jobs").arg(jobs);
    if (running > 0)
        title += QStringLiteral(" · %1 running").arg(running);
    return title;
}

QString DesignStudioView::assetTitle(int assets)
{
    return assets == 1 ? QStringLiteral("1 asset") : QStringLiteral("%1 assets").arg(assets);
}

DesignStudioView::DesignStudioView(DesignWorkspace& workspace, Defaults& defaults, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_defaults(defaults)
    , m_stack(new QStackedLayout(this))
    , m_message(new QLabel(this))
{
    setObjectName(QStringLiteral("design-studio"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setFont(systemFont(13));
    m_message->setForegroundRole(QPalette::PlaceholderText);
    m_stack->addWidget(m_message);
    // Both signals end in the same method, which returns early when the design is unchanged, so a
    // change announced by both builds one pane.
    connect(&workspace, &DesignWorkspace::changed, this, &DesignStudioView::refresh);
    connect(&workspace.store(), &DesignProjectStore::changed, this, &DesignStudioView::refresh);
    refresh();
}

// Works out a folder and an identity for the design, then keeps, replaces or drops the pane by
// comparing that identity with the last one.
void DesignStudioView::refresh()
{
    DesignProjectStore& store = m_workspace.store();
    // A presented root comes first and serves as its own identity. Only a store without a catalog
    // falls back to its current design; with a catalog and no root, the message is shown.
    std::optional<QString> root = m_workspace.presentationRoot();
    QString identity = root ? *root : QString();
    if (!root && !store.catalog()) {
        // The app-level designs: the current design's folder, a fresh pane for another one.
        root = store.root(store.currentID());
        // Keyed by the id here, so a switch to another design is what brings a fresh pane.
        identity = uuidText(store.currentID());
    }
    if (!root) {
        // deleteLater keeps the old pane alive until control is back in the event loop, in case
        // one of its own calls led here.
        if (m_content)
            m_content->deleteLater();
        m_content = nullptr;
        m_identity.clear();
        // An error of the workspace's services takes the place of the general hint.
        m_message->setText(m_workspace.serviceError().value_or(QStringLiteral("Choose a design to open its studio.")));
        m_stack->setCurrentWidget(m_message);
        return;
    }
    // The signals also come for changes that leave the design the same; keeping the pane keeps its
    // selection and its preview.
    if (m_content && identity == m_identity)
        return;
    if (m_content)
        m_content->deleteLater();
    m_identity = identity;
    m_content = new DesignStudioContent(m_workspace, *root, m_defaults, this);
    connect(m_content, &DesignStudioContent::closeRequested, this, &DesignStudioView::closeRequested);
    // The old pane may still be in the stack until it is deleted; making the new one current hides
    // it at once.
    m_stack->addWidget(m_content);
    m_stack->setCurrentWidget(m_content);
}

void DesignStudioView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), appSurface(colorScheme(palette())));
}

// ---- One design's pane -----------------------------------------------------------------------

DesignStudioContent::DesignStudioContent(DesignWorkspace& workspace, QString root, Defaults& defaults, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_root(std::move(root))
    , m_defaults(defaults)
    , m_list(new DesignArtboardList(m_root, this))
{
    setObjectName(QStringLiteral("design-studio-pane"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    connect(m_list, &DesignArtboardList::changed, this, &DesignStudioContent::artboardsChanged);
    // The design agent's pick questions, over the whole pane; a card's picture only from this design.
    DesignProjectStore& store = workspace.store();
    // A store without a host counts as local.
    const bool remote = store.host() && store.host()->isRemote();
    // With a catalog the questions come from the workspace's own picker, otherwise from the shared
    // one. The overlay is a child of the pane, not of its body, so it outlives a rebuild and must
    // be raised above each new body.
    m_overlay = new DesignPickerOverlay(store.catalog() ? workspace.picker() : DesignPicker::shared(),
                                        [root = m_root, remote] { return DesignPickPictures {{root}, remote}; }, this);
    // The team segment's dot and the page's count follow the design's jobs.
    connect(&DesignTeamRunner::shared(), &DesignTeamRunner::jobsChanged, this, [this] {
        if (m_modePicker)
            m_modePicker->setTeamActive(teamActive());
        if (m_pageTitle)
            m_pageTitle->setText(pageTitleText());
        noteState();
    });
    // The centre reports notifications of other names too, hence the check. The pane that changed
    // the mode is told as well, and setMode relies on that for its own rebuild.
    connect(&NotificationCenter::shared(), &NotificationCenter::posted, this, [this](const QString& name) {
        if (name != modeChanged)
            return;
        // The picker is kept across the rebuild, so the change of mode eases on it.
        if (m_modePicker)
            m_modePicker->setMode(mode());
        rebuild();
    });
    rebuild();
}

// Covers a pane destroyed while it still holds its mirror; after a hide the hold is already gone
// and nothing is released twice.
DesignStudioContent::~DesignStudioContent()
{
    releaseMirror();
}

// Read from the defaults on each call and not cached, so open panes cannot disagree about the
// mode.
DesignStudioMode DesignStudioContent::mode() const
{
    return DesignStudioModes::stored(m_defaults);
}

void DesignStudioContent::setMode(DesignStudioMode mode)
{
    // The picker also reports a click on the selected segment; without this check it would rebuild
    // the pane for nothing.
    if (mode == this->mode())
        return;
    // Stored before posting, because the listeners read the mode back from the defaults.
    DesignStudioModes::store(m_defaults, mode);
    NotificationCenter::shared().post(modeChanged);
}

// The selection holds only while its artboard is listed. With A, B and C listed and B selected
// this gives B; once B is gone it gives A. m_selected itself is left alone, so B is current again
// if it returns. An empty list gives no artboard.
std::optional<QString> DesignStudioContent::current() const
{
    const QStringList& artboards = m_list->artboards();
    if (m_selected && artboards.contains(*m_selected))
        return m_selected;
    if (artboards.isEmpty())
        return std::nullopt;
    return artboards.first();
}

// Builds a new body for the folder's state and the mode, keeping only the mode picker from the old
// one. A folder that is gone comes before the mode, and a preview without artboards becomes the
// sample offer.
void DesignStudioContent::rebuild()
{
    // The picker sits inside the old body and would be deleted with it; moving it to the pane
    // saves it.
    if (m_modePicker)
        m_modePicker->setParent(this);
    if (m_body) {
        // Hidden at once because deletion waits for the event loop. It has to wait: the sample
        // button's click can lead here while that button is still handling it.
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = new QWidget(this);
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The old widgets live on for a moment, but these pointers tell other methods which state is
    // shown, so they are cleared before the new body is built.
    m_preview = nullptr;
    m_empty = nullptr;
    m_gone = nullptr;
    m_pageTitle = nullptr;
    m_pageHeader = nullptr;
    DesignProjectStore& store = m_workspace.store();
    // This state has no header, so the picker stays hidden as a child of the pane until a later
    // rebuild places it again.
    if (m_list->folderGone()) {
        column->addWidget(makeGoneState());
        static_cast<QVBoxLayout*>(layout())->addWidget(m_body);
        m_body->show();
        if (m_modePicker)
            m_modePicker->hide();
        m_overlay->raise();
        placeMirrorStatus();
        followCurrent();
        return;
    }
    switch (mode()) {
    case DesignStudioMode::assets:
        column->addWidget(makePage(pageTitleText(), new DesignAssetGallery(m_root, DesignTeamRunner::shared(), m_body)));
        break;
    case DesignStudioMode::team:
        column->addWidget(makePage(pageTitleText(), new DesignTeamStrip(m_root, DesignTeamRunner::shared(), m_body)));
        break;
    case DesignStudioMode::preview:
        if (m_list->artboards().isEmpty()) {
            column->addWidget(makeEmptyState());
            break;
        }
        // The preview reads and sets the selection through the first pair of callbacks, using bare
        // names where the pane keeps paths. Choosing "Home" stores its path, and followCurrent
        // then refreshes the preview and passes the choice to the workspace. The device is desktop
        // when the store has no projects, so current() is not asked for one.
        m_preview = new DesignLivePreview(
            m_root, previewNames(m_list->artboards()),
            {[this] {
                 const auto shown = current();
                 return shown ? std::optional(DesignArtboards::name(*shown)) : std::nullopt;
             },
             [this](std::optional<QString> name) {
                 m_selected = name ? std::optional(artboardPath(*name)) : std::nullopt;
                 followCurrent();
             }},
            {[this] { return m_defaults.boolValue(reducedMotionKey); },
             [this](bool on) { m_defaults.setValue(reducedMotionKey, on); }},
            store.projects().empty() ? DesignDevice::desktop : store.current().device,
            [this](const DesignArtboardView::Status& status) {
                // Only a successful render asks for new pictures, while each status updates the
                // noted state.
                if (status.kind == DesignArtboardView::Status::Kind::ok)
                    DesignShots::shared().schedule(m_root, shotDelay);
                noteState();
            },
            makeTrailing(), makeModePicker(), m_body);
        column->addWidget(m_preview);
        break;
    }
    static_cast<QVBoxLayout*>(layout())->addWidget(m_body);
    // Moving the picker to another parent hides it, so it has to be shown again after the body.
    m_body->show();
    if (m_modePicker)
        m_modePicker->show();
    // The new body was added later and would otherwise cover the overlay.
    m_overlay->raise();
    // The notice sits under the header, which moves when the header wraps.
    if (QWidget* header = shownHeader())
        header->installEventFilter(this);
    placeMirrorStatus();
    followCurrent();
}

// Creates the picker on the first call and hands out the same one afterwards. The first time it
// has no parent, so the caller must put it into a layout, which gives it one.
QWidget* DesignStudioContent::makeModePicker()
{
    if (!m_modePicker) {
        m_modePicker = new DesignStudioModePicker;
        m_modePicker->setObjectName(QStringLiteral("design-studio-mode"));
        connect(m_modePicker, &DesignStudioModePicker::modeChosen, this, [this](DesignStudioMode chosen) {
            // Choosing rebuilds the pane under the click.
            QMetaObject::invokeMethod(this, [this, chosen] { setMode(chosen); }, Qt::QueuedConnection);
        });
    }
    m_modePicker->setMode(mode());
    m_modePicker->setTeamActive(teamActive());
    return m_modePicker;
}

// Counts assets in the assets mode and jobs in the others; the preview shows no such title. Only
// jobs with the running status count as running, while the team's dot goes by isActive, so the two
// tests need not agree.
QString DesignStudioContent::pageTitleText() const
{
    if (mode() == DesignStudioMode::assets)
        return DesignStudioView::assetTitle(int(DesignTeamFiles::newestAssets(m_root).size()));
    const std::vector<DesignJob> jobs = designJobs();
    const auto running = std::count_if(jobs.begin(), jobs.end(),
                                       [](const DesignJob& job) { return job.status == DesignJob::Status::running; });
    return DesignStudioView::jobTitle(int(jobs.size()), int(running));
}

std::vector<DesignJob> DesignStudioContent::designJobs() const
{
    // Loading comes first so that the jobs read next are this folder's. The handler of jobsChanged
    // comes back here, so load must not raise that signal on each call, or the two would go round
    // without end.
    DesignTeamRunner::shared().load(m_root);
    return DesignTeamFiles::jobsOf(DesignTeamRunner::shared(), m_root);
}

bool DesignStudioContent::teamActive() const
{
    const std::vector<DesignJob> jobs = designJobs();
    return std::any_of(jobs.begin(), jobs.end(), [](const DesignJob& job) { return job.isActive(); });
}

// Builds a new share button and menu for each header. The result has no parent until the header's
// layout takes it, and the members set here then point at the latest buttons.
QWidget* DesignStudioContent::makeTrailing()
{
    auto* trailing = new QWidget;
    auto* row = new QHBoxLayout(trailing);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // One controller per design folder: every pane of it shows the same link.
    auto* share = new DesignShareButton(DesignShareController::shared(m_root), trailing);
    share->setObjectName(QStringLiteral("design-studio-share"));
    m_shareButton = share;
    row->addWidget(share);

    auto* button = new SymbolButton(QStringLiteral("ellipsis.circle"), QStringLiteral("Export or reveal the project"), 24, 14,
                                    trailing);
    button->setObjectName(QStringLiteral("design-studio-project-menu"));
    button->setToolTip(QStringLiteral("Export or reveal the project"));
    auto* menu = new QMenu(button);
    DesignProjectStore& store = m_workspace.store();
    menu->addAction(QStringLiteral("Export to Project…"), this, [this] {
        // Looked up when the action runs and not when the menu is built, so the project's linked
        // folders are the ones it has at that moment. The folder to export stays the pane's own.
        DesignProjectStore& designs = m_workspace.store();
        const QUuid id = designs.currentID();
        auto* sheet = new DesignExportSheet(m_root, designs.projects().empty() ? QStringList() : designs.current().linkedFolders,
                                            designs.context(id), designs.host(), this);
        // open returns while the sheet is still up, so the sheet has to free itself when it
        // closes.
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        m_exportSheet = sheet;
        sheet->open();
    });
    menu->addAction(QStringLiteral("Export as Zip…"), this, [this] {
        DesignProjectStore& designs = m_workspace.store();
        DesignExportActions::saveZip(m_root, designs.projects().empty() ? QStringLiteral("Design") : designs.current().name,
                                     this);
    });
    // Only a folder on this machine shows in its file manager; a server's design is rendered from its mirror.
    if (!store.host() || !store.host()->isRemote()) {
        menu->addSeparator();
        menu->addAction(symbolIcon(QStringLiteral("folder")), QStringLiteral("Show in File Manager"), this,
                        [this] { AppActions::revealInFileManager(m_root); });
    }
    connect(menu, &QMenu::aboutToShow, this, [] { Diagnostics::note(QStringLiteral("designStudioMenu"), QStringLiteral("open")); });
    connect(menu, &QMenu::aboutToHide, this, [] { Diagnostics::note(QStringLiteral("designStudioMenu"), QStringLiteral("closed")); });
    connect(button, &QAbstractButton::clicked, this, [button, menu] {
        // The button ends the window's toolbar: the menu opens leftwards from its right edge.
        const QPoint corner = button->mapToGlobal(QPoint(button->width(), button->height()));
        // The menu's width is settled only once it is shown, so it opens at the corner first and
        // is then moved. With the button's right edge at 900 and a menu 220 wide, its left edge
        // lands at 680.
        menu->popup(corner);
        menu->move(corner.x() - menu->width(), corner.y());
    });
    m_menuButton = button;
    m_menu = menu;
    row->addWidget(button);
    return trailing;
}

// Frames the gallery or the job strip under a header with the picker, a title and the trailing
// buttons. The content comes with the body as its parent and moves to the page when the layout
// takes it.
QWidget* DesignStudioContent::makePage(const QString& title, QWidget* content)
{
    auto* page = new QWidget(m_body);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QWidget(page);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(12);
    // Equal shares on both sides keep the title centred.
    auto* left = new QWidget(header);
    auto* leftRow = new QHBoxLayout(left);
    leftRow->setContentsMargins(0, 0, 0, 0);
    leftRow->addWidget(makeModePicker());
    leftRow->addStretch();
    auto* right = new QWidget(header);
    auto* rightRow = new QHBoxLayout(right);
    rightRow->setContentsMargins(0, 0, 0, 0);
    rightRow->addStretch();
    rightRow->addWidget(makeTrailing());
    m_pageTitle = new QLabel(title, header);
    m_pageTitle->setFont(systemFont(12, QFont::Medium));
    QPalette secondary = m_pageTitle->palette();
    secondary.setColor(QPalette::WindowText, Brand::textSecondary);
    m_pageTitle->setPalette(secondary);
    // With a header 600 wide, the margins take 20 and the spacing 24. A title 80 wide leaves 556 -
    // 80 = 476, or 238 for each side, which puts the title's middle at 10 + 238 + 12 + 40 = 300.
    // This holds as long as neither side needs more than its share.
    row->addWidget(left, 1);
    row->addWidget(m_pageTitle);
    row->addWidget(right, 1);
    column->addWidget(header);
    m_pageHeader = header;
    column->addWidget(new PanelDivider(0.1, page));
    column->addWidget(content, 1);
    return page;
}

QWidget* DesignStudioContent::makeEmptyState()
{
    auto* empty = new QWidget(m_body);
    empty->setObjectName(QStringLiteral("design-studio-empty"));
    QVBoxLayout* column = studioNoticeColumn(*empty, QStringLiteral("paintpalette"),
                                             systemColor(TintColor::pink, palette()),
                                             QStringLiteral("No artboards yet"));
    column->addWidget(secondaryLabel(QStringLiteral("Ask the agent for a screen, or start from a sample."), 12, empty), 0,
                      Qt::AlignHCenter);
    auto* sample = new ActionButton(QStringLiteral("Create sample artboard"), ActionButton::Size::regular, empty);
    sample->setObjectName(QStringLiteral("design-create-sample"));
    connect(sample, &QAbstractButton::clicked, this, &DesignStudioContent::createSample);
    column->addWidget(sample, 0, Qt::AlignHCenter);
    auto* error = new QLabel(empty);
    error->setTextFormat(Qt::PlainText);
    error->setWordWrap(true);
    error->setAlignment(Qt::AlignCenter);
    error->setFont(systemFont(11));
    QPalette red = error->palette();
    red.setColor(QPalette::WindowText, systemColor(TintColor::red, palette()));
    error->setPalette(red);
    column->addWidget(error, 0, Qt::AlignHCenter);
    column->addStretch();
    m_empty = empty;
    m_sampleButton = sample;
    m_sampleErrorLine = error;
    // Called after the label is stored, since it works on that member. The failure is kept in the
    // pane and not in the label, so an offer rebuilt after a change of mode shows it again.
    showSampleError();
    return empty;
}

QWidget* DesignStudioContent::makeGoneState()
{
    auto* gone = new QWidget(m_body);
    gone->setObjectName(QStringLiteral("design-studio-gone"));
    QVBoxLayout* column = studioNoticeColumn(*gone, QStringLiteral("folder"),
                                             systemColor(TintColor::orange, palette()),
                                             QStringLiteral("This design's folder is gone"));
    QLabel* where = secondaryLabel(QDir::toNativeSeparators(m_root) + QStringLiteral(" was moved or deleted."), 12, gone);
    where->setWordWrap(true);
    where->setAlignment(Qt::AlignCenter);
    column->addWidget(where);
    column->addWidget(secondaryLabel(QStringLiteral("Close the design, then locate it from its card or remove it."), 12, gone),
                      0, Qt::AlignHCenter);
    auto* close = new ActionButton(QStringLiteral("Close Design"), ActionButton::Size::regular, gone);
    close->setObjectName(QStringLiteral("design-studio-close"));
    // The pane does not close itself; the outer view passes the signal on.
    connect(close, &QAbstractButton::clicked, this, &DesignStudioContent::closeRequested);
    column->addWidget(close, 0, Qt::AlignHCenter);
    column->addStretch();
    m_gone = gone;
    return gone;
}

// A failure can arrive when there is no line to show it; it then waits in m_sampleError for the
// next sample offer. Success clears the text and hides the line.
void DesignStudioContent::showSampleError()
{
    if (!m_sampleErrorLine)
        return;
    m_sampleErrorLine->setText(m_sampleError.value_or(QString()));
    m_sampleErrorLine->setVisible(m_sampleError.has_value());
}

// Writes the sample directly when the design has no context, and through the services of the
// store's host when it has one. Both ways end in the same two callbacks.
void DesignStudioContent::createSample()
{
    DesignProjectStore& store = m_workspace.store();
    const auto context = store.context(store.currentID());
    const auto written = [this](const QString& artboard) {
        m_sampleError.reset();
        // Selected before the list refreshes, so a preview built by that refresh opens on the
        // sample and not on the first artboard.
        m_selected = artboard;
        showSampleError();
        m_list->refresh();
    };
    const auto failed = [this](const QString& failure) {
        m_sampleError = failure;
        showSampleError();
    };
    if (!context) {
        try {
            written(DesignArtboards::writeSample(m_root));
        } catch (const std::exception& error) {
            failed(QString::fromUtf8(error.what()));
        }
        return;
    }
    QFuture<QString> sample;
    // Starting the write can throw before there is a future to wait for; that failure is shown in
    // the same line as a later one.
    try {
        sample = DesignWorkspaceServiceFactory::services(store.host())->writeSample(*context);
    } catch (const std::exception& error) {
        failed(QString::fromUtf8(error.what()));
        return;
    }
    // Carries the path past the second step, whose end reports only whether something failed.
    auto artboard = std::make_shared<QString>();
    QPointer<DesignStudioContent> self = this;
    // Two steps in a row: write the file, then prepare the presentation. The sample is selected
    // and the list refreshed only after both, and a reported failure leaves the selection as it
    // was.
    whenStepEnds(receivedBy(this, sample).then(this, [this, artboard](const QString& path) {
                       *artboard = path;
                       // A server's design is shown from its mirror, which must hold the new file.
                       return m_workspace.preparePresentation();
                   }).unwrap(),
                 this, [written, failed, artboard](const std::optional<QString>& failure) {
                     if (failure)
                         failed(*failure);
                     else
                         written(*artboard);
                 });
}

// Rebuilds only when the kind of body no longer fits, and otherwise updates the preview in place.
// With no artboards and no preview the two tests agree and nothing is rebuilt; when the first
// artboard arrives they differ and the preview is built.
void DesignStudioContent::artboardsChanged()
{
    // Unequal in both directions: the folder has just gone, or it is back while its notice is
    // still shown.
    if ((m_gone != nullptr) != m_list->folderGone())
        return rebuild();
    if (m_gone)
        return;
    DesignShots::shared().schedule(m_root, shotDelay);
    // The first artboard replaces the sample offer, and the last one's going brings it back.
    if (mode() == DesignStudioMode::preview && (m_preview == nullptr) != m_list->artboards().isEmpty())
        return rebuild();
    if (m_preview)
        m_preview->setArtboards(previewNames(m_list->artboards()));
    followCurrent();
}

// Notes what is shown and where its controls lie. A hidden pane notes nothing, so it cannot
// overwrite the notes of the one on screen.
void DesignStudioContent::noteState()
{
    if (!isVisible())
        return;
    // This state has one button and none of the controls below, so it is noted separately.
    if (m_gone) {
        Diagnostics::note(QStringLiteral("designStudioPane"), QStringLiteral("gone"));
        if (auto* close = m_gone->findChild<QAbstractButton*>())
            Diagnostics::notePlace(QStringLiteral("place.designStudioClose"), *close);
        return;
    }
    Diagnostics::note(QStringLiteral("designStudioPane"), current().value_or(QStringLiteral("empty")));
    if (m_preview && m_preview->artboardView())
        Diagnostics::notePlace(QStringLiteral("place.designArtboard"), *m_preview->artboardView());
    if (m_sampleButton)
        Diagnostics::notePlace(QStringLiteral("place.designSample"), *m_sampleButton);
    if (m_shareButton)
        Diagnostics::notePlace(QStringLiteral("place.designShare"), *m_shareButton);
    if (m_menuButton)
        Diagnostics::notePlace(QStringLiteral("place.designStudioMenu"), *m_menuButton);
    // With three jobs and one running, the team's note ends in "· 3 jobs · 1 running"; the preview
    // has no title and notes the mode alone.
    Diagnostics::note(QStringLiteral("designStudioMode"),
                      toString(mode()) + (m_pageTitle ? QStringLiteral(" · ") + m_pageTitle->text() : QString()));
    if (m_modePicker)
        for (const DesignStudioMode each : DesignStudioModes::all)
            Diagnostics::notePlace(QStringLiteral("place.designMode.") + toString(each), *m_modePicker->segment(each));
}

// To be called after anything that can change the current artboard: it refreshes the preview,
// queues a note and tells the workspace if the artboard is a different one.
void DesignStudioContent::followCurrent()
{
    const std::optional<QString> now = current();
    if (m_preview)
        m_preview->refresh();
    // Queued so that the places are read after the present call has finished its changes; a call
    // still waiting is dropped if the pane is deleted.
    QMetaObject::invokeMethod(this, &DesignStudioContent::noteState, Qt::QueuedConnection);
    // A pane that has not been shown yet must not change the workspace's selection, and the same
    // artboard is not sent twice in a row.
    if (!m_seen || now == m_lastCurrent)
        return;
    // Remembered before the workspace is told, so a call that leads back here finds nothing new
    // and stops.
    m_lastCurrent = now;
    m_workspace.setSelectedArtboard(now);
}

void DesignStudioContent::holdMirror()
{
    DesignProjectStore& store = m_workspace.store();
    // Returning when a mirror is already held keeps one retain for each release. Local designs
    // have no mirror to hold.
    if (m_mirror || !store.host() || !store.host()->isRemote())
        return;
    const std::optional<WorkDesignContext> context = store.context(store.currentID());
    if (!context)
        return;
    try {
        m_mirror = &RemoteDesignMirror::mirror(*context, store.host());
    } catch (const std::exception&) {
        return; // without its mirror the design shows no notice
    }
    m_mirror->retain();
    // A child of the pane and not of the body, so it stays through rebuilds and is only placed
    // anew.
    m_mirrorStatus = new RemoteDesignMirrorStatus(*m_mirror, this);
    placeMirrorStatus();
}

void DesignStudioContent::releaseMirror()
{
    // The notice refers to the mirror, so it goes before the hold is given up.
    delete m_mirrorStatus.data();
    if (RemoteDesignMirror* held = m_mirror.data())
        held->release();
    m_mirror = nullptr;
}

void DesignStudioContent::placeMirrorStatus()
{
    if (!m_mirrorStatus)
        return;
    QWidget* header = shownHeader();
    // A header that ends at 52 puts the notice at 60; without a header it sits 8 below the pane's
    // edge.
    const int top = (header ? header->mapTo(this, QPoint(0, header->height())).y() : 0) + mirrorStatusGap;
    const QSize size
        = m_mirrorStatus->sizeHint().boundedTo(QSize(std::max(0, width() - 2 * mirrorStatusGap), height()));
    // A pane 400 wide allows at most 400 - 16 = 384. A notice that wants 300 gets it and starts at
    // (400 - 300) / 2 = 50. In a very narrow pane the limit stops at zero instead of turning
    // negative.
    m_mirrorStatus->setGeometry((width() - size.width()) / 2, top, size.width(), size.height());
    m_mirrorStatus->raise();
}

// Null for the sample offer and for the notice about a folder that is gone, which have no header.
QWidget* DesignStudioContent::shownHeader() const
{
    return m_preview ? m_preview->header() : m_pageHeader.data();
}

bool DesignStudioContent::eventFilter(QObject* watched, QEvent* event)
{
    // A replaced header keeps its filter until it is deleted; comparing with the shown one ignores
    // its last events. The event is passed on in either case, so the header still handles it.
    if ((event->type() == QEvent::Resize || event->type() == QEvent::Move) && watched == shownHeader())
        placeMirrorStatus();
    return QWidget::eventFilter(watched, event);
}

void DesignStudioContent::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window restored from being minimised is not the pane coming on screen.
    if (!event->spontaneous())
        holdMirror();
    m_seen = true;
    m_lastCurrent = current();
    // Sent without comparing it to the last one: nothing was sent before the first showing, and
    // the workspace's selection may have changed while the pane was hidden.
    m_workspace.setSelectedArtboard(m_lastCurrent);
    DesignShots::shared().schedule(m_root, shotDelay);
    QMetaObject::invokeMethod(this, &DesignStudioContent::noteState, Qt::QueuedConnection);
}

void DesignStudioContent::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // The counterpart of the check in showEvent: minimising the window keeps the mirror, so
    // holding and releasing stay paired.
    if (!event->spontaneous())
        releaseMirror();
}

void DesignStudioContent::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The notice is in no layout, so it has to be centred again by hand whenever the pane's width
    // changes.
    placeMirrorStatus();
    QMetaObject::invokeMethod(this, &DesignStudioContent::noteState, Qt::QueuedConnection);
}

void DesignStudioContent::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), appSurface(colorScheme(palette())));
}

} // namespace mirovanti
