// A pinned web app's section: a spinner until its page exists, then the page
// framed under the app's tile, name and reload button; in the main window,
// one app's section after another's.

#include "tests/app/Pinned/PinnedFixture.h"

#include "app/Brisenta/BrisentaProjects.h"
#include "app/Brisenta/BrisentaStore.h"
#include "app/Models/AppSettings.h"
#include "app/Shell/AppDelegate.h"
#include "app/Store/ProjectStore.h"
#include "app/System/AppSection.h"
#include "app/System/WebAppStore.h"
#include "app/Views/Onboarding/GoogleOnboarding.h"
#include "app/Views/PinnedWebView/PinnedWebView.h"
#include "app/Views/Window/ContentView.h"
#include "app/Web/AppIcons.h"
#include "app/Web/WebController.h"
#include "app/Widgets/SymbolButton.h"
#include "tests/support/WidgetPicture.h"

#include <QLabel>
#include <QTcpServer>
#include <QTcpSocket>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Runs pinned app views against pages served on the local machine. Most tests build a
// PinnedWebView directly over the fixture's registry and sections: webApp() enters the app in the
// map `apps`, the view obtains its page through the sections, and the registry then finds that
// page by the app's id. The last two tests go through the shared stores and a whole ContentView
// instead. They need the standard defaults cleared first, then the app pinned, the sections
// connected and the section selected before the window is built, and they release their pages at
// the end.
class PinnedWebViewTest : public PinnedFixture {
protected:
    // Icons asked of the page server, which has none: the tile shows the monogram.
    std::unique_ptr<AppIcons> icons()
    {
        // Icon requests go over plain http to the fixture's own server, and the cache lies inside
        // the fixture's folder, so the pictures depend neither on the network nor on icons kept
        // from elsewhere.
        AppIconEndpoints endpoints;
        endpoints.scheme = QStringLiteral("http");
        endpoints.serviceHost = pages.typed(QString());
        return std::make_unique<AppIcons>(folder.filePath(QStringLiteral("icons")), endpoints);
    }

    // Also enters the app in `apps` under a fresh id, which is what lets the sections make a page
    // for it. A test that needs an app without a page has to remove that entry before it shows a
    // view.
    WebApp webApp(const QString& name, const QString& path, TintColor tint = TintColor::blue)
    {
        const WebApp app { QUuid::createUuid(), name, pages.address(path), tint };
        // Only the name and address go into the map; the tint travels with the returned WebApp.
        apps.insert(app.id, { app.name, app.address });
        return app;
    }

    // The main window's content over stores of its own, past the onboarding,
    // showing the selected section.
    struct WindowContent {
        // The order of the members matters. Both files lie in `folders`, `onboarding` is built on
        // `database`, and `content`, declared last, is destroyed first, while the stores it was
        // given still exist.
        QTemporaryDir folders;
        ProjectStore store { folders.filePath(QStringLiteral("projects.json")) };
        BrisentaStore database { folders.filePath(QStringLiteral("app.db")) };
        BrisentaProjects onboarding { database };
        GoogleOnboardingGate gate { Defaults::standard() };
        std::unique_ptr<ContentView> content;

        ::testing::AssertionResult show()
        {
            // Set before the content is built, so the window starts on the selected section and
            // not on the onboarding.
            onboarding.setOnboardingDone(true);
            content = std::make_unique<ContentView>(store, onboarding, gate);
            content->resize(1200, 800);
            content->show();
            return QTest::qWaitForWindowExposed(content.get()) ? ::testing::AssertionSuccess()
                                                                : ::testing::AssertionFailure() << "not shown";
        }

        // Null while no pinned view is visible, for instance before the window has switched to the
        // section, so callers test the pointer before they use it.
        PinnedWebView* shownView() const
        {
            // isVisible() also takes the parents into account, so a view kept alive in a hidden
            // section is passed over.
            for (PinnedWebView* view : content->findChildren<PinnedWebView*>())
                if (view->isVisible())
                    return view;
            return nullptr;
        }
    };

    // The texts as they are displayed, so an elided name comes back elided. Visibility is asked
    // relative to `view`, which leaves out labels hidden inside it without needing the view itself
    // to be on screen.
    static QStringList labels(const QWidget& view)
    {
        QStringList texts;
        for (const QLabel* label : view.findChildren<QLabel*>())
            if (label->isVisibleTo(&view))
                texts << label->text();
        return texts;
    }
};

} // namespace

