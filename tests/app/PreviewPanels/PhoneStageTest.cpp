// The phone preview's stage: the address, device and status bar kept per
// project, the page laid out at the device's width by its zoom, the page's
// colours read for the bars, a moved project's fresh stage, and website data
// of its own with an iPhone's user agent, over real loopback pages.

#include "app/Harness/Phone/PhoneStage.h"
#include "app/Models/Project.h"
#include "app/Web/WebController.h"
#include "app/Web/WebRegistry.h"
#include "core/Foundation/Defaults.h"
#include "core/Models/AppPaths.h"
#include "tests/app/PreviewPanels/FakeDevServer.h"
#include "tests/app/Web/PageServer.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWebEngineProfile>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// A new id for each test keeps its stored settings apart from those of other tests. The fields
// depend on their order: the upper-case id, which ends each key, and the stage are both made from
// the id above them.
struct PhoneStageTest : ::testing::Test {
    const QUuid id = QUuid::createUuid();
    const QString upper = id.toString(QUuid::WithoutBraces).toUpper();
    std::unique_ptr<PhoneStage> stage = make();

    // Each call makes a stage for the same id and path, so a second one sees what the first has
    // stored, as it would after a restart.
    std::unique_ptr<PhoneStage> make()
    {
        return std::make_unique<PhoneStage>(id, QStringLiteral("/work/app"), std::make_shared<FakeDevServer>(),
                                            std::nullopt);
    }
    // Tells a key that was never written, which gives nullopt, from one that holds a text.
    std::optional<QString> stored(const char* prefix) const
    {
        return Defaults::standard().storedString(QLatin1String(prefix) + upper);
    }
};

TEST(PhoneStageColours, ParseReadsComputedColoursOpaque)
{
    // An opacity of 0.05 counts as no colour while 0.06 counts as one, and the opacity is then
    // dropped, so the result is solid. Fewer than three numbers give nothing. Where a piece can't
    // be read as a number, the ones after it move up: 4, 5 and 6 become the colour.
    const struct {
        const char* css;
        std::optional<QColor> colour;
    } cases[] = {
        {"rgb(255, 255, 255)", QColor(255, 255, 255)},
        {"rgba(12, 34, 56, 0.5)", QColor(12, 34, 56)},
        {"rgba(0,0,0,0.05)", std::nullopt},
        {"rgba(1, 2, 3, 0.06)", QColor(1, 2, 3)},
        {"", std::nullopt},
        {"rgb(1, 2)", std::nullopt},
        {"rgb(1.2.3, 4, 5, 6)", QColor(4, 5, 6)}, // a piece with two points is dropped
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.css);
        const std::optional<QColor> parsed = PhoneStage::parse(QString::fromUtf8(c.css));
        ASSERT_EQ(parsed.has_value(), c.colour.has_value());
        if (parsed) {
            EXPECT_EQ(parsed->rgb(), c.colour->rgb());
            EXPECT_EQ(parsed->alpha(), 255);
        }
    }
}

TEST_F(PhoneStageTest, TheZoomIgnoresNothingAndTinyChangesAndIsClamped)
{
    // The steps build on each other. Zero and a negative scale leave the 1 in place, and 1.0005 is
    // within a thousandth of it. From 5 on, the scale is kept as reported and just the page's zoom
    // is limited, to 3.0 at the top and 0.1 at the bottom.
    const struct {
        double reported;
        double scale;
        double page;
    } steps[] = {
        {0, 1, 1}, {-2, 1, 1}, {1.0005, 1, 1}, {5, 5, 3.0}, {0.05, 0.05, 0.1}, {0.5, 0.5, 0.5},
    };
    for (const auto& step : steps) {
        stage->zoom(step.reported);
        EXPECT_EQ(stage->scale(), step.scale) << step.reported;
        EXPECT_EQ(stage->pageZoom(), step.page) << step.reported;
    }
}

TEST_F(PhoneStageTest, AnAddressIsTrimmedKeptAndShownWithAnIPhonesUserAgent)
{
    PageServer pages;
    pages.pages.insert(QStringLiteral("/"), "<title>One</title>");
    pages.pages.insert(QStringLiteral("/two"), "<title>Two</title>");
    ASSERT_TRUE(pages.listen());

    // Spaces alone trim down to nothing, so no address is stored and no view is made. With no
    // view, reload has nothing to act on either.
    stage->show(QStringLiteral("   "));
    EXPECT_EQ(stored("phoneAddress."), std::nullopt);
    EXPECT_EQ(stage->web(), nullptr);
    stage->reload();
    EXPECT_EQ(stage->web(), nullptr) << "nothing to reload";

    const QString address = pages.address(QStringLiteral("/"));
    stage->show(QStringLiteral("  ") + address + QStringLiteral("\t"));
    EXPECT_EQ(stored("phoneAddress."), address);
    EXPECT_EQ(stage->address(), address);
    WebController* web = stage->web();
    ASSERT_NE(web, nullptr);
    ASSERT_TRUE(waitUntil([&] { return web->pageTitle() == QStringLiteral("One"); }));
    ASSERT_FALSE(pages.seen.isEmpty());
    // The first request must already carry the phone's user agent; setting it after the load had
    // begun would be too late for this check.
    EXPECT_EQ(pages.seen.first().userAgent,
              QStringLiteral("Mozilla/5.0 (iPhone; CPU iPhone OS 18_5 like Mac OS X) AppleWebKit/605.1.15 "
                             "(KHTML, like Gecko) Version/18.5 Mobile/15E148 Safari/604.1"));

    stage->follow(address);
    EXPECT_EQ(stage->web(), web) << "the address shown: nothing";
    stage->show(pages.address(QStringLiteral("/two")));
    EXPECT_EQ(stage->web(), web) << "the same view loads the next";
    ASSERT_TRUE(waitUntil([&] { return web->pageTitle() == QStringLiteral("Two"); }));

    // Closing drops the view but keeps the address, which is why the stage can be asked to follow
    // its own address again. The web pointer taken above must not be used from here on.
    stage->close();
    EXPECT_EQ(stage->web(), nullptr);
    stage->follow(stage->address());
    EXPECT_NE(stage->web(), nullptr) << "without a view, following makes one";
}

