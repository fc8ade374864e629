/*
 * Shows one tab: its address bar, find bar, progress line and page, with suggestions, load errors
 * and notices laid over them. build() makes the lasting widgets once, and refresh() then reads the
 * tab, bookmarks and downloads afresh on each change signal and pushes the result into them.
 * Typing enters through setDraft(), focus through focusChanged(), and both Enter and a picked
 * suggestion end in submit(), which loads the draft. The overlays are replaced rather than
 * updated. m_addressFocused decides whether the draft or the page's address is shown, so it must
 * be set before refresh() or rebuildSuggestions() runs.
 */
#include "app/Views/BrowserPane/WebPaneView.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Models/AppSettings.h"
#include "app/Models/WebAddress.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/System/AppActions.h"
#include "app/Views/BrowserPane/AddressField.h"
#include "app/Views/BrowserPane/BrowserMenu.h"
#include "app/Views/BrowserPane/BrowserPaneText.h"
#include "app/Views/BrowserPane/FindBar.h"
#include "app/Views/BrowserPane/PaneOverlays.h"
#include "app/Views/BrowserPane/PaneParts.h"
#include "app/Views/BrowserPane/SuggestionList.h"
#include "app/Web/PageDrawn.h"
#include "app/Web/WebContainerView.h"
#include "app/Web/WebController.h"
#include "core/Web/BrowserStore.h"
#include "core/Web/DownloadsStore.h"

#include <QAction>
#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace mirovanti {

namespace {

SearchEngine chosenEngine()
{
    // A stored name that matches no engine falls back to Google.
    return enumFromString<SearchEngine>(AppSettings::shared().searchEngineName()).value_or(SearchEngine::google);
}

// The page area: it reports its width to the tab as it changes, and hands
// the keyboard it is given to the page, so a window coming to the front
// types into the page rather than the address.
class PageArea : public QWidget {
public:
    PageArea(WebController* controller, QWidget* parent)
        : QWidget(parent)
        , m_controller(controller)
    {
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void focusInEvent(QFocusEvent* event) override
    {
        QWidget::focusInEvent(event);
        // The keyboard is passed on only while the web view really sits inside this area; focusing
        // a view placed elsewhere would carry the keyboard out of the pane.
        if (m_controller && isAncestorOf(m_controller->webView()))
            m_controller->webView()->setFocus(event->reason());
    }

    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        if (m_controller)
            m_controller->updatePaneWidth(width());
    }

private:
    QPointer<WebController> m_controller;
};

// The downloads popover: the panel on the floating surface, under its button.
class DownloadsPopover : public QWidget {
public:
    DownloadsPopover(DownloadsStore& store, const DownloadFileActions& actions, QWidget* parent)
        : QWidget(parent, Qt::Popup)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        // Closing deletes the popover, so each opening builds a new panel from the store.
        setAttribute(Qt::WA_DeleteOnClose);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(1, 4, 1, 4);
        column->addWidget(new DownloadsPanel(store, actions, this));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintSurfaceCard(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, palette(), 0.1);
    }
};

} // namespace

WebPaneView::WebPaneView(WebController* controller, QWidget* parent)
    : WebPaneView(controller, WebPaneOptions(), parent)
{
}

