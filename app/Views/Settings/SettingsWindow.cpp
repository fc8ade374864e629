/*
 * Lays out the settings panel and keeps three things in step: the search text, the list of panes
 * it leaves, and the one view shown. The sidebar's signals come in through setQuery and
 * setSelection, which store the new value and go on to showPane, when the content must be rebuilt,
 * or to refresh, when only the titles and the sidebar need renewing. These two call each other:
 * refresh hands over to showPane when the list turns empty or fills again, and showPane ends with
 * refresh. Changes in the settings and the updater enter at refresh.
 */
#include "app/Views/Settings/SettingsWindow.h"

#include "app/Brisenta/BrisentaCloud.h"
#include "app/Brisenta/BrisentaProjects.h"
#include "app/Diagnostics/Diagnostics.h"
#include "app/Host/HostPhoneRegistration.h"
#include "app/Host/HostRegistry.h"
#include "app/Host/HostUpdates.h"
#include "app/Models/AppSettings.h"
#include "app/Models/ClaudeProfiles.h"
#include "app/Style/AppFonts.h"
#include "app/Style/AppPalette.h"
#include "app/Style/SystemStyle.h"
#include "app/Style/TerminalTheme.h"
#include "app/Update/AppUpdater.h"
#include "app/Usage/UsageSync.h"
#include "app/Style/Brand.h"
#include "app/Remote/AccountLinks.h"
#include "app/Remote/GoogleAccount.h"
#include "app/Remote/PhoneAuth.h"
#include "app/Remote/PhoneLinkApprovals.h"
#include "app/Views/Settings/AccountSettings.h"
#include "app/Views/Settings/ClaudeSettings.h"
#include "app/Views/Settings/AppearanceSettings.h"
#include "app/Views/Settings/ConversationSettings.h"
#include "app/Views/Settings/EnginesSettings.h"
#include "app/Views/Settings/HostsSettings.h"
#include "app/Views/Settings/LiveVoiceSettings.h"
#include "app/Views/Settings/MacAgentSettings.h"
#include "app/Views/Settings/PhoneSettings.h"
#include "app/Widgets/SettingsBlocks.h"
#include "app/Widgets/SettingsModal.h"
#include "app/Views/Settings/SettingsPlaceholders.h"
#include "app/Views/Settings/BrowserSettings.h"
#include "core/Voice/LiveVoiceKey.h"
#include "core/Web/BrowserStore.h"
#include "app/Views/Settings/UpdateSettings.h"
#include "app/Views/Settings/UsageSettings.h"
#include "app/Views/Settings/SettingsPresentation.h"
#include "app/Views/Settings/SettingsSidebar.h"
#include "app/Views/Settings/ShellSettings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>

namespace mirovanti {

namespace {

// Only the tinted strip in paintEvent uses this width. It does not size the sidebar widget, so the
// two must agree for the tint to end where the sidebar does.
constexpr int kSidebarWidth = 232;

// Each pane's view, built with its own defaults.
QWidget* makeSettingsPaneView(SettingsPane pane)
{
    // There is no default, so a compiler that checks enum switches can report a pane left out
    // here. The views are made without a parent; the layout in showPane adopts them.
    switch (pane) {
    case SettingsPane::appearance: return new AppearanceSettings(AppSettings::availableMonoFonts());
    case SettingsPane::shell: return new ShellSettings();
    case SettingsPane::claude: return new ClaudeSettings(AppSettings::shared(), ClaudeProfiles::shared());
    case SettingsPane::conversation: return new ConversationSettings();
    case SettingsPane::engines: return new EnginesSettings(AppSettings::shared(), BrisentaProjects::shared());
    case SettingsPane::account:
        return new AccountSettings(GoogleAccount::shared(), AccountLinks::shared(), PhoneAuth::shared(),
                                   PhoneLinkApprovals::shared());
    case SettingsPane::browser: return new BrowserSettings(AppSettings::shared(), BrowserStore::shared());
    case SettingsPane::updates: return new UpdateSettings(AppSettings::shared(), AppUpdater::shared());
    case SettingsPane::macAgent: return new MacAgentSettings(AppSettings::shared(), ClaudeProfiles::shared());
    case SettingsPane::voice: return new LiveVoiceSettings(std::make_shared<LiveVoiceKey>());
    case SettingsPane::phone:
        return new PhoneSettings([] { SettingsPresentation::shared().show(SettingsPane::account); });
    case SettingsPane::hosts:
        return new HostsSettings(HostRegistry::shared(), HostUpdates::shared(), HostPhoneRegistration::shared());
    case SettingsPane::usage: return new UsageSettings(UsageSync::shared(), BrisentaCloud::shared(), AppSettings::shared());
    }
    Q_UNREACHABLE();
    return nullptr;
}

} // namespace

SettingsWindow::SettingsWindow(SettingsPane selection, QWidget* parent)
    : QWidget(parent)
    , m_selection(selection)
{
    // The program's accent tints every control of the panel.
    QPalette tinted;
    // Only the two highlight roles are set, so the rest of the palette is still inherited.
    tinted.setColor(QPalette::Highlight, Brand::accent);
    tinted.setColor(QPalette::HighlightedText, QColor(9, 43, 34));
    setPalette(tinted);
    setFont(systemFont(13));
    // A click on an empty part of the panel takes the keyboard focus, so the search field can lose
    // it.
    setFocusPolicy(Qt::ClickFocus);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_sidebar = new SettingsSidebar(AppUpdater::currentVersion());
    row->addWidget(m_sidebar);
    row->addWidget(new SettingsLine(Qt::Vertical, 0.09));

    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    auto* header = new QWidget;
    header->setFixedHeight(64);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(28, 0, 16, 0);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    titles->addStretch(1);
    m_title = settingsLabel(QString(), 16, QFont::DemiBold, false);
    m_subtitle = settingsLabel(QString(), 11.5, QFont::Normal, true);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    titles->addStretch(1);
    headerRow->addLayout(titles, 1);
    m_close = new SettingsModalCloseButton;
    m_close->setAccessibleName(QStringLiteral("Close Settings"));
    connect(m_close, &QAbstractButton::clicked, this, [] { SettingsPresentation::shared().setPresented(false); });
    headerRow->addWidget(m_close, 0, Qt::AlignVCenter);
    column->addWidget(header);
    column->addWidget(new SettingsLine(Qt::Horizontal, 0.05));
    m_content = new QVBoxLayout;
    m_content->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_content, 1);
    row->addLayout(column, 1);