TEST_F(PhoneStageTest, TheDeviceAndTheStatusBarAreKeptPerProject)
{
    // An id that isn't in the device table gives the first device, but the stored text is left
    // alone until a device is chosen.
    Defaults::standard().setValue(QStringLiteral("phoneDevice.") + upper, QStringLiteral("iphone-3g"));
    stage = make();
    EXPECT_EQ(stage->device().id, QStringLiteral("iphone-17-pro"));
    EXPECT_EQ(stored("phoneDevice."), QStringLiteral("iphone-3g")) << "nothing written";
    stage->setDevice(PhoneDevice::named(QStringLiteral("iphone-se")));
    EXPECT_EQ(stored("phoneDevice."), QStringLiteral("iphone-se"));

    // The key is removed first so that its presence afterwards proves the write.
    Defaults::standard().remove(QStringLiteral("phoneChrome.") + upper);
    stage->setShowsChrome(true);
    EXPECT_EQ(Defaults::standard().storedBool(QStringLiteral("phoneChrome.") + upper), true)
        << "written on every set, even an unchanged one";
    stage->setShowsChrome(false);
    EXPECT_EQ(make()->showsChrome(), false);
}

TEST_F(PhoneStageTest, ThePagesColoursTintTheBarsAndNoColourKeepsThem)
{
    PageServer pages;
    pages.pages.insert(QStringLiteral("/red"), "<title>Red</title><body style='background: red'>app</body>");
    pages.pages.insert(QStringLiteral("/bare"), "<title>Bare</title><body>app</body>");
    ASSERT_TRUE(pages.listen());
    stage->show(pages.address(QStringLiteral("/red")));
    ASSERT_TRUE(waitUntil([&] { return stage->web()->pageTitle() == QStringLiteral("Red") && !stage->web()->isLoading(); }));
    // Sampling runs a script in the page and its answer arrives later, so it is repeated until the
    // colour shows.
    ASSERT_TRUE(waitUntil([&] {
        stage->sampleBackground();
        return stage->topTint() == QColor(Qt::red);
    }));
    EXPECT_EQ(stage->bottomTint(), QColor(Qt::red));

    stage->show(pages.address(QStringLiteral("/bare")));
    // This page sets no background, so it has no colour to give and the red from the page before
    // must stay. That can't be waited for, as nothing changes, so the scripts below mark the point
    // at which the sample has been answered.
    ASSERT_TRUE(waitUntil([&] { return stage->web()->pageTitle() == QStringLiteral("Bare") && !stage->web()->isLoading(); }));
    bool sampled = false;
    stage->web()->evaluateJS(QStringLiteral("1"), [&](const QString&) { sampled = true; });
    stage->sampleBackground();
    // Scripts answer in order: once a later one has, the sample has been read.
    bool after = false;
    stage->web()->evaluateJS(QStringLiteral("2"), [&](const QString&) { after = true; });
    ASSERT_TRUE(waitUntil([&] { return sampled && after; }));
    EXPECT_EQ(stage->topTint(), QColor(Qt::red));
    EXPECT_EQ(stage->bottomTint(), QColor(Qt::red));
}

TEST_F(PhoneStageTest, TheWebsiteDataIsThePhonesOwnInAPrivateFolder)
{
    QWebEngineProfile* profile = PhoneStage::phoneProfile();
    const QString folder = profile->persistentStoragePath();
    EXPECT_EQ(QFileInfo(folder).absoluteFilePath(),
              QFileInfo(AppPaths::support(QStringLiteral("PhoneWebsiteData"), true)).absoluteFilePath());
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &status), 0);
    // The mask keeps just the permission bits: the owner may read, write and enter the folder, and
    // group and others may do nothing.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    // The phone's folder must lie outside the one for the project browsers' profiles, and the
    // profile must keep its data on disk.
    EXPECT_FALSE(folder.startsWith(QFileInfo(AppPaths::support(QStringLiteral("WebProfiles"), true)).absoluteFilePath()));
    EXPECT_FALSE(profile->isOffTheRecord());
}

