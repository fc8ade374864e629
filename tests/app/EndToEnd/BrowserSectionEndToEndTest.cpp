// The browser's three places in the built program, reached as a person reaches them: the
// project's browser column beside the editor (Ctrl+Alt+B) closed by its own button, the
// rail's Browser with the browser agent's chat beside the app-wide browser, and the
// settings' Browser pane. Pictured wide and narrow, light and, after a restart, dark.
// The browser agent's chat column answers a message sent there.

#include "tests/app/EndToEnd/EndToEndFixture.h"
#include "tests/app/Web/PageServer.h"

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

class BrowserSectionEndToEnd : public test::EndToEndFixture {
protected:
    void SetUp() override
    {
        EndToEndFixture::SetUp();
        if (IsSkipped())
            return;
        pages.pages.insert(QStringLiteral("/home"),
                           "<title>Shop home</title><body style='font: 16px sans-serif; margin: 40px'>"
                           "<h1>Shop home</h1><p>The storefront as the project serves it.</p></body>");
        ASSERT_TRUE(pages.listen());
    }

    // The project "shop" in the editor, whose browser starts at the page server's home page.
    void seedShop()
    {
        Project project;
        project.name = QStringLiteral("shop");
        project.path = home.filePath(QStringLiteral("Developer/shop"));
        project.browserAddress = pages.address(QStringLiteral("/home"));
        project.viewMode = ProjectViewMode::editor;
        QDir().mkpath(project.path);
        QDir().mkpath(home.filePath(QStringLiteral(".local/share/Mirovanti")));
        ProjectStore store(home.filePath(QStringLiteral(".local/share/Mirovanti/projects.json")));
        store.setProjects({ project });
        store.setSelectedProjectID(project.id);
        store.save();
    }

    ::testing::AssertionResult shows(const QString& key, const std::function<bool(const QString&)>& holds)
    {
        if (test::waitUntil([&] { return holds(note(key)); }, 30000))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << key.toStdString() << " is \"" << note(key).toStdString()
                                             << "\"; notes:\n" << contextLog().toStdString();
    }
    ::testing::AssertionResult shows(const QString& key, const QString& value)
    {
        return shows(key, [&](const QString& shown) { return shown == value; });
    }

    // The window drawn whole: its own surface in its far corner.
    static bool drawnToTheCorner(const QImage& picture)
    {
        return picture.pixel(picture.width() - 3, picture.height() - 3) != qRgb(0, 0, 0);
    }

    void walkThrough(const QString& appearance)
    {
        ASSERT_TRUE(shows(QStringLiteral("project"), QStringLiteral("shop")));
        focusWindow();

        // Show Browser Column beside the editor, then its own close button.
        keys(QStringLiteral("ctrl+alt+b"));
        ASSERT_TRUE(shows(QStringLiteral("browserTabs"), QStringLiteral("[Shop home]")));
        // The first web page made the window anew: the keyboard goes to the new one.
        focusWindow();
        ASSERT_TRUE(shows(QStringLiteral("browserPage"),
                          QStringLiteral("Shop home | ") + pages.address(QStringLiteral("/home"))));
        ASSERT_NO_FATAL_FAILURE(saveSettledWindowPicture(QStringLiteral("end-to-end-browser-column-wide-") + appearance, QSize(1500, 940), drawnToTheCorner));
        ASSERT_NO_FATAL_FAILURE(saveSettledWindowPicture(QStringLiteral("end-to-end-browser-column-narrow-") + appearance, QSize(960, 680), drawnToTheCorner));
        ASSERT_TRUE(clickPlaceUntil(QStringLiteral("control.browserColumnClose"), [&] {
            return !note(QStringLiteral("control.browserColumnClose")).contains(u',');
        })) << contextLog().toStdString();

        // The rail's Browser, once the sidebar is hidden.
        ASSERT_TRUE(clickPlaceUntil(QStringLiteral("control.hideSidebar"), [&] {
            return note(QStringLiteral("control.rail.browser")).contains(u',');
        })) << contextLog().toStdString();
        ASSERT_TRUE(clickPlaceUntil(QStringLiteral("control.rail.browser"), [&] {
            return note(QStringLiteral("section")) == QLatin1String("browser");
        })) << contextLog().toStdString();
        ASSERT_TRUE(shows(QStringLiteral("browserAgentChat"), QStringLiteral("shown")));
        // The agent header's title opens the session picker; Escape closes it.
        ASSERT_TRUE(shows(QStringLiteral("browserAgentHeader"),
                          [](const QString& header) { return header.endsWith(QStringLiteral(" · 1")); }));
        ASSERT_TRUE(clickPlaceUntil(QStringLiteral("control.browserAgentTitle"), [&] {
            return note(QStringLiteral("browserAgentPicker")) == QLatin1String("open");
        })) << contextLog().toStdString();
        keys(QStringLiteral("Escape"));
        ASSERT_TRUE(shows(QStringLiteral("browserAgentPicker"), QStringLiteral("closed")));
        // The app-wide browser beside it, with tabs of its own: the first opens the search engine's home.
        ASSERT_TRUE(shows(QStringLiteral("browserPage"), [](const QString& page) {
            return page.section(QStringLiteral(" | "), 1, 1) == QLatin1String("https://www.google.com/");
        }));
        ASSERT_TRUE(shows(QStringLiteral("browserTabs"), [](const QString& tabs) {
            return tabs.startsWith(u'[') && !tabs.contains(QLatin1String("Shop home"));
        }));
        ASSERT_NO_FATAL_FAILURE(saveSettledWindowPicture(QStringLiteral("end-to-end-browser-section-wide-") + appearance, QSize(1500, 940), drawnToTheCorner));
        ASSERT_NO_FATAL_FAILURE(saveSettledWindowPicture(QStringLiteral("end-to-end-browser-section-narrow-") + appearance, QSize(960, 680), drawnToTheCorner));

        // Settings, then the sidebar's Browser row.
        keys(QStringLiteral("ctrl+comma"));
        ASSERT_TRUE(shows(QStringLiteral("settingsPane"), QStringLiteral("Appearance")));
        ASSERT_TRUE(shows(QStringLiteral("settingsRow.browser"), [](const QString& row) { return row.contains(u','); }));
        ASSERT_TRUE(clickPlaceUntil(QStringLiteral("settingsRow.browser"),
                                    [&] { return note(QStringLiteral("settingsPane")) == QLatin1String("Browser"); }))
            << contextLog().toStdString();
        ASSERT_TRUE(shows(QStringLiteral("browserSearchEngine"), QStringLiteral("Google")));
        saveWindowPicture(QStringLiteral("end-to-end-browser-settings-") + appearance);
    }

