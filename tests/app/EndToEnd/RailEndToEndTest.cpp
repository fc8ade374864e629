// The rail and the launcher in the built program, as a new user meets them:
// the sidebar folded away, the rail's meters following this machine, the
// readout opened by resting on them, and a site of one's own added from the
// launcher, which a restart keeps on the rail and in the launcher. Pictured
// light and, after the restart, dark, at the default and the smallest size.

#include "tests/app/EndToEnd/EndToEndFixture.h"
#include "tests/app/Web/PageServer.h"

#include <QElapsedTimer>
#include <QImage>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

class RailEndToEnd : public test::EndToEndFixture {
protected:
    void SetUp() override
    {
        EndToEndFixture::SetUp();
        if (IsSkipped())
            return;
        pages.pages.insert(QStringLiteral("/wiki"),
            "<title>Team Wiki</title><body style='font: 15px sans-serif; margin: 0; color: #222'>"
            "<div style='background: #2da44e; color: white; padding: 14px 24px; font-size: 18px'>Team Wiki</div>"
            "<div style='padding: 18px 24px'><h2 style='margin-top: 0'>Onboarding</h2>"
            "<p>Start with the <b>setup guide</b>, then pick a first issue from the board.</p></div></body>");
        pages.pages.insert(QStringLiteral("/links"),
            "<title>Links</title><style>a{display:block;width:100%;height:400px}</style><a href='/docs'>Docs</a>");
        pages.pages.insert(QStringLiteral("/docs"), "<title>Docs</title><p>Docs</p>");
        ASSERT_TRUE(pages.listen());
    }

    ::testing::AssertionResult shows(const QString& key, const std::function<bool(const QString&)>& holds)
    {
        if (test::waitUntil([&] { return holds(note(key)); }, 30000))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << key.toStdString() << " is \"" << note(key).toStdString()
                                             << "\"; notes:\n" << contextLog().toStdString();
    }

    void clickOnScreen(const QString& at)
    {
        tool({ QStringLiteral("mousemove"), at.section(u',', 0, 0), at.section(u',', 1, 1), QStringLiteral("click"),
            QStringLiteral("1") });
    }

    // Clicks a place of the screen until the note reads the value: a first click may be lost.
    void clickOnScreenUntil(const QString& at, const QString& key, const QString& value)
    {
        for (int attempt = 0; attempt < 4 && note(key) != value; ++attempt) {
            clickOnScreen(at);
            test::waitUntil([&] { return note(key) == value; }, 5000);
        }
        ASSERT_EQ(note(key), value) << contextLog().toStdString();
    }

    // The pointer moved, no click: onto a control of the window, or away from everything.
    void rest(const QString& place)
    {
        findWindow();
        tool({ QStringLiteral("mousemove"), QStringLiteral("--window"), window, place.section(u',', 0, 0),
            place.section(u',', 1, 1) });
    }