TEST_F(PhoneStageTest, ThePhonesCookiesAreItsOwnAndItsLocalPagesReadNoOtherFile)
{
    PageServer pages;
    pages.pages.insert(QStringLiteral("/browser"), "<title>set</title>");
    pages.headers.insert(QStringLiteral("/browser"), {{"Set-Cookie", "where=browser; Max-Age=600; Path=/"}});
    pages.pages.insert(QStringLiteral("/phone"), "<title>set</title>");
    pages.headers.insert(QStringLiteral("/phone"), {{"Set-Cookie", "where=phone; Max-Age=600; Path=/"}});
    pages.pages.insert(QStringLiteral("/check"), "<title>check</title>");
    ASSERT_TRUE(pages.listen());
    // Finds the first request for a target, query included. Nullopt means that the page hasn't
    // been asked for yet, while an empty text means that it was asked for without a cookie. The
    // different queries tell the phone's request for the check page from the tab's.
    const auto cookieOf = [&](const QString& target) {
        for (const PageServer::Seen& seen : pages.seen)
            if (seen.target == target)
                return std::optional(seen.cookie);
        return std::optional<QString>();
    };

    // A project browser's tab sets a cookie; the phone's request for the same site has none.
    WebController tab(QUuid::createUuid(), pages.address(QStringLiteral("/browser")),
                      WebRegistry::shared().dataStore(std::nullopt), false, true);
    ASSERT_TRUE(waitUntil([&] { return tab.pageTitle() == QStringLiteral("set") && !tab.isLoading(); }));
    stage->show(pages.address(QStringLiteral("/check?phone")));
    ASSERT_TRUE(waitUntil([&] { return cookieOf(QStringLiteral("/check?phone")).has_value(); }));
    EXPECT_FALSE(cookieOf(QStringLiteral("/check?phone"))->contains(QStringLiteral("where=browser")));

    // And the phone's own cookie never reaches the tab.
    stage->show(pages.address(QStringLiteral("/phone")));
    // Waits for the load to end as well, so the phone's cookie has arrived before the tab asks for
    // its page.
    ASSERT_TRUE(waitUntil([&] { return cookieOf(QStringLiteral("/phone")).has_value() && !stage->web()->isLoading(); }));
    tab.load(pages.address(QStringLiteral("/check?tab")));
    ASSERT_TRUE(waitUntil([&] { return cookieOf(QStringLiteral("/check?tab")).has_value(); }));
    // The tab does send its own cookie, which shows that cookies work here and gives the missing
    // phone cookie its meaning.
    EXPECT_TRUE(cookieOf(QStringLiteral("/check?tab"))->contains(QStringLiteral("where=browser")));
    EXPECT_FALSE(cookieOf(QStringLiteral("/check?tab"))->contains(QStringLiteral("where=phone")));

    // A local page shown in the phone cannot read another local file.
    QTemporaryDir local;
    QFile secret(local.filePath(QStringLiteral("secret.txt")));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("secret");
    secret.close();
    QFile page(local.filePath(QStringLiteral("page.html")));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    // The page reports through its title. The request is synchronous, so a refusal is thrown at
    // once and caught, while a successful read would put the file's text in the title.
    page.write("<script>const x = new XMLHttpRequest();"
               "try { x.open('GET', 'secret.txt', false); x.send(); document.title = 'read ' + x.responseText; }"
               "catch (e) { document.title = 'refused'; }</script>");
    page.close();
    stage->show(QUrl::fromLocalFile(page.fileName()).toString());
    // Both outcomes end the wait, so a page that could read the file fails the check below with
    // its title and not with a timeout.
    ASSERT_TRUE(waitUntil([&] {
        const QString title = stage->web()->pageTitle().value_or(QString());
        return title == QLatin1String("refused") || title.startsWith(QLatin1String("read"));
    }));
    EXPECT_EQ(stage->web()->pageTitle(), QStringLiteral("refused"));
}

TEST(PhoneStageRegistry, AMovedProjectGetsAFreshStageWithoutAView)
{
    PageServer pages;
    pages.pages.insert(QStringLiteral("/"), "<title>App</title>");
    ASSERT_TRUE(pages.listen());
    Project project;
    project.name = QStringLiteral("App");
    project.path = QStringLiteral("/work/app");
    PhoneStage& first = PhoneStage::stage(project);
    // Comparing addresses shows that an unchanged project gets the very same stage, with whatever
    // view it has.
    EXPECT_EQ(&PhoneStage::stage(project), &first);
    first.show(pages.address(QStringLiteral("/")));
    ASSERT_NE(first.web(), nullptr);
    // The project stays the same and just its path changes. That alone must give a new stage, with
    // the new path and without the old one's view.
    project.path = QStringLiteral("/work/moved");
    PhoneStage& moved = PhoneStage::stage(project);
    EXPECT_NE(&moved, &first);
    EXPECT_EQ(moved.projectPath, project.path);
    EXPECT_EQ(moved.web(), nullptr);
}

} // namespace