TEST_F(PinnedWebViewTest, ASpinnerWaitsForThePageThenThePageIsShownFramed)
{
    const auto iconCache = icons();
    const WebApp mail = webApp(QStringLiteral("Team Mail"), QStringLiteral("/mail"));
    // Not known to the sections yet: asking gives no page.
    apps.remove(mail.id);
    // The view gets its name from the WebApp passed in, so the header is complete even though the
    // sections do not know the app.
    PinnedWebView view(mail, *registry, *iconCache, *sections);
    view.resize(900, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Lets whatever the showing has queued run first; otherwise the checks below could pass only
    // because the view had not yet had its turn.
    QApplication::processEvents();
    EXPECT_FALSE(view.showsPage());
    // The whole list is compared, so any second visible label would fail here as well.
    EXPECT_EQ(labels(view), QStringList { QStringLiteral("Team Mail") });
    EXPECT_EQ(view.reloadButton()->toolTip(), QStringLiteral("Reload"));
    // Reload without a page does nothing.
    QTest::mouseClick(view.reloadButton(), Qt::LeftButton);
    // existingController() only looks a page up. Null here means that neither the showing nor the
    // click on reload has made one.
    EXPECT_EQ(registry->existingController(mail.id), nullptr);
    EXPECT_EQ(pages.requestsFor(QStringLiteral("/mail")), 0);
    EXPECT_FALSE(view.showsPage());

    // Once the page is made (as pinning makes it), the view shows it.
    apps.insert(mail.id, { mail.name, mail.address });
    // controller(), unlike existingController(), makes the page. The test tells the view nothing
    // about it, so the view has to notice by itself, hence the wait that follows.
    WebController* page = sections->controller(mail.id);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitUntil([&] { return view.showsPage(); }));
    EXPECT_TRUE(page->webView()->isVisibleTo(&view));
    // Title and loading state are awaited together, because the title can arrive before the load
    // has ended and the chip is judged only after the end.
    ASSERT_TRUE(waitUntil([&] { return page->pageTitle() == QStringLiteral("Mail") && !page->isLoading(); }));
    EXPECT_FALSE(view.showsLoadingChip());
    QTest::mouseClick(view.reloadButton(), Qt::LeftButton);
    // One request from the first load and one from this click. The click made before the page
    // existed has added none.
    ASSERT_TRUE(waitUntil([&] { return pages.requestsFor(QStringLiteral("/mail")) == 2; }));
    saveWidgetPictures(view, QStringLiteral("pinned-web-view"));
}

TEST_F(PinnedWebViewTest, ShownForTheFirstTimeTheViewAsksForThePage)
{
    const auto iconCache = icons();
    const WebApp chat = webApp(QStringLiteral("chat"), QStringLiteral("/chat"), TintColor::green);
    PinnedWebView view(chat, *registry, *iconCache, *sections);
    // Building the view is not enough to make a page; the request comes with show().
    EXPECT_EQ(registry->existingController(chat.id), nullptr);
    view.resize(700, 500);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return view.showsPage(); }));
    WebController* page = registry->existingController(chat.id);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(registry->protectedTabs.contains(chat.id));
    ASSERT_TRUE(waitUntil([&] { return page->pageTitle() == QStringLiteral("Chat") && !page->isLoading(); }));
    // A view made again for the same app shows the same page, not reloaded.
    view.hide();
    PinnedWebView again(chat, *registry, *iconCache, *sections);
    again.resize(700, 500);
    again.show();
    // Checked without a wait: the page exists already, so a second view has it at once instead of
    // passing through the spinner.
    EXPECT_TRUE(again.showsPage());
    EXPECT_TRUE(waitUntil([&] { return page->webView()->isVisibleTo(&again); }));
    // Two views have been shown but the server was asked once, which proves that the loaded page
    // was taken over.
    EXPECT_EQ(pages.requestsFor(QStringLiteral("/chat")), 1);
    saveWidgetPictures(again, QStringLiteral("pinned-web-view-narrow"));
}

