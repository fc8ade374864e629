// One real tab browsed in its pane: the address field's two faces, typing
// while the page moves, a failed load, Stop while a crashed page's reload
// waits, page text shown plain, the corner notice, the downloads ring and
// popover with a row's own menu, Escape with the suggestions and the find
// bar open, and pictures of it all, wide and narrow.

#include "app/Views/BrowserPane/AddressField.h"
#include "app/Views/BrowserPane/FindBar.h"
#include "app/Views/BrowserPane/PaneParts.h"
#include "app/Views/BrowserPane/WebPaneView.h"
#include "app/Web/WebController.h"
#include "core/Web/BrowserStore.h"
#include "core/Web/DownloadsStore.h"

#include "tests/app/Web/PageServer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"
#include "app/Views/BrowserPane/PaneOverlays.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <csignal>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Visibility is measured against the whole window, not the root alone, so a part that is itself
// hidden in its pane yields no texts.
QStringList labelTexts(const QWidget* root)
{
    QStringList texts;
    for (const QLabel* label : root->findChildren<QLabel*>())
        if (label->isVisibleTo(root->window()))
            texts << label->text();
    return texts;
}

// Navigation buttons carry only a symbol, so the accessible name is tried as well as the text. A
// hidden button is passed over, so null means "not shown" and does not prove that the button was
// never made.
QAbstractButton* buttonNamed(const QWidget* root, const QString& name)
{
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>())
        if ((button->text() == name || button->accessibleName() == name) && button->isVisibleTo(root->window()))
            return button;
    return nullptr;
}

// Takes the first exact match that is shown. Rows can be made again when the data changes, so
// callers look the label up when they need it instead of keeping the pointer.
QLabel* labelWithText(const QWidget* root, const QString& text)
{
    for (QLabel* label : root->findChildren<QLabel*>())
        if (label->text() == text && label->isVisibleTo(root->window()))
            return label;
    return nullptr;
}

// What a person does with the next menu that opens: it reads the items and
// clicks one of them, once the menu is on screen.
class NextMenu : public QObject {
public:
    // The filter sits on the application, because the menu does not exist yet and its pointer
    // can't be known. It must therefore be in place before the click that opens the menu.
    explicit NextMenu(QString pick)
        : m_pick(std::move(pick))
    {
        qApp->installEventFilter(this);
    }

    QStringList items;
    // Stays false when no entry carries the wanted text, so a test can tell a renamed entry from a
    // click that had no effect.
    bool picked = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* menu = qobject_cast<QMenu*>(watched);
        // Only the first menu's Show counts. Once items is filled, anything later passes through
        // untouched.
        if (!menu || event->type() != QEvent::Show || !items.isEmpty())
            return false;
        // Taken off at once, so the rest of the application's events no longer run through here.
        qApp->removeEventFilter(this);
        for (const QAction* action : menu->actions())
            items << (action->isSeparator() ? QStringLiteral("—") : action->text());
        // The filter sees Show before the menu has handled it, so a click now would come too
        // early. Queuing puts the click in the event loop, after the menu is up. The call is bound
        // to this object, so it is dropped if the object is gone first.
        QMetaObject::invokeMethod(this, [this, menu = QPointer<QMenu>(menu)] {
            for (QAction* action : menu->actions())
                if (action->text() == m_pick) {
                    picked = true;
                    // Clicks the middle of the entry instead of triggering its action, so the
                    // menu's own mouse handling is tested and the menu closes as it would for a
                    // person.
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                    return;
                }
            // Reached only when no entry matched: the menu is closed so that it does not stay open
            // and hold up the test.
            menu->close();
        }, Qt::QueuedConnection);
        // Letting the event through is what allows the menu to appear at all.
        return false;
    }

private:
    QString m_pick;
};

// A press of the right button on a widget, through its window as the display delivers it.
void rightClick(QWidget* widget)
{
    // The click goes to the native window at the widget's mapped centre. Qt makes the context menu
    // event while it handles window input, and a click sent straight to the widget would skip that
    // step. The window must already be shown, or it has no handle.
    QWidget* top = widget->window();
    QTest::mouseClick(top->windowHandle(), Qt::RightButton, {}, widget->mapTo(top, widget->rect().center()));
}

// Every test gets its own page server, browser store and temporary folder, so history, bookmarks
// and downloads start empty. The profile is declared before the tab, because a web page must not
// outlive the profile it was made with.
struct WebPaneTest : ::testing::Test {
    QTemporaryDir folder;
    PageServer pages;
    QWebEngineProfile profile;
    std::unique_ptr<BrowserStore> store;
    DownloadsStore downloads;
    std::unique_ptr<WebController> tab;
    std::unique_ptr<WebPaneView> pane;
    QStringList revealed;

