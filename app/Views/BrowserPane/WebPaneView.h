#pragma once

#include "app/Views/BrowserPane/DownloadsPanel.h"

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QMenu;

namespace mirovanti {

class AddressCapsule;
class AddressDisplay;
class AddressField;
class CapsuleMenuButton;
class ProgressLine;
class RingButton;
class SymbolView;
class BrowserStore;
class DownloadsStore;
class FindBar;
class NavButton;
class PageDrawn;
class WebContainerView;
class WebController;

// The agent driving a tab, as the address bar names it.
struct AgentDriver {
    QString name;
    QColor colour;
};

struct WebPaneOptions {
    // The tab's accent; the system blue when none is given.
    std::optional<QColor> tint;
    // Without it the menu offers no private tabs.
    std::function<void()> onOpenPrivateTab;
    std::function<void()> onClosePrivateTabs;
    bool isCompact = false;
    std::optional<AgentDriver> agentDriver;
    // The shared stores when none are given.
    BrowserStore* browserStore = nullptr;
    DownloadsStore* downloads = nullptr;
    // The desktop's file manager and default applications when empty.
    DownloadFileActions fileActions;
};

// One browser tab browsed: back, forward, reload or stop, the address field
// with inline completion and its suggestions, the bookmark star, downloads,
// the menu, the find bar, the load progress, and the page with a failed
// load's overlay; a finished download or an import's outcome shows in the
// corner. The web view stays its controller's: the page area shows it and
// gives it back. State here is the pane's own and starts afresh per pane.
class WebPaneView : public QWidget {
    Q_OBJECT
public:
    WebPaneView(WebController* controller, QWidget* parent = nullptr);
    WebPaneView(WebController* controller, WebPaneOptions options, QWidget* parent = nullptr);
    ~WebPaneView() override;

    WebController* controller() const;
    WebContainerView* container() const { return m_container; }

    // The web view's address when it has one, else the controller's.
    QString currentURL() const;
    void submit();
    void openInBrowser();
    void openFind();
    void closeFind();
    // Builds the browser menu as it would open now.
    void fillMenu(QMenu& menu);

    // ---- What the pane shows, for its owner and tests ----
    AddressField* addressField() const { return m_field; }
    QAbstractButton* addressDisplay() const;
    const QString& draft() const { return m_draft; }
    bool isAddressFocused() const { return m_addressFocused; }
    QWidget* suggestionList() const { return m_suggestionList; }
    FindBar* findBar() const { return m_findBar; }
    QWidget* errorOverlay() const { return m_errorOverlay; }
    QWidget* notice() const { return m_notice; }
    QAbstractButton* zoomIndicator() const;
    QAbstractButton* downloadsButton() const;
    std::optional<double> downloadRing() const;
    QWidget* downloadsPopover() const { return m_downloadsPopover.data(); }
    void toggleDownloads();
    NavButton* reloadButton() const { return m_reload; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void refresh();
    // What the shown pane holds, for a driver from outside: title, address, and whether it loads, failed
    // or has its address edited.
    void noteShown() const;
    void setDraft(const QString& text);
    void focusChanged(bool focused);
    void rebuildSuggestions();
    void refreshNotice();
    void placeOverlays();
    QColor tint() const;

    QPointer<WebController> m_controller;
    WebPaneOptions m_options;
    BrowserStore* m_store;
    DownloadsStore* m_downloads;

    WebContainerView* m_container = nullptr;
    PageDrawn* m_drawn = nullptr;
    bool m_wasLoading = false;
    QWidget* m_page = nullptr;
    QWidget* m_addressBar = nullptr;
    AddressCapsule* m_capsule = nullptr;
    SymbolView* m_icon = nullptr;
    AddressDisplay* m_display = nullptr;
    CapsuleMenuButton* m_zoom = nullptr;
    QLabel* m_badge = nullptr;
    AddressField* m_field = nullptr;
    NavButton* m_back = nullptr;
    NavButton* m_forward = nullptr;
    NavButton* m_reload = nullptr;
    NavButton* m_star = nullptr;
    RingButton* m_downloadsButton = nullptr;
    NavButton* m_menuButton = nullptr;
    ProgressLine* m_progress = nullptr;
    FindBar* m_findBar = nullptr;
    QWidget* m_errorOverlay = nullptr;
    QWidget* m_suggestionList = nullptr;
    QWidget* m_notice = nullptr;
    QPointer<QWidget> m_downloadsPopover;

    // View-local state.
    bool m_addressFocused = false;
    QString m_draft;
    bool m_showingSuggestions = false;
    QString m_lastAddress;
    std::optional<QString> m_shownError;
    std::optional<QString> m_noticeKey;
};

} // namespace mirovanti