// The options argument is moved from, so the store pointers read the member m_options, which must
// therefore be declared before them. A null store in the options means the shared one. The
// controller must not be null here, though later code copes with it being gone.
WebPaneView::WebPaneView(WebController* controller, WebPaneOptions options, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_options(std::move(options))
    , m_store(m_options.browserStore ? m_options.browserStore : &BrowserStore::shared())
    , m_downloads(m_options.downloads ? m_options.downloads : &DownloadsStore::shared())
{
    // The defaults go in before the first refresh(), which may already hand the reveal action to a
    // download toast.
    if (!m_options.fileActions.open)
        m_options.fileActions.open = [](const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    if (!m_options.fileActions.reveal)
        m_options.fileActions.reveal = [](const QString& path) { AppActions::revealInFileManager(path); };
    build();
    m_drawn = new PageDrawn([this] { noteShown(); }, this);
    m_drawn->watch(controller->webView());
    // Starting from the tab's present state keeps the first refresh() from taking a load already
    // under way for a new one, or an unchanged address for a fresh one.
    m_wasLoading = controller->isLoading();
    m_draft = controller->address();
    m_lastAddress = controller->address();
    m_field->setBoundText(m_draft);
    // Connected only after build(), because refresh() uses the widgets without checking them.
    connect(controller, &WebController::changed, this, &WebPaneView::refresh);
    connect(controller, &WebController::focusAddressRequested, this, &WebPaneView::refresh);
    connect(m_store, &BrowserStore::changed, this, &WebPaneView::refresh);
    connect(m_downloads, &DownloadsStore::changed, this, &WebPaneView::refresh);
    refresh();
}

WebPaneView::~WebPaneView()
{
    if (m_downloadsPopover)
        m_downloadsPopover->close();
}

WebController* WebPaneView::controller() const { return m_controller; }
QAbstractButton* WebPaneView::addressDisplay() const { return m_display; }
// isHidden() looks at the capsule's own state, so the answer also holds while the pane itself is
// not on screen.
QAbstractButton* WebPaneView::zoomIndicator() const { return m_zoom->isHidden() ? nullptr : m_zoom; }
QAbstractButton* WebPaneView::downloadsButton() const { return m_downloadsButton; }
std::optional<double> WebPaneView::downloadRing() const { return m_downloadsButton->ring(); }

// Worked out on each call, so the fallback blue follows the current palette.
QColor WebPaneView::tint() const { return m_options.tint.value_or(systemColor(TintColor::blue, palette())); }

// Creates the widgets and their connections, and leaves most of what depends on the tab's state to
// refresh(). It runs once, from the constructor, and needs a live controller for the web view it
// embeds.
void WebPaneView::build()
{
    const bool compact = m_options.isCompact;
    const qreal textSize = compact ? 11.5 : 12.5;
    auto* column = new QVBoxLayout(this);
    // One point on each side stays free for the frame line that paintEvent() draws.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    m_addressBar = bar;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(9, compact ? 4 : 8, 9, compact ? 4 : 8);
    row->setSpacing(4);
    m_back = new NavButton(QStringLiteral("chevron.left"), bar);
    m_back->setAccessibleName(QStringLiteral("Back"));
    m_forward = new NavButton(QStringLiteral("chevron.right"), bar);
    m_forward->setAccessibleName(QStringLiteral("Forward"));
    m_reload = new NavButton(QStringLiteral("arrow.clockwise"), bar);
    m_reload->setAccessibleName(QStringLiteral("Reload"));
    connect(m_back, &QAbstractButton::clicked, this, [this] {
        if (m_controller)
            m_controller->goBack();
    });
    connect(m_forward, &QAbstractButton::clicked, this, [this] {
        if (m_controller)
            m_controller->goForward();
    });
    connect(m_reload, &QAbstractButton::clicked, this, [this] {
        if (!m_controller)
            return;
        // The same test picks the symbol in refresh(); the two must agree, or the button would
        // show a cross and reload.
        if (m_controller->isLoading() || m_controller->hasPendingRecovery())
            m_controller->stop();
        else
            m_controller->reload();
    });
    row->addWidget(m_back);
    row->addWidget(m_forward);
    row->addWidget(m_reload);

    m_capsule = new AddressCapsule(bar);
    auto* inside = new QHBoxLayout(m_capsule);
    inside->setContentsMargins(10, compact ? 3 : 6, 10, compact ? 3 : 6);
    inside->setSpacing(6);
    m_icon = new SymbolView(QStringLiteral("globe"), 11, m_capsule);
    m_icon->setFixedSize(12, 12);
    inside->addWidget(m_icon);
    auto* layers = new QGridLayout;
    layers->setContentsMargins(0, 0, 0, 0);
    m_field = new AddressField(m_capsule);
    m_field->setFont(systemFont(textSize));
    QPalette clear = m_field->palette();
    // A clear base lets the capsule's own background show through the field.
    clear.setColor(QPalette::Base, Qt::transparent);
    m_field->setPalette(clear);
    m_field->completion = [this](const QString& typed) { return m_store->completion(typed); };
    m_field->onTextChange = [this](const QString& text) { setDraft(text); };
    m_field->onSubmit = [this] { submit(); };
    m_field->onFocusChange = [this](bool focused) { focusChanged(focused); };
    m_display = new AddressDisplay(m_capsule);
    m_display->setFont(systemFont(textSize));
    connect(m_display, &QAbstractButton::clicked, this, [this] {
        // The click does not focus the field itself. The controller records the request and
        // signals it, and refresh() hands it to the field, so a request made elsewhere takes the
        // same path.
        if (m_controller)
            m_controller->requestAddressFocus();
    });
    // Field and display share one grid cell, the display on top as the later child. The field is
    // never hidden, only made transparent by refresh(), because a hidden widget could not hold the
    // keyboard.
    layers->addWidget(m_field, 0, 0);
    layers->addWidget(m_display, 0, 0);
    inside->addLayout(layers, 1);
    m_zoom = new CapsuleMenuButton(m_capsule);
    connect(m_zoom, &QAbstractButton::clicked, this, [this] {
        if (!m_controller)
            return;
        // The menu is filled anew for each click and lives on the stack; exec() returns only when
        // it has closed, so the entries' captures need not outlast this handler.
        QMenu menu(this);
        fillZoomMenu(menu, m_controller);
        menu.exec(m_zoom->mapToGlobal(QPoint(0, m_zoom->height() + 2)));
    });
    inside->addWidget(m_zoom);
    if (m_options.agentDriver) {
        m_badge = new PlainLabel(BrowserPaneText::agentBadge(m_options.agentDriver->name),
                                 systemFont(compact ? 9 : 10, QFont::DemiBold), m_capsule);
        const QColor colour = m_options.agentDriver->colour;
        m_badge->setStyleSheet(QStringLiteral("QLabel { background: %1; color: rgba(0,0,0,230); border-radius: 8px; padding: 3px 8px; }")
                                   .arg(colour.name()));
        // A fixed size keeps the badge whole when the bar is narrow; the address gives way
        // instead.
        m_badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        inside->addWidget(m_badge);
    }
    row->addWidget(m_capsule, 1);

    m_star = new NavButton(QStringLiteral("star"), bar);
    m_star->setToolTip(QStringLiteral("Bookmark this page"));
    m_star->setAccessibleName(QStringLiteral("Bookmark this page"));
    connect(m_star, &QAbstractButton::clicked, this, [this] {
        if (m_controller)
            m_store->toggleBookmark(currentURL(), m_controller->pageTitle());
    });
    row->addWidget(m_star);
    m_downloadsButton = new RingButton(QStringLiteral("arrow.down.to.line"), bar);
    m_downloadsButton->setToolTip(QStringLiteral("Downloads"));
    m_downloadsButton->setAccessibleName(QStringLiteral("Downloads"));
    connect(m_downloadsButton, &QAbstractButton::clicked, this, &WebPaneView::toggleDownloads);
    row->addWidget(m_downloadsButton);
    m_menuButton = new NavButton(QStringLiteral("ellipsis"), bar);
    m_menuButton->setAccessibleName(QStringLiteral("Browser menu"));
    connect(m_menuButton, &QAbstractButton::clicked, this, [this] {
        QMenu menu(this);
        fillMenu(menu);
        menu.exec(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height())));
    });
    row->addWidget(m_menuButton);
    column->addWidget(bar);

    m_findBar = new FindBar(m_controller, [this] { closeFind(); }, this);
    m_findBar->hide();
    column->addWidget(m_findBar);
    m_progress = new ProgressLine(this);
    column->addWidget(m_progress);
    column->addWidget(new PaneDivider(this));

    m_page = new PageArea(m_controller, this);
    auto* stack = new QGridLayout(m_page);
    stack->setContentsMargins(0, 0, 0, 0);
    m_container = new WebContainerView(m_page);
    m_container->embed(m_controller->webView());
    stack->addWidget(m_container, 0, 0);
    column->addWidget(m_page, 1);
    // Tab leads from the page area to the address field.
    QWidget::setTabOrder(m_page, m_field);

    auto* find = new QAction(QStringLiteral("Find on Page\u2026"), this);
    find->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    // The shortcut works only while the keyboard is in this pane or one of its children, so
    // several panes in one window do not compete for the same keys.
    find->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QAction::triggered, this, &WebPaneView::openFind);
    addAction(find);
    // Without a callback the action is not made at all, and the key combination stays free.
    if (m_options.onOpenPrivateTab) {
        auto* privateTab = new QAction(QStringLiteral("New Private Tab"), this);
        privateTab->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
        privateTab->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(privateTab, &QAction::triggered, this, [this] { m_options.onOpenPrivateTab(); });
        addAction(privateTab);
    }
}