    void SetUp() override
    {
        // Tests wait for this title to know that the page has arrived, and the pale block's colour
        // is searched for in the narrow pane's picture.
        pages.pages.insert(QStringLiteral("/a"),
                           "<title>Alpha page</title><body style='font: 16px sans-serif; margin: 48px; color: #222'>"
                           "<h1>Alpha project notes</h1><p>Alpha text on the page, laid out at desktop width and "
                           "scaled to fit the pane.</p><div style='height: 120px; background: #d8e6f8; "
                           "border-radius: 12px'></div></body>");
        pages.pages.insert(QStringLiteral("/b"), "<title>Beta</title><body>Beta</body>");
        // The title is escaped in the markup, so once parsed it is the literal text <b>x</b>, with
        // its angle brackets.
        pages.pages.insert(QStringLiteral("/bold"), "<title>&lt;b&gt;x&lt;/b&gt;</title><body>x</body>");
        // A fatal failure in SetUp keeps the test body from running, so no test tries to load
        // pages from a server that is not listening.
        ASSERT_TRUE(pages.listen());
        store = std::make_unique<BrowserStore>(folder.filePath(QStringLiteral("browser.sqlite")));
    }

    void TearDown() override
    {
        // The pane holds a plain pointer to the tab, so it has to go first.
        pane.reset();
        tab.reset();
    }

    // Builds the tab, then the pane over it, and returns once the page has loaded. The caller's
    // options keep their own settings, such as the agent driver, while the stores and file actions
    // are always replaced with the fixture's.
    void open(const QString& path, WebPaneOptions options = {}, int width = 820)
    {
        tab = std::make_unique<WebController>(QUuid::createUuid(), pages.typed(path), &profile, false, true);
        options.browserStore = store.get();
        options.downloads = &downloads;
        // Paths to reveal are only noted, and opening does nothing, so no test starts a file
        // manager or another program.
        options.fileActions.reveal = [this](const QString& file) { revealed << file; };
        options.fileActions.open = [](const QString&) {};
        pane = std::make_unique<WebPaneView>(tab.get(), std::move(options));
        pane->resize(width, 520);
        pane->show();
        // A widget reports keyboard focus only in the active window, and many tests wait for
        // hasFocus.
        QApplication::setActiveWindow(pane.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(pane.get()));
        // "Not loading" alone could also be true before the load has begun, so a title is required
        // as well.
        ASSERT_TRUE(waitUntil([&] { return !tab->isLoading() && tab->pageTitle().has_value(); }));
    }
};

TEST_F(WebPaneTest, ClickingTheAddressEditsItWholeAndEscapeShowsThePageAgain)
{
    open(QStringLiteral("/a"));
    EXPECT_EQ(pane->currentURL(), pages.address(QStringLiteral("/a")));
    auto* display = static_cast<AddressDisplay*>(pane->addressDisplay());
    // The server's port is not part of the host: as in displayAddress, it belongs to the dimmed
    // rest.
    EXPECT_EQ(display->host(), QStringLiteral("127.0.0.1"));
    QTest::mouseClick(display, Qt::LeftButton, {}, QPoint(10, display->height() / 2));
    AddressField* field = pane->addressField();
    // The whole address must be selected, so that the first key typed replaces it instead of
    // adding to it.
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus() && field->selectedText() == field->text(); }));
    EXPECT_EQ(field->text(), pages.address(QStringLiteral("/a")));
    EXPECT_TRUE(pane->isAddressFocused());
    // The list is there as soon as editing starts, before any key is typed.
    EXPECT_NE(pane->suggestionList(), nullptr);
    EXPECT_FALSE(display->isVisible());

    // The selection is replaced by this text, which Escape must throw away without loading it.
    QTest::keyClicks(field, QStringLiteral("abandoned"));
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(pane->isAddressFocused());
    EXPECT_EQ(pane->suggestionList(), nullptr);
    EXPECT_TRUE(display->isVisible());
    // The draft is back to the tab's address, so the next edit does not begin with the abandoned
    // words.
    EXPECT_EQ(pane->draft(), tab->address());
}

