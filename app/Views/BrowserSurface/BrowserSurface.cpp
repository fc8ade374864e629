/*
 * Turns the state of an AgentBrowser into widgets and keeps them in step with it. Signals from the
 * registry, the profiles and a followed owner lead to refresh(), which hands the tab bar a
 * complete set of inputs and then lets refreshPane() decide whether the page view must be rebuilt.
 * prepare() has the browser put its tabs in order and refreshes afterwards, while refresh() calls
 * prepare() when the tab list or the selection has changed; m_preparing breaks that circle. The
 * tab bar's callbacks change the browser and leave its redrawing to those signals. With a section
 * set, the profile chip, the driver marks and the way to another profile's agent tab are added.
 */
#include "app/Views/BrowserSurface/BrowserSurface.h"

#include "app/Harness/Workspaces/BrowserAgentSessions.h"
#include "app/Models/BrowserProfiles.h"
#include "app/Style/AppPalette.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/BrowserPane/WebPaneView.h"
#include "app/Views/BrowserSurface/BrowserProfileChip.h"
#include "app/Views/BrowserSurface/ProfileMenu.h"
#include "app/Web/BrowserVisibility.h"
#include "app/Web/GlobalBrowser.h"
#include "app/Web/WebController.h"
#include "app/Web/WebRegistry.h"
#include "app/Widgets/SymbolButton.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// The current profile's chip as a button; the profile menu opens from it.
class ProfileChipButton : public QAbstractButton {
public:
    // The chip is a child that does the drawing, so the button adds just the click, the size and
    // the accessible name.
    ProfileChipButton(const BrowserProfile& profile, QWidget* parent)
        : QAbstractButton(parent)
        , chip(new BrowserProfileChip(profile, this))
    {
        // Without a focus policy, a click here leaves the keyboard where it was.
        setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setAccessibleName(QStringLiteral("Browsing profile"));
    }
    QSize sizeHint() const override { return chip->sizeHint(); }
    // A longer or shorter name changes the chip's width. The chip sits in no layout, so it is
    // resized by hand, and updateGeometry() makes the surrounding row ask for the new size hint.
    void setProfile(const BrowserProfile& profile)
    {
        chip->setProfile(profile);
        chip->resize(chip->sizeHint());
        updateGeometry();
    }
    BrowserProfileChip* chip;

protected:
    // QAbstractButton leaves this pure virtual; it stays empty because the chip paints itself.
    void paintEvent(QPaintEvent*) override {}
    void resizeEvent(QResizeEvent*) override { chip->resize(chip->sizeHint()); }
};

// The system's cyan, which the named tints lack.
QColor surfaceCyan(const QPalette& palette)
{
    return colorScheme(palette) == ColorScheme::dark ? QColor(100, 210, 255) : QColor(50, 173, 230);
}

} // namespace

// m_visibility has no value until it is made below, and refresh() uses it, so the first refresh()
// must stay at the end.
BrowserSurface::BrowserSurface(std::shared_ptr<AgentBrowser> browser, BrowserSurfaceOptions options,
                               WebRegistry& registry, QWidget* parent)
    : QWidget(parent)
    , m_browser(std::move(browser))
    , m_options(std::move(options))
    , m_registry(registry)
    , m_profiles(BrowserProfiles::shared())
    , m_paneArea(new QWidget(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (m_options.showsTabs) {
        m_tabBar = new BrowserTabBar(registry, this);
        m_tabBar->onSelect = [this](const QUuid& id) { m_browser->select(id); };
        m_tabBar->onClose = [this](const QUuid& id) { m_browser->closeTab(id); };
        // The focus mark can be set only once the new tab's ID is known, and by then a signal may
        // already have built the pane, so refreshPane() runs again to act on it. If the tab has no
        // controller yet, the mark waits for a later refresh. When no tab is opened, nothing
        // changes.
        m_tabBar->onNew = [this] {
            if (const auto tab = m_browser->openTab(std::nullopt, true)) {
                m_addressFocusTab = tab->id;
                refreshPane();
            }
        };
        m_tabBar->setLeading(makeLeading());
        column->addWidget(m_tabBar);
    }
    auto* paneColumn = new QVBoxLayout(m_paneArea);
    if (m_options.isInset)
        paneColumn->setContentsMargins(10, 4, 10, 10);
    else
        paneColumn->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_paneArea, 1);

    m_visibility = new BrowserVisibility(this, registry, [this] { prepare(); });
    connect(&registry, &WebRegistry::changed, this, &BrowserSurface::refresh);
    connect(&m_profiles, &BrowserProfiles::profilesChanged, this, &BrowserSurface::refresh);
    // Preparing comes first, so the redraw shows the new profile's tabs. prepare() returns at once
    // if it is already running, and the refresh() after it covers that case.
    connect(&m_profiles, &BrowserProfiles::currentProfileIDChanged, this, [this] {
        prepare();
        refresh();
    });
    refresh();
}

