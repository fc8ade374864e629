#pragma once

#include "app/Web/BrowserTabBar.h"
#include "core/Models/TintColor.h"

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;

namespace mirovanti {

class AgentBrowser;
class BrowserProfiles;
class BrowserVisibility;
class GlobalBrowser;
class ProfileMenu;
class WebPaneView;
class WebRegistry;

// What differs between the places that show a browser.
struct BrowserSurfaceOptions {
    // The project's colour; the current profile's for the app-wide browser.
    std::optional<TintColor> projectTint;
    // Only for the app-wide browser: the profile chip, private tabs, the
    // driving agent's marks and the way back to an agent's profile.
    GlobalBrowser* section = nullptr;
    // When given, a close button leads the tab bar.
    std::function<void()> onClose;
    // A padded card and a full tab bar; false: flush, with a compact bar.
    bool isInset = true;
    bool showsTabs = true;
    // The new-tab button's tooltip names the new-tab key, which adds a tab in
    // the browser section and a project's browser view, not in the column.
    bool namesNewTabKey = true;
};

// Any browser shown: its tab bar above the selected tab's pane. It keeps
// the browser's live pages wired to it, tells the registry which tab is on
// screen, marks the tabs agents drive and the agent driving now.
class BrowserSurface : public QWidget {
    Q_OBJECT
public:
    // The engine driving the app-wide browser, as it is named and coloured.
    struct Driver {
        QString name;
        QColor colour;
    };

    BrowserSurface(std::shared_ptr<AgentBrowser> browser, BrowserSurfaceOptions options, WebRegistry& registry,
                   QWidget* parent = nullptr);
    // The app-wide browser, redrawn as it changes.
    BrowserSurface(GlobalBrowser& browser, std::function<void()> onClose, QWidget* parent = nullptr);
    ~BrowserSurface() override;

    // Redraws whenever the owner of the browser's state sends the signal.
    template <typename Owner, typename Signal>
    void follow(Owner* owner, Signal signal)
    {
        connect(owner, signal, this, &BrowserSurface::refresh);
    }

    // A tab and a valid selection; the selected tab's page made, stamped and
    // wired as shown, every other live page wired as hidden.
    void prepare();
    void refresh();
    void setProjectTint(const std::optional<TintColor>& tint);

    AgentBrowser& browser() const { return *m_browser; }
    BrowserTabBar* tabBar() const { return m_tabBar; }
    // The app-wide browser's profile chip and its menu; none elsewhere.
    QAbstractButton* profileButton() const { return m_profileButton; }
    ProfileMenu* profileMenu() const { return m_profileMenu; }
    // None while the selected tab has no page.
    WebPaneView* pane() const { return m_pane; }
    BrowserVisibility& visibility() const { return *m_visibility; }
    std::optional<Driver> driver() const;
    std::optional<BrowserTabBar::AwayProfile> awayProfile() const;
    QColor tint() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* makeLeading();
    void refreshPane();

    std::shared_ptr<AgentBrowser> m_browser;
    BrowserSurfaceOptions m_options;
    WebRegistry& m_registry;
    BrowserProfiles& m_profiles;
    BrowserTabBar* m_tabBar = nullptr;
    QAbstractButton* m_profileButton = nullptr;
    ProfileMenu* m_profileMenu = nullptr;
    QWidget* m_paneArea;
    WebPaneView* m_pane = nullptr;
    // What the pane was made with: another value makes a new pane.
    QString m_paneKey;
    BrowserVisibility* m_visibility;
    QList<QUuid> m_tabIDs;
    std::optional<QUuid> m_selectedID;
    // A tab made with "+", whose address field takes the keyboard once its page is wired.
    std::optional<QUuid> m_addressFocusTab;
    bool m_seen = false;
    bool m_preparing = false;
};

} // namespace mirovanti
