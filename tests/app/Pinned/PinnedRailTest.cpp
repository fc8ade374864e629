// The rail's store of sections and web apps as the user defaults keep them,
// its pins and unpins reaching the pinned pages, and links and windows of a
// pinned page going to the app-wide browser.

#include "tests/app/Pinned/PinnedFixture.h"

#include "app/Models/AppSettings.h"
#include "app/Shell/AppDelegate.h"
#include "app/System/AppSection.h"
#include "app/System/WebAppStore.h"

#include <QTest>
#include <QWebEngineView>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

const QString mailID = QStringLiteral("6B1A9C2E-4F3D-4B8A-9E2F-1C0D5A7B3E91");

// Puts a real WebAppStore between the user defaults and the fixture's sections. A test fills the
// defaults first and calls loadStore after that, since what it checks is how the store reads and
// rewrites those two keys.
class PinnedRailTest : public PinnedFixture {
protected:
    // The standard defaults are emptied first because the base SetUp already builds the browser on
    // AppSettings::shared(). Those settings are shared by the whole process, and tests here change
    // the section name in them.
    void SetUp() override
    {
        clearStandardDefaults();
        PinnedFixture::SetUp();
    }

    // The bytes go in unparsed, so a test can also store text that is no valid list of web apps.
    void storeApps(const QByteArray& json) { defaults.setValue(QStringLiteral("customWebApps"), json); }
    QStringList storedSections() const { return defaults.value(QStringLiteral("pinnedSections")).toStringList(); }

    // The fixture's own map of apps stays empty in these tests, so a page that
    // sections->controller finds comes by way of this connection to the store. The caller holds
    // the store in a local, which is gone before TearDown resets the sections.
    std::unique_ptr<WebAppStore> loadStore()
    {
        auto store = std::make_unique<WebAppStore>(defaults, AppSettings::shared());
        AppDelegate::connectPinnedSections(*sections, *store, AppSettings::shared());
        return store;
    }
};

} // namespace

TEST_F(PinnedRailTest, TheStoredRailLoadsWithoutWhatNoLongerExists)
{
    // The second record has no id, so no stored pin can name it, and pinnedApps stays at one.
    storeApps(QStringLiteral(R"([{"id":"%1","name":"Mail","address":"https://mail.example","tint":"teal"},
                                 {"name":"Notes","address":"https://notes.example"}])")
                  .arg(mailID)
                  .toUtf8());
    // A well-formed pin whose fresh id matches no record. It is also made the shown section below,
    // so loading has to move the selection as well as drop the pin.
    const QString gone = QStringLiteral("app:") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // Of these five entries two survive, in their stored order: Work and the Mail app. The
    // lower-case id still matches its record and is written back in upper case.
    defaults.setValue(QStringLiteral("pinnedSections"),
        QStringList { QStringLiteral("design"), QStringLiteral("work"), QStringLiteral("app:") + mailID.toLower(), gone,
            QStringLiteral("no section") });
    AppSettings::shared().setAppSectionName(gone);
    const auto store = loadStore();
    const std::vector<AppSection> expected { AppSection::work(), AppSection::webApp(QUuid(mailID)) };
    EXPECT_EQ(store->pinned(), expected);
    EXPECT_EQ(storedSections(), (QStringList { QStringLiteral("work"), QStringLiteral("app:") + mailID }));
    ASSERT_EQ(store->pinnedApps().size(), 1u);
    EXPECT_EQ(store->pinnedApps()[0].name, QStringLiteral("Mail"));
    EXPECT_EQ(store->pinnedApps()[0].tint, TintColor::teal);
    // The shown app is gone: Work is shown.
    EXPECT_EQ(AppSettings::shared().appSectionName(), QStringLiteral("work"));
}