// There is no project tint here, so tint() falls back to the current profile's. The last option is
// !onClose: with a close callback the new-tab key goes unnamed, without one it is named.
BrowserSurface::BrowserSurface(GlobalBrowser& browser, std::function<void()> onClose, QWidget* parent)
    : BrowserSurface(browser.retained(), {std::nullopt, &browser, onClose, true, true, !onClose}, browser.webRegistry(),
                     parent)
{
    // The delegated constructor has already refreshed once, so this covers later changes.
    follow(&browser, &GlobalBrowser::changed);
}

BrowserSurface::~BrowserSurface() = default;

// Returns null when there is neither a close action nor a section. Without a section
// m_profileButton and m_profileMenu stay null, which refresh() tests for.
QWidget* BrowserSurface::makeLeading()
{
    if (!m_options.onClose && !m_options.section)
        return nullptr;
    auto* leading = new QWidget;
    auto* row = new QHBoxLayout(leading);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    if (m_options.onClose) {
        auto* close = new SymbolButton(QStringLiteral("rectangle.trailinghalf.inset.filled.arrow.trailing"),
                                       QStringLiteral("Close the browser column"), 22, 11, leading);
        close->setFixedSize(22, 20);
        close->setFocusPolicy(Qt::NoFocus);
        connect(close, &QAbstractButton::clicked, this, [this] { m_options.onClose(); });
        row->addWidget(close, 0, Qt::AlignVCenter);
    }
    if (m_options.section) {
        m_profileButton = new ProfileChipButton(m_profiles.current(), leading);
        m_profileButton->setToolTip(QStringLiteral("Switch browsing profile \u2014 each has its own logins"));
        // The menu takes the button as its QObject parent and is destroyed with it.
        m_profileMenu = new ProfileMenu(m_profiles, *m_options.section, m_profileButton);
        connect(m_profileButton, &QAbstractButton::clicked, m_profileMenu, &ProfileMenu::toggle);
        row->addWidget(m_profileButton, 0, Qt::AlignVCenter);
    }
    return leading;
}

// A project's tint wins over the profile's. The result depends on the palette, so it is worked out
// at each call and not stored.
QColor BrowserSurface::tint() const
{
    return systemColor(m_options.projectTint.value_or(m_profiles.current().tint), palette());
}

// No section, no sessions object and no current session all give no driver. The return after the
// switch covers a provider value outside the listed cases.
std::optional<BrowserSurface::Driver> BrowserSurface::driver() const
{
    if (!m_options.section)
        return std::nullopt;
    const BrowserAgentSessions* sessions = BrowserAgentSessions::sharedIfLoaded();
    const HarnessSession* session = sessions ? sessions->current() : nullptr;
    if (!session)
        return std::nullopt;
    switch (session->provider()) {
    case HarnessProvider::claude: return Driver {QStringLiteral("Claude"), systemColor(TintColor::purple, palette())};
    case HarnessProvider::codex: return Driver {QStringLiteral("Codex"), systemColor(TintColor::green, palette())};
    case HarnessProvider::gemini: return Driver {QStringLiteral("Gemini"), surfaceCyan(palette())};
    }
    return std::nullopt;
}

// Finds the first tab that has an owner and belongs to a profile other than the current one. A tab
// without a profile ID counts as the default profile's: with another profile current, an owned tab
// of that kind is offered here.
std::optional<BrowserTabBar::AwayProfile> BrowserSurface::awayProfile() const
{
    GlobalBrowser* section = m_options.section;
    if (!section)
        return std::nullopt;
    const QHash<QUuid, QString> owners = section->tabOwners();
    for (const BrowserTab& tab : section->allTabs()) {
        const QUuid profileID = tab.profileID.value_or(BrowserProfiles::defaultProfileIdentifier);
        if (!owners.contains(tab.id) || profileID == m_profiles.currentProfileID())
            continue;
        const BrowserProfile profile = m_profiles.profile(tab.profileID);
        BrowserProfiles* profiles = &m_profiles;
        // The action captures the pointers and IDs it needs by value, not this surface. It
        // switches the profile before selecting the tab, which belongs to that profile.
        return BrowserTabBar::AwayProfile {profile.name, [profiles, section, id = profile.id, tabID = tab.id] {
                                               profiles->setCurrentProfileID(id);
                                               profiles->save();
                                               section->select(tabID);
                                           }};
    }
    return std::nullopt;
}

// Signals raised while the browser prepares can reach refresh() and come back here; the flag makes
// that inner call return.
void BrowserSurface::prepare()
{
    if (m_preparing)
        return;
    m_preparing = true;
    m_browser->prepare();
    // Cleared before the closing refresh(), so a change made by preparing gets one more pass. If
    // tab A was added to an empty list, refresh() sees the difference and prepares again; the next
    // pass finds the same list and stops.
    m_preparing = false;
    refresh();
}