    // The window's part of the screen: the popovers are windows of their own, over it.
    QImage screenOfWindow()
    {
        findWindow();
        QRect frame;
        for (const QString& line : tool({ QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window })
                 .split(u'\n')) {
            const QString value = line.section(u'=', 1);
            if (line.startsWith(QLatin1String("X=")))
                frame.moveLeft(value.toInt());
            else if (line.startsWith(QLatin1String("Y=")))
                frame.moveTop(value.toInt());
            else if (line.startsWith(QLatin1String("WIDTH=")))
                frame.setWidth(value.toInt());
            else if (line.startsWith(QLatin1String("HEIGHT=")))
                frame.setHeight(value.toInt());
        }
        ChildProcess::Options options;
        options.executable = QStandardPaths::findExecutable(QStringLiteral("xwd"));
        options.arguments = { QStringLiteral("-silent"), QStringLiteral("-root"), QStringLiteral("-out"),
            home.filePath(QStringLiteral("screen.xwd")) };
        options.environment = environment();
        if (options.executable.isEmpty() || !ChildProcess::start(options)->waitForFinished(20000))
            return {};
        QFile file(home.filePath(QStringLiteral("screen.xwd")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return test::readXwd(file.readAll()).copy(frame);
    }

    // Pictured once it has settled.
    void picture(const QString& name, const QSize& size)
    {
        QImage shown;
        ASSERT_TRUE(settles([&] { return screenOfWindow(); }, shown,
            [&](const QImage& picture) { return picture.size() == size; }));
        QDir().mkpath(QStringLiteral(MIROVANTI_BINARY_DIR "/pictures"));
        EXPECT_TRUE(shown.save(QStringLiteral(MIROVANTI_BINARY_DIR "/pictures/") + name + QStringLiteral(".png")));
    }

    void resizeWindow(const QSize& size)
    {
        findWindow();
        tool({ QStringLiteral("windowsize"), window, QString::number(size.width()), QString::number(size.height()) });
        ASSERT_TRUE(shows(QStringLiteral("control.rail.launcher"), [&](const QString& at) {
            return at.contains(u',') && at.section(u',', 1, 1).toInt() < size.height();
        }));
    }

    void foldTheSidebar()
    {
        ASSERT_TRUE(clickPlaceUntil(QStringLiteral("control.hideSidebar"),
            [&] { return note(QStringLiteral("control.rail.launcher")).contains(u','); }))
            << contextLog().toStdString();
    }

    // The rail's meters read this machine, and move with it.
    void seeTheMetersMove()
    {
        static const QRegularExpression figures(QStringLiteral("^(\\d+° )?CPU \\d+% RAM \\d+(\\.\\d)?G$"));
        QString first;
        ASSERT_TRUE(shows(QStringLiteral("stats.rail"), [&](const QString& value) {
            if (!figures.match(value).hasMatch())
                return false;
            if (first.isEmpty())
                first = value;
            return value != first;
        }));
    }

    // Resting on the meters opens the full readout, pictured when named; leaving them closes it.
    void restOnTheMeters(const QString& pictureName = {}, const QSize& size = {})
    {
        ASSERT_TRUE(shows(QStringLiteral("control.stats.rail"), [](const QString& at) { return at.contains(u','); }));
        for (int attempt = 0; attempt < 4 && note(QStringLiteral("statsReadout")) != QLatin1String("full"); ++attempt) {
            rest(QStringLiteral("600,300"));
            rest(note(QStringLiteral("control.stats.rail")));
            test::waitUntil([&] { return note(QStringLiteral("statsReadout")) == QLatin1String("full"); }, 5000);
        }
        ASSERT_EQ(note(QStringLiteral("statsReadout")), QStringLiteral("full")) << contextLog().toStdString();
        if (!pictureName.isEmpty())
            ASSERT_NO_FATAL_FAILURE(picture(pictureName, size));
        rest(QStringLiteral("600,300"));
        ASSERT_TRUE(shows(QStringLiteral("statsReadout"), [](const QString& value) { return value == "closed"; }));
    }

    // The program started with the wiki pinned, the first time without and then with the desktop's
    // accessibility bus, and the wiki's section shown through the rail. The wiki's page is the one at `path`.
    void showTheWikiPinned(bool accessible, const QString& path = QStringLiteral("/wiki"))
    {
        if (accessible) {
            program->sendSignal(SIGKILL);
            ASSERT_TRUE(program->waitForFinished(20000));
            program.reset();
            ASSERT_NO_FATAL_FAILURE(turnAccessibilityOn());
        } else {
            ASSERT_FALSE(startDesktopKeyring().isEmpty());
            skipEngineSetup();
            ASSERT_NO_FATAL_FAILURE(seedPinnedApp(linksID, QStringLiteral("Team Wiki"), pages.address(path)));
        }
        ASSERT_NO_FATAL_FAILURE(startProgram());
        if (!note(QStringLiteral("control.rail.launcher")).contains(u','))
            ASSERT_NO_FATAL_FAILURE(foldTheSidebar());
        ASSERT_TRUE(clickPlaceUntil(QStringLiteral("control.rail.") + linksSection,
            [&] { return note(QStringLiteral("section")) == linksSection; }))
            << contextLog().toStdString();
    }

    void openTheLauncher()
    {
        for (int attempt = 0; attempt < 4 && note(QStringLiteral("launcher")) != QLatin1String("open"); ++attempt) {
            clickPlace(QStringLiteral("control.rail.launcher"));
            test::waitUntil([&] { return note(QStringLiteral("launcher")) == QLatin1String("open"); }, 5000);
        }
        ASSERT_EQ(note(QStringLiteral("launcher")), QStringLiteral("open")) << contextLog().toStdString();
    }

    void closeTheLauncher()
    {
        keys(QStringLiteral("Escape"));
        ASSERT_TRUE(shows(QStringLiteral("launcher"), [](const QString& value) { return value == "closed"; }));
    }

    // A rectangle the program noted as "x,y,width,height"; empty while it is not noted.
    QRect notedArea(const QString& key) const
    {
        const QStringList area = note(key).split(u',');
        return area.size() == 4 ? QRect(area[0].toInt(), area[1].toInt(), area[2].toInt(), area[3].toInt()) : QRect();
    }

    // Where the window lies on the screen, for a place on the screen in the window's picture.
    QPoint windowOrigin()
    {
        findWindow();
        QPoint origin;
        for (const QString& line :
            tool({ QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window }).split(u'\n')) {
            if (line.startsWith(QLatin1String("X=")))
                origin.setX(line.section(u'=', 1).toInt());
            else if (line.startsWith(QLatin1String("Y=")))
                origin.setY(line.section(u'=', 1).toInt());
        }
        return origin;
    }

    // Returns once `ms` have passed on `clock`: the moments a person looks at what stays on screen.
    static void waitUntilPassed(const QElapsedTimer& clock, qint64 ms)
    {
        bool passed = false;
        QTimer::singleShot(std::max<qint64>(0, ms - clock.elapsed()), [&] { passed = true; });
        ASSERT_TRUE(test::waitUntil([&] { return passed; }));
    }

    void pictureEverything(const QString& appearance, const QString& wikiSection)
    {
        for (const auto& [size, label] : { std::pair { QSize(1200, 800), QStringLiteral("default") },
                 std::pair { QSize(860, 520), QStringLiteral("smallest") } }) {
            ASSERT_NO_FATAL_FAILURE(resizeWindow(size));
            const QString suffix = label + u'-' + appearance;
            ASSERT_NO_FATAL_FAILURE(picture(QStringLiteral("end-to-end-rail-") + suffix, size));
            ASSERT_NO_FATAL_FAILURE(restOnTheMeters(QStringLiteral("end-to-end-rail-readout-") + suffix, size));
            ASSERT_NO_FATAL_FAILURE(openTheLauncher());
            ASSERT_TRUE(shows(QStringLiteral("launcher.") + wikiSection, [](const QString& at) { return at.contains(u','); }));
            ASSERT_NO_FATAL_FAILURE(picture(QStringLiteral("end-to-end-rail-launcher-") + suffix, size));
            ASSERT_NO_FATAL_FAILURE(closeTheLauncher());
        }
    }

    // The program over a rail with the web app of the "/links" page, whose
    // section its rail button shows, the page loaded.
    void openThePinnedApp()
    {
        skipEngineSetup();
        ASSERT_NO_FATAL_FAILURE(seedPinnedApp(linksID, QStringLiteral("Team Wiki"), pages.address(QStringLiteral("/links"))));
        ASSERT_NO_FATAL_FAILURE(startProgram());
        ASSERT_NO_FATAL_FAILURE(foldTheSidebar());
        ASSERT_TRUE(clickPlaceUntil(QStringLiteral("control.rail.") + linksSection,
            [&] { return note(QStringLiteral("section")) == linksSection; }))
            << contextLog().toStdString();
        ASSERT_TRUE(shows(QStringLiteral("pinnedApp"), [](const QString& value) { return value == "Team Wiki | Links"; }));
    }

    // A click on the link that fills the top of the "/links" page, under the
    // bar with the reload button: the page follows it, and the program lives on.
    void followTheLink()
    {
        ASSERT_TRUE(shows(QStringLiteral("control.pinnedReload"), [](const QString& at) { return at.contains(u','); }));
        const QString reload = note(QStringLiteral("control.pinnedReload"));
        const QString link
            = QStringLiteral("%1,%2").arg(reload.section(u',', 0, 0).toInt() - 300).arg(reload.section(u',', 1, 1).toInt() + 120);
        const auto followed = [&] { return note(QStringLiteral("pinnedApp")) == QLatin1String("Team Wiki | Docs"); };
        for (int attempt = 0; attempt < 4 && !followed() && !program->waitForFinished(0); ++attempt) {
            focusWindow();
            click(link);
            test::waitUntil([&] { return followed() || program->waitForFinished(0); }, 5000);
        }
        ASSERT_FALSE(program->waitForFinished(0))
            << "the program ended, " << (program->exitStatus()->signaled ? "by signal " : "with status ")
            << program->exitStatus()->code << ":\n" << programErrors().toStdString();
        ASSERT_TRUE(followed()) << programErrors().toStdString();
        EXPECT_EQ(pages.requestsFor(QStringLiteral("/docs")), 1);
    }

    void showWork()
    {
        ASSERT_TRUE(clickPlaceUntil(QStringLiteral("control.rail.work"),
            [&] { return note(QStringLiteral("section")) == QLatin1String("work"); }))
            << contextLog().toStdString();
    }

    // The part of the window's picture where a tooltip of a rail button shows,
    // right of the button and below the pointer resting on its centre: the
    // button's own hover is left out.
    static QImage underTheTooltip(const QImage& window, const QString& place)
    {
        const QPoint at(place.section(u',', 0, 0).toInt(), place.section(u',', 1, 1).toInt());
        return window.copy(QRect(at + QPoint(24, 8), QSize(200, 40)));
    }

    const QString linksID = QStringLiteral("5D2C7E1A-3B9F-4C6D-8E0A-7F1B2C3D4E5F");
    const QString linksSection = QStringLiteral("app:") + linksID;
    test::PageServer pages;
};

} // namespace

TEST_F(RailEndToEnd, ASiteAddedFromTheLauncherStaysOnTheRail)
{
    ASSERT_FALSE(startDesktopKeyring().isEmpty());
    skipEngineSetup();
    // The readout opens in its full form, as after a person chose it once.
    ASSERT_NO_FATAL_FAILURE(setDefault("statsExpanded", true));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(shows(QStringLiteral("stats.sidebar"), [](const QString& value) { return value.contains("CPU"); }));
    ASSERT_NO_FATAL_FAILURE(foldTheSidebar());
    ASSERT_NO_FATAL_FAILURE(seeTheMetersMove());
    ASSERT_NO_FATAL_FAILURE(restOnTheMeters());

    // "Add a site…" from the launcher under the brand mark.
    ASSERT_NO_FATAL_FAILURE(openTheLauncher());
    ASSERT_TRUE(shows(QStringLiteral("launcher.addSite"), [](const QString& at) { return at.contains(u','); }));
    ASSERT_NO_FATAL_FAILURE(
        clickOnScreenUntil(note(QStringLiteral("launcher.addSite")), QStringLiteral("addSiteSheet"), QStringLiteral("open")));
    // The name field has the keys.
    type(QStringLiteral("Team Wiki"));
    keys(QStringLiteral("Tab"));
    type(pages.address(QStringLiteral("/wiki")));
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(shows(QStringLiteral("section"), [](const QString& value) { return value.startsWith("app:"); }));
    const QString wikiSection = note(QStringLiteral("section"));
    ASSERT_TRUE(shows(QStringLiteral("pinnedApp"), [](const QString& value) { return value == "Team Wiki | Team Wiki"; }));
    ASSERT_TRUE(shows(QStringLiteral("control.rail.") + wikiSection, [](const QString& at) { return at.contains(u','); }));
    focusWindow();
    ASSERT_NO_FATAL_FAILURE(pictureEverything(QStringLiteral("light"), wikiSection));

    // After a restart, dark: the site is still on the rail and in the launcher.
    program->sendSignal(SIGKILL);
    ASSERT_TRUE(program->waitForFinished(20000));
    program.reset();
    ASSERT_NO_FATAL_FAILURE(setDefault("appAppearance", "dark"));
    ASSERT_NO_FATAL_FAILURE(setDefault("appSection", "work"));
    QFile::remove(home.filePath(QStringLiteral(".local/state/log/mirovanti/context.log")));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(foldTheSidebar());
    // The rail's tile opens the site.
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("control.rail.") + wikiSection,
        [&] { return note(QStringLiteral("section")) == wikiSection; }))
        << contextLog().toStdString();
    ASSERT_TRUE(shows(QStringLiteral("pinnedApp"), [](const QString& value) { return value == "Team Wiki | Team Wiki"; }));
    focusWindow();
    // Pictured over the site's page, as in the first run: on this display the popovers of a
    // window that draws without GL dump as black squares.
    ASSERT_NO_FATAL_FAILURE(pictureEverything(QStringLiteral("dark"), wikiSection));
}

