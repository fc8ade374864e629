// The store of pinned sections and custom web apps over a defaults folder of
// its own: loading and repairing both keys, the pins, custom sites, and what
// it offers.

#include "app/Models/AppSettings.h"
#include "app/System/WebAppStore.h"
#include "core/Foundation/Defaults.h"
#include "core/Foundation/Json.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Runs WebAppStore against a defaults folder of its own and compares three things: what the store
// reports, what lies in the folder afterwards, and which sections it handed to its callbacks. A
// test writes raw values under the two keys, calls load for a store that reads them, acts on it
// and reads the keys back. To test what survives a restart, it loads a second store over the same
// folder. Loading also touches the settings, since it may replace the selected section.
const QString mailID = QStringLiteral("6B1A9C2E-4F3D-4B8A-9E2F-1C0D5A7B3E91");
const QString notesID = QStringLiteral("0F6E2D1C-7A8B-4C3D-9E5F-2A1B0C9D8E7F");
const QString pinnedKey = QStringLiteral("pinnedSections");
const QString appsKey = QStringLiteral("customWebApps");

// The warnings logged while it lives.
class LogCapture {
public:
    // The earlier handler is kept and put back at the end, so captures must end in the reverse
    // order of their start.
    LogCapture() { previous = qInstallMessageHandler(&LogCapture::keep); }
    ~LogCapture()
    {
        qInstallMessageHandler(previous);
        lines().clear();
    }
    // Static because Qt's message handler is a plain function without an object. The destructor
    // empties the list so that the next capture starts at zero.
    static QStringList& lines()
    {
        static QStringList kept;
        return kept;
    }

private:
    // Messages of every type are kept, so the counts in the tests include more than warnings.
    static void keep(QtMsgType, const QMessageLogContext&, const QString& message) { lines() << message; }
    QtMessageHandler previous = nullptr;
};

// Fixture with one defaults folder, the settings over it and the sections the store handed on. The
// folder has a fixed name, so SetUp clears it before each test. The settings are built from the
// defaults and must stay declared after them.
class WebAppStoreTest : public ::testing::Test {
protected:
    void SetUp() override { clearDefaults(defaults); }

    // Each call builds a new store, which reads the folder as it is then. The callbacks are set
    // after construction, so what loading itself does is not recorded. They point into the
    // fixture, so a store must not outlive it.
    std::unique_ptr<WebAppStore> load()
    {
        auto store = std::make_unique<WebAppStore>(defaults, settings);
        store->sectionPinned = [this](const AppSection& section) { handedPinned.push_back(section); };
        store->sectionUnpinned = [this](const AppSection& section) { handedUnpinned.push_back(section); };
        return store;
    }
    void storePins(const QStringList& pins) { defaults.setValue(pinnedKey, pins); }
    // %1 and %2 in the text become the mail and notes ids. The value is stored as UTF-8 bytes, the
    // form in which the tests read it back.
    void storeApps(const QString& json) { defaults.setValue(appsKey, json.arg(mailID, notesID).toUtf8()); }
    QStringList storedPins() const { return defaults.value(pinnedKey).toStringList(); }
    QStringList asideKeys() const
    {
        QStringList keys;
        // The key's ending is not known to the tests, so keys set aside are found by their
        // beginning.
        for (const QString& key : defaults.keys())
            if (key.startsWith(appsKey + QStringLiteral(".unreadable-")))
                keys << key;
        return keys;
    }
    // The id's case is kept, so a test can store a lower-case pin on purpose.
    static QString app(const QString& id) { return QStringLiteral("app:") + id; }

    Defaults defaults { QStringLiteral("test.webAppStore") };
    AppSettings settings { defaults };
    std::vector<AppSection> handedPinned;
    std::vector<AppSection> handedUnpinned;
};

// The second app has no tint, which is allowed.
const QString twoApps = QStringLiteral(R"([{"id":"%1","name":"Mail","address":"https://mail.example","tint":"teal"},
                                          {"id":"%2","name":"Notes","address":"https://notes.example"}])");

} // namespace

TEST(WebAppVisibilityTest, TheRuleKeepsWhatEachSwitchAllows)
{
    const AppSection app = AppSection::webApp(QUuid(mailID));
    const std::vector<AppSection> all { AppSection::work(), AppSection::browser(), AppSection::brisenta(),
        AppSection::storage(), app };
    struct Case {
        bool devFeatures;
        bool browserAndStorage;
        std::vector<AppSection> kept;
    };
    // Work stays in each case. The first switch decides about Brisenta, the second about browser,
    // storage and the web apps, and neither affects the other's sections.
    const Case cases[] = {
        { false, false, { AppSection::work() } },
        { true, false, { AppSection::work(), AppSection::brisenta() } },
        { false, true, { AppSection::work(), AppSection::browser(), AppSection::storage(), app } },
        { true, true, all },
    };
    for (const Case& c : cases)
        EXPECT_EQ(WebAppStore::visible(all, c.devFeatures, c.browserAndStorage), c.kept)
            << c.devFeatures << c.browserAndStorage;
}