    // With the sidebar open, the Apps menu's key for the browser (the one the
    // launcher's tooltip names) opens the section, whose agent chat column
    // stands beside the app-wide browser.
    void browserByItsKey()
    {
        ASSERT_TRUE(shows(QStringLiteral("project"), QStringLiteral("shop")));
        ASSERT_TRUE(shows(QStringLiteral("sidebarColumn"), QStringLiteral("projects")));
        focusWindow();
        keys(QStringLiteral("ctrl+alt+shift+2"));
        ASSERT_TRUE(shows(QStringLiteral("section"), QStringLiteral("browser")));
        ASSERT_TRUE(shows(QStringLiteral("browserAgentChat"), QStringLiteral("shown")));
    }

    // A message typed into the browser agent's chat column, answered there by the fake engine.
    void askTheBrowserAgent(const QString& text)
    {
        ASSERT_TRUE(shows(QStringLiteral("browserAgentChat"), QStringLiteral("shown")));
        ASSERT_TRUE(typeIntoPlaceUntil(QStringLiteral("place.browserAgentChat.composer"), text, [] { return true; }))
            << contextLog().toStdString();
        keys(QStringLiteral("Return"));
        ASSERT_TRUE(shows(QStringLiteral("transcriptShown"), [&](const QString& shown) {
            return shown.contains(text) && shown.contains(QLatin1String(test::fakeReply));
        }));
    }

    test::PageServer pages;
};

} // namespace

TEST_F(BrowserSectionEndToEnd, WithTheSidebarOpenTheBrowserSectionsKeyOpensItWithItsAgentChat)
{
    seedShop();
    skipEngineSetup();
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(browserByItsKey());
}

// The browser section's own chat column is where its agent is talked to: a
// message sent there is answered there. Pictured light and, after a restart, dark.
TEST_F(BrowserSectionEndToEnd, TheBrowserAgentsChatColumnAnswersAMessage)
{
    seedShop();
    skipEngineSetup();
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(browserByItsKey());
    ASSERT_NO_FATAL_FAILURE(askTheBrowserAgent(QStringLiteral("Which tabs are open?")));
    ASSERT_NO_FATAL_FAILURE(saveSettledWindowPicture(QStringLiteral("end-to-end-browser-agent-chat-light"), QSize(1500, 940), drawnToTheCorner));

    program->sendSignal(SIGKILL);
    ASSERT_TRUE(program->waitForFinished(20000));
    program.reset();
    ASSERT_NO_FATAL_FAILURE(setDefault("appAppearance", "dark"));
    ASSERT_NO_FATAL_FAILURE(setDefault("appSection", "browser"));
    QFile::remove(home.filePath(QStringLiteral(".local/state/log/mirovanti/context.log")));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(shows(QStringLiteral("section"), QStringLiteral("browser")));
    focusWindow();
    ASSERT_NO_FATAL_FAILURE(askTheBrowserAgent(QStringLiteral("And the first one?")));
    ASSERT_NO_FATAL_FAILURE(saveSettledWindowPicture(QStringLiteral("end-to-end-browser-agent-chat-dark"), QSize(1500, 940), drawnToTheCorner));
}

namespace {

// The processes that run in the home folder of `home`: the program and all it started.
QList<int> processesOfHome(const QString& home)
{
    const QByteArray mark = "HOME=" + QFile::encodeName(home);
    QList<int> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const int pid = entry.toInt(&number);
        if (!number || pid == int(getpid()))
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(mark))
            found << pid;
    }
    return found;
}

} // namespace

// A display that goes away (a logout, a forwarded display that drops) ends the program as its quit
// does: it exits, not by a crash, and leaves no process of its own, web pages included.
TEST_F(BrowserSectionEndToEnd, AProgramWhoseDisplayGoesAwayEndsWithNothingLeft)
{
    seedShop();
    skipEngineSetup();
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(shows(QStringLiteral("project"), QStringLiteral("shop")));
    focusWindow();
    keys(QStringLiteral("ctrl+alt+b"));
    ASSERT_TRUE(shows(QStringLiteral("browserPage"),
                      QStringLiteral("Shop home | ") + pages.address(QStringLiteral("/home"))));

    display->sendSignal(SIGKILL);
    ASSERT_TRUE(program->waitForFinished(60000)) << "the program outlived its display:\n"
                                                 << programErrors().toStdString();
    const std::optional<ChildProcess::ExitStatus> ended = program->exitStatus();
    program.reset();
    ASSERT_TRUE(ended);
    EXPECT_FALSE(ended->signaled) << "ended by signal " << ended->code << ":\n" << programErrors().toStdString();
    QList<int> left;
    EXPECT_TRUE(test::waitUntil([&] { return (left = processesOfHome(home.path())).isEmpty(); }, 30000))
        << left.size() << " processes of the program are still running";
}