TEST_F(PinnedWebViewTest, ALongNameIsElidedWithTheWholeNameInItsTooltip)
{
    const auto iconCache = icons();
    const QString name = QStringLiteral("The Engineering Department's Shared Calendar and Planning Board");
    const WebApp board = webApp(name, QStringLiteral("/chat"));
    // Without its entry the app gets no page, so nothing but the header is involved in this test.
    apps.remove(board.id);
    PinnedWebView view(board, *registry, *iconCache, *sections);
    view.resize(320, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Takes the first label found, which has to be the name's.
    auto* label = view.findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    // The single character U+2026, not three dots.
    EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << label->text().toStdString();
    EXPECT_EQ(label->toolTip(), name);
    // The label must give way to the button. Both geometries are in parent coordinates, so the
    // comparison holds only while the two share a parent.
    EXPECT_LE(label->geometry().right(), view.reloadButton()->geometry().left());
    view.resize(900, 300);
    // At 900 pixels the name fits. The text is whole again and the tooltip, which would only
    // repeat it, is emptied.
    ASSERT_TRUE(waitUntil([&] { return label->text() == name; }));
    EXPECT_TRUE(label->toolTip().isEmpty());
}

TEST_F(PinnedWebViewTest, TheLoadingChipHidesFromNinetyPercent)
{
    // Each row is loading, progress, expected chip. The limit lies between 0.89, which still shows
    // the chip, and 0.9, which no longer does; once loading is over the chip is hidden whatever
    // the progress, as with 0.3.
    const std::tuple<bool, double, bool> cases[] = {
        { true, 0.0, true },
        { true, 0.5, true },
        { true, 0.89, true },
        { true, 0.9, false },
        { true, 1.0, false },
        { false, 0.3, false },
        { false, 1.0, false },
    };
    for (const auto& [loading, progress, shown] : cases)
        EXPECT_EQ(PinnedWebView::loadingChipShown(loading, progress), shown) << loading << " " << progress;
}

TEST_F(PinnedWebViewTest, TheLoadingChipShowsWhileThePageIsStillLoading)
{
    // An image whose server takes the request and never answers keeps the page loading.
    QTcpServer silent;
    // No port is given, so the system picks a free one, which is written into the page below.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    // Plain pointers are enough, because each socket from nextPendingConnection() is a child of
    // the server. They are kept so that the test can end the connections itself.
    std::vector<QTcpSocket*> held;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] { held.push_back(silent.nextPendingConnection()); });
    // The page has to be on the server before the view is shown, since the first showing loads it.
    pages.pages.insert(QStringLiteral("/slow"),
        QStringLiteral("<title>Slow</title><p>Slow</p><img src='http://127.0.0.1:%1/late.png'>")
            .arg(silent.serverPort())
            .toUtf8());
    const auto iconCache = icons();
    const WebApp slow = webApp(QStringLiteral("Slow"), QStringLiteral("/slow"));
    PinnedWebView view(slow, *registry, *iconCache, *sections);
    view.resize(700, 500);
    view.show();
    // A held connection proves that the engine has really asked for the image, so the page is
    // waiting and not merely slow to start.
    ASSERT_TRUE(waitUntil([&] { return view.showsPage() && !held.empty(); }));
    WebController* page = registry->existingController(slow.id);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitUntil([&] { return page->isLoading() && page->pageTitle() == QStringLiteral("Slow"); }));
    // The engine's estimate while the image is missing is usually 70 %, at times already 100 %.
    EXPECT_EQ(view.showsLoadingChip(), page->progress() < 0.9) << page->progress();
    // The image's server goes: the page is done and the chip with it.
    for (QTcpSocket* socket : held)
        socket->abort();
    // With the listener closed too, a repeated request for the image is refused instead of being
    // held again.
    silent.close();
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
    EXPECT_FALSE(view.showsLoadingChip());
}

