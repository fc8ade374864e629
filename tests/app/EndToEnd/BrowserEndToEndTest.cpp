// A project's browser in the built program, reached as a person reaches it: Show Browser
// (Ctrl+Shift+B) opens the project's page, a new tab (Ctrl+T) takes a typed address after
// Open Location (Ctrl+L), and a click on the first chip goes back to it. Pictured wide and
// narrow, in the light appearance and, after a restart that brings the browser back, the dark one.

#include "tests/app/EndToEnd/EndToEndFixture.h"
#include "tests/app/Web/PageServer.h"

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

class BrowserEndToEnd : public test::EndToEndFixture {
protected:
    void SetUp() override
    {
        EndToEndFixture::SetUp();
        if (IsSkipped())
            return;
        pages.pages.insert(QStringLiteral("/home"),
                           "<title>Shop home</title><body style='font: 16px sans-serif; margin: 40px; color: #222'>"
                           "<h1>Shop home</h1><p>The storefront as the project serves it.</p>"
                           "<div style='height: 140px; background: #d8e6f8; border-radius: 12px'></div></body>");
        pages.pages.insert(QStringLiteral("/docs"),
                           "<title>Release notes</title><body style='font: 16px sans-serif; margin: 40px'>"
                           "<h1>Release notes</h1><p>Version 2.4 adds project browsers.</p></body>");
        ASSERT_TRUE(pages.listen());
    }

    // The project "shop", selected, whose browser starts at the page server's home page (or the one given).
    void seedShop(const QString& start = QStringLiteral("/home"), std::vector<SessionSpec> sessions = {},
                  ProjectViewMode mode = ProjectViewMode::agent)
    {
        Project project;
        project.name = QStringLiteral("shop");
        project.path = home.filePath(QStringLiteral("Developer/shop"));
        project.browserAddress = pages.address(start);
        project.sessions = std::move(sessions);
        project.viewMode = mode;
        QDir().mkpath(project.path);
        QDir().mkpath(home.filePath(QStringLiteral(".local/share/Mirovanti")));
        ProjectStore store(home.filePath(QStringLiteral(".local/share/Mirovanti/projects.json")));
        store.setProjects({ project });
        store.setSelectedProjectID(project.id);
        store.save();
    }

    ::testing::AssertionResult shows(const QString& key, const QString& value)
    {
        if (test::waitUntil([&] { return note(key) == value; }, 30000))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << key.toStdString() << " is \"" << note(key).toStdString()
                                             << "\", not \"" << value.toStdString() << "\"; notes:\n"
                                             << contextLog().toStdString();
    }

    // Whether a picture shows the window drawn whole at its size and the page drawn at the pane's zoom:
    // the page's pale blue block has the same white margin on either side.
    static bool settled(const QImage& picture)
    {
        if (picture.isNull() || picture.pixel(picture.width() - 4, picture.height() - 4) == qRgb(0, 0, 0))
            return false;
        const auto blue = [&](int x, int y) {
            const QRgb pixel = picture.pixel(x, y);
            return qAbs(qRed(pixel) - 0xd8) < 8 && qAbs(qGreen(pixel) - 0xe6) < 8 && qAbs(qBlue(pixel) - 0xf8) < 8;
        };
        const auto white = [&](int x, int y) { return picture.pixel(x, y) == qRgb(255, 255, 255); };
        for (int y = 0; y < picture.height(); y += 2) {
            int start = 0;
            while (start < picture.width() && !blue(start, y))
                ++start;
            int end = start;
            while (end < picture.width() && blue(end, y))
                ++end;
            if (end - start < 100)
                continue;
            // The page's white from its first to its last pixel on that row.
            int left = 0;
            while (left < start && !white(left, y))
                ++left;
            int right = picture.width() - 1;
            while (right >= end && !white(right, y))
                --right;
            return start - left > 4 && qAbs((start - left) - (right + 1 - end)) <= 4;
        }
        return false;
    }

    test::PageServer pages;
};

} // namespace