// After a message in the app's side chat, the app is unpinned from Work with
// its launcher badge, then opened again from its tile, which pins it: its
// section shows the new page, and a click on a link of the page follows it.
TEST_F(RailEndToEnd, AnAppUnpinnedAndOpenedAgainFromTheLauncherFollowsALink)
{
    ASSERT_FALSE(startDesktopKeyring().isEmpty());
    skipEngineSetup();
    ASSERT_NO_FATAL_FAILURE(seedPinnedApp(linksID, QStringLiteral("Team Wiki"), pages.address(QStringLiteral("/links"))));
    ASSERT_NO_FATAL_FAILURE(setDefault("appSection", linksSection.toStdString()));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(shows(QStringLiteral("pinnedApp"), [](const QString& value) { return value == "Team Wiki | Links"; }));
    ASSERT_TRUE(typeIntoPlaceUntil(QStringLiteral("place.panelChat.pane"), QStringLiteral("What is on this page?"),
        [] { return true; }));
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(shows(QStringLiteral("panelChat pane"), [](const QString& value) {
        return value == QStringLiteral("What is on this page? | ") + QLatin1String(test::fakeReply);
    }));
    ASSERT_NO_FATAL_FAILURE(foldTheSidebar());
    ASSERT_NO_FATAL_FAILURE(showWork());

    ASSERT_NO_FATAL_FAILURE(openTheLauncher());
    const QString cell = QStringLiteral("launcher.") + linksSection;
    ASSERT_TRUE(shows(cell, [](const QString& at) { return at.contains(u','); }));
    // The pin badge sits in the cell's top right corner: 28 points right of its
    // centre and 25 up.
    const QString tile = note(cell);
    const QString badge = QStringLiteral("%1,%2").arg(tile.section(u',', 0, 0).toInt() + 28).arg(tile.section(u',', 1, 1).toInt() - 25);
    ASSERT_NO_FATAL_FAILURE(clickOnScreenUntil(badge, QStringLiteral("control.rail.") + linksSection, QStringLiteral("off")));
    ASSERT_EQ(note(QStringLiteral("section")), QStringLiteral("work"));

    ASSERT_NO_FATAL_FAILURE(clickOnScreenUntil(tile, QStringLiteral("section"), linksSection));
    ASSERT_TRUE(shows(QStringLiteral("pinnedApp"), [](const QString& value) { return value == "Team Wiki | Links"; }));
    ASSERT_TRUE(shows(QStringLiteral("control.rail.") + linksSection, [](const QString& at) { return at.contains(u','); }));

    ASSERT_NO_FATAL_FAILURE(followTheLink());
}