// Prefers the address the web view really shows. The tab's own address stands in while the view
// has none, and the result is empty once the tab is gone.
QString WebPaneView::currentURL() const
{
    if (m_controller) {
        const QUrl url = m_controller->webView()->url();
        if (!url.isEmpty())
            return url.toString();
        return m_controller->address();
    }
    return {};
}

// Brings the widgets in line with the tab and the stores. It can be called at any time and often,
// since what is costly or visible to replace, such as the error overlay and the notice, is remade
// only when its content has changed.
void WebPaneView::refresh()
{
    WebController* tab = m_controller;
    if (!tab)
        return;
    // Only the step from idle to loading counts: of several change signals during one load, just
    // the first calls loadBegan().
    if (tab->isLoading() && !m_wasLoading)
        m_drawn->loadBegan();
    m_wasLoading = tab->isLoading();
    if (tab->address() != m_lastAddress) {
        m_lastAddress = tab->address();
        // A page that moves on while the user types must not overwrite the draft. The new address
        // is not lost, as focusChanged() reads it again when editing ends.
        if (!m_addressFocused)
            setDraft(tab->address());
    }
    const QString url = currentURL();
    const QColor accent = tint();
    m_back->setEnabled(tab->canGoBack());
    m_forward->setEnabled(tab->canGoForward());
    // A reload waiting after the page's process died can be stopped too.
    const bool stops = tab->isLoading() || tab->hasPendingRecovery();
    m_reload->setSymbol(stops ? QStringLiteral("xmark") : QStringLiteral("arrow.clockwise"));
    m_reload->setAccessibleName(stops ? QStringLiteral("Stop") : QStringLiteral("Reload"));

    m_capsule->setFocused(m_addressFocused, accent);
    // While editing, the symbol judges the typed text, otherwise the page's address.
    m_icon->setName(BrowserPaneText::iconForAddress(m_addressFocused ? m_draft : url, tab->isPrivate()));
    m_icon->setTint(tab->isPrivate() ? systemColor(TintColor::purple, palette())
                                     : withOpacity(labelColor(LabelLevel::secondary, palette()), 0.65));
    QPalette fieldColours = m_field->palette();
    const QColor text = labelColor(LabelLevel::primary, palette());
    // Outside editing the field still lies beneath the display, so its text and selection are
    // drawn clear to keep them from showing through.
    fieldColours.setColor(QPalette::Text, m_addressFocused ? text : Qt::transparent);
    fieldColours.setColor(QPalette::Highlight, m_addressFocused ? palette().color(QPalette::Highlight) : Qt::transparent);
    fieldColours.setColor(QPalette::HighlightedText, m_addressFocused ? palette().color(QPalette::HighlightedText) : Qt::transparent);
    m_field->setPalette(fieldColours);
    // After a submit the field keeps the keyboard under the shown address; its caret inverts
    // what lies below whatever the palette, so only a field that takes no typing draws none.
    m_field->setReadOnly(!m_addressFocused);
    m_field->setPlaceholderText(m_addressFocused ? BrowserPaneText::placeholder(chosenEngine()) : QString());
    const BrowserPaneText::DisplayAddress shown = BrowserPaneText::displayAddress(url);
    m_display->setAddress(shown.host, shown.rest);
    m_display->setAccessibleName(QStringLiteral("Edit address: ") + url);
    m_display->setVisible(!m_addressFocused);
    // Hidden only in a compact pane at exactly 100 %. At 125 % a compact pane shows it too, and a
    // full-size pane shows it at any zoom.
    m_zoom->setVisible(!(m_options.isCompact && tab->pageZoom() == 1.0));
    m_zoom->setLabel(BrowserPaneText::zoomPercent(tab->pageZoom()));
    m_zoom->setToolTip(BrowserPaneText::zoomTooltip(tab->fitsDesktop(), tab->desktopWidth(), tab->pageZoom()));

    const bool bookmarked = m_store->isBookmarked(url);
    m_star->setVisible(!m_options.isCompact && !tab->isPrivate());
    m_star->setSymbol(bookmarked ? QStringLiteral("star.fill") : QStringLiteral("star"));
    m_star->setHighlight(bookmarked ? std::optional(accent) : std::nullopt);
    // An empty list only dims the button; it still opens the panel.
    m_downloadsButton->setDimmed(m_downloads->items().isEmpty());
    m_downloadsButton->setRing(BrowserPaneText::downloadRingFraction(m_downloads->items()), accent);

    m_progress->setVisible(tab->isLoading());
    m_progress->setProgress(tab->progress(), accent);
    m_findBar->refresh();

    // Compared with the error last shown, so progress signals during one failure leave the overlay
    // and its button alone.
    if (tab->loadError() != m_shownError) {
        m_shownError = tab->loadError();
        // Retry's own click may be what cleared the error: it goes once the click is over.
        if (m_errorOverlay) {
            m_errorOverlay->hide();
            m_errorOverlay->deleteLater();
            m_errorOverlay = nullptr;
        }
        if (m_shownError) {
            m_errorOverlay = new ErrorOverlay(*m_shownError, url, [this] {
                if (m_controller)
                    m_controller->reload();
            }, m_page);
            // The overlay goes into the web container's own cell and so covers the page at any
            // size.
            static_cast<QGridLayout*>(m_page->layout())->addWidget(m_errorOverlay, 0, 0);
            m_errorOverlay->show();
            m_errorOverlay->raise();
        }
    }
    refreshNotice();
    m_field->setFocusRequest(tab->focusAddressRequest());
    noteShown();
}