TEST_F(PinnedRailTest, ARecordWithoutIdOrTintGetsOneAndGray)
{
    storeApps(R"([{"name":"Notes","address":"https://notes.example","extra":1}])");
    const auto store = loadStore();
    // With no stored list the rail falls back to the fixed sections, and loading alone does not
    // write that list down.
    EXPECT_EQ(store->pinned(), AppSection::fixed());
    EXPECT_FALSE(defaults.contains(QStringLiteral("pinnedSections")));
    // Work is already on the rail, so this pin changes nothing and the key stays absent.
    store->pin(AppSection::work());
    EXPECT_FALSE(defaults.contains(QStringLiteral("pinnedSections")));
    // The first real change writes the whole rail, the fixed sections included, with the new one
    // at the end.
    store->pin(AppSection { AppSection::Kind::storage, {} });
    EXPECT_EQ(storedSections(),
        (QStringList { QStringLiteral("work"), QStringLiteral("browser"), QStringLiteral("storage") }));
    // By now the record has been written back in the store's own form: a readable id and a tint
    // are filled in, and the unknown field is dropped.
    const Json saved = Json::parse(defaults.value(QStringLiteral("customWebApps")).toByteArray().toStdString());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]["name"], "Notes");
    EXPECT_EQ(saved[0]["tint"], "gray");
    EXPECT_TRUE(parseUuid(QString::fromStdString(saved[0]["id"].get<std::string>())).has_value());
    EXPECT_FALSE(saved[0].contains("extra"));
}

// One record that cannot be read costs no other: see the store's own tests.
TEST_F(PinnedRailTest, UnreadableWebAppsAreKeptAsideBeforeAnythingIsSaved)
{
    // One text is valid JSON of the wrong shape, the other is no JSON at all.
    const char* unreadable[] = {
        R"({"not":"a list"})",
        "not json",
    };
    for (const char* text : unreadable) {
        // Starting each round empty keeps the copy set aside in the round before from being
        // counted in this one.
        clearDefaults(defaults);
        const QByteArray stored = QString::fromLatin1(text).arg(mailID).toUtf8();
        storeApps(stored);
        defaults.setValue(QStringLiteral("pinnedSections"), QStringList { QStringLiteral("app:") + mailID });
        const auto store = loadStore();
        // The rail has no record to show for the pin, yet the stored pin stays. This differs from
        // a readable list that lacks the app, where the pin is dropped for good.
        EXPECT_TRUE(store->pinned().empty()) << text;
        // The web app's pin is not lost with it.
        EXPECT_EQ(storedSections(), QStringList { QStringLiteral("app:") + mailID }) << text;
        EXPECT_FALSE(store->app(QUuid(mailID))) << text;
        // The copy's key has a varying end, so it is searched for by its beginning.
        QStringList aside;
        for (const QString& key : defaults.keys())
            if (key.startsWith(QLatin1String("customWebApps.unreadable-")))
                aside << key;
        ASSERT_EQ(aside.size(), 1) << text;
        EXPECT_EQ(defaults.value(aside[0]).toByteArray(), stored) << text;
    }
}

TEST_F(PinnedRailTest, PinningMakesTheAppsPageAndUnpinningClosesIt)
{
    storeApps(QStringLiteral(R"([{"id":"%1","name":"Mail","address":"%2"}])")
                  .arg(mailID, pages.address(QStringLiteral("/mail")))
                  .toUtf8());
    // Mail is known but not on the rail, so its page can only come from the pin below.
    defaults.setValue(QStringLiteral("pinnedSections"), QStringList { QStringLiteral("work") });
    const auto store = loadStore();
    const AppSection mail = AppSection::webApp(QUuid(mailID));
    store->pin(mail);
    // Pinning twice must leave a single entry.
    store->pin(mail);
    EXPECT_EQ(storedSections(), (QStringList { QStringLiteral("work"), mail.rawValue() }));
    // This only looks the page up, and the test has not asked the sections for it, so finding one
    // shows that the pin made it.
    WebController* page = registry->existingController(QUuid(mailID));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(registry->protectedTabs.contains(QUuid(mailID)));
    EXPECT_TRUE(sections->unread().contains(QUuid(mailID)));

    // Mail is put on screen first, so that unpinning it has to move the selection back to Work.
    AppSection::select(mail, AppSettings::shared());
    store->unpin(mail);
    EXPECT_EQ(storedSections(), (QStringList { QStringLiteral("work") }));
    EXPECT_EQ(registry->existingController(QUuid(mailID)), nullptr);
    EXPECT_FALSE(registry->protectedTabs.contains(QUuid(mailID)));
    EXPECT_FALSE(sections->unread().contains(QUuid(mailID)));
    EXPECT_EQ(AppSettings::shared().appSectionName(), QStringLiteral("work"));
    // The web app stays known after its pin goes.
    EXPECT_TRUE(store->app(QUuid(mailID)));
}