// With the desktop's accessibility on, the pinned app's page still follows a
// click on its link after the project settings were open, whose colour
// swatches read themselves to assistive technology: the click hands the
// focus to the page's own item, whose interface is then asked for. The page
// left the window meanwhile, as it does for everyone, and came back into a
// window made anew.
TEST_F(RailEndToEnd, WithAccessibilityOnAPageFollowsALinkAfterTheProjectSettingsWereOpen)
{
    ASSERT_NO_FATAL_FAILURE(turnAccessibilityOn());
    seedProject(QStringLiteral("shop"));
    ASSERT_NO_FATAL_FAILURE(openThePinnedApp());
    ASSERT_TRUE(shows(QStringLiteral("windowDrawing"), [](const QString& value) { return value == "gl"; }));
    ASSERT_NO_FATAL_FAILURE(showWork());
    ASSERT_TRUE(shows(QStringLiteral("windowDrawing"), [](const QString& value) { return value == "raster"; }));
    focusWindow();
    keys(QStringLiteral("ctrl+alt+comma"));
    ASSERT_TRUE(shows(QStringLiteral("projectSettingsGeneral"), [](const QString& value) { return !value.isEmpty(); }));
    keys(QStringLiteral("Escape"));
    ASSERT_TRUE(shows(QStringLiteral("projectSettings"), [](const QString& value) { return value == "none"; }));
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("control.rail.") + linksSection,
        [&] { return note(QStringLiteral("section")) == linksSection; }))
        << contextLog().toStdString();
    ASSERT_NO_FATAL_FAILURE(followTheLink());
}