TEST_F(WebPaneTest, TypingWhileThePageMovesKeepsTheTypedText)
{
    open(QStringLiteral("/a"));
    // Here the tab asks for the edit, not a click on the shown address. Both ways lead to the same
    // field.
    tab->requestAddressFocus();
    AddressField* field = pane->addressField();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    QTest::keyClicks(field, QStringLiteral("my own words"));
    tab->load(pages.typed(QStringLiteral("/b")));
    // Waiting for the new title as well as the end of loading makes sure that the move to /b has
    // really happened before the typed text is checked.
    ASSERT_TRUE(waitUntil([&] { return tab->pageTitle() == QStringLiteral("Beta") && !tab->isLoading(); }));
    EXPECT_EQ(field->text(), QStringLiteral("my own words"));
    EXPECT_EQ(pane->draft(), QStringLiteral("my own words"));
    // Return loads what was typed; the address shows again at once.
    field->selectAll();
    QTest::keyClicks(field, pages.typed(QStringLiteral("/a")));
    QTest::keyClick(field, Qt::Key_Return);
    // Checked without waiting: the edit ends with the key press, not with the arrival of the page.
    // isAddressFocused tells whether the address is being edited, which is not the same as the
    // field having the keyboard.
    EXPECT_FALSE(pane->isAddressFocused());
    EXPECT_EQ(pane->suggestionList(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return tab->pageTitle() == QStringLiteral("Alpha page") && !tab->isLoading(); }));
    EXPECT_EQ(tab->address(), pages.address(QStringLiteral("/a")));
    // The field kept the keyboard; clicking the shown address edits it again.
    QTest::mouseClick(pane->addressDisplay(), Qt::LeftButton, {}, QPoint(10, 5));
    // hasFocus is no use as a sign here, since the field never lost the keyboard. The new edit
    // shows in isAddressFocused and in the selected address.
    ASSERT_TRUE(waitUntil([&] { return pane->isAddressFocused() && field->selectedText() == tab->address(); }))
        << pane->isAddressFocused() << field->hasFocus() << " " << field->text().toStdString() << " | "
        << field->selectedText().toStdString() << " | " << pane->addressDisplay()->isVisible();
}

TEST_F(WebPaneTest, AFailedLoadIsCoveredUntilRetryLoadsAgain)
{
    open(QStringLiteral("/a"));
    // A port nothing listens on: the connection is refused.
    QTcpServer closed;
    // No port is named, so the system picks a free one.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // Read while the server still listens, since a closed server reports port 0.
    const quint16 port = closed.serverPort();
    closed.close();
    const QString dead = QStringLiteral("http://127.0.0.1:%1/nothing").arg(port);
    tab->load(dead);
    // The refusal arrives later through the web engine, so the overlay can't be expected right
    // after load.
    ASSERT_TRUE(waitUntil([&] { return pane->errorOverlay() != nullptr; }));
    const QStringList texts = labelTexts(pane->errorOverlay());
    EXPECT_TRUE(texts.contains(QStringLiteral("Couldn't load the page"))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(dead)) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(*tab->loadError()));
    // The whole message, on one line where it fits.
    QLabel* message = labelWithText(pane->errorOverlay(), *tab->loadError());
    ASSERT_NE(message, nullptr);
    // The label is at least as wide as its text, so nothing has to wrap, and the next check makes
    // sure that its height cuts nothing off.
    EXPECT_GE(message->width(), message->fontMetrics().horizontalAdvance(message->text()));
    EXPECT_GE(message->height(), message->heightForWidth(message->width()));
    saveWidgetPictures(*pane, QStringLiteral("browser-pane-load-failed"));
    QAbstractButton* retry = buttonNamed(pane->errorOverlay(), QStringLiteral("Retry"));
    ASSERT_NE(retry, nullptr);
    // The spy is set up before the click, so an immediate start is not missed. The port is still
    // closed and the load can only fail again, which is why just its start is awaited.
    QSignalSpy started(tab->webView(), &QWebEngineView::loadStarted);
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return started.count() > 0; }));
}

TEST(ErrorOverlay, ALongMessageWrapsWithinItsWidthAndShowsEveryLine)
{
    const QString text = QStringLiteral("The server at 127.0.0.1 took too long to answer, and the connection was "
                                        "closed before the page came.");
    // The overlay stands alone, without a tab, so the length of the message does not depend on
    // what the web engine reports. Its retry action does nothing.
    ErrorOverlay overlay(text, QStringLiteral("http://127.0.0.1:8/slow"), [] {});
    overlay.resize(640, 420);
    overlay.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&overlay));
    QLabel* message = labelWithText(&overlay, text);
    ASSERT_NE(message, nullptr);
    // The message keeps to 320 pixels even though the overlay is 640 wide, so this text needs
    // several lines.
    EXPECT_LE(message->width(), 320);
    EXPECT_GE(message->height(), message->heightForWidth(message->width()));
    // heightForWidth alone would also hold for a single line, so two lines are asked for outright.
    EXPECT_GE(message->height(), 2 * message->fontMetrics().lineSpacing()) << "wrapped";
    saveWidgetPictures(overlay, QStringLiteral("browser-pane-load-failed-long"));
}