TEST_F(PinnedRailTest, ACtrlClickInAPinnedPageOpensASelectedTabOfTheAppWideBrowser)
{
    storeApps(QStringLiteral(R"([{"id":"%1","name":"Mail","address":"%2"}])")
                  .arg(mailID, pages.address(QStringLiteral("/links")))
                  .toUtf8());
    defaults.setValue(QStringLiteral("pinnedSections"), QStringList { QStringLiteral("app:") + mailID });
    const auto store = loadStore();
    AppSection::select(AppSection::webApp(QUuid(mailID)), AppSettings::shared());
    // The browser has a tab before the click, so the linked page must come as one more tab and be
    // selected over the existing one.
    browser->ensureTab();
    WebController* page = sections->controller(QUuid(mailID));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitUntil([&] { return page->pageTitle() == QStringLiteral("Links") && !page->isLoading(); }));
    const std::size_t before = browser->tabs().size();
    // The view needs a shown window before clickLink can send it input. The link is 400 pixels
    // high and as wide as the page, so the click at (40, 40) lands on it.
    page->webView()->resize(400, 300);
    page->webView()->show();
    ASSERT_TRUE(clickLink(*page, Qt::ControlModifier, [&] { return browser->tabs().size() == before + 1; }));
    ASSERT_TRUE(browser->selectedTab());
    EXPECT_EQ(browser->selectedTab()->address, pages.address(QStringLiteral("/docs")));
    EXPECT_FALSE(browser->selectedTab()->isPrivate);
    EXPECT_EQ(AppSettings::shared().appSectionName(), QStringLiteral("browser"));
    // The pinned page stays where it was.
    EXPECT_EQ(page->address(), pages.address(QStringLiteral("/links")));
    // A single request means the pinned page was neither reloaded nor led away and back.
    EXPECT_EQ(pages.requestsFor(QStringLiteral("/links")), 1);
}

TEST_F(PinnedRailTest, AWindowAPinnedPageOpensIsASelectedBlankTab)
{
    storeApps(QStringLiteral(R"([{"id":"%1","name":"Mail","address":"%2"}])")
                  .arg(mailID, pages.address(QStringLiteral("/mail")))
                  .toUtf8());
    const auto store = loadStore();
    // The app has a record but no pin here; asking the sections for its page is enough to make
    // one.
    WebController* page = sections->controller(QUuid(mailID));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitUntil([&] { return page->pageTitle() == QStringLiteral("Mail") && !page->isLoading(); }));
    // The closing 1 gives the script a plain result instead of the new window.
    page->evaluateJS(QStringLiteral("window.open(); 1"), [](const QString&) {});
    // No tab was made beforehand, so the selected tab may be missing until the window arrives and
    // is tested first.
    ASSERT_TRUE(waitUntil([&] { return browser->selectedTab() && browser->selectedTab()->address == "about:blank"; }));
    EXPECT_EQ(AppSettings::shared().appSectionName(), QStringLiteral("browser"));
    EXPECT_EQ(page->address(), pages.address(QStringLiteral("/mail")));
}