// Once a web page has been shown and left the window, which then draws
// without GL again, the rail's tooltip shown and hidden leaves the pixels
// under it as they were: on a display without a compositor nothing else
// paints them again.
TEST_F(RailEndToEnd, ATooltipShownAndHiddenAfterAWebPageLeavesNothingBehind)
{
    ASSERT_FALSE(startDesktopKeyring().isEmpty());
    ASSERT_NO_FATAL_FAILURE(openThePinnedApp());
    ASSERT_TRUE(shows(QStringLiteral("windowDrawing"), [](const QString& value) { return value == "gl"; }));
    // The storage section takes the page's place, and the page leaves the window.
    ASSERT_NO_FATAL_FAILURE(openTheLauncher());
    ASSERT_TRUE(shows(QStringLiteral("launcher.storage"), [](const QString& at) { return at.contains(u','); }));
    ASSERT_NO_FATAL_FAILURE(
        clickOnScreenUntil(note(QStringLiteral("launcher.storage")), QStringLiteral("section"), QStringLiteral("storage")));
    ASSERT_TRUE(shows(QStringLiteral("windowDrawing"), [](const QString& value) { return value == "raster"; }));
    ASSERT_NO_FATAL_FAILURE(showWork());

    // The pointer away from every control; the tooltip is the Browser button's.
    const QString browser = note(QStringLiteral("control.rail.browser"));
    ASSERT_TRUE(browser.contains(u',')) << contextLog().toStdString();
    const auto moveAway = [&] { tool({ QStringLiteral("mousemove"), QStringLiteral("1900"), QStringLiteral("1060") }); };
    moveAway();
    QImage before;
    ASSERT_TRUE(test::waitUntil([&] {
        const QImage shown = underTheTooltip(screenOfWindow(), browser);
        const bool settled = !shown.isNull() && shown == before;
        before = shown;
        return settled;
    })) << "the window did not settle";
    rest(browser);
    ASSERT_TRUE(test::waitUntil([&] { return underTheTooltip(screenOfWindow(), browser) != before; }))
        << "no tooltip showed";
    moveAway();
    EXPECT_TRUE(test::waitUntil([&] { return underTheTooltip(screenOfWindow(), browser) == before; }))
        << "the tooltip stayed on screen";
}

