/*
 * Decides what fills the main window: the Google step, the welcome face or the app, and within the
 * app the sidebar or rail, one section, and a workspace with an optional browser column. Signals
 * from the stores and settings lead to refresh(), which reads the state again and runs the layout
 * and refresh steps in a fixed order. The steps that build views compare with what they built
 * last, so views keep their state through unrelated changes. The work row has no layout:
 * layoutWorkRow() places it by hand, and eventFilter() calls it again when sizes change.
 */
#include "app/Views/Window/ContentView.h"

#include "app/Brisenta/BrisentaProjects.h"
#include "app/Diagnostics/Diagnostics.h"
#include "app/Models/AppSettings.h"
#include "app/Style/AppPalette.h"
#include "app/Style/SystemStyle.h"
#include "app/Store/ProjectStore.h"
#include "app/Views/ThreadPanels/ThreadPanel.h"
#include "app/Views/Window/AppRail.h"
#include "app/System/WebAppStore.h"
#include "app/Terminal/TerminalRegistry.h"
#include "app/Views/Sheets/AddLocalProjectSheet.h"
#include "app/Views/MoveToServer/MoveToServerSheet.h"
#include "app/Views/RemoteProjects/AddRemoteProjectSheet.h"
#include "app/Host/HostRegistry.h"
#include "app/Views/Brain/BrainPresentation.h"
#include "app/Views/Brain/BrainWindowHost.h"
#include "app/Views/Workspace/MainWindowSeams.h"
#include "app/Views/Onboarding/GoogleOnboarding.h"
#include "app/Remote/AccountLinks.h"
#include "app/Remote/GoogleAccount.h"
#include "app/Remote/PhoneLinkApprovals.h"
#include "app/Views/Account/PhoneLinkApprovalOverlay.h"
#include "app/Views/Workspace/ProjectDetailView.h"
#include "app/Views/ProjectSettings/ProjectSettingsOverlay.h"
#include "app/Views/ProjectSettings/ProjectSettingsWindows.h"
#include "app/Widgets/ResizeHandle.h"
#include "app/Widgets/SettingsBlocks.h"
#include "app/Widgets/AppWindows.h"
#include "app/Views/Window/WelcomeView.h"
#include "app/Views/Settings/HostUpdateViews.h"
#include "app/Host/HostRegistry.h"
#include "app/Host/HostUpdates.h"
#include "app/Web/BrowserSplit.h"
#include "app/Web/GlobalBrowser.h"
#include "app/Web/ProjectBrowser.h"
#include "app/Harness/Workspaces/BrowserAgentSessions.h"
#include "app/Views/BrowserSection/BrowserSectionView.h"
#include "app/Views/BrowserSurface/BrowserSurface.h"
#include "app/Views/PinnedWebView/PinnedWebView.h"
#include "app/Storage/StorageStore.h"
#include "app/Canvas/BrisentaWorkspace.h"
#include "app/Views/Canvas/BrisentaRootView.h"
#include "app/Views/Storage/StorageRootView.h"
#include "app/Web/AppIcons.h"
#include "app/Web/PinnedSections.h"
#include "core/Foundation/Defaults.h"
#include "app/Web/WebRegistry.h"

#include <QMainWindow>
#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace mirovanti {

namespace {

constexpr qreal insetCardRadius = 20;
// Used by the two callbacks given to the browser section's view, so the fraction outlives that
// view, which is deleted when a different section replaces it.
const QString browserAgentFractionKey = QStringLiteral("browserAgentFraction");
const QString sidebarVisibleKey = QStringLiteral("sidebarVisible");

// Rounds the corners of the card below it: paints the app surface outside a
// rounded rectangle and the card's fine edge, and lets every click through.
// It covers only the corners and the edge, so a small repaint inside the card
// does not repaint it too.
class InsetCardCorners : public QWidget {
public:
    explicit InsetCardCorners(QWidget* card)
        : QWidget(card)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        card->installEventFilter(this);
        fitCard();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A child added later is stacked above this one, so ChildAdded needs the raise() in
        // fitCard() as much as Resize needs the new geometry.
        if (watched == parent() && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded))
            fitCard();
        // False lets the card go on to handle the event itself.
        return false;
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath outside;
        outside.addRect(QRectF(rect()));
        QPainterPath card;
        card.addRoundedRect(QRectF(rect()), insetCardRadius, insetCardRadius);
        // Only the rectangle less the rounded card is filled, so the corners take the surface's
        // colour and the views below stay visible everywhere else.
        painter.fillPath(outside.subtracted(card), appSurface(colorScheme(palette())));
        // A pen one point wide, centred half a point in, covers just the outermost point; the
        // radius shrinks by the same half to keep the curve parallel to the card's.
        painter.setPen(QPen(withOpacity(labelColor(LabelLevel::primary, palette()), 0.10), 1));
        painter.drawRoundedRect(
            QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), insetCardRadius - 0.5, insetCardRadius - 0.5);
    }