TEST_F(BrowserEndToEnd, ShowBrowserOpensTheProjectsPageAndATypedAddressOpensInANewTab)
{
    seedShop();
    skipEngineSetup();
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(shows(QStringLiteral("project"), QStringLiteral("shop")));
    focusWindow();
    keys(QStringLiteral("ctrl+shift+b"));
    const QString homePage = QStringLiteral("Shop home | ") + pages.address(QStringLiteral("/home"));
    ASSERT_TRUE(shows(QStringLiteral("browserPage"), homePage));
    ASSERT_TRUE(shows(QStringLiteral("browserTabs"), QStringLiteral("[Shop home]")));
    // The first web page shown made the window anew: the keyboard goes to the new one.
    focusWindow();

    // A new tab is selected at once; Open Location puts the keyboard in its address.
    keys(QStringLiteral("ctrl+t"));
    ASSERT_TRUE(test::waitUntil(
        [&] { return note(QStringLiteral("browserTabs")).startsWith(QStringLiteral("Shop home [")); }, 30000))
        << contextLog().toStdString();
    keys(QStringLiteral("ctrl+l"));
    ASSERT_TRUE(test::waitUntil(
        [&] { return note(QStringLiteral("browserPage")).endsWith(QStringLiteral(" | editing")); }, 30000))
        << contextLog().toStdString();
    type(pages.typed(QStringLiteral("/docs")));
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(
        shows(QStringLiteral("browserPage"), QStringLiteral("Release notes | ") + pages.address(QStringLiteral("/docs"))));
    ASSERT_TRUE(shows(QStringLiteral("browserTabs"), QStringLiteral("Shop home [Release notes]")));
    EXPECT_TRUE(test::waitUntil(
        [&] { return storedProjects().contains(pages.address(QStringLiteral("/docs")).toUtf8()); }, 20000))
        << "the store keeps the tab's new address";

    // Back to the first tab by its chip.
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.browserTab.Shop home"), [&] {
        return note(QStringLiteral("browserTabs")) == QLatin1String("[Shop home] Release notes");
    })) << contextLog().toStdString();
    ASSERT_TRUE(shows(QStringLiteral("browserPage"), homePage));
    ASSERT_NO_FATAL_FAILURE(saveSettledWindowPicture(QStringLiteral("end-to-end-project-browser-wide-light"), QSize(1500, 940), settled));
    ASSERT_NO_FATAL_FAILURE(saveSettledWindowPicture(QStringLiteral("end-to-end-project-browser-narrow-light"), QSize(880, 640), settled));

    // After a restart the project opens in its browser again, with both tabs.
    program->sendSignal(SIGKILL);
    ASSERT_TRUE(program->waitForFinished(20000));
    program.reset();
    ASSERT_NO_FATAL_FAILURE(setDefault("appAppearance", "dark"));
    QFile::remove(home.filePath(QStringLiteral(".local/state/log/mirovanti/context.log")));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(shows(QStringLiteral("browserPage"), homePage));
    // The tab not shown has no page yet: its chip names its host.
    ASSERT_TRUE(shows(QStringLiteral("browserTabs"), QStringLiteral("[Shop home] 127.0.0.1")));
    // The first web page shown made the window anew: the keyboard goes to the new one.
    focusWindow();
    ASSERT_NO_FATAL_FAILURE(saveSettledWindowPicture(QStringLiteral("end-to-end-project-browser-wide-dark"), QSize(1500, 940), settled));
    ASSERT_NO_FATAL_FAILURE(saveSettledWindowPicture(QStringLiteral("end-to-end-project-browser-narrow-dark"), QSize(880, 640), settled));
}