TEST_F(PinnedWebViewTest, AFailedLoadShowsTheAppsOwnFailedPageWithRetryAndAWayHome)
{
    // A port that refuses: taken, then given up.
    QTcpServer gone;
    ASSERT_TRUE(gone.listen(QHostAddress::LocalHost));
    // The port has to be read while the server still listens; after close() it would be 0.
    const QString dead = QStringLiteral("http://127.0.0.1:%1/inbox").arg(gone.serverPort());
    gone.close();
    const auto iconCache = icons();
    const WebApp mail = webApp(QStringLiteral("Team Mail"), QStringLiteral("/mail"));
    PinnedWebView view(mail, *registry, *iconCache, *sections);
    view.resize(900, 600);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return view.showsPage(); }));
    WebController* page = registry->existingController(mail.id);
    ASSERT_NE(page, nullptr);
    // A good load comes first, so the failure below can only stem from the dead address, and /mail
    // starts out with one request.
    ASSERT_TRUE(waitUntil([&] { return page->pageTitle() == QStringLiteral("Mail") && !page->isLoading(); }));
    EXPECT_EQ(view.failedPage(), nullptr);

    // The dead address differs from the app's own, so the requests for /mail can tell Retry from
    // Go Home later on.
    page->load(dead);
    ASSERT_TRUE(waitUntil([&] { return view.failedPage() != nullptr; }));
    const QStringList shown = labels(*view.failedPage());
    EXPECT_TRUE(shown.contains(QStringLiteral("Couldn't load the page"))) << shown.join(u'|').toStdString();
    EXPECT_TRUE(shown.contains(dead)) << shown.join(u'|').toStdString();
    QPushButton* retry = nullptr;
    QPushButton* home = nullptr;
    // Whatever is not Retry is taken for the way home, and its text is checked below.
    for (QPushButton* button : view.failedPage()->findChildren<QPushButton*>())
        (button->text() == QStringLiteral("Retry") ? retry : home) = button;
    ASSERT_NE(retry, nullptr);
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->text(), QStringLiteral("Go Home"));
    saveWidgetPictures(view, QStringLiteral("pinned-web-view-failed"));
    view.resize(560, 420);
    saveWidgetPictures(view, QStringLiteral("pinned-web-view-failed-small"));

    // Retry tries the failed address again, and fails again.
    QTest::mouseClick(retry, Qt::LeftButton);
    // The failed page is asked of the view anew from here on, so nothing relies on the earlier
    // buttons surviving the retry.
    ASSERT_TRUE(waitUntil([&] { return view.failedPage() != nullptr && !page->isLoading(); }));
    // Still one: Retry went to the dead address and not to the app's own.
    EXPECT_EQ(pages.requestsFor(QStringLiteral("/mail")), 1);
    // Home is the app's own address.
    QTest::mouseClick(view.failedPage()->findChildren<QPushButton*>().last(), Qt::LeftButton);
    // From 1 to 2: this request is the one Go Home made.
    ASSERT_TRUE(waitUntil([&] { return pages.requestsFor(QStringLiteral("/mail")) == 2 && !page->isLoading(); }));
    ASSERT_TRUE(waitUntil([&] { return view.failedPage() == nullptr; }));
    EXPECT_EQ(page->pageTitle(), QStringLiteral("Mail"));
}

TEST_F(PinnedWebViewTest, TheMainWindowShowsOneAppAfterAnother)
{
    // The stores used here are shared by the whole process, so what an earlier test left in the
    // defaults must go before anything is pinned.
    clearStandardDefaults();
    const WebApp mail = webApp(QStringLiteral("Team Mail"), QStringLiteral("/mail"), TintColor::orange);
    const WebApp chat = webApp(QStringLiteral("Chat"), QStringLiteral("/chat"), TintColor::purple);
    WebAppStore::shared().setPinned({ mail, chat });
    AppDelegate::connectPinnedSections(PinnedSections::shared(), WebAppStore::shared(), AppSettings::shared());
    AppSection::select(AppSection::webApp(mail.id), AppSettings::shared());
    WindowContent window;
    ASSERT_TRUE(window.show());
    const auto shownView = [&] { return window.shownView(); };
    // The lambda looks the view up afresh on each call, and the null check comes first because
    // there may be none while the window is switching.
    ASSERT_TRUE(waitUntil([&] { return shownView() && shownView()->app().id == mail.id && shownView()->showsPage(); }));
    EXPECT_TRUE(labels(*shownView()).contains(QStringLiteral("Team Mail")));
    WebController* mailPage = WebRegistry::shared().existingController(mail.id);
    ASSERT_NE(mailPage, nullptr);
    EXPECT_TRUE(mailPage->webView()->isVisibleTo(shownView()));

    AppSection::select(AppSection::webApp(chat.id), AppSettings::shared());
    ASSERT_TRUE(waitUntil([&] { return shownView() && shownView()->app().id == chat.id && shownView()->showsPage(); }));
    EXPECT_TRUE(labels(*shownView()).contains(QStringLiteral("Chat")));
    EXPECT_FALSE(labels(*shownView()).contains(QStringLiteral("Team Mail")));
    WebController* chatPage = WebRegistry::shared().existingController(chat.id);
    ASSERT_NE(chatPage, nullptr);
    EXPECT_TRUE(chatPage->webView()->isVisibleTo(shownView()));
    // The first app's page stays loaded in the background.
    EXPECT_EQ(WebRegistry::shared().existingController(mail.id), mailPage);
    ASSERT_TRUE(waitUntil([&] { return chatPage->pageTitle() == QStringLiteral("Chat") && !chatPage->isLoading(); }));
    saveWidgetPictures(*window.content, QStringLiteral("pinned-web-app-section"));
    // The shared sections outlive this test, so the pages are given up here, while the window
    // still exists.
    PinnedSections::shared().release(mail.id);
    PinnedSections::shared().release(chat.id);
}