TEST_F(WebPaneTest, TitlesFromPagesAreShownAsPlainText)
{
    open(QStringLiteral("/bold"));
    EXPECT_EQ(tab->pageTitle(), QStringLiteral("<b>x</b>"));
    // Put into the history by hand, so that typing the start of the host below has this title to
    // suggest.
    store->record(pages.address(QStringLiteral("/bold")), tab->pageTitle());
    tab->requestAddressFocus();
    ASSERT_TRUE(waitUntil([&] { return pane->addressField()->hasFocus(); }));
    QTest::keyClicks(pane->addressField(), QStringLiteral("127.0"));
    ASSERT_NE(pane->suggestionList(), nullptr);
    bool found = false;
    for (const QLabel* label : pane->suggestionList()->findChildren<QLabel*>())
        if (label->text() == QStringLiteral("<b>x</b>")) {
            found = true;
            // A label left to guess the format would take <b>x</b> for markup and show a bold x.
            // The text alone would still compare equal, so the format is checked too.
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    EXPECT_TRUE(found) << labelTexts(pane->suggestionList()).join('|').toStdString();
    // Picking a history row loads its address.
    QAbstractButton* row = buttonNamed(pane->suggestionList(), QStringLiteral("<b>x</b>"));
    // The pointer is used again after the next load, so the test also relies on the list keeping
    // its rows while the page behind it changes.
    ASSERT_NE(row, nullptr);
    tab->load(pages.typed(QStringLiteral("/a")));
    // The tab is first moved to another page. The bold title coming back then proves that the
    // click on the row loaded it.
    ASSERT_TRUE(waitUntil([&] { return !tab->isLoading() && tab->pageTitle() == QStringLiteral("Alpha page"); }));
    QTest::mouseClick(row, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !tab->isLoading() && tab->pageTitle() == QStringLiteral("<b>x</b>"); }));
    // Picking a row ends the edit just as Return does.
    EXPECT_EQ(pane->suggestionList(), nullptr);
}

TEST_F(WebPaneTest, AFinishedDownloadIsNoticedBeforeAnImportsOutcome)
{
    pages.pages.insert(QStringLiteral("/file.txt"), "downloaded words");
    // The attachment header makes the engine download the file instead of showing it as a page.
    pages.headers.insert(QStringLiteral("/file.txt"),
                         {{"Content-Disposition", "attachment; filename=\"pane-notice.txt\""}});
    open(QStringLiteral("/a"));
    // The folder named here was never made. The import still leaves a summary, which is all that
    // the notice needs.
    store->importFrom(ImportSource {QStringLiteral("nowhere"), QStringLiteral("Nowhere"), folder.filePath(QStringLiteral("none"))});
    ASSERT_TRUE(store->lastImportSummary().has_value());
    ASSERT_NE(pane->notice(), nullptr);
    EXPECT_TRUE(labelTexts(pane->notice()).contains(*store->lastImportSummary()));
    tab->load(pages.typed(QStringLiteral("/file.txt")));
    ASSERT_TRUE(waitUntil([&] { return tab->lastDownload().has_value(); }));
    ASSERT_NE(pane->notice(), nullptr);
    // The finished download takes the corner although the import's summary is still set. The
    // summary is not lost and comes back below.
    EXPECT_TRUE(labelTexts(pane->notice()).contains(QStringLiteral("Downloaded")));
    EXPECT_TRUE(labelTexts(pane->notice()).contains(QFileInfo(*tab->lastDownload()).fileName()));
    // Copied before the click, because "Show" clears the tab's last download.
    const QString file = *tab->lastDownload();
    QTest::mouseClick(buttonNamed(pane->notice(), QStringLiteral("Show")), Qt::LeftButton);
    EXPECT_EQ(revealed, QStringList {file});
    EXPECT_FALSE(tab->lastDownload().has_value());
    // The notice may be missing for a moment while one replaces the other, so the pointer is
    // tested before its labels are read.
    ASSERT_TRUE(waitUntil([&] { return pane->notice() && labelTexts(pane->notice()).contains(*store->lastImportSummary()); }));
    QTest::mouseClick(buttonNamed(pane->notice(), QStringLiteral("Close")), Qt::LeftButton);
    // "Close" clears the summary in the store, not just the widget. With neither a download nor a
    // summary left, no notice remains.
    EXPECT_FALSE(store->lastImportSummary().has_value());
    EXPECT_EQ(pane->notice(), nullptr);
}

TEST_F(WebPaneTest, TheStarBookmarksThePageAndIsAbsentInCompactPanes)
{
    open(QStringLiteral("/a"));
    QAbstractButton* star = buttonNamed(pane.get(), QStringLiteral("Bookmark this page"));
    ASSERT_NE(star, nullptr);
    QTest::mouseClick(star, Qt::LeftButton);
    EXPECT_TRUE(store->isBookmarked(pages.address(QStringLiteral("/a"))));
    // The filled star shows that the button follows the store after the click.
    EXPECT_EQ(static_cast<NavButton*>(star)->symbol(), QStringLiteral("star.fill"));
    // The old pane is taken down before the compact one is built over the same tab, so the web
    // view never has two panes at once.
    pane.reset();
    WebPaneOptions compact;
    compact.isCompact = true;
    pane = std::make_unique<WebPaneView>(tab.get(), [&] {
        compact.browserStore = store.get();
        compact.downloads = &downloads;
        return compact;
    }(), nullptr);
    pane->show();
    // Every other button lookup by this name succeeded in the full pane, so null here comes from
    // the compact setting.
    EXPECT_EQ(buttonNamed(pane.get(), QStringLiteral("Bookmark this page")), nullptr);
}

