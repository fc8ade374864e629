// The updater as a new user meets it: the built program under a virtual
// display, its update server a loopback one offering a newer release, driven
// by xdotool. Pictured light and, after a restart, dark.

#include "tests/app/EndToEnd/EndToEndFixture.h"
#include "tests/app/Update/UpdateServer.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Walks a newer release through the program twice, once per appearance: the panel at launch, its
// Later button, the Updates settings pane, then a check asked for by hand. SetUp serves the
// release description and points the program's feed at that server, which has to happen before
// meetTheUpdate starts the program. From there the steps go by note(), which gives both the texts
// to compare and the places to click, while pictures are taken along the way. The one server
// answers both runs, so its request counts carry over from the first to the second.
class UpdatesEndToEnd : public test::EndToEndFixture {
protected:
    void SetUp() override
    {
        test::EndToEndFixture::SetUp();
        // A skip in the base SetUp ends only that function, so it has to be asked for here before
        // anything is set up.
        if (IsSkipped())
            return;
        // The \n stays an escape inside the raw string and becomes a line break only when the JSON
        // is parsed, which is why the body is later compared with a real one. The hash is 64
        // letters, the length of a SHA-256 in hex; the run expects no download, so no file has to
        // match it.
        server.serve(QStringLiteral("/appcast.json"),
                     QStringLiteral(R"({"version": "2.4.0", "notes": "Terminals open faster.\nThe sidebar remembers its width.",
                                        "url": "%1/Mirovanti-2.4.0.dmg", "sha256": "%2", "size": 48200000})")
                         .arg(server.origin(), QString(64, u'a'))
                         .toUtf8());
        ASSERT_NO_FATAL_FAILURE(setDefault("updateFeedOrigin", server.origin().toStdString()));
        skipEngineSetup();
    }

    // Clicks a point of the screen, given as "x,y": the panel is a window of its own.
    void clickOnScreen(const QString& at)
    {
        // "640,360" gives 640 and 360, and one xdotool call both moves there and clicks.
        tool({QStringLiteral("mousemove"), at.section(u',', 0, 0), at.section(u',', 1, 1), QStringLiteral("click"),
              QStringLiteral("1")});
    }
    ::testing::AssertionResult pressInPanel(const QString& button, const std::function<bool()>& condition)
    {
        // The place is read anew on each of the four tries, as the button may not have been noted
        // yet. Without a comma there is nothing to click, but the 5 s wait still runs, so a button
        // that never works fails after about 20 s.
        for (int attempt = 0; attempt < 4; ++attempt) {
            const QString at = note(QStringLiteral("updatePanel.") + button);
            if (at.contains(u','))
                clickOnScreen(at);
            if (test::waitUntil(condition, 5000))
                return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << button.toStdString() << " had no effect: " << contextLog().toStdString();
    }
    // The screen as the root window's dump gives it.
    QImage dumpScreen(const QString& xwd)
    {
        ChildProcess::Options options;
        options.executable = xwd;
        options.arguments = {QStringLiteral("-silent"), QStringLiteral("-root"), QStringLiteral("-out"),
                             home.filePath(QStringLiteral("screen.xwd"))};
        options.environment = environment();
        std::unique_ptr<ChildProcess> dump = ChildProcess::start(options);
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function
        // giving a QImage can't do.
        EXPECT_TRUE(dump->waitForFinished(20000));
        QFile file(home.filePath(QStringLiteral("screen.xwd")));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return test::readXwd(file.readAll());
    }
    // The panel as the screen shows it once its fade has ended, <build>/pictures/<name>.png.
    void picturePanel(const QString& name)
    {
        // Pictures are an extra: without xwd, or with a dump that can't be read, the run goes on
        // without one.
        const QString xwd = QStandardPaths::findExecutable(QStringLiteral("xwd"));
        if (xwd.isEmpty())
            return;
        const QStringList frame = note(QStringLiteral("updatePanel.frame")).split(u',');
        ASSERT_EQ(frame.size(), 4) << contextLog().toStdString();
        if (dumpScreen(xwd).isNull())
            return (void)std::fprintf(stderr, "no picture %s: the display gave no readable dump\n", qPrintable(name));
        // The frame is x, y, width and height, widened by 12 pixels on every side:
        // "100,50,400,200" becomes 88, 38, 424, 224.
        const QRect area(frame[0].toInt() - 12, frame[1].toInt() - 12, frame[2].toInt() + 24, frame[3].toInt() + 24);
        QImage shown;
        ASSERT_TRUE(settles([&] { return dumpScreen(xwd).copy(area); }, shown));
        shown.save(QStringLiteral(MIROVANTI_BINARY_DIR "/pictures/") + name + QStringLiteral(".png"));
    }
    bool panelShows(const QString& title) { return note(QStringLiteral("updatePanel")) == title; }

    // The run, pictured in one appearance.
    void meetTheUpdate(const QString& appearance)
    {
        startProgram();
        // The launch's silent check finds the release and shows the panel by itself.
        ASSERT_TRUE(test::waitUntil([&] { return panelShows(QStringLiteral("Update available")); }, 60000))
            << contextLog().toStdString();
        EXPECT_TRUE(test::waitUntil(
            [&] {
                return note(QStringLiteral("updatePanel.body"))
                    == QLatin1String("Terminals open faster.\nThe sidebar remembers its width.");
            },
            20000))
            << contextLog().toStdString();
        // A comma in the note means the button has a place on the screen, so the picture and the
        // click wait for it.
        ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("updatePanel.Later")).contains(u','); }, 20000));
        ASSERT_NO_FATAL_FAILURE(picturePanel(QStringLiteral("end-to-end-update-panel-available-") + appearance));
        // The panel has to be gone before the check by hand below, whose condition is the same
        // title and would otherwise hold before the click did anything.
        ASSERT_TRUE(pressInPanel(QStringLiteral("Later"), [&] { return panelShows(QStringLiteral("off")); }));

        // The panel was a window of its own, so the main window is given the focus before the
        // shortcut is typed.
        focusWindow();
        keys(QStringLiteral("ctrl+comma"));
        ASSERT_TRUE(test::waitUntil([&] { return !note(QStringLiteral("settingsPane")).isEmpty(); }, 20000))
            << contextLog().toStdString();
        ASSERT_TRUE(clickPlaceUntil(QStringLiteral("settingsRow.updates"),
                                    [&] { return note(QStringLiteral("settingsPane")) == QLatin1String("Updates"); }))
            << contextLog().toStdString();
        EXPECT_TRUE(test::waitUntil(
            [&] {
                return note(QStringLiteral("updatesPane.installed")) == QLatin1String("0.1.0")
                    && note(QStringLiteral("updatesPane.status")) == QLatin1String("Version 2.4.0 is available");
            },
            20000))
            << contextLog().toStdString();
        // The pane itself, not a page still to come: its footer as shown.
        EXPECT_TRUE(test::waitUntil([&] {
            return note(QStringLiteral("updatesPane.sourceFooter"))
                .startsWith(QLatin1String("Downloads are checked against the SHA-256"));
        })) << contextLog().toStdString();
        ASSERT_NO_FATAL_FAILURE(saveSettledWindowPicture(QStringLiteral("end-to-end-updates-pane-smallest-") + appearance, QSize(860, 520)));
        ASSERT_NO_FATAL_FAILURE(saveSettledWindowPicture(QStringLiteral("end-to-end-updates-pane-default-") + appearance, QSize(1280, 820)));

        ASSERT_TRUE(clickPlaceUntil(QStringLiteral("updatesPane.checkNow"),
                                    [&] { return panelShows(QStringLiteral("Update available")); }))
            << contextLog().toStdString();
        // Nothing installs in place here: the panel says where the release is had, with no control that can only fail.
        EXPECT_TRUE(test::waitUntil([&] {
            return note(QStringLiteral("updatePanel.address")) == server.origin() + QStringLiteral("/Mirovanti-2.4.0.dmg");
        })) << contextLog().toStdString();
        // Checked only after the address has appeared, so that a missing button isn't just a panel
        // not yet filled in.
        EXPECT_TRUE(note(QStringLiteral("updatePanel.Update")).isEmpty()) << contextLog().toStdString();
        ASSERT_NO_FATAL_FAILURE(picturePanel(QStringLiteral("end-to-end-update-panel-linux-") + appearance));
        EXPECT_EQ(server.requestsFor(QStringLiteral("/Mirovanti-2.4.0.dmg")), 0);
        // The launch's check and the one by hand make two in the first run.
        EXPECT_GE(server.requestsFor(QStringLiteral("/appcast.json")), 2);
    }

    test::UpdateServer server;
};

} // namespace

TEST_F(UpdatesEndToEnd, TheLaunchOffersANewerReleaseAndSaysWhereItIsHad)
{
    ASSERT_NO_FATAL_FAILURE(meetTheUpdate(QStringLiteral("light")));
    program->sendSignal(SIGKILL);
    ASSERT_TRUE(program->waitForFinished(20000));
    program.reset();
    ASSERT_NO_FATAL_FAILURE(setDefault("appAppearance", "dark"));
    // The first run ends with the panel noted as "Update available", the very note the second run
    // waits for first. With the old log gone, only the new program can satisfy that wait.
    QFile::remove(home.filePath(QStringLiteral(".local/state/log/mirovanti/context.log")));
    ASSERT_NO_FATAL_FAILURE(meetTheUpdate(QStringLiteral("dark")));
}