// A pinned app's page stays drawn under the launcher, the application menu and the Claude Accounts
// window, with the desktop's accessibility on and off, after the page has left the window and come
// back: the page's green bar still shows where the pop-up does not cover it.
TEST_F(RailEndToEnd, APinnedPageStaysDrawnUnderThePopUps)
{
    for (const bool accessible : { false, true }) {
        SCOPED_TRACE(accessible ? "accessibility on" : "accessibility off");
        ASSERT_NO_FATAL_FAILURE(showTheWikiPinned(accessible));
        ASSERT_TRUE(shows(QStringLiteral("pinnedApp"), [](const QString& value) { return value == "Team Wiki | Team Wiki"; }));
        // The page leaves the window for Storage's section and the Browser section's page, and comes back.
        ASSERT_NO_FATAL_FAILURE(openTheLauncher());
        ASSERT_TRUE(shows(QStringLiteral("launcher.storage"), [](const QString& at) { return at.contains(u','); }));
        ASSERT_NO_FATAL_FAILURE(
            clickOnScreenUntil(note(QStringLiteral("launcher.storage")), QStringLiteral("section"), QStringLiteral("storage")));
        ASSERT_TRUE(clickPlaceUntil(QStringLiteral("control.rail.browser"),
            [&] { return note(QStringLiteral("section")) == QLatin1String("browser"); }))
            << contextLog().toStdString();
        ASSERT_TRUE(shows(QStringLiteral("browserPage"), [](const QString& page) { return page.contains(" | ") && !page.contains("| loading"); }));
        // The Browser section shows no rail: its key leads back to Work.
        for (int attempt = 0; attempt < 3 && note(QStringLiteral("section")) != QLatin1String("work"); ++attempt) {
            focusWindow();
            keys(QStringLiteral("ctrl+alt+shift+1"));
            test::waitUntil([&] { return note(QStringLiteral("section")) == QLatin1String("work"); }, 10000);
        }
        ASSERT_EQ(note(QStringLiteral("section")), QStringLiteral("work")) << contextLog().toStdString();
        ASSERT_TRUE(clickPlaceUntil(QStringLiteral("control.rail.") + linksSection,
            [&] { return note(QStringLiteral("section")) == linksSection; }))
            << contextLog().toStdString();
        // The page's bar, #2da44e, as many pixels of it as the window shows.
        const auto barPixels = [](const QImage& shown) {
            int count = 0;
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x)
                    count += shown.pixel(x, y) == qRgb(0x2d, 0xa4, 0x4e);
            return count;
        };
        QImage shown;
        ASSERT_TRUE(settles([&] { return screenOfWindow(); }, shown, [&](const QImage& picture) { return barPixels(picture) > 0; }));
        const int before = barPixels(shown);
        const QString suffix = accessible ? QStringLiteral("-accessible") : QString();
        // Each pop-up covers the page's left part at most.
        const auto stillDrawn = [&](const QString& name) {
            ASSERT_TRUE(settles([&] { return screenOfWindow(); }, shown));
            QDir().mkpath(QStringLiteral(MIROVANTI_BINARY_DIR "/pictures"));
            shown.save(QStringLiteral(MIROVANTI_BINARY_DIR "/pictures/end-to-end-pinned-page-under-") + name + suffix
                + QStringLiteral(".png"));
            EXPECT_GT(barPixels(shown), before / 3) << name.toStdString() << ": of " << before;
        };
        ASSERT_NO_FATAL_FAILURE(openTheLauncher());
        ASSERT_NO_FATAL_FAILURE(stillDrawn(QStringLiteral("the-launcher")));
        ASSERT_NO_FATAL_FAILURE(closeTheLauncher());
        // The application menu is the first of the menu bar, at the window's top left.
        focusWindow();
        click(QStringLiteral("30,10"));
        ASSERT_TRUE(shows(QStringLiteral("menu"), [](const QString& value) { return value == "Mirovanti"; }));
        ASSERT_NO_FATAL_FAILURE(stillDrawn(QStringLiteral("the-menu")));
        keys(QStringLiteral("Escape"));
        ASSERT_TRUE(shows(QStringLiteral("menu"), [](const QString& value) { return value == "none"; }));
        focusWindow();
        keys(QStringLiteral("ctrl+alt+shift+a"));
        ASSERT_TRUE(shows(QStringLiteral("accounts"), [](const QString& value) { return value.startsWith("Claude Accounts"); }));
        ASSERT_NO_FATAL_FAILURE(stillDrawn(QStringLiteral("the-accounts-window")));
    }
}

// What the display shows of a pinned page, the first one the window holds, with the launcher and then the
// application menu open over it, with the desktop's accessibility off and on: outside the pop-up every pixel
// of the page is as it was. A picture the program renders of its own widgets would show the page however
// the window reaches the screen; the display's own picture is what a person sees.
TEST_F(RailEndToEnd, APinnedPagesPixelsOutsideAPopUpStayOnTheDisplay)
{
    for (const bool accessible : { false, true }) {
        SCOPED_TRACE(accessible ? "accessibility on" : "accessibility off");
        ASSERT_NO_FATAL_FAILURE(showTheWikiPinned(accessible));
        ASSERT_TRUE(shows(QStringLiteral("pinnedApp.drawn"), [](const QString& value) { return value == "Team Wiki"; }));
        rest(QStringLiteral("2,2"));
        const QRect page = notedArea(QStringLiteral("area.pinnedPage"));
        ASSERT_FALSE(page.isEmpty()) << note(QStringLiteral("area.pinnedPage")).toStdString();
        QImage before;
        ASSERT_TRUE(settles([&] { return screenOfWindow(); }, before,
            [&](const QImage& shown) { return shown.pixel(page.center().x(), page.top() + 10) == qRgb(0x2d, 0xa4, 0x4e); }));
        // The window's place on the screen, for the pop-up's rectangle in the window's picture.
        const QPoint origin = windowOrigin();
        const QString suffix = accessible ? QStringLiteral("-accessible") : QString();
        // The pop-up notes its place just after it notes that it is open.
        const auto unchangedOutside = [&](const QString& name, const char* area) {
            ASSERT_TRUE(shows(QLatin1String(area), [](const QString& at) { return at.count(u',') == 3; }));
            const QRect popUp = notedArea(QLatin1String(area)).translated(-origin);
            QImage shown;
            ASSERT_TRUE(settles([&] { return screenOfWindow(); }, shown));
            QDir().mkpath(QStringLiteral(MIROVANTI_BINARY_DIR "/pictures"));
            shown.save(QStringLiteral(MIROVANTI_BINARY_DIR "/pictures/end-to-end-pinned-page-display-under-") + name
                + suffix + QStringLiteral(".png"));
            int changed = 0;
            int compared = 0;
            for (int y = page.top(); y <= page.bottom(); ++y)
                for (int x = page.left(); x <= page.right(); ++x) {
                    if (popUp.contains(x, y))
                        continue;
                    ++compared;
                    changed += shown.pixel(x, y) != before.pixel(x, y);
                }
            EXPECT_GT(compared, page.width() * page.height() / 2) << name.toStdString() << " covers most of the page";
            EXPECT_EQ(changed, 0) << name.toStdString() << ": of " << compared << " pixels of the page outside it";
        };
        ASSERT_NO_FATAL_FAILURE(openTheLauncher());
        QElapsedTimer open;
        open.start();
        ASSERT_NO_FATAL_FAILURE(unchangedOutside(QStringLiteral("the-launcher"), "area.launcher"));
        // And while it stays open: a page was seen to turn white a second after the launcher opened.
        for (const int at : { 500, 2000 }) {
            SCOPED_TRACE(at);
            ASSERT_NO_FATAL_FAILURE(waitUntilPassed(open, at));
            ASSERT_EQ(note(QStringLiteral("launcher")), QStringLiteral("open"));
            ASSERT_NO_FATAL_FAILURE(
                unchangedOutside(QStringLiteral("the-launcher-after-%1ms").arg(at), "area.launcher"));
        }
        ASSERT_NO_FATAL_FAILURE(closeTheLauncher());
        // The application menu is the first of the menu bar, at the window's top left.
        focusWindow();
        click(QStringLiteral("30,10"));
        ASSERT_TRUE(shows(QStringLiteral("menu"), [](const QString& value) { return value == "Mirovanti"; }));
        ASSERT_NO_FATAL_FAILURE(unchangedOutside(QStringLiteral("the-menu"), "area.menu"));
        keys(QStringLiteral("Escape"));
        ASSERT_TRUE(shows(QStringLiteral("menu"), [](const QString& value) { return value == "none"; }));
    }
}

