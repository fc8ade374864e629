#pragma once

#include "app/Models/Project.h"
#include "app/Widgets/PanelBinding.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;

namespace mirovanti {

class BrowserSurface;
class BrowserTabBar;
class ProjectStore;
class SideCardFrame;
class SymbolButton;
class WebRegistry;

// The project's browser beside its conversation: the project's tabs in the
// header, the agents' tabs marked with their owners, and the selected tab's
// page below. The panel owns no tabs: they, their selection and the agents'
// claims are the store's, and every tab action goes to the store. While the
// store does not hold the project, the panel stays its card.
class HarnessBrowserPanel : public QWidget {
    Q_OBJECT
public:
    // `makeCard` makes the panel's folded card (the pane's, with this count and help).
    HarnessBrowserPanel(ProjectStore& store, WebRegistry& registry, const Project& project, PanelBinding isExpanded,
                        PanelBinding isWide, std::function<QWidget*()> makeCard, QWidget* parent = nullptr);

    static constexpr const char* help = "The project's browser — the tabs the agent opens";

    // None while the panel shows its card.
    BrowserTabBar* tabBar() const { return m_tabBar; }
    BrowserSurface* surface() const { return m_surface; }
    SymbolButton* wideButton() const { return m_wide; }
    // None while wide.
    SymbolButton* foldButton() const { return m_fold; }
    // None while the panel is open.
    QWidget* card() const { return m_card; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void refreshHeader();

    QPointer<ProjectStore> m_store;
    WebRegistry& m_registry;
    Project m_project;
    PanelBinding m_isExpanded;
    PanelBinding m_isWide;
    SideCardFrame* m_frame = nullptr;
    BrowserTabBar* m_tabBar = nullptr;
    BrowserSurface* m_surface = nullptr;
    SymbolButton* m_wide = nullptr;
    SymbolButton* m_fold = nullptr;
    std::function<QWidget*()> m_makeCard;
    QWidget* m_card = nullptr;
};

} // namespace mirovanti
