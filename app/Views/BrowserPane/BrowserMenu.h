#pragma once

#include <QString>
#include <functional>

class QMenu;

namespace mirovanti {

class BrowserStore;
class WebController;

// What the pane's menus work on; both are built afresh each time they open.
struct BrowserMenuInputs {
    WebController* controller = nullptr;
    BrowserStore* store = nullptr;
    bool isCompact = false;
    QString currentURL;
    std::function<void()> openInBrowser;
    std::function<void()> openFind;
    std::function<void()> onOpenPrivateTab;
    std::function<void()> onClosePrivateTabs;
};

// The "ellipsis" menu: the default browser, bookmarks and recent pages,
// private tabs, find, zoom and layout, import, copying and clearing history.
void fillBrowserMenu(QMenu& menu, const BrowserMenuInputs& inputs);
// The zoom indicator's menu: the layout widths, fitting the panel, actual size.
void fillZoomMenu(QMenu& menu, WebController* controller);

} // namespace mirovanti
