/*
 * Builds a project's browser panel in one of two forms, chosen once at construction: the folded
 * card, or a frame with a header above the browsing surface. build() reads the two bindings and
 * wires the buttons to set them, so folding or widening is asked of the owner and the panel does
 * not rebuild itself. In the open form tab clicks go to the store, and the store's change signals
 * bring refreshHeader() back to hand the tab bar a fresh set of inputs.
 */
#include "app/Views/BrowserPanel/HarnessBrowserPanel.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Store/ProjectStore.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/BrowserSurface/BrowserSurface.h"
#include "app/Web/BrowserTabBar.h"
#include "app/Web/ProjectBrowser.h"
#include "app/Views/TerminalCard/SideCardFrame.h"
#include "app/Widgets/SymbolButton.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

namespace mirovanti {

// The project is copied, while the registry is held by reference and must outlive the panel.
// build() reads the bindings and m_makeCard, so it runs after they are all in place.
HarnessBrowserPanel::HarnessBrowserPanel(ProjectStore& store, WebRegistry& registry, const Project& project,
                                         PanelBinding isExpanded, PanelBinding isWide, std::function<QWidget*()> makeCard,
                                         QWidget* parent)
    : QWidget(parent)
    , m_store(&store)
    , m_registry(registry)
    , m_project(project)
    , m_isExpanded(std::move(isExpanded))
    , m_isWide(std::move(isWide))
    , m_makeCard(std::move(makeCard))
{
    setAccessibleName(QStringLiteral("Browser"));
    build();
}

void HarnessBrowserPanel::build()
{
    auto* stack = new QGridLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    // Folded, or with the store gone, make() is not even tried; an unfolded panel can still end as
    // the card when make() gives nothing.
    std::optional<ProjectBrowser> browser =
        m_isExpanded.get() && m_store ? ProjectBrowser::make(*m_store, m_registry, m_project.id) : std::nullopt;
    if (!browser) {
        // No project browser to show: the card, as when folded.
        m_card = m_makeCard();
        m_card->setParent(this);
        // The card stands 9 pixels in from the panel's edges, while the open frame fills the panel
        // to its border.
        stack->setContentsMargins(9, 9, 9, 9);
        stack->addWidget(m_card, 0, 0, Qt::AlignRight | Qt::AlignTop);
        return;
    }
    m_frame = new SideCardFrame(this);
    stack->addWidget(m_frame, 0, 0);
    QHBoxLayout* header = m_frame->header();
    header->setContentsMargins(10, 1, 6, 1);
    QWidget* row = m_frame->headerWidget();
    header->addWidget(new SymbolView(QStringLiteral("globe"), 10, row));
    auto* title = new QLabel(QStringLiteral("Browser"), row);
    title->setFont(systemFont(11.5, QFont::DemiBold));
    title->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    header->addWidget(title);
    m_tabBar = new BrowserTabBar(m_registry, row);
    // Ignored with a stretch of 1 gives the strip whatever width the header has left, so a long
    // row of tabs cannot force the panel wider.
    m_tabBar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    const QUuid projectID = m_project.id;
    // The three callbacks copy the guarded store pointer and the project's id instead of capturing
    // the panel; a store that has been destroyed reads as null and the click does nothing.
    m_tabBar->onSelect = [store = m_store, projectID](const QUuid& id) {
        if (store)
            store->selectBrowserTab(id, projectID);
    };
    m_tabBar->onClose = [store = m_store, projectID](const QUuid& id) {
        if (store)
            store->closeBrowserTab(id, projectID);
    };
    m_tabBar->onNew = [store = m_store, projectID] {
        if (store)
            store->addBrowserTab(projectID, std::nullopt, true);
    };
    header->addWidget(m_tabBar, 1);
    // Read once: icon, help and action must agree, so the click sets the opposite of this value,
    // not of what the binding holds by then.
    const bool wide = m_isWide.get();
    m_wide = m_frame->addGlyphButton(wide ? QStringLiteral("arrow.down.right.and.arrow.up.left")
                                          : QStringLiteral("arrow.up.left.and.arrow.down.right"),
                                     wide ? QStringLiteral("Give the width back to the conversation")
                                          : QStringLiteral("Give the page most of the pane"),
                                     [set = m_isWide.set, wide] { set(!wide); }, 10);
    m_wide->setFixedSize(24, 24);
    if (wide)
        m_wide->setTint(systemColor(m_project.tint, palette()));
    // While wide there is no fold button and m_fold stays null, so the user narrows the panel
    // first and foldButton() needs a null check.
    if (!wide) {
        m_fold = m_frame->addFoldButton(QStringLiteral("Fold away"), [set = m_isExpanded.set] { set(false); });
        m_fold->setFixedSize(24, 24);
    }

    // The header carries the tab strip: the surface draws none of its own.
    m_surface = new BrowserSurface(std::make_shared<ProjectBrowser>(*browser),
                                   {m_project.tint, nullptr, {}, false, false}, m_registry, m_frame);
    for (auto signal :
         {&ProjectStore::projectsChanged, &ProjectStore::generalChanged, &ProjectStore::agentBrowserTabsChanged})
        m_surface->follow(m_store.data(), signal);
    m_frame->body()->addWidget(m_surface, 1);
    // The header follows two of the surface's three signals; generalChanged does not refresh it.
    for (auto signal : {&ProjectStore::projectsChanged, &ProjectStore::agentBrowserTabsChanged})
        connect(m_store.data(), signal, this, &HarnessBrowserPanel::refreshHeader);
    refreshHeader();
}

void HarnessBrowserPanel::refreshHeader()
{
    // The card form has no tab bar, and the guarded store pointer may have become null.
    if (!m_tabBar || !m_store)
        return;
    // The header reads the store's current copy; the card counts the project the pane handed over.
    const std::optional<Project> current = m_store->project(m_project.id);
    BrowserTabBar::Inputs inputs;
    // If the store no longer holds the project, the tabs stay empty and nothing is selected, which
    // clears the strip instead of leaving old tabs on it.
    if (current) {
        inputs.tabs = current->browserTabs;
        if (const auto selected = ProjectStore::selectedBrowserTab(*current))
            inputs.selectedID = selected->id;
    }
    inputs.tint = systemColor(m_project.tint, palette());
    if (const auto browser = ProjectBrowser::make(*m_store, m_registry, m_project.id))
        inputs.agentTabs = browser->tabOwners();
    inputs.isCompact = true;
    Diagnostics::note(QStringLiteral("browserPanel"), QStringLiteral("tabs %1").arg(inputs.tabs.size()));
    m_tabBar->setInputs(std::move(inputs));
}

void HarnessBrowserPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Where the open panel stands, for the end-to-end runs.
    if (!m_card)
        Diagnostics::notePlace(QStringLiteral("place.browserPanel"), *this);
}

} // namespace mirovanti