// Notes what the pane shows for diagnostics, joined as "title | address | loading", with "failed"
// and "editing" added when they apply. It is called from refresh(), from showEvent() and by
// m_drawn.
void WebPaneView::noteShown() const
{
    // Nothing is noted for a pane out of sight, which is why showEvent() calls this again.
    if (!isVisible() || !m_controller)
        return;
    QStringList shown {m_controller->pageTitle().value_or(QString()), currentURL()};
    if (m_controller->isLoading())
        shown << QStringLiteral("loading");
    if (m_errorOverlay)
        shown << QStringLiteral("failed");
    if (m_addressFocused)
        shown << QStringLiteral("editing");
    Diagnostics::note(QStringLiteral("browserPage"), shown.join(QStringLiteral(" | ")));
    // The title again once the page has loaded and drawn.
    const bool drawn = !m_controller->isLoading() && m_drawn && m_drawn->drawn();
    Diagnostics::note(QStringLiteral("browserPage.drawn"), drawn ? shown.first() : QString());
}

void WebPaneView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    noteShown();
}

// Takes a new text from typing or from a changed page address. While the address is edited this
// also opens the suggestions, so typing on after Escape brings them back; otherwise it closes
// them.
void WebPaneView::setDraft(const QString& text)
{
    m_draft = text;
    m_field->setBoundText(text);
    m_showingSuggestions = m_addressFocused;
    rebuildSuggestions();
    // Typing does not run refresh(), so the symbol is updated here as well.
    if (m_controller)
        m_icon->setName(BrowserPaneText::iconForAddress(m_addressFocused ? m_draft : currentURL(), m_controller->isPrivate()));
}