TEST_F(WebPaneTest, TheDownloadsRingAndPopover)
{
    open(QStringLiteral("/a"));
    // With no downloads there is no value at all, which differs from a ring at 0.
    EXPECT_EQ(pane->downloadRing(), std::nullopt);
    DownloadItem done {QUuid::createUuid(), QStringLiteral("report.pdf"), pages.address(QStringLiteral("/report.pdf")),
                       folder.filePath(QStringLiteral("report.pdf"))};
    downloads.add(done, [] {});
    downloads.update(done.id, 1, 2400000, 2400000);
    downloads.complete(done.id);
    DownloadItem running {QUuid::createUuid(), QStringLiteral("archive.zip"), pages.address(QStringLiteral("/archive.zip")),
                          folder.filePath(QStringLiteral("archive.zip"))};
    downloads.add(running, [] {});
    downloads.update(running.id, 0.01, 10000, 1000000);
    // The finished report does not count. What is left is 0.01, raised to the least arc of 0.08.
    EXPECT_EQ(pane->downloadRing(), 0.08);
    downloads.update(running.id, 0.42, 420000, 1000000);
    // Above the floor the single running download's own share is shown unchanged.
    EXPECT_DOUBLE_EQ(*pane->downloadRing(), 0.42);

    QTest::mouseClick(pane->downloadsButton(), Qt::LeftButton);
    ASSERT_NE(pane->downloadsPopover(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return pane->downloadsPopover()->isVisible(); }));
    saveWidgetPictures(*pane->downloadsPopover(), QStringLiteral("browser-pane-downloads"));
    // Closed so that the pane's next picture is taken without it.
    pane->downloadsPopover()->close();

    // The page has the keyboard, as after a click into it.
    tab->webView()->setFocus();
    // While the address is edited the pane shows the field and its suggestions, so the edit has to
    // be over before the picture of the page.
    ASSERT_TRUE(waitUntil([&] { return !pane->isAddressFocused(); }));
    saveWidgetPictures(*pane, QStringLiteral("browser-pane-page"));
    tab->requestAddressFocus();
    ASSERT_TRUE(waitUntil([&] { return pane->addressField()->hasFocus(); }));
    // Both pages share the host, so typing 127 can offer them both. They are recorded before the
    // keys are sent.
    store->record(pages.address(QStringLiteral("/a")), QStringLiteral("Alpha page"));
    store->record(pages.address(QStringLiteral("/b")), QStringLiteral("Beta"));
    QTest::keyClicks(pane->addressField(), QStringLiteral("127"));
    ASSERT_NE(pane->suggestionList(), nullptr);
    saveWidgetPictures(*pane, QStringLiteral("browser-pane-suggestions"));
}

TEST_F(WebPaneTest, StopWhileACrashedPagesReloadWaitsCancelsTheReload)
{
    open(QStringLiteral("/a"));
    QWebEnginePage* page = tab->webView()->page();
    // A base count: the checks below look at how many requests were added, so it doesn't matter
    // how many the first load took.
    const int requests = pages.requestsFor(QStringLiteral("/a"));
    // The first death reloads at once.
    ASSERT_TRUE(waitUntil([&] { return page->renderProcessPid() > 0; }));
    ASSERT_EQ(::kill(pid_t(page->renderProcessPid()), SIGKILL), 0);
    // The request shows that the reload began, the loading flag that it ended, and the process id
    // that a new renderer is there to be killed next.
    ASSERT_TRUE(waitUntil([&] {
        return pages.requestsFor(QStringLiteral("/a")) == requests + 1 && !tab->isLoading() && page->renderProcessPid() > 0;
    }, 30000));
    EXPECT_EQ(pane->reloadButton()->symbol(), QStringLiteral("arrow.clockwise"));

    // A second death within the minute waits a second: the third button stops it meanwhile.
    bool stopped = false;
    // The click is made from inside the signal, because the waiting lasts only about a second and
    // a check made now and then could miss it.
    const QMetaObject::Connection watch = QObject::connect(tab.get(), &WebController::changed, [&] {
        if (stopped || !tab->hasPendingRecovery())
            return;
        // Set before the click, so that a change announced by the click itself finds it true and
        // returns instead of clicking again.
        stopped = true;
        EXPECT_EQ(pane->reloadButton()->symbol(), QStringLiteral("xmark"));
        EXPECT_EQ(pane->reloadButton()->accessibleName(), QStringLiteral("Stop"));
        QTest::mouseClick(pane->reloadButton(), Qt::LeftButton);
    });
    // The id is read again, since the first renderer is dead and the reload started another.
    ASSERT_EQ(::kill(pid_t(page->renderProcessPid()), SIGKILL), 0);
    ASSERT_TRUE(waitUntil([&] { return stopped; }));
    // The handler points at local variables and would press the button again, so it is removed
    // once its work is done.
    QObject::disconnect(watch);
    EXPECT_FALSE(tab->hasPendingRecovery());
    EXPECT_EQ(pane->reloadButton()->symbol(), QStringLiteral("arrow.clockwise"));
    // Still only the one reload from the first death: the second was cancelled before it asked the
    // server for anything.
    EXPECT_EQ(pages.requestsFor(QStringLiteral("/a")), requests + 1);

    // Reload brings the page back when the person asks.
    QTest::mouseClick(pane->reloadButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return pages.requestsFor(QStringLiteral("/a")) == requests + 2; }, 30000));
}