// A page's new window (a link with a target, window.open) opens a tab of the same browser, selected; the
// program and its terminals carry on.
TEST_F(BrowserEndToEnd, APagesNewWindowsOpenAsSelectedTabsOfTheProjectsBrowser)
{
    // Each page is one link or button over the whole page, so a click anywhere in it follows it.
    pages.pages.insert(QStringLiteral("/links"),
                       "<title>Links</title><body style='margin: 0'><a href='/opener' target='_blank' "
                       "style='position: fixed; inset: 0; background: #d8e6f8'>Opener</a></body>");
    pages.pages.insert(QStringLiteral("/opener"),
                       "<title>Opener</title><body style='margin: 0'><div onclick=\"window.open('/notes')\" "
                       "style='position: fixed; inset: 0; background: #f8e6d8'>Open notes</div></body>");
    pages.pages.insert(QStringLiteral("/notes"), "<title>Notes</title><body><h1>Notes</h1></body>");
    SessionSpec shell;
    shell.id = QUuid::createUuid();
    shell.title = QStringLiteral("shell");
    shell.kind = SessionSpec::Kind::shell();
    seedShop(QStringLiteral("/links"), { shell }, ProjectViewMode::terminals);
    skipEngineSetup();
    ASSERT_NO_FATAL_FAILURE(startProgram(QStringLiteral("/bin/bash")));
    const auto terminalShows = [&](const QString& line) {
        return test::waitUntil([&] { return note(QStringLiteral("terminal")).split(u'\n').contains(line); }, 30000);
    };
    focusWindow();
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("terminal")).contains(u'#')
                                             || note(QStringLiteral("terminal")).contains(u'$'); }, 30000))
        << contextLog().toStdString();
    type(QStringLiteral("echo fi''rst"));
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(terminalShows(QStringLiteral("first"))) << note(QStringLiteral("terminal")).toStdString();

    // To the conversation, so the browser's keys reach the window, then the browser.
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.workTab.Agent"),
                                [&] { return storedProjects().contains(R"("viewMode": "agent")"); }))
        << contextLog().toStdString();
    keys(QStringLiteral("ctrl+shift+b"));
    ASSERT_TRUE(shows(QStringLiteral("browserPage"), QStringLiteral("Links | ") + pages.address(QStringLiteral("/links"))));
    focusWindow();

    // Below the first chip is the page; it waits for the chip to be placed.
    const auto clickPage = [&](const QString& chip, const QString& tabsAfter) {
        return test::waitUntil(
            [&] {
                const QString place = note(QStringLiteral("place.browserTab.") + chip);
                if (!place.contains(u','))
                    return false;
                if (note(QStringLiteral("browserTabs")) != tabsAfter)
                    click(QStringLiteral("%1,%2").arg(place.section(u',', 0, 0).toInt())
                              .arg(place.section(u',', 1, 1).toInt() + 200));
                return test::waitUntil([&] { return note(QStringLiteral("browserTabs")) == tabsAfter; }, 3000);
            },
            30000);
    };
    ASSERT_TRUE(clickPage(QStringLiteral("Links"), QStringLiteral("Links [Opener]")))
        << contextLog().toStdString() << programErrors().toStdString();
    ASSERT_TRUE(shows(QStringLiteral("browserPage"), QStringLiteral("Opener | ") + pages.address(QStringLiteral("/opener"))));
    ASSERT_TRUE(clickPage(QStringLiteral("Links"), QStringLiteral("Links Opener [Notes]")))
        << contextLog().toStdString() << programErrors().toStdString();
    ASSERT_TRUE(shows(QStringLiteral("browserPage"), QStringLiteral("Notes | ") + pages.address(QStringLiteral("/notes"))));
    EXPECT_TRUE(test::waitUntil(
        [&] { return storedProjects().contains(pages.address(QStringLiteral("/notes")).toUtf8()); }, 20000))
        << "the store keeps the new tab";

    // The program runs on, and so does its shell.
    ASSERT_FALSE(program->waitForFinished(0)) << programErrors().toStdString();
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.workTab.Terminal"),
                                [&] { return storedProjects().contains(R"("viewMode": "terminals")"); }))
        << contextLog().toStdString();
    type(QStringLiteral("echo sec''ond"));
    keys(QStringLiteral("Return"));
    EXPECT_TRUE(terminalShows(QStringLiteral("second"))) << note(QStringLiteral("terminal")).toStdString();
    EXPECT_TRUE(terminalShows(QStringLiteral("first"))) << "the shell is the one from before the pages opened";
}

// The phone's page is ended with the program: a quit after it showed one ends cleanly.
TEST_F(BrowserEndToEnd, AQuitAfterThePhoneShowedAPageEndsCleanly)
{
    pages.pages.insert(QStringLiteral("/phone"), "<title>Phone</title><body><h1>On the phone</h1></body>");
    seedShop();
    skipEngineSetup();
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(shows(QStringLiteral("project"), QStringLiteral("shop")));
    ASSERT_TRUE(widenForTheLeftColumn(QStringLiteral("Editor")));
    focusWindow();
    keys(QStringLiteral("ctrl+alt+p"));
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("phonePanel")).startsWith(u"iPhone"); }, 30000))
        << contextLog().toStdString();
    // The address typed into the phone's field, and Return.
    const QString address = pages.address(QStringLiteral("/phone"));
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const QString place = clickPlace(QStringLiteral("phoneAddress"));
            if (place.isEmpty())
                return false;
            keys(QStringLiteral("ctrl+a"));
            type(address);
            keys(QStringLiteral("Return"));
            return test::waitUntil([&] { return note(QStringLiteral("phonePage")) == address; }, 5000);
        },
        30000))
        << contextLog().toStdString() << programErrors().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return pages.requestsFor(QStringLiteral("/phone")) > 0; }, 30000))
        << "the phone never asked for its page";

    // The first web page shown made the window anew: the keyboard goes to the new one.
    focusWindow();
    keys(QStringLiteral("ctrl+q"));
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("alert")) == QLatin1String("Quit Mirovanti?"); }, 20000))
        << "the quit alert did not appear";
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(program->waitForFinished(30000)) << "the program did not quit";
    EXPECT_FALSE(program->exitStatus()->signaled) << programErrors().toStdString();
    EXPECT_EQ(program->exitStatus()->code, 0) << programErrors().toStdString();
}