// Starts or ends editing. Leaving without a submit throws the typed text away and puts the tab's
// address back. The flag is set first because both calls at the end depend on it.
void WebPaneView::focusChanged(bool focused)
{
    m_addressFocused = focused;
    if (focused) {
        // After a submit the field kept the keyboard and the typed text; the page's address is what is edited.
        if (m_field->text() != m_draft)
            m_field->setText(m_draft);
        m_showingSuggestions = true;
    } else {
        m_showingSuggestions = false;
        if (m_controller)
            m_draft = m_controller->address();
        m_field->setBoundText(m_draft);
    }
    rebuildSuggestions();
    refresh();
}

// Drops the present list and, if one is wanted, builds another from the draft, so it serves for
// opening, updating and closing alike. Callers set m_showingSuggestions beforehand.
void WebPaneView::rebuildSuggestions()
{
    if (m_suggestionList) {
        // A row's own click may be what hid the list: it goes once the click is over.
        m_suggestionList->hide();
        m_suggestionList->deleteLater();
        m_suggestionList = nullptr;
    }
    if (!m_showingSuggestions)
        return;
    const QList<HistoryEntry> entries = m_addressFocused ? m_store->suggestions(m_draft, 6) : QList<HistoryEntry>();
    const std::optional<QString> agent = m_options.agentDriver ? std::optional(m_options.agentDriver->name) : std::nullopt;
    m_suggestionList = new SuggestionList(entries, m_draft, chosenEngine(), agent, [this](const QString& picked) {
        // The picked text becomes the draft, since submit() loads whatever the draft holds.
        m_draft = picked;
        submit();
    }, this);
    // The list is in no layout, so it gets its place before it is first shown.
    placeOverlays();
    m_suggestionList->show();
    m_suggestionList->raise();
}