TEST_F(WebPaneTest, ARowsOwnMenuInThePopoverStopsRemovesAndShowsTheFile)
{
    open(QStringLiteral("/a"));
    DownloadItem done {QUuid::createUuid(), QStringLiteral("report.pdf"), pages.address(QStringLiteral("/report.pdf")),
                       folder.filePath(QStringLiteral("report.pdf"))};
    downloads.add(done, [] {});
    downloads.complete(done.id);
    // Counts calls of the running download's stop function, which stands in for a real transfer.
    int stops = 0;
    DownloadItem running {QUuid::createUuid(), QStringLiteral("archive.zip"), pages.address(QStringLiteral("/archive.zip")),
                          folder.filePath(QStringLiteral("archive.zip"))};
    downloads.add(running, [&] { ++stops; });
    downloads.update(running.id, 0.3, 300, 1000);

    QTest::mouseClick(pane->downloadsButton(), Qt::LeftButton);
    ASSERT_NE(pane->downloadsPopover(), nullptr);
    QWidget* popover = pane->downloadsPopover();
    // The right-click needs a label with a place on screen, so the wait covers both the popover
    // and its row.
    ASSERT_TRUE(waitUntil([&] { return popover->isVisible() && labelWithText(popover, QStringLiteral("archive.zip")); }));

    // A right-click on the running row's title: "Stop" and "Remove"; "Remove" stops it and drops the row.
    {
        // The block ends this helper's life before the next menu opens, so each menu is answered
        // by its own helper.
        NextMenu menu(QStringLiteral("Remove"));
        rightClick(labelWithText(popover, QStringLiteral("archive.zip")));
        // A running download offers no "Open" and no way to show its file.
        EXPECT_EQ(menu.items, (QStringList {QStringLiteral("Stop"), QStringLiteral("Remove")}));
        ASSERT_TRUE(menu.picked);
    }
    // "Remove" on a running download goes through its stop function too, and only once.
    EXPECT_EQ(stops, 1);
    ASSERT_EQ(downloads.items().size(), 1);
    EXPECT_EQ(downloads.items()[0].id, done.id);
    // The entry has left the store already, but its row may go a little later, so this is awaited.
    ASSERT_TRUE(waitUntil([&] { return !labelWithText(popover, QStringLiteral("archive.zip")); }));
    // The row is dropped without closing the popover around it.
    EXPECT_TRUE(popover->isVisible());

    // The finished row's menu shows its file in the file manager.
    {
        NextMenu menu(QStringLiteral("Show in File Manager"));
        rightClick(labelWithText(popover, QStringLiteral("report.pdf")));
        EXPECT_EQ(menu.items,
                  (QStringList {QStringLiteral("Open"), QStringLiteral("Show in File Manager"), QStringLiteral("Remove")}));
        ASSERT_TRUE(menu.picked);
    }
    // The path handed on is the item's destination, not its title or its address.
    EXPECT_EQ(revealed, QStringList {done.destination});
    // Showing the file leaves the finished entry in the list.
    EXPECT_EQ(downloads.items().size(), 1);
    popover->close();
}

TEST_F(WebPaneTest, EscapeInTheAddressHidesTheSuggestionsAndLeavesTheFindBarOpen)
{
    open(QStringLiteral("/a"));
    store->record(pages.address(QStringLiteral("/a")), QStringLiteral("Alpha page"));
    pane->openFind();
    FindBar* bar = pane->findBar();
    ASSERT_TRUE(waitUntil([&] { return bar->isVisible() && bar->field()->hasFocus(); }));
    QTest::keyClicks(bar->field(), QStringLiteral("Alpha"));
    // The page answers a search later, so the match is awaited. It is compared again after Escape.
    ASSERT_TRUE(waitUntil([&] { return tab->findMatched() == true; }));

    // Suggestions open over the pane while the address is edited.
    tab->requestAddressFocus();
    AddressField* field = pane->addressField();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    QTest::keyClicks(field, QStringLiteral("127"));
    ASSERT_NE(pane->suggestionList(), nullptr);
    // The suggestions and the find bar can be open together, which is the state that Escape has to
    // tell apart.
    EXPECT_TRUE(bar->isVisible());

    // Escape in the field: the edit ends, the list goes, the page's address is back; the find bar stays as it was.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(pane->isAddressFocused());
    EXPECT_EQ(pane->suggestionList(), nullptr);
    EXPECT_EQ(pane->draft(), tab->address());
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->field()->text(), QStringLiteral("Alpha"));
    // The search result is kept too, so Escape in the address field has not cleared the find
    // behind it.
    EXPECT_EQ(tab->findMatched(), true);

    // Escape in the find field closes the bar and opens no suggestions.
    bar->field()->setFocus();
    // The same key now goes to the other field. Which field has the keyboard decides what Escape
    // closes.
    ASSERT_TRUE(waitUntil([&] { return bar->field()->hasFocus(); }));
    QTest::keyClick(bar->field(), Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(pane->suggestionList(), nullptr);
    EXPECT_EQ(pane->draft(), tab->address());
}