// From Work the app is unpinned with its launcher badge (its page goes), then
// opened again from its tile (pinned and shown): the section shows the new
// page, whose link a click follows. Tried once the page had loaded, with the
// unpin while the page still loaded, with the unpin while the page loaded the
// link just clicked, and with the pin in the same turn as the unpin, while
// the old page is being torn down.
TEST_F(PinnedWebViewTest, AnAppUnpinnedAndOpenedAgainFollowsALinkOfItsNewPage)
{
    enum class Unpin { afterLoading, whileLoading, whileFollowingALink, pinnedAgainAtOnce };
    for (const Unpin when :
        { Unpin::afterLoading, Unpin::whileLoading, Unpin::whileFollowingALink, Unpin::pinnedAgainAtOnce }) {
        SCOPED_TRACE(int(when));
        clearStandardDefaults();
        const WebApp wiki = webApp(QStringLiteral("Team Wiki"), QStringLiteral("/links"));
        const AppSection section = AppSection::webApp(wiki.id);
        // Hides the fixture's map of the same name. webApp() above still wrote to that map, but
        // the shared sections are connected to this store, so the app has to be pinned here too.
        WebAppStore& apps = WebAppStore::shared();
        apps.setPinned({ wiki });
        AppDelegate::connectPinnedSections(PinnedSections::shared(), apps, AppSettings::shared());
        AppSection::select(section, AppSettings::shared());
        WindowContent window;
        ASSERT_TRUE(window.show());
        const auto shownView = [&] { return window.shownView(); };
        ASSERT_TRUE(waitUntil([&] { return shownView() && shownView()->showsPage(); }));
        // A QPointer turns null when its object is deleted. That makes the deletion testable below
        // and lets the waits check `first` before they use it.
        QPointer<WebController> first = WebRegistry::shared().existingController(wiki.id);
        ASSERT_TRUE(first);
        // Only the whileLoading round goes straight on, so that its unpin meets a load still under
        // way.
        if (when != Unpin::whileLoading)
            ASSERT_TRUE(waitUntil([&] { return first && first->pageTitle() == QStringLiteral("Links") && !first->isLoading(); }));
        // Waits only until the link's load has begun, not for its end, so that the unpin falls in
        // the middle of it.
        if (when == Unpin::whileFollowingALink)
            ASSERT_TRUE(clickLink(*first, Qt::NoModifier, [&] { return first->isLoading(); }));

        AppSection::select(AppSection::work(), AppSettings::shared());
        apps.unpin(section);
        // No event loop runs between the unpin and this check, so the page must be gone by the
        // time unpin() returns.
        EXPECT_FALSE(first) << "unpinning closed the page";
        if (when != Unpin::pinnedAgainAtOnce) {
            // What the unpin left for the event loop runs first.
            bool turned = false;
            // The timer fires only once the event loop runs, so `turned` marks that a turn has
            // passed. The round pinnedAgainAtOnce skips this and pins again with no turn in
            // between.
            QTimer::singleShot(0, window.content.get(), [&] { turned = true; });
            ASSERT_TRUE(waitUntil([&] { return turned; }));
        }
        // The tile of the launcher pins and shows the app.
        apps.pin(section);
        AppSection::select(section, AppSettings::shared());
        // Looked up without a wait: pinning and selecting must have made the new page by now.
        WebController* again = WebRegistry::shared().existingController(wiki.id);
        ASSERT_NE(again, nullptr);
        ASSERT_TRUE(waitUntil([&] { return shownView() && shownView()->showsPage(); }));
        EXPECT_TRUE(again->webView()->isVisibleTo(shownView()));
        // The new page starts at the app's own address, even in the round where the old one was
        // already on its way to the link.
        ASSERT_TRUE(waitUntil([&] { return again->pageTitle() == QStringLiteral("Links") && !again->isLoading(); }));
        ASSERT_TRUE(clickLink(*again, Qt::NoModifier, [&] { return again->pageTitle() == QStringLiteral("Docs"); }));
        EXPECT_EQ(again->address(), pages.address(QStringLiteral("/docs")));
        PinnedSections::shared().release(wiki.id);
    }
}