private:
    void fitCard()
    {
        const QRect card = parentWidget()->rect();
        setGeometry(card);
        const int radius = int(std::ceil(insetCardRadius));
        const QRect local(QPoint(), card.size());
        // Cuts two overlapping bars out of the full rect. For a card of 400 × 300 and radius 20
        // they span x 20 to 380 by y 1 to 299, and x 1 to 399 by y 20 to 280, which leaves four 20
        // × 20 corners joined by an edge one point thick.
        setMask(QRegion(local) - QRegion(local.adjusted(radius, 1, -radius, -1))
            - QRegion(local.adjusted(1, radius, -1, -radius)));
        raise();
    }
};

// A card of the inset layout around one view, or the view alone. It paints
// all of itself, so a repaint inside it stops here.
class InsetCard : public QWidget {
public:
    explicit InsetCard(QWidget* parent)
        : QWidget(parent)
        , m_row(new QHBoxLayout(this))
        , m_corners(new InsetCardCorners(this))
    {
        // Tells Qt that nothing behind the card needs painting, which holds only while
        // paintEvent() fills the whole rect.
        setAttribute(Qt::WA_OpaquePaintEvent);
        m_row->setContentsMargins(0, 0, 0, 0);
        m_row->setSpacing(0);
    }

    QHBoxLayout* row() const { return m_row; }
    // Only the overlay is shown or hidden; the views in the row are not touched.
    void setRounded(bool rounded) { m_corners->setVisible(rounded); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), appSurface(colorScheme(palette())));
    }

private:
    QHBoxLayout* m_row;
    InsetCardCorners* m_corners;
};

// The app surface behind the whole row, to every window edge.
class ContentSurface : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), appSurface(colorScheme(palette()))); }
};

// A thin vertical line between the rail and the section.
class ContentRailDivider : public QWidget {
public:
    explicit ContentRailDivider(QWidget* parent)
        : QWidget(parent)
    {
        setFixedWidth(1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), withOpacity(labelColor(LabelLevel::primary, palette()), 0.1));
    }
};

// The view of a section other than work, built afresh each time the section is chosen.
QWidget* makeSectionView(const AppSection& section, QWidget* parent)
{
    switch (section.kind) {
    case AppSection::Kind::browser: {
        // Sessions that are already loaded are used as they are; shared() is called only when
        // there are none.
        BrowserAgentSessions* loaded = BrowserAgentSessions::sharedIfLoaded();
        return new BrowserSectionView(
            GlobalBrowser::shared(), loaded ? *loaded : BrowserAgentSessions::shared(),
            [] { return Defaults::standard().value(browserAgentFractionKey, 1.0 / 3).toDouble(); },
            [](double fraction) { Defaults::standard().setValue(browserAgentFractionKey, fraction); }, parent);
    }
    case AppSection::Kind::brisenta:
        return new BrisentaRootView(BrisentaProjects::shared(), BrisentaWorkspace::shared(), parent);
    case AppSection::Kind::storage:
        return new StorageRootView(StorageStore::shared(), parent);
    // The dereference relies on refreshSection(), which shows the work page instead when the store
    // no longer has the app.
    case AppSection::Kind::app:
        // Shown only while the web app exists.
        return new PinnedWebView(*WebAppStore::shared().app(section.appID), WebRegistry::shared(), AppIcons::shared(),
            PinnedSections::shared(), parent);
    case AppSection::Kind::work:
        break;
    }
    // Work is the workspace page, never made here.
    return new QWidget(parent);
}

} // namespace