TEST_F(WebPaneTest, NarrowPanesKeepEveryControlInside)
{
    WebPaneOptions options;
    // The agent driver is set so that the narrow pane also has to find room for what it adds.
    options.agentDriver = AgentDriver {QStringLiteral("Claude"), QColor(0xd9, 0x77, 0x57)};
    open(QStringLiteral("/a"), options, 460);
    store->record(pages.address(QStringLiteral("/a")), QStringLiteral("Alpha page"));
    store->record(pages.address(QStringLiteral("/b")), QStringLiteral("Beta"));
    // Gives the names of the shown buttons that stick out of the pane, so an empty list is a pass
    // and a failure says which ones. Buttons in other windows, such as a popover, are left out.
    // The pane is captured by reference, so the second call measures the compact one that has
    // replaced it.
    const auto inside = [&] {
        QStringList out;
        for (QAbstractButton* button : pane->findChildren<QAbstractButton*>())
            if (button->window() == pane.get() && button->isVisibleTo(pane.get())
                && !pane->rect().contains(QRect(button->mapTo(pane.get(), QPoint()), button->size())))
                out << button->accessibleName();
        return out;
    };
    EXPECT_EQ(inside(), QStringList());
    tab->webView()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return !pane->isAddressFocused(); }));
    // The page's pale blue block, drawn at the narrow pane's zoom.
    ASSERT_TRUE(waitUntil([&] {
        const QImage image = pane->grab().toImage();
        // Every third pixel in each direction is enough to hit a block this large. Red must lie
        // within 209 to 223 and blue within 241 to 255, which leaves room for scaling. White, with
        // red at 255, does not match.
        for (int y = 0; y < image.height(); y += 3)
            for (int x = 0; x < image.width(); x += 3)
                if (const QRgb pixel = image.pixel(x, y); qAbs(qRed(pixel) - 0xd8) < 8 && qAbs(qBlue(pixel) - 0xf8) < 8)
                    return true;
        return false;
    }));
    saveWidgetPictures(*pane, QStringLiteral("browser-pane-narrow-page"));
    tab->requestAddressFocus();
    ASSERT_TRUE(waitUntil([&] { return pane->addressField()->hasFocus(); }));
    QTest::keyClicks(pane->addressField(), QStringLiteral("127"));
    ASSERT_NE(pane->suggestionList(), nullptr);
    // The list opens over the pane and must not reach past its edges, however narrow the pane is.
    EXPECT_TRUE(pane->rect().contains(pane->suggestionList()->geometry()));
    saveWidgetPictures(*pane, QStringLiteral("browser-pane-narrow-suggestions"));

    // The compact form, narrower still.
    pane.reset();
    // The tab is kept and only the pane is made again, so no new load has to be awaited, and only
    // the stores need filling in.
    WebPaneOptions compact;
    compact.isCompact = true;
    compact.browserStore = store.get();
    compact.downloads = &downloads;
    pane = std::make_unique<WebPaneView>(tab.get(), std::move(compact));
    pane->resize(360, 420);
    pane->show();
    // Being exposed is enough here, as nothing below needs the keyboard.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
    EXPECT_EQ(inside(), QStringList());
    saveWidgetPictures(*pane, QStringLiteral("browser-pane-compact"));
}

} // namespace