// The launcher open over a pinned page as a person leaves it open: the pointer rests on its tiles in turn,
// and their tooltips show and go, the Browser tile's partly over the page. At 0.5, 1.2, 2.2 and 5 s after the
// launcher opened, with the desktop's accessibility off and on, every pixel of the page outside the pop-up
// and the tooltip under the pointer is as it was on the display.
TEST_F(RailEndToEnd, APinnedPageStaysOnTheDisplayWhileThePointerRestsOnTheLaunchersTiles)
{
    for (const bool accessible : { false, true }) {
        SCOPED_TRACE(accessible ? "accessibility on" : "accessibility off");
        ASSERT_NO_FATAL_FAILURE(showTheWikiPinned(accessible));
        ASSERT_TRUE(
            shows(QStringLiteral("pinnedApp.drawn"), [](const QString& value) { return value == "Team Wiki"; }));
        rest(QStringLiteral("2,2"));
        const QRect page = notedArea(QStringLiteral("area.pinnedPage"));
        ASSERT_FALSE(page.isEmpty()) << note(QStringLiteral("area.pinnedPage")).toStdString();
        QImage before;
        ASSERT_TRUE(settles([&] { return screenOfWindow(); }, before,
            [&](const QImage& shown) {
                return shown.pixel(page.center().x(), page.top() + 10) == qRgb(0x2d, 0xa4, 0x4e);
            }));
        const QPoint origin = windowOrigin();
        ASSERT_NO_FATAL_FAILURE(openTheLauncher());
        QElapsedTimer open;
        open.start();
        ASSERT_TRUE(shows(QStringLiteral("area.launcher"), [](const QString& at) { return at.count(u',') == 3; }));
        const QRect popUp = notedArea(QStringLiteral("area.launcher")).translated(-origin);
        // A tile's place on the screen, and where its tooltip shows in the window's picture: below the pointer.
        const auto tile = [&](const QString& section) {
            const QString at = note(QStringLiteral("launcher.") + section);
            return QPoint(at.section(u',', 0, 0).toInt(), at.section(u',', 1, 1).toInt());
        };
        const auto tooltipOf
            = [&](const QPoint& pointer) { return QRect(pointer - origin - QPoint(40, 0), QSize(400, 80)); };
        // The page's pixels outside the pop-up and `left` that differ from before, and how many were compared.
        const auto changedOutside = [&](const QImage& shown, const QRect& left, int& compared) {
            int changed = 0;
            compared = 0;
            for (int y = page.top(); y <= page.bottom(); ++y)
                for (int x = page.left(); x <= page.right(); ++x) {
                    if (popUp.contains(x, y) || left.contains(x, y))
                        continue;
                    ++compared;
                    changed += shown.pixel(x, y) != before.pixel(x, y);
                }
            return changed;
        };
        const QString suffix = accessible ? QStringLiteral("-accessible") : QString();
        const auto unchangedAt = [&](qint64 at, const QRect& tooltip) {
            SCOPED_TRACE(at);
            ASSERT_NO_FATAL_FAILURE(waitUntilPassed(open, at));
            ASSERT_EQ(note(QStringLiteral("launcher")), QStringLiteral("open"));
            QImage shown;
            ASSERT_TRUE(settles([&] { return screenOfWindow(); }, shown));
            QDir().mkpath(QStringLiteral(MIROVANTI_BINARY_DIR "/pictures"));
            shown.save(QStringLiteral(
                MIROVANTI_BINARY_DIR "/pictures/end-to-end-pinned-page-under-the-launchers-tiles-%1ms%2.png")
                           .arg(at)
                           .arg(suffix));
            int compared = 0;
            const int changed = changedOutside(shown, tooltip, compared);
            EXPECT_GT(compared, page.width() * page.height() / 2);
            EXPECT_EQ(changed, 0) << "of " << compared << " pixels of the page outside the pop-up and the tooltip";
        };
        // The pointer still on the brand mark.
        ASSERT_NO_FATAL_FAILURE(unchangedAt(500, QRect()));
        // On the Browser tile: its tooltip reaches over the page.
        const QPoint browser = tile(QStringLiteral("browser"));
        tool({ QStringLiteral("mousemove"), QString::number(browser.x()), QString::number(browser.y()) });
        ASSERT_TRUE(test::waitUntil([&] {
            int compared = 0;
            return changedOutside(screenOfWindow(), QRect(), compared) > 0;
        })) << "the Browser tile's tooltip never showed over the page";
        ASSERT_NO_FATAL_FAILURE(unchangedAt(1200, tooltipOf(browser)));
        for (const auto& [at, section] :
            { std::pair { 2200, QStringLiteral("storage") }, std::pair { 5000, linksSection } }) {
            const QPoint pointer = tile(section);
            tool({ QStringLiteral("mousemove"), QString::number(pointer.x()), QString::number(pointer.y()) });
            ASSERT_NO_FATAL_FAILURE(unchangedAt(at, tooltipOf(pointer)));
        }
        ASSERT_NO_FATAL_FAILURE(closeTheLauncher());
    }
}