TEST_F(WebAppStoreTest, LoadingRepairsWhatItMustAndWritesOnlyThen)
{
    storeApps(twoApps);
    const QString missing = app(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    struct Case {
        QStringList stored;
        std::vector<AppSection> pinned;
        std::optional<QStringList> written; // none: the stored value is left as it was
    };
    // "design" becomes Work and merges with the Work already there, and a pin whose web app is
    // missing is dropped; both are written back. An unknown word is passed over but stays stored,
    // a lower-case id is accepted as it is, and a plain duplicate is left alone.
    const Case cases[] = {
        { { "design", "work" }, { AppSection::work() }, QStringList { "work" } },
        { { "work", missing }, { AppSection::work() }, QStringList { "work" } },
        { { "work", "junk" }, { AppSection::work() }, std::nullopt },
        { { "work", "storage", app(mailID.toLower()) },
            { AppSection::work(), AppSection::storage(), AppSection::webApp(QUuid(mailID)) }, std::nullopt },
        { { "work", "browser", "work" }, { AppSection::work(), AppSection::browser(), AppSection::work() },
            std::nullopt },
    };
    for (const Case& c : cases) {
        // Replaces the pins of the pass before. The two web apps stay stored for the whole loop.
        storePins(c.stored);
        const auto store = load();
        EXPECT_EQ(store->pinned(), c.pinned) << c.stored.join(',').toStdString();
        EXPECT_EQ(storedPins(), c.written.value_or(c.stored)) << c.stored.join(',').toStdString();
    }
}

TEST_F(WebAppStoreTest, WithoutStoredPinsWorkAndBrowserArePinnedAndNothingIsWritten)
{
    const auto store = load();
    // The default pins exist in memory alone, so a later reader still finds no stored choice.
    EXPECT_EQ(store->pinned(), (std::vector { AppSection::work(), AppSection::browser() }));
    EXPECT_TRUE(store->hiddenPinned().empty());
    EXPECT_FALSE(defaults.contains(pinnedKey));
    EXPECT_FALSE(defaults.contains(appsKey));
}

TEST_F(WebAppStoreTest, TheDesignCanvasIsHiddenWithoutDeveloperFeaturesAndStillWritten)
{
    storePins({ "work", "brisenta" });
    {
        const auto store = load();
        EXPECT_EQ(store->pinned(), std::vector { AppSection::work() });
        EXPECT_EQ(store->hiddenPinned(), std::vector { AppSection::brisenta() });
        EXPECT_EQ(store->available(), std::vector { AppSection::work() });
        store->pin(AppSection::storage());
        // Hidden pins are written after the visible ones, so the new storage pin comes before
        // Brisenta although it was added later.
        EXPECT_EQ(storedPins(), (QStringList { "work", "storage", "brisenta" }));
    }
    // Changed before the next load, because the pins are sorted into visible and hidden while
    // loading.
    settings.setDevFeaturesEnabled(true);
    const auto store = load();
    EXPECT_EQ(store->pinned(), (std::vector { AppSection::work(), AppSection::storage(), AppSection::brisenta() }));
    EXPECT_EQ(store->available(), (std::vector { AppSection::work(), AppSection::brisenta() }));
}

TEST_F(WebAppStoreTest, TheSelectionIsRepairedOnlyWhenItsSectionIsGone)
{
    storeApps(twoApps);
    storePins({ "work", app(mailID) });
    // A web app the store doesn't hold and a section that is switched off fall back to Work.
    // Storage is kept although it isn't pinned, and "design" keeps its spelling: the selection is
    // not rewritten just because it reads as Work.
    const std::pair<QString, QString> cases[] = {
        { app(QUuid::createUuid().toString(QUuid::WithoutBraces)), "work" },
        { "storage", "storage" },
        { "design", "design" },
        { app(mailID), app(mailID) },
        { "brisenta", "work" }, // without developer features
    };
    for (const auto& [selected, after] : cases) {
        settings.setAppSectionName(selected);
        // The repair happens during loading, so the selection has to be set before this.
        const auto store = load();
        EXPECT_EQ(settings.appSectionName(), after) << selected.toStdString();
    }
}

TEST_F(WebAppStoreTest, PinningSavesAndHandsTheSectionOn)
{
    storeApps(twoApps);
    storePins({ "work" });
    const auto store = load();
    const AppSection mail = AppSection::webApp(QUuid(mailID));
    // The second mail changes nothing: no double pin and no second hand-over. Brisenta shows up at
    // once although developer features are off, because the switch is applied on loading and not
    // by pin().
    for (const AppSection& section : { AppSection::storage(), mail, AppSection::brisenta(), mail })
        store->pin(section);
    const std::vector<AppSection> pinned { AppSection::work(), AppSection::storage(), mail, AppSection::brisenta() };
    EXPECT_EQ(store->pinned(), pinned);
    EXPECT_EQ(storedPins(), (QStringList { "work", "storage", app(mailID), "brisenta" }));
    EXPECT_EQ(handedPinned, (std::vector { AppSection::storage(), mail, AppSection::brisenta() }));
}

TEST_F(WebAppStoreTest, UnpinningTheShownSectionShowsTheFirstPinLeftOrWork)
{
    // Storage is stored twice. One unpin removes both entries and hands the section on once.
    storePins({ "storage", "work", "storage", "browser" });
    const auto store = load();
    settings.setAppSectionName("storage");
    store->unpin(AppSection::storage());
    EXPECT_EQ(store->pinned(), (std::vector { AppSection::work(), AppSection::browser() }));
    EXPECT_EQ(storedPins(), (QStringList { "work", "browser" }));
    EXPECT_EQ(handedUnpinned, std::vector { AppSection::storage() });
    EXPECT_EQ(settings.appSectionName(), "work");

    // Unpinning a section that isn't shown leaves the selection alone.
    settings.setAppSectionName("browser");
    store->unpin(AppSection::work());
    EXPECT_EQ(settings.appSectionName(), "browser");
    // With the last pin gone there is no first pin to show, so Work is shown without being pinned.
    store->unpin(AppSection::browser());
    EXPECT_TRUE(store->pinned().empty());
    EXPECT_EQ(settings.appSectionName(), "work");
}

TEST_F(WebAppStoreTest, ACustomSiteIsAddedPinnedAndKept)
{
    storePins({ "work" });
    {
        const auto store = load();
        // Blank text and a scheme without a host give no app and, as the pins below show, no pin.
        EXPECT_FALSE(store->addCustom("", "  \t "));
        EXPECT_FALSE(store->addCustom("Nowhere", "https://"));
        const std::optional<WebApp> site = store->addCustom("", " example.org\t");
        ASSERT_TRUE(site);
        EXPECT_EQ(site->name, "example.org");
        EXPECT_EQ(site->address, "https://example.org");
        EXPECT_EQ(site->tint, TintColor::gray);
        // An address with a scheme of its own keeps it, and the name loses its outer spaces.
        const std::optional<WebApp> feed = store->addCustom("  Team Feed ", "gopher://feed.example/1");
        ASSERT_TRUE(feed);
        EXPECT_EQ(feed->name, "Team Feed");
        EXPECT_EQ(feed->address, "gopher://feed.example/1");
        EXPECT_EQ(store->pinned(), (std::vector { AppSection::work(), AppSection::webApp(site->id),
                                       AppSection::webApp(feed->id) }));
        EXPECT_EQ(store->available(), store->pinned());
        // addCustom pins the site itself without calling sectionPinned, unlike pin().
        EXPECT_TRUE(handedPinned.empty());
    }
    // A new store over the same folder shows that both sites and their pins were written.
    const auto store = load();
    ASSERT_EQ(store->customApps().size(), 2u);
    EXPECT_EQ(store->customApps()[0].address, "https://example.org");
    EXPECT_EQ(store->pinned().size(), 3u);
}

TEST_F(WebAppStoreTest, WebAppsAreWrittenWithAllFourKeys)
{
    // The record lacks an id and a tint and has a key the store doesn't use.
    storeApps(R"([{"name":"Notes","address":"https://notes.example","extra":1}])");
    const auto store = load();
    ASSERT_EQ(store->customApps().size(), 1u);
    store->pin(AppSection::storage());
    const Json saved = Json::parse(defaults.value(appsKey).toByteArray().toStdString());
    ASSERT_EQ(saved.size(), 1u);
    // The four are id, name, address and tint: the missing ones are filled in and "extra" is
    // dropped.
    EXPECT_EQ(saved[0].size(), 4u);
    EXPECT_EQ(saved[0]["name"], "Notes");
    EXPECT_EQ(saved[0]["address"], "https://notes.example");
    EXPECT_EQ(saved[0]["tint"], "gray");
    // The id given to the record must be the one that is saved, or a pin to this app would find
    // nothing after the next load.
    EXPECT_EQ(saved[0]["id"], uuidText(store->customApps()[0].id).toStdString());
}

TEST_F(WebAppStoreTest, OneUnreadableWebAppCostsNoOther)
{
    // The second record has no name and the third an unknown tint, so neither can be read. A
    // missing tint or id is no obstacle: the first and last records load.
    storeApps(R"([{"id":"%1","name":"Mail","address":"https://mail.example"},
                  {"id":"0A0A0A0A-0A0A-4A0A-8A0A-0A0A0A0A0A0A","address":"https://nameless.example"},
                  {"id":"%2","name":"Notes","address":"https://notes.example","tint":"mauve"},
                  {"name":"Wiki","address":"https://wiki.example"}])");
    storePins({ "work", app(mailID), app("0A0A0A0A-0A0A-4A0A-8A0A-0A0A0A0A0A0A"), app(notesID) });
    // Set up before loading, since the warnings come while the records are read.
    LogCapture log;
    const auto store = load();
    ASSERT_EQ(store->customApps().size(), 2u);
    EXPECT_EQ(store->customApps()[0].name, "Mail");
    EXPECT_EQ(store->customApps()[1].name, "Wiki");
    EXPECT_EQ(log.lines().size(), 2);
    // Each warning names its record: by the id where there is no name, otherwise by the name.
    EXPECT_TRUE(log.lines().value(0).contains(", 0A0A0A0A-0A0A-4A0A-8A0A-0A0A0A0A0A0A, "))
        << log.lines().value(0).toStdString();
    EXPECT_TRUE(log.lines().value(1).contains(", Notes, ")) << log.lines().value(1).toStdString();
    // The list as a whole was readable, so it is not copied to another key.
    EXPECT_TRUE(asideKeys().isEmpty());
    // The pins of the records it could not read are kept, hidden, and so are the records.
    EXPECT_EQ(store->pinned(), (std::vector { AppSection::work(), AppSection::webApp(QUuid(mailID)) }));
    // Any change to the pins would do here; it makes the store write. The pins of the unreadable
    // records must come through that.
    store->unpin(AppSection::work());
    EXPECT_EQ(storedPins(), (QStringList { app(mailID), app("0A0A0A0A-0A0A-4A0A-8A0A-0A0A0A0A0A0A"), app(notesID) }));
    const Json saved = Json::parse(defaults.value(appsKey).toByteArray().toStdString());
    ASSERT_EQ(saved.size(), 4u);
    // The readable apps are written first and the unreadable records after them with their own
    // fields, so index 2 is the nameless one and index 3 still has its unknown tint.
    EXPECT_EQ(saved[2]["address"], "https://nameless.example");
    EXPECT_EQ(saved[3]["tint"], "mauve");
}

TEST_F(WebAppStoreTest, AValueThatIsNoListIsSetAsideAndNoPinIsLost)
{
    // An object, text that is no JSON, and a JSON string whose content merely looks like a list.
    const QByteArray values[] = { R"({"x":1})", "not json", R"("[]")" };
    for (const QByteArray& value : values) {
        // Without this the key set aside in the pass before would still be there and the count of
        // one would fail.
        clearDefaults(defaults);
        defaults.setValue(appsKey, value);
        storePins({ "work", app(mailID) });
        LogCapture log;
        const auto store = load();
        EXPECT_TRUE(store->customApps().empty()) << value.toStdString();
        const QStringList aside = asideKeys();
        ASSERT_EQ(aside.size(), 1) << value.toStdString();
        // The copy keeps the bytes as they were, so nothing is lost even where they can't be
        // parsed.
        EXPECT_EQ(defaults.value(aside[0]).toByteArray(), value);
        EXPECT_EQ(log.lines().size(), 1) << value.toStdString();
        EXPECT_TRUE(log.lines().value(0).contains(aside[0])) << log.lines().value(0).toStdString();
        EXPECT_EQ(store->pinned(), std::vector { AppSection::work() });
        // Mail can't be shown without its record, but its pin stays stored instead of being
        // dropped as a missing app's pin is when the list is readable.
        EXPECT_EQ(storedPins(), (QStringList { "work", app(mailID) })) << value.toStdString();
        store->pin(AppSection::storage());
        // The hidden mail pin also survives a write and again follows the visible ones.
        EXPECT_EQ(storedPins(), (QStringList { "work", "storage", app(mailID) })) << value.toStdString();
    }
}