TEST_F(WebPaneTest, TypingInTheFindBarStartsAtTheFirstMatchAndEscapeTakesTheHighlightOff)
{
    // Six paragraphs each hold "Alpha " once, so the count stays the same with or without the
    // space, and only the active match can move.
    pages.pages.insert(QStringLiteral("/many"),
                       "<title>Many</title><body><p>Alpha one</p><p>Alpha two</p><p>Alpha three</p>"
                       "<p>Alpha four</p><p>Alpha five</p><p>Alpha six</p></body>");
    open(QStringLiteral("/many"));
    std::vector<QWebEngineFindTextResult> results;
    // Every answer is kept in order, so the test can wait for one that came after a given key
    // press.
    QObject::connect(tab->webView()->page(), &QWebEnginePage::findTextFinished,
                     [&](const QWebEngineFindTextResult& result) { results.push_back(result); });
    pane->openFind();
    FindBar* bar = pane->findBar();
    ASSERT_TRUE(waitUntil([&] { return bar->isVisible() && bar->field()->hasFocus(); }));

    // Letter by letter, each answered before the next, as a person types: the first match.
    for (const QChar letter : QStringLiteral("Alpha")) {
        // The count before the key separates this letter's answer from earlier ones. Answers
        // without matches are passed over, as each beginning of "Alpha" is on the page.
        const std::size_t before = results.size();
        QTest::keyClicks(bar->field(), QString(letter));
        ASSERT_TRUE(waitUntil([&] { return results.size() > before && results.back().numberOfMatches() > 0; }));
    }
    EXPECT_EQ(results.back().numberOfMatches(), 6);
    // Matches are numbered from 1. Were each letter to search onward from the last hit, this would
    // have moved past 1.
    EXPECT_EQ(results.back().activeMatch(), 1);
    // Return walks on; a changed text starts over at the first match, not from where Return left it.
    QTest::keyClick(bar->field(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return results.back().activeMatch() == 2; }));
    QTest::keyClick(bar->field(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return results.back().activeMatch() == 3; }));
    const std::size_t typed = results.size();
    // "Alpha " is also found six times, so the total can't show that a new search ran. The active
    // match going from 3 back to 1 does.
    QTest::keyClicks(bar->field(), QStringLiteral(" "));
    ASSERT_TRUE(waitUntil([&] { return results.size() > typed && results.back().numberOfMatches() > 0; }));
    EXPECT_EQ(results.back().numberOfMatches(), 6);
    EXPECT_EQ(results.back().activeMatch(), 1);

    // Escape closes the bar and takes the highlight off the page.
    const std::size_t before = results.size();
    QTest::keyClick(bar->field(), Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
    ASSERT_TRUE(waitUntil([&] { return results.size() > before; }));
    // Taking the highlight off is itself answered by a result, with no matches and no active one.
    EXPECT_EQ(results.back().numberOfMatches(), 0);
    EXPECT_EQ(results.back().activeMatch(), 0);
}

// Pixels of a widget's picture that differ from its first one: what it draws over its fill.
int drawnPixels(QWidget& widget)
{
    // grab paints the widget by itself, so the shown address lying over the field is not counted
    // as the field's own drawing.
    const QImage shot = widget.grab().toImage();
    // The corner pixel is taken for the fill, so a widget painted in one flat colour gives 0.
    const QRgb fill = shot.pixel(0, 0);
    int drawn = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            drawn += shot.pixel(x, y) != fill;
    return drawn;
}

// Return loads the typed address and the field keeps the keyboard under the
// shown address, drawing nothing of its own there: no caret beside it. A key
// that moves the caret would show it at once.
TEST_F(WebPaneTest, ALoadedTypedAddressShowsNoCaretWhileNotEdited)
{
    open(QStringLiteral("/a"));
    QTest::mouseClick(pane->addressDisplay(), Qt::LeftButton, {}, QPoint(10, 5));
    AddressField* field = pane->addressField();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus() && pane->isAddressFocused(); }));
    // End drops the selection and puts the caret after the text.
    QTest::keyClick(field, Qt::Key_End);
    EXPECT_GT(drawnPixels(*field), 0) << "while edited the field draws its text and caret";
    // Everything is selected so that the typed address replaces the old one. The scheme is typed
    // out this time, since typed() leaves it off.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, QStringLiteral("http://") + pages.typed(QStringLiteral("/b")));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return tab->pageTitle() == QStringLiteral("Beta") && !tab->isLoading(); }));
    EXPECT_FALSE(pane->isAddressFocused());
    // Both ends are tried, since the caret could be drawn at either. The field still has the
    // keyboard, so the keys do reach it.
    for (const Qt::Key key : {Qt::Key_End, Qt::Key_Home}) {
        QTest::keyClick(field, key);
        // Zero means one flat colour, with neither text nor caret.
        EXPECT_EQ(drawnPixels(*field), 0) << "a caret shows after key " << key;
    }
    saveWidgetPictures(*pane, QStringLiteral("browser-pane-typed-address-loaded"));
    // Clicking the shown address edits it again, caret and all.
    QTest::mouseClick(pane->addressDisplay(), Qt::LeftButton, {}, QPoint(10, 5));
    ASSERT_TRUE(waitUntil([&] { return pane->isAddressFocused() && field->selectedText() == tab->address(); }));
    // Also drops the selection, so the letter typed next is added at the end instead of replacing
    // the address.
    QTest::keyClick(field, Qt::Key_End);
    EXPECT_GT(drawnPixels(*field), 0);
    QTest::keyClicks(field, QStringLiteral("x"));
    // The ending /bx shows that the keys edit the text again, at the place where the caret stands.
    EXPECT_TRUE(field->text().endsWith(QLatin1String("/bx")));
}