// Shows at most one notice. A finished download comes before an import summary, which appears once
// the download's notice has been dismissed.
void WebPaneView::refreshNotice()
{
    std::optional<QString> key;
    if (m_controller && m_controller->lastDownload())
        key = QStringLiteral("download:") + *m_controller->lastDownload();
    else if (m_store->lastImportSummary())
        key = QStringLiteral("import:") + *m_store->lastImportSummary();
    // The same notice stays as it is, however often refresh() runs.
    if (key == m_noticeKey)
        return;
    m_noticeKey = key;
    if (m_notice) {
        m_notice->hide();
        m_notice->deleteLater();
        m_notice = nullptr;
    }
    if (!key)
        return;
    if (m_controller && m_controller->lastDownload())
        m_notice = new DownloadToast(*m_controller->lastDownload(), m_options.fileActions.reveal, [this] {
            if (m_controller)
                m_controller->dismissLastDownload();
        }, this);
    else
        m_notice = new Toast(*m_store->lastImportSummary(), [this] { m_store->dismissImportSummary(); }, this);
    placeOverlays();
    m_notice->show();
    m_notice->raise();
}

// Places the floating children by hand, so it must run after each resize and whenever one of them
// is made.
void WebPaneView::placeOverlays()
{
    if (m_suggestionList) {
        // The list leaves 60 points free on either side: a pane 900 wide gives it 780, and one
        // narrower than 120 gives it 0 rather than a negative width.
        const int width = std::max(0, this->width() - 120);
        // The agent warning wraps, so the height depends on the width. heightForWidth() gives -1
        // when nothing in the layout wraps, and then the size hint serves.
        m_suggestionList->setGeometry(60, 44, width, m_suggestionList->heightForWidth(width) > 0
                                                         ? m_suggestionList->heightForWidth(width)
                                                         : m_suggestionList->sizeHint().height());
    }
    if (m_notice) {
        // The notice keeps 14 points from the right and lower edges. In a pane of 400 by 300, one
        // of 250 by 60 lands at x 136, y 226, and none grows wider than 372 or taller than 200.
        const QSize size = m_notice->sizeHint().boundedTo(QSize(std::max(0, width() - 28), 200));
        m_notice->setGeometry(width() - 14 - size.width(), height() - 14 - size.height(), size.width(), size.height());
    }
}

// Loads the draft. Only the flag is cleared, not the real keyboard focus; refresh() then makes the
// field read-only and lays the page's address over it.
void WebPaneView::submit()
{
    // Unfocused first, so the address the load commits becomes the draft.
    m_showingSuggestions = false;
    m_addressFocused = false;
    rebuildSuggestions();
    if (m_controller)
        m_controller->load(m_draft);
    refresh();
}

void WebPaneView::openInBrowser()
{
    // An address that cannot be normalized opens nothing.
    if (const std::optional<QUrl> url = WebAddress::normalized(currentURL()))
        QDesktopServices::openUrl(*url);
}