ContentView::ContentView(
    ProjectStore& store, BrisentaProjects& onboarding, GoogleOnboardingGate& googleGate, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_onboarding(onboarding)
    , m_googleGate(googleGate)
    , m_brainPresentation(std::make_unique<BrainPresentation>())
    , m_sidebarVisible(Defaults::standard().value(sidebarVisibleKey, true).toBool())
{
    setMinimumSize(860, 520);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_faces = new QStackedWidget(this);
    outer->addWidget(m_faces);
    // A row laid above the faces (the launch's notice) moves every control with them.
    m_faces->installEventFilter(this);

    m_app = new ContentSurface(m_faces);
    m_faces->addWidget(m_app);
    m_sidebarCard = new InsetCard(m_app);
    m_sidebar = MainWindowSeams::makeSidebar(store, [this] { setSidebarVisible(false); });
    static_cast<InsetCard*>(m_sidebarCard)->row()->addWidget(m_sidebar);
    // The button is found by its accessible name, so renaming it in the sidebar would leave it
    // unfollowed.
    for (QAbstractButton* button : m_sidebar->findChildren<QAbstractButton*>())
        if (button->accessibleName() == QLatin1String("Hide sidebar"))
            followControl(button, QStringLiteral("control.hideSidebar"));
    // A child of m_app but in no layout: layoutApp() sets its geometry by hand and shows it only
    // in the inset style.
    m_sidebarHandle = new ResizeHandle([this](double dx) { dragSidebar(dx); }, false, m_app);

    auto* detailCard = new InsetCard(m_app);
    m_detail = detailCard;
    m_detailRow = detailCard->row();
    m_sections = new QStackedWidget(m_detail);
    m_detailRow->addWidget(m_sections, 1);
    // The work page stays in the stack for good, while the views of other sections come and go
    // beside it. It has no layout either; its host, handle and column are placed by
    // layoutWorkRow().
    m_workPage = new QWidget(m_sections);
    m_sections->addWidget(m_workPage);
    m_workPage->installEventFilter(this);
    m_workspaceHost = new QWidget(m_workPage);
    m_workspaceHost->installEventFilter(this);
    auto* hostLayout = new QVBoxLayout(m_workspaceHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    m_columnHandle = new ResizeHandle([this](double dx) { dragColumn(dx, m_workPage->width()); }, true, m_workPage);
    m_column = new QWidget(m_workPage);
    m_column->installEventFilter(this);
    auto* columnLayout = new QVBoxLayout(m_column);
    columnLayout->setContentsMargins(0, 0, 0, 0);

    // The overlays are children of this view made after m_faces, so they stack above it and can
    // cover whichever face is current.
    m_addLocalProject = new AddLocalProjectOverlay(store, this);
    m_addRemoteProject = new AddRemoteProjectOverlay(store, HostRegistry::shared(), this);
    new MoveToServerOverlay(store, HostRegistry::shared(), this);
    m_projectSettings = new ProjectSettingsOverlay(ProjectSettingsWindows::shared(), this);
    m_hostUpdates = new HostUpdateOverlay(HostUpdates::shared(), HostRegistry::shared(), this);
    m_phoneLinks = new PhoneLinkApprovalOverlay(PhoneLinkApprovals::shared(), AccountLinks::shared(), this);
    // The brain chip of a composer opens the brain window over the whole window.
    new BrainWindowHost(*m_brainPresentation, *this, [](const QString& identifier) { AppWindows::shared().open(identifier); },
                        this);

    // One slot serves signals of different signatures, since Qt drops the arguments a slot doesn't
    // take, such as the key sent by AppSettings::changed.
    const auto follow = [this](auto* sender, auto signal) { connect(sender, signal, this, &ContentView::refresh); };
    follow(&store, &ProjectStore::projectsChanged);
    follow(&store, &ProjectStore::selectedProjectIDChanged);
    follow(&AppSettings::shared(), &AppSettings::changed);
    follow(&onboarding, &BrisentaProjects::changed);
    follow(&googleGate, &GoogleOnboardingGate::doneChanged);
    // A Google account signed in, now or later, finishes the Google step.
    const auto finishGoogleStep = [this] {
        if (GoogleAccount::shared().profile() && !m_googleGate.done())
            m_googleGate.markDone();
    };
    connect(&GoogleAccount::shared(), &GoogleAccount::changed, this, finishGoogleStep);
    // Called once by hand for an account that is signed in already and may send no change. The
    // widgets that refresh() needs exist by now, should marking the step done lead there.
    finishGoogleStep();
    follow(&BrowserSplit::shared(), &BrowserSplit::changed);
    follow(&WebAppStore::shared(), &WebAppStore::changed);
    refresh();
}

// Defined here, where BrainPresentation is a complete type, as its unique_ptr needs that to
// destroy it.
ContentView::~ContentView() = default;

AppRail* ContentView::rail() const
{
    return m_rail;
}

ContentView::Face ContentView::face() const
{
    // The order sets the priority: the Google step comes before the welcome face even when both
    // are outstanding. Once the gate is done or a profile exists, an unfinished onboarding shows
    // the welcome face, and only then comes the app.
    if (m_googleGate.eligible() && !m_googleGate.done() && !GoogleAccount::shared().profile())
        return Face::googleStep;
    if (!m_onboarding.onboardingDone())
        return Face::welcome;
    return Face::app;
}

AppSection ContentView::section() const
{
    return AppSection::current(AppSettings::shared());
}

std::optional<QUuid> ContentView::workspaceID() const
{
    // A selected ID whose project is no longer in the store counts as no selection. Callers can
    // therefore dereference project() for the ID they get, and the window falls back to the
    // welcome view.
    const auto id = m_store.selectedProjectID();
    return id && m_store.project(*id) ? id : std::nullopt;
}

bool ContentView::hasColumn() const
{
    const auto id = workspaceID();
    // Without a project the column holds the global browser, so it is allowed beside the welcome
    // view.
    if (!id)
        return true;
    const ProjectViewMode mode = m_store.project(*id)->viewMode;
    // These two modes get no column even if BrowserSplit has one open for the project;
    // layoutWorkRow() asks for both conditions.
    return mode != ProjectViewMode::browser && mode != ProjectViewMode::agent;
}

void ContentView::setSidebarVisible(bool visible)
{
    if (visible == m_sidebarVisible)
        return;
    m_sidebarVisible = visible;
    Defaults::standard().setValue(sidebarVisibleKey, visible);
    // One pass swaps the two: layoutApp() shows or hides the sidebar's card, and refreshRail()
    // removes or makes the rail.
    refresh();
}

void ContentView::dragSidebar(double dx)
{
    // Clamped at each step of the drag. Only the inset style uses this width, as the splitter
    // sizes the card otherwise. The work row needs no call here, because it follows the page's own
    // Resize event.
    m_sidebarWidth = std::min(std::max(int(m_sidebarWidth + dx), sidebarMinimum), sidebarInsetMaximum);
    layoutApp();
}

void ContentView::dragColumn(double dx, double width)
{
    // The width is a divisor below, and a page not yet laid out may have none.
    if (width <= 0)
        return;
    BrowserSplit& split = BrowserSplit::shared();
    // The fraction is the workspace's share of the row. At 0.4 in a row of 1000, a drag of 50
    // gives 0.45, while one of -400 would give 0 and is held at 0.12. Nothing is laid out here;
    // BrowserSplit::changed is connected to refresh().
    split.setFraction(std::min(std::max(dx / width + split.fraction(), 0.12), 0.6));
}

void ContentView::refresh()
{
    const Face current = face();
    if (current == Face::googleStep) {
        if (!m_googleView) {
            m_googleView = new GoogleOnboardingView(GoogleAccount::shared(), [this] { m_googleGate.markDone(); }, m_faces);
            m_faces->addWidget(m_googleView);
        }
        m_faces->setCurrentWidget(m_googleView);
    } else if (current == Face::welcome) {
        if (!m_welcomeFace) {
            m_welcomeFace = new WelcomeView(m_store, m_onboarding, std::nullopt, m_faces);
            m_faces->addWidget(m_welcomeFace);
        }
        m_faces->setCurrentWidget(m_welcomeFace);
    } else {
        m_faces->setCurrentWidget(m_app);
        // Deleted later, because the call may come from inside the face itself, as with the
        // callback given to the Google view. The pointers are cleared at once, so a face needed
        // again is built anew.
        for (QPointer<QWidget>* face : { &m_googleView, &m_welcomeFace })
            if (*face) {
                (*face)->deleteLater();
                *face = nullptr;
            }
    }
    // These steps run whichever face is current, so the app is up to date when it appears.
    // refreshWorkspace() must precede layoutWorkRow(), which asks the host of the new view for its
    // minimum width.
    layoutApp();
    refreshSection();
    refreshWorkspace();
    refreshRail();
    layoutWorkRow();
    const auto selected = workspaceID() ? m_store.project(*workspaceID()) : std::nullopt;
    Diagnostics::note(QStringLiteral("project"), selected ? selected->name : QStringLiteral("none"));
    Diagnostics::note(QStringLiteral("section"), section().rawValue());
}

void ContentView::layoutApp()
{
    const bool inset = AppSettings::shared().useInsetWorkspace();
    const bool browser = section() == AppSection::browser();
    // The browser section hides the sidebar without changing m_sidebarVisible, so the choice
    // returns with the next section.
    const bool showSidebar = m_sidebarVisible && !browser;
    static_cast<InsetCard*>(m_sidebarCard)->setRounded(inset);
    static_cast<InsetCard*>(m_detail)->setRounded(inset);
    // The row is rebuilt only when the style changes, so calls from resizes and drags just adjust
    // widths and margins. The old layout has to go first, as a widget can have only one.
    if (m_laidOutInset != inset) {
        m_laidOutInset = inset;
        // The sidebar and the detail keep their state; only their frame changes.
        delete m_app->layout();
        if (m_splitter) {
            // Both cards leave the splitter before it is deleted, or it would delete them as its
            // children. setParent() hides a widget, hence the show() calls further down.
            m_sidebarCard->setParent(m_app);
            m_detail->setParent(m_app);
            delete m_splitter;
            m_splitter = nullptr;
        }
        auto* row = new QHBoxLayout(m_app);
        row->setSpacing(0);
        if (inset) {
            row->setContentsMargins(0, 0, 0, 0);
            row->addWidget(m_sidebarCard);
            row->addWidget(m_detail, 1);
        } else {
            row->setContentsMargins(0, 0, 0, 0);
            m_splitter = new QSplitter(Qt::Horizontal, m_app);
            m_splitter->setChildrenCollapsible(false);
            m_splitter->addWidget(m_sidebarCard);
            m_splitter->addWidget(m_detail);
            m_splitter->setStretchFactor(1, 1);
            // The detail gets what the sidebar's ideal width leaves, held at 0 while the window is
            // narrower than that.
            m_splitter->setSizes({ sidebarIdeal, std::max(0, width() - sidebarIdeal) });
            row->addWidget(m_splitter);
            m_splitter->show();
        }
        m_sidebarCard->show();
        m_detail->show();
    }
    auto* row = static_cast<QHBoxLayout*>(m_app->layout());
    if (inset) {
        // 8 points around the sidebar card, 12 and 8 around the detail card.
        m_sidebarCard->setMinimumWidth(0);
        m_sidebarCard->setMaximumWidth(QWIDGETSIZE_MAX);
        m_sidebarCard->setFixedWidth(m_sidebarWidth);
        row->setContentsMargins(showSidebar ? 8 : 12, 8, 12, 8);
        row->setSpacing(showSidebar ? 12 : 0);
    } else {
        // These limits replace the fixed width that the inset style leaves on the card, so the
        // splitter can be dragged between them.
        m_sidebarCard->setMinimumWidth(sidebarMinimum);
        m_sidebarCard->setMaximumWidth(sidebarSplitMaximum);
        row->setContentsMargins(0, 0, 0, 0);
    }
    m_sidebarCard->setVisible(showSidebar);
    // The inset sidebar's handle straddles the card's trailing edge.
    m_sidebarHandle->setVisible(inset && showSidebar);
    if (inset && showSidebar) {
        // Forces the pending layout to run now; otherwise the geometry read next could still be
        // the one from before the new width or margins.
        m_app->layout()->activate();
        // right() is one short of the edge: a card at x 8 and 240 wide has right() 247, so its
        // edge is 248 and the strip starts half its own width before that.
        const QRect card = m_sidebarCard->geometry();
        m_sidebarHandle->setGeometry(
            card.right() + 1 - ResizeHandle::stripWidth / 2, 0, ResizeHandle::stripWidth, m_app->height());
        m_sidebarHandle->raise();
    }
}

void ContentView::refreshRail()
{
    const bool wanted = section() != AppSection::browser() && !m_sidebarVisible;
    // A rail is made or removed only when what is wanted differs from what is there, so an
    // unrelated refresh keeps the same rail.
    if (wanted == bool(m_rail))
        return;
    if (!wanted) {
        // Later: the click of one of its own tiles may be what takes the rail away.
        m_rail->hide();
        m_rail->deleteLater();
        m_rail = nullptr;
        // The divider takes no clicks, so nothing of its own can be running and it is deleted at
        // once.
        delete m_railDivider;
        m_railDivider = nullptr;
        return;
    }
    // Passing the sidebar as closed gives the rail its badge and statistics, and passing the
    // settings as shown gives it the account button.
    m_rail = new AppRail([this] { setSidebarVisible(true); }, false, true, m_detail);
    m_railDivider = new ContentRailDivider(m_detail);
    // Positions 0 and 1 put the pair ahead of m_sections, which keeps the stretch it was given in
    // the constructor.
    m_detailRow->insertWidget(0, m_rail);
    m_detailRow->insertWidget(1, m_railDivider);
}

void ContentView::refreshSection()
{
    const AppSection current = section();
    // A pinned app that is gone shows the workspace.
    const bool showsWork = current == AppSection::work()
        || (current.kind == AppSection::Kind::app && !WebAppStore::shared().app(current.appID));
    if (showsWork) {
        m_sections->setCurrentWidget(m_workPage);
    } else {
        // One view besides the work page is kept at a time. It survives a visit to work and is
        // reused on return; choosing a section with another raw value deletes it and builds the
        // next.
        if (!m_otherSection || m_otherSectionRaw != current.rawValue()) {
            delete m_otherSection;
            m_otherSection = makeSectionView(current, m_sections);
            m_otherSectionRaw = current.rawValue();
            m_sections->addWidget(m_otherSection);
        }
        m_sections->setCurrentWidget(m_otherSection);
    }
    // A section that names itself names the window while it shows.
    const QString named = showsWork ? QString() : m_otherSection->windowTitle();
    window()->setWindowTitle(named.isEmpty() ? QStringLiteral("Mirovanti") : named);
}

void ContentView::refreshWorkspace()
{
    const auto id = workspaceID();
    const bool welcome = !id;
    // Nothing to do while the view exists and still matches the selection, which keeps its state
    // through refreshes caused by settings or other stores.
    if (m_workspace && welcome == m_workspaceIsWelcome && id == m_workspaceProject)
        return;
    m_workspaceIsWelcome = welcome;
    m_workspaceProject = id;
    // One workspace view follows the selection from project to project.
    if (auto* detail = qobject_cast<ProjectDetailView*>(m_workspace.data()); detail && !welcome) {
        detail->setProjectID(*id);
        return;
    }
    // Reached when there is no view yet, or when the change is between the welcome view and a
    // project; these are different classes, so one can't be turned into the other.
    delete m_workspace;
    if (welcome) {
        m_workspace = new WelcomeView(m_store, m_onboarding, std::nullopt, m_workspaceHost);
    } else {
        auto* detail = new ProjectDetailView(
            m_store, TerminalRegistry::shared(), WebRegistry::shared(), AppSettings::shared(), true, m_workspaceHost);
        // The same object was given to the BrainWindowHost in the constructor, which is how a
        // request made in the workspace reaches the window.
        detail->brainPresentation = m_brainPresentation.get();
        detail->setProjectID(*id);
        m_workspace = detail;
    }
    m_workspaceHost->layout()->addWidget(m_workspace);
    m_workspace->show();
}

void ContentView::layoutWorkRow()
{
    const QRect area = m_workPage->rect();
    const bool split = BrowserSplit::shared().isOpen(workspaceID()) && hasColumn();
    // The column gets the workspace's browser before it shows.
    if (split)
        refreshColumn();
    m_columnHandle->setVisible(split);
    m_column->setVisible(split);
    if (!split) {
        // Alone on the page, the workspace takes all of it but is never made narrower than 420.
        m_workspaceHost->setMinimumWidth(420);
        m_workspaceHost->setGeometry(area);
        return;
    }
    // setGeometry() doesn't go below a widget's minimum, so the 420 set for the single view has to
    // be lifted before a smaller share can apply.
    m_workspaceHost->setMinimumWidth(0);
    const double share = std::clamp(BrowserSplit::shared().fraction(), 0.12, 0.6);
    // Never narrower than the workspace can get: its header's controls stay on screen.
    const int workspaceWidth = std::min(std::max(int(area.width() * share), m_workspaceHost->minimumSizeHint().width()),
                                        std::max(0, area.width() - ResizeHandle::stripWidth));
    m_workspaceHost->setGeometry(0, 0, workspaceWidth, area.height());
    m_columnHandle->setGeometry(workspaceWidth, 0, ResizeHandle::stripWidth, area.height());
    const int columnLeft = workspaceWidth + ResizeHandle::stripWidth;
    m_column->setGeometry(columnLeft, 0, std::max(0, area.width() - columnLeft), area.height());
}

void ContentView::refreshColumn()
{
    const auto id = workspaceID();
    // The surface is kept while the workspace is the same. Two empty IDs compare equal, so the
    // global browser's surface is kept as well.
    if (m_columnSurface && m_columnWorkspace == id)
        return;
    delete m_columnSurface;
    m_columnWorkspace = id;
    // Its close button closes this workspace's column, whichever is shown later.
    const auto close = [id] { BrowserSplit::shared().close(id); };
    if (!id) {
        m_columnSurface = new BrowserSurface(GlobalBrowser::shared(), close, m_column);
    } else if (auto browser = ProjectBrowser::make(m_store, WebRegistry::shared(), *id)) {
        // The project can be dereferenced because workspaceID() returns only an ID that the store
        // holds.
        const auto project = m_store.project(*id);
        m_columnSurface = new BrowserSurface(std::make_shared<ProjectBrowser>(*browser),
                                             {project->tint, nullptr, close, true, true, false}, WebRegistry::shared(),
                                             m_column);
        // These store signals are passed on only for a project's browser, which is made from the
        // store; the global one above isn't.
        for (auto signal :
             {&ProjectStore::projectsChanged, &ProjectStore::generalChanged, &ProjectStore::agentBrowserTabsChanged})
            m_columnSurface->follow(&m_store, signal);
    } else {
        return;
    }
    m_column->layout()->addWidget(m_columnSurface);
    // Looked up by accessible name, like the sidebar's button, and again for each new surface,
    // since the previous button was deleted with its surface.
    for (QAbstractButton* button : m_columnSurface->findChildren<QAbstractButton*>())
        if (button->accessibleName() == QLatin1String("Close the browser column")) {
            followControl(button, QStringLiteral("control.browserColumnClose"));
            // Kept so that eventFilter() can note the button's place again when the column moves
            // around it.
            m_columnClose = button;
        }
    m_columnSurface->show();
}

void ContentView::followControl(QWidget* control, const QString& key)
{
    // Only widgets come through here, so eventFilter() can cast whatever carries this property
    // back to QWidget.
    control->setProperty("followedAs", key);
    control->installEventFilter(this);
}

bool ContentView::eventFilter(QObject* watched, QEvent* event)
{
    const QVariant followed = watched->property("followedAs");
    if (followed.isValid()) {
        const QEvent::Type type = event->type();
        if (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show || type == QEvent::Hide)
            Diagnostics::noteControl(followed.toString(), static_cast<QWidget*>(watched));
    }
    if (watched == m_faces && event->type() == QEvent::Move) {
        // A widget gets a Move event only when its place in its own parent changes. When the faces
        // shift as a whole, the controls inside get none, so their places are noted again here.
        for (QWidget* control : m_faces->findChildren<QWidget*>())
            if (const QVariant key = control->property("followedAs"); key.isValid())
                Diagnostics::noteControl(key.toString(), control);
        for (ThreadPanel* panel : m_faces->findChildren<ThreadPanel*>())
            panel->notePlaces();
        Diagnostics::notePlacesAgain();
    }
    // The close button moves with the column, which moves as the window is resized.
    if (watched == m_column && m_columnClose && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        Diagnostics::noteControl(QStringLiteral("control.browserColumnClose"), m_columnClose);
    // The page also changes width without a window resize, for example when the sidebar is dragged
    // or the rail appears, and this keeps the hand-placed row in step.
    if (watched == m_workPage && event->type() == QEvent::Resize)
        layoutWorkRow();
    // A workspace that needs more width (a header made again) gets it beside the column.
    if (watched == m_workspaceHost && event->type() == QEvent::LayoutRequest && !m_column->isHidden())
        layoutWorkRow();
    // The base returns false, so watched widgets still handle their own events.
    return QWidget::eventFilter(watched, event);
}

void ContentView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The sidebar's handle is in no layout, so its height and place follow the window only through
    // this call.
    layoutApp();
    layoutWorkRow();
}

} // namespace mirovanti