    connect(m_sidebar, &SettingsSidebar::queryEdited, this, &SettingsWindow::setQuery);
    connect(m_sidebar, &SettingsSidebar::paneSelected, this, &SettingsWindow::setSelection);
    // visiblePanes depends on this setting, so a change can add rows to the sidebar or take them
    // away.
    connect(&AppSettings::shared(), &AppSettings::changed, this, [this](const QString& key) {
        if (key == QLatin1String("mirovanti.devFeatures"))
            refresh();
    });
    // A new phase can change updateAvailable, which refresh passes on to the sidebar.
    connect(&AppUpdater::shared(), &AppUpdater::phaseChanged, this, [this] { refresh(); });
    // Comes last: showPane and refresh write to the sidebar, both labels and the content layout,
    // and those pointers are only set above.
    showPane();
}

std::vector<SettingsPane> SettingsWindow::visiblePanes() const
{
    return visibleSettingsPanes(m_query, AppSettings::shared().devFeaturesEnabled());
}

QString SettingsWindow::headerTitle() const { return m_title->text(); }

void SettingsWindow::setQuery(const QString& query)
{
    // Stored first, because visiblePanes and the no-results page read it. With hosts selected and
    // a search that lists only shell and usage, shell becomes the selection. Had hosts still been
    // listed, its view would stay as built, unless the no-results page was up.
    m_query = query;
    m_sidebar->setQuery(query);
    const std::vector<SettingsPane> visible = visiblePanes();
    // showPane is called directly, since refresh rebuilds only when the list turns empty or fills:
    // after a fruitless "zz", typing "zzz" would leave a page that still names "zz".
    if (visible.empty())
        showPane(); // the no-results page names the search
    else if (std::find(visible.begin(), visible.end(), m_selection) == visible.end())
        setSelection(visible.front());
    else
        refresh();
}

void SettingsWindow::setSelection(SettingsPane pane)
{
    // An unchanged selection is not filtered out: naming the current pane builds it again and
    // drops what its view held.
    m_selection = pane;
    showPane();
}

// Builds the selected pane afresh: every change of selection starts it anew.
void SettingsWindow::showPane()
{
    // Set before refresh runs below, so that its comparison finds both sides equal. Otherwise
    // refresh would call showPane again and the two would recurse without end.
    m_showingNoResults = visiblePanes().empty();
    if (m_pane) {
        // Deletion waits for the event loop, so a handler of the old view still on the call stack
        // does not lose its object. Until then the old view would share the column with the new
        // one; hiding takes it out of the layout at once.
        m_pane->hide();
        m_pane->deleteLater();
    }
    m_pane = m_showingNoResults ? settingsNoResultsPage(m_query) : makeSettingsPaneView(m_selection);
    m_content->addWidget(m_pane);
    // What the content column shows, for a driver from outside: the page's own heading, else the pane's title.
    Diagnostics::note(QStringLiteral("settingsPane"),
        m_pane->accessibleName().isEmpty() ? title(m_selection) : m_pane->accessibleName());
    refresh();
}

void SettingsWindow::refresh()
{
    const std::vector<SettingsPane> visible = visiblePanes();
    // The search ran dry, or found panes again.
    if (visible.empty() != m_showingNoResults) {
        // showPane ends by calling refresh with the flag now matching, and that inner call fills
        // the header and the sidebar, so nothing is left to do here.
        showPane();
        return;
    }
    // The no-results page names the search: no pane's header stands above it.
    m_title->setText(m_showingNoResults ? QString() : title(m_selection));
    m_subtitle->setText(m_showingNoResults ? QString() : subtitle(m_selection));
    m_sidebar->setPanes(visible, m_selection, AppUpdater::shared().updateAvailable());
}

void SettingsWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = SettingsModalSurface::panelRadius;
    QPainterPath panel;
    panel.addRoundedRect(QRectF(rect()), radius, radius);
    // Taken from the palette at each paint, so a change of scheme shows with the next repaint.
    const ColorScheme scheme = colorScheme(palette());
    painter.fillPath(panel, appSurface(scheme));
    QPainterPath sidebar;
    sidebar.addRect(QRectF(0, 0, kSidebarWidth, height()));
    // The intersection keeps the tint inside the panel's rounded left corners while its right edge
    // stays straight. The black of the dark scheme gets alpha 51, from 0.20 × 255.
    painter.fillPath(panel.intersected(sidebar),
                     scheme == ColorScheme::dark ? QColor(0, 0, 0, int(0.20 * 255)) : withOpacity(labelColor(LabelLevel::primary, palette()), 0.025));
}

} // namespace mirovanti