void BrowserSurface::refresh()
{
    const std::vector<BrowserTab> tabs = m_browser->tabs();
    const std::optional<BrowserTab> selected = m_browser->selectedTab();
    const std::optional<QUuid> selectedID = selected ? std::optional(selected->id) : std::nullopt;
    const std::optional<Driver> drives = driver();
    // There is no tab bar when the options turn tabs off; the pane and the change check below
    // still run.
    if (m_tabBar) {
        BrowserTabBar::Inputs inputs;
        inputs.tabs = tabs;
        inputs.selectedID = selectedID;
        inputs.tint = tint();
        inputs.agentTabs = m_browser->tabOwners();
        inputs.isCompact = !m_options.isInset;
        inputs.namesNewTabKey = m_options.namesNewTabKey;
        if (drives) {
            inputs.agentDriver = drives->name;
            inputs.driverTint = drives->colour;
        }
        inputs.awayProfile = awayProfile();
        m_tabBar->setInputs(std::move(inputs));
        // The cast holds because makeLeading() puts nothing but a ProfileChipButton in this
        // member.
        if (m_profileButton)
            static_cast<ProfileChipButton*>(m_profileButton)->setProfile(m_profiles.current());
    }
    refreshPane();

    QList<QUuid> ids;
    for (const BrowserTab& tab : tabs)
        ids << tab.id;
    // The first values are no change: the first preparing comes as the surface shows.
    const bool first = !std::exchange(m_seen, true);
    // std::exchange stores the new list and returns the old one, so a changed order counts as well
    // as an added or closed tab. Both exchanges are separate statements: joined by || the second
    // would be skipped, and m_selectedID would go stale.
    const bool idsChanged = std::exchange(m_tabIDs, ids) != ids;
    const bool selectionChanged = std::exchange(m_selectedID, selectedID) != selectedID;
    m_visibility->setTabID(selectedID);
    // Last, because prepare() re-enters refresh(), which must find the new IDs already stored.
    if (!first && (idsChanged || selectionChanged))
        prepare();
}

// Keeps the present pane while its controller and key are unchanged, so ordinary refreshes don't
// rebuild the page view. Without a controller the old pane is removed and none takes its place.
void BrowserSurface::refreshPane()
{
    const std::optional<BrowserTab> selected = m_browser->selectedTab();
    WebController* controller = selected ? m_registry.existingController(selected->id) : nullptr;
    std::optional<Driver> mark;
    if (selected && m_browser->tabOwners().contains(selected->id))
        mark = driver();
    const QColor accent = tint();
    // Holds the values that can change during the surface's life: tab ID, accent, driver name and
    // driver colour, as in "id|accent|name|colour", with the last two empty when no agent drives
    // the tab. isCompact is left out because isInset is fixed at construction.
    const QString key = controller ? QStringList {selected->id.toString(), accent.name(), mark ? mark->name : QString(),
                                                  mark ? mark->colour.name() : QString()}
                                         .join(QLatin1Char('|'))
                                   : QString();
    if (controller && m_addressFocusTab == controller->sessionID()) {
        // Raised before the pane is made: a new pane's field takes the focus at once.
        m_addressFocusTab.reset();
        controller->requestAddressFocus();
    }
    if (m_pane && m_pane->controller() == controller && key == m_paneKey)
        return;
    if (m_pane) {
        // The old pane may be running the event that replaced it.
        m_pane->hide();
        // Deletion waits for the event loop; hiding it first keeps it from showing beside its
        // successor.
        m_pane->deleteLater();
        m_pane = nullptr;
    }
    m_paneKey = key;
    if (!controller)
        return;
    WebPaneOptions options;
    options.tint = accent;
    // The private-tab actions exist just for the app-wide browser; elsewhere these callbacks stay
    // empty.
    if (GlobalBrowser* section = m_options.section) {
        options.onOpenPrivateTab = [section] { section->addTab(std::nullopt, true, true); };
        options.onClosePrivateTabs = [section] { section->closePrivateTabs(); };
    }
    options.isCompact = !m_options.isInset;
    if (mark)
        options.agentDriver = AgentDriver {mark->name, mark->colour};
    m_pane = new WebPaneView(controller, std::move(options), m_paneArea);
    m_paneArea->layout()->addWidget(m_pane);
    m_pane->show();
}

void BrowserSurface::setProjectTint(const std::optional<TintColor>& tint)
{
    if (tint == m_options.projectTint)
        return;
    // The new accent alters the pane key, so refresh() rebuilds the pane as well as recolouring
    // the tab bar. Passing no tint goes back to the profile's colour.
    m_options.projectTint = tint;
    refresh();
}

void BrowserSurface::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The tints are the palette's light or dark forms.
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

void BrowserSurface::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), appSurface(colorScheme(palette())));
}

} // namespace mirovanti
