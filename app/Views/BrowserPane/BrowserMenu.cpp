/*
 * Fills two menus for a browser tab, one with the page's commands and one with its layout and
 * zoom. State such as ticks, titles and the address is read from the controller, the store and the
 * inputs while a menu is being filled, and later changes don't alter the items. The work itself
 * waits in lambdas that run when an item is picked, and those that act on the tab hold it through
 * a QPointer because it may be gone by then. Layout changes follow one order: set the values on
 * the controller, then call apply().
 */
#include "app/Views/BrowserPane/BrowserMenu.h"

#include "app/Models/WebPageRules.h"
#include "app/Views/BrowserPane/BrowserPaneText.h"
#include "app/Web/WebController.h"
#include "core/Web/BrowserStore.h"

#include <QActionGroup>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>

namespace mirovanti {

namespace {

void actualSize(WebController* controller)
{
    controller->setFitsDesktop(true);
    controller->apply();
}

// Picking a width also turns the desktop layout on, so a choice made while the page fits the panel
// still takes effect. apply() comes after both setters so that it works with the new pair.
void chooseWidth(WebController* controller, double width)
{
    controller->setDesktopWidth(width);
    controller->setFitsDesktop(true);
    controller->apply();
}

void addWidthChoices(QMenu& menu, WebController* controller, const QString& suffix)
{
    // An action group is exclusive by default, so ticking one width unticks the others. The menu
    // owns the group, which goes when the menu does.
    auto* group = new QActionGroup(&menu);
    for (const double width : WebPageRules::desktopWidths) {
        QAction* item = menu.addAction(QString::number(static_cast<int>(width)) + suffix);
        item->setCheckable(true);
        // The comparison is exact: if the controller's width is not one of the listed values, no
        // item is ticked.
        item->setChecked(controller->desktopWidth() == width);
        group->addAction(item);
        // triggered also fires for the item that is already ticked, so picking the current width
        // again still turns the desktop layout on. toggled would stay silent there.
        QObject::connect(item, &QAction::triggered, &menu, [tab = QPointer(controller), width] {
            if (tab)
                chooseWidth(tab, width);
        });
    }
}

void addFixedText(QMenu& menu, const QString& text) { menu.addAction(text)->setEnabled(false); }

} // namespace

// The controller and the store must not be null here, since both are read while the menu is built.
// Only the later actions allow for a tab that has gone.
void fillBrowserMenu(QMenu& menu, const BrowserMenuInputs& inputs)
{
    WebController* controller = inputs.controller;
    BrowserStore* store = inputs.store;
    const QPointer<WebController> tab(controller);
    const QString url = inputs.currentURL;
    // Makes the handler for one address: load(address) loads nothing yet, it returns the lambda
    // that will. Bookmarks and recent pages share it.
    auto load = [tab](const QString& address) {
        return [tab, address] {
            if (tab)
                tab->load(address);
        };
    };

    menu.addAction(QStringLiteral("Open in Default Browser"), &menu, inputs.openInBrowser);
    menu.addSeparator();
    if (inputs.isCompact) {
        // A private tab gets no bookmark item. The title is read now, so the bookmark takes the
        // title the page had when the menu was filled.
        if (!controller->isPrivate()) {
            const std::optional<QString> title = controller->pageTitle();
            menu.addAction(store->isBookmarked(url) ? QStringLiteral("Remove Bookmark") : QStringLiteral("Bookmark This Page"),
                           &menu, [store, url, title] { store->toggleBookmark(url, title); });
        }
        menu.addSeparator();
    }
    menu.addSection(QStringLiteral("Bookmarks"));
    if (store->bookmarks().isEmpty())
        addFixedText(menu, QStringLiteral("No bookmarks yet"));
    for (const Bookmark& bookmark : store->bookmarks())
        menu.addAction(BrowserPaneText::menuTitle(bookmark.title), &menu, load(bookmark.url));
    menu.addSection(QStringLiteral("Recent"));
    // At most the first eight entries; mid() returns what there is when the list is shorter.
    const QList<HistoryEntry> recent = store->recentHistory().mid(0, 8);
    if (recent.isEmpty())
        addFixedText(menu, QStringLiteral("No history yet"));
    for (const HistoryEntry& entry : recent)
        menu.addAction(BrowserPaneText::menuTitle(entry.title), &menu, load(entry.url));
    // Without a callback for opening private tabs the whole group is left out, including the item
    // that closes them. That one also needs the current tab to be private.
    if (inputs.onOpenPrivateTab) {
        menu.addSeparator();
        QAction* open = menu.addAction(QStringLiteral("New Private Tab"), &menu, inputs.onOpenPrivateTab);
        open->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
        if (controller->isPrivate())
            menu.addAction(QStringLiteral("Close Private Tabs"), &menu, [close = inputs.onClosePrivateTabs] {
                if (close)
                    close();
            });
    }
    menu.addSeparator();
    QAction* find = menu.addAction(QStringLiteral("Find on Page\u2026"), &menu, inputs.openFind);
    find->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    menu.addAction(QStringLiteral("Zoom In"), &menu, [tab] {
        if (tab)
            tab->zoom(0.1);
    });
    menu.addAction(QStringLiteral("Zoom Out"), &menu, [tab] {
        if (tab)
            tab->zoom(-0.1);
    });
    menu.addAction(QStringLiteral("Actual Size"), &menu, [tab] {
        if (tab)
            actualSize(tab);
    });
    menu.addSeparator();
    QAction* desktop = menu.addAction(QStringLiteral("Desktop Layout"));
    desktop->setCheckable(true);
    // The tick is set before toggled is connected, so filling the menu doesn't run the handler.
    desktop->setChecked(controller->fitsDesktop());
    // Does nothing if the tab already has the wanted layout. Turning the layout off also puts the
    // page zoom back to 1.0 before apply().
    QObject::connect(desktop, &QAction::toggled, &menu, [tab](bool on) {
        if (!tab || tab->fitsDesktop() == on)
            return;
        tab->setFitsDesktop(on);
        if (!on)
            tab->setPageZoom(1.0);
        tab->apply();
    });
    QMenu* widths = menu.addMenu(QStringLiteral("Layout Width"));
    addWidthChoices(*widths, controller, QStringLiteral("px"));
    menu.addSeparator();
    QMenu* import = menu.addMenu(QStringLiteral("Import from Browser"));
    const QList<ImportSource> sources = store->importSources();
    if (sources.isEmpty())
        addFixedText(*import, QStringLiteral("No Chrome-family browser found"));
    // Each handler keeps its own copy of the source, as the list is gone once this function
    // returns.
    for (const ImportSource& source : sources)
        import->addAction(BrowserPaneText::menuTitle(source.name), &menu, [store, source] { store->importFrom(source); });
    // Copies the address the page had when the menu was filled, even if the tab has moved on
    // since.
    menu.addAction(QStringLiteral("Copy Page URL"), &menu, [url] {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(url);
    });
    menu.addAction(QStringLiteral("Clear History"), &menu, [store] { store->clearHistory(); });
}

void fillZoomMenu(QMenu& menu, WebController* controller)
{
    const QPointer<WebController> tab(controller);
    menu.addSection(QStringLiteral("Lay out at"));
    addWidthChoices(menu, controller, QStringLiteral("px wide"));
    menu.addSeparator();
    // The same change as switching "Desktop Layout" off in the other menu, but as a plain item
    // that is enabled only while that layout is on. The handler asks again, since the layout may
    // have changed while the menu was open.
    QAction* fit = menu.addAction(QStringLiteral("Fit the Panel Instead"), &menu, [tab] {
        if (!tab || !tab->fitsDesktop())
            return;
        tab->setFitsDesktop(false);
        tab->setPageZoom(1.0);
        tab->apply();
    });
    fit->setEnabled(controller->fitsDesktop());
    menu.addAction(QStringLiteral("Actual Size"), &menu, [tab] {
        if (tab)
            actualSize(tab);
    });
}

} // namespace mirovanti