// A page that draws on keeps reaching the display under the launcher: at 0.5, 1.2, 2.2 and 5 s after the
// launcher opened, with the desktop's accessibility off and on, the page's bar is whole outside the pop-up
// and the counter the page redraws ten times a second, beside the pop-up, goes on changing.
TEST_F(RailEndToEnd, APinnedPageThatDrawsOnKeepsReachingTheDisplayUnderTheLauncher)
{
    pages.pages.insert(QStringLiteral("/ticking"),
        "<title>Team Wiki</title><body style='font: 15px sans-serif; margin: 0; color: #222'>"
        "<div style='background: #2da44e; color: white; padding: 14px 24px; font-size: 18px'>Team Wiki</div>"
        "<div id=count style='position: fixed; top: 70px; right: 40px; font-size: 48px'>0</div>"
        "<script>let ticks = 0; setInterval(() => { count.textContent = ++ticks; }, 100);</script></body>");
    for (const bool accessible : { false, true }) {
        SCOPED_TRACE(accessible ? "accessibility on" : "accessibility off");
        ASSERT_NO_FATAL_FAILURE(showTheWikiPinned(accessible, QStringLiteral("/ticking")));
        ASSERT_TRUE(
            shows(QStringLiteral("pinnedApp.drawn"), [](const QString& value) { return value == "Team Wiki"; }));
        rest(QStringLiteral("2,2"));
        const QRect page = notedArea(QStringLiteral("area.pinnedPage"));
        ASSERT_FALSE(page.isEmpty()) << note(QStringLiteral("area.pinnedPage")).toStdString();
        // The counter's corner of the page, whatever the page's zoom.
        const QRect counter(page.right() - 400, page.top() + 30, 400, 150);
        const int bar = page.top() + 10;
        ASSERT_TRUE(
            test::waitUntil([&] { return screenOfWindow().pixel(page.center().x(), bar) == qRgb(0x2d, 0xa4, 0x4e); }));
        const QPoint origin = windowOrigin();
        ASSERT_NO_FATAL_FAILURE(openTheLauncher());
        QElapsedTimer open;
        open.start();
        ASSERT_TRUE(shows(QStringLiteral("area.launcher"), [](const QString& at) { return at.count(u',') == 3; }));
        const QRect popUp = notedArea(QStringLiteral("area.launcher")).translated(-origin);
        ASSERT_FALSE(popUp.intersects(counter)) << "the pop-up covers the counter";
        // The bar's row outside the pop-up, clear of its rounded corners: all of it the bar's green.
        const auto barWhole = [&](const QImage& shown) {
            for (int x = page.left() + 12; x < page.right() - 12; ++x)
                if (!popUp.contains(x, bar) && shown.pixel(x, bar) != qRgb(0x2d, 0xa4, 0x4e))
                    return false;
            return true;
        };
        QImage last = screenOfWindow().copy(counter);
        for (const int at : { 500, 1200, 2200, 5000 }) {
            SCOPED_TRACE(at);
            ASSERT_NO_FATAL_FAILURE(waitUntilPassed(open, at));
            ASSERT_EQ(note(QStringLiteral("launcher")), QStringLiteral("open"));
            QImage shown = screenOfWindow();
            QDir().mkpath(QStringLiteral(MIROVANTI_BINARY_DIR "/pictures"));
            shown.save(
                QStringLiteral(MIROVANTI_BINARY_DIR "/pictures/end-to-end-drawing-page-under-the-launcher-%1ms%2.png")
                    .arg(at)
                    .arg(accessible ? QStringLiteral("-accessible") : QString()));
            EXPECT_TRUE(barWhole(shown));
            EXPECT_TRUE(test::waitUntil([&] {
                shown = screenOfWindow();
                return shown.copy(counter) != last;
            })) << "the page's counter stopped on the display";
            last = shown.copy(counter);
        }
        ASSERT_NO_FATAL_FAILURE(closeTheLauncher());
    }
}