void WebPaneView::openFind()
{
    m_findBar->show();
    // Called from the menu as well as the shortcut, so the focus is set one turn of the event loop
    // later, after the menu has had its chance to give the keyboard back. With the pane as
    // context, the call is dropped if the pane is destroyed first.
    QTimer::singleShot(0, this, [this] { m_findBar->field()->setFocus(Qt::ShortcutFocusReason); });
}

void WebPaneView::closeFind()
{
    m_findBar->hide();
    m_findBar->field()->clear();
    // An empty search is sent too, so the tab does not keep looking for the old words.
    if (m_controller)
        m_controller->find(QString());
}

void WebPaneView::fillMenu(QMenu& menu)
{
    if (!m_controller)
        return;
    BrowserMenuInputs inputs;
    inputs.controller = m_controller;
    inputs.store = m_store;
    inputs.isCompact = m_options.isCompact;
    inputs.currentURL = currentURL();
    inputs.openInBrowser = [this] { openInBrowser(); };
    inputs.openFind = [this] { openFind(); };
    inputs.onOpenPrivateTab = m_options.onOpenPrivateTab;
    inputs.onClosePrivateTabs = m_options.onClosePrivateTabs;
    fillBrowserMenu(menu, inputs);
}

void WebPaneView::toggleDownloads()
{
    if (m_downloadsPopover) {
        m_downloadsPopover->close();
        return;
    }
    auto* popover = new DownloadsPopover(*m_downloads, m_options.fileActions, this);
    m_downloadsPopover = popover;
    // Sized first, because the next lines need its width to line it up by its right edge.
    popover->adjustSize();
    const QPoint below = m_downloadsButton->mapToGlobal(QPoint(m_downloadsButton->width(), m_downloadsButton->height()));
    // The popover ends 10 points right of the button: with the button's right edge at 800 and a
    // width of 320, it runs from 490 to 810.
    popover->move(below.x() - popover->width() + 10, below.y() + 2);
    popover->show();
}

// Escape closes one thing at a time, the find bar before the suggestions. It is accepted even when
// neither is open, so it does not travel on to the parent widget.
void WebPaneView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Escape) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (!m_findBar->isHidden()) {
        closeFind();
    } else if (m_showingSuggestions) {
        m_showingSuggestions = false;
        rebuildSuggestions();
    }
    event->accept();
}

void WebPaneView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The page's lower corners follow the pane's rounded frame.
    const QSize page = m_page->size();
    QPainterPath rounded;
    // Starting 20 points above the page puts the upper corners outside it, so only the lower two
    // are cut. The radius of 9 is the frame's 10 less the layout's margin of 1.
    rounded.addRoundedRect(QRectF(0, -20, page.width(), page.height() + 20), 9, 9);
    m_container->setMask(QRegion(rounded.toFillPolygon().toPolygon()));
    placeOverlays();
}

void WebPaneView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::PaletteChange || !m_controller)
        return;
    // What lies over the page takes the scheme's colours at its making.
    m_shownError.reset();
    m_noticeKey.reset();
    if (m_showingSuggestions)
        rebuildSuggestions();
    refresh();
}

void WebPaneView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a point in on each side, a pen 1 wide falls on whole pixels instead of blurring over
    // two.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(withOpacity(labelColor(LabelLevel::primary, palette()), 0.09), 1));
    painter.setBrush(appSurface(colorScheme(palette())));
    painter.drawRoundedRect(frame, 10, 10);
    // The address bar's band, a shade of the primary colour.
    {
        QPainterPath band;
        band.addRoundedRect(frame, 10, 10);
        QPainterPath top;
        // QRect's bottom() is one less than top plus height: a bar at y 1 and 40 high gives 40,
        // hence the added 1.
        top.addRect(QRectF(frame.left(), frame.top(), frame.width(), m_addressBar->geometry().bottom() + 1));
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(labelColor(LabelLevel::primary, palette()), 0.035));
        // Cutting the rounded frame with the rectangle rounds the band's upper corners and leaves
        // its lower edge straight.
        painter.drawPath(band.intersected(top));
    }
}

} // namespace mirovanti
