// The phone panel of an Expo project in the built program: Ctrl+Alt+P opens
// it, its dev server starts through the person's login shell (whose profile
// puts a fake npx first) and the phone shows the page that server serves;
// pictured light and, after a restart, dark. And the agents' `phone` script
// that the program writes, run with real bash, curl and python3.

#include "tests/app/EndToEnd/EndToEndFixture.h"
#include "core/Foundation/Json.h"
#include "core/Host/LocalHost.h"
#include "app/Phone/PhoneDevice.h"
#include "tests/app/Web/PageServer.h"

#include <QFile>
#include <QDir>
#include <QImage>
#include <csignal>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Keeps the Expo project's folder and ends the dev server left running there, found by the process
// id in npx.pid. One test starts the program once for each appearance and follows the panel's
// notes from starting to serving to the loaded page, then looks for the page's colour in a picture
// of the window. The other serves a page from the test process and drives the phone through its
// script, checking the script's JSON, the notes and the pictures it takes. Both set the folder
// before they start the program, because the teardown looks there for the process id.
class PhoneDevServerEndToEnd : public test::EndToEndFixture {
protected:
    void TearDown() override
    {
        // The fixture's own teardown comes first, so npx.pid must still be in place when it
        // returns.
        EndToEndFixture::TearDown();
        endDevServer();
    }

    // The program is killed, not quit: the server it started goes with it here.
    void endDevServer()
    {
        // With no pid file there is nothing to end. Removing the file afterwards keeps a later
        // call, such as the teardown's after the dark round, from signalling a number that may by
        // then belong to another process.
        QFile pid(app + QStringLiteral("/npx.pid"));
        if (pid.open(QIODevice::ReadOnly))
            ::kill(pid.readAll().trimmed().toInt(), SIGKILL);
        QFile::remove(app + QStringLiteral("/npx.pid"));
    }

    void write(const QString& path, const QByteArray& text, bool executable = false)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        // Closing writes out what is buffered before the file is made executable and run.
        file.close();
        if (executable)
            file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }

    QString app;
};

const PhoneDevice* shotDevice(const char* name)
{
    // Takes the short names the script is given: "SE" maps to iphone-se, and whatever else is
    // passed maps to iphone-17-pro.
    return &PhoneDevice::named(QString::fromUtf8(name) == QLatin1String("SE") ? QStringLiteral("iphone-se")
                                                                             : QStringLiteral("iphone-17-pro"));
}

} // namespace

TEST_F(PhoneDevServerEndToEnd, TheExpoAppsServerStartsAndThePhoneShowsItsPage)
{
    seedProject(QStringLiteral("mobile"));
    skipEngineSetup();
    app = home.filePath(QStringLiteral("Developer/mobile"));
    write(app + QStringLiteral("/package.json"), R"({"dependencies": {"expo": "~51"}})");
    const QString bin = home.filePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    // exec lets the fake take over the wrapper's process instead of running as its child, and "$@"
    // hands on each argument unsplit.
    write(bin + QStringLiteral("/npx"), "#!/bin/sh\nexec '" + test::fake(QStringLiteral("expo-npx")).toUtf8() + "' \"$@\"\n",
          true);
    // A login shell whose profile puts the project's tools first; it reports that PATH when asked.
    const QString shell = home.filePath(QStringLiteral("login-shell"));
    // Expects a flag and then a command: called with -c and "npx expo", shift drops the -c and
    // "$1" is then "npx expo", which /bin/sh runs with the new PATH.
    write(shell, "#!/bin/sh\nPATH='" + bin.toUtf8() + "':\"$PATH\"; export PATH\nshift\nexec /bin/sh -c \"$1\"\n", true);

    for (const char* appearance : {"light", "dark"}) {
        SCOPED_TRACE(appearance);
        if (QLatin1String(appearance) == QLatin1String("dark")) {
            program->sendSignal(SIGKILL);
            ASSERT_TRUE(program->waitForFinished(20000));
            program.reset();
            // Both rounds expect the same port, so the light round's server has to let go of it
            // before the dark one starts.
            endDevServer();
            ASSERT_NO_FATAL_FAILURE(setDefault("appAppearance", "dark"));
            // Notes left from the light round could satisfy the waits below before the new program
            // has done anything.
            QFile::remove(home.filePath(QStringLiteral(".local/state/log/mirovanti/context.log")));
        }
        ASSERT_NO_FATAL_FAILURE(startProgram(shell));
        ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("mobile"); }, 60000))
            << contextLog().toStdString();
        ASSERT_TRUE(widenForTheLeftColumn(QStringLiteral("Editor")));

        focusWindow();
        keys(QStringLiteral("ctrl+alt+p"));
        // Starting, then serving on the first port this run was given.
        ASSERT_TRUE(test::waitUntil([&] {
            // Serving counts here too, as the starting text may come and go between two looks at
            // the note.
            return note(QStringLiteral("phonePanel")) == QStringLiteral("iPhone 17 Pro · Starting expo start --web…")
                || note(QStringLiteral("phonePanel")).startsWith(QStringLiteral("iPhone 17 Pro · Serving"));
        }, 30000)) << note(QStringLiteral("phonePanel")).toStdString() << "\n" << contextLog().toStdString();
        ASSERT_TRUE(test::waitUntil([&] {
            return note(QStringLiteral("phonePanel")).startsWith(QStringLiteral("iPhone 17 Pro · Serving "));
        }, 60000)) << note(QStringLiteral("phonePanel")).toStdString() << "\n" << contextLog().toStdString();
        const QString address = note(QStringLiteral("phonePanel")).section(QStringLiteral("Serving "), 1);
        ASSERT_EQ(address, QStringLiteral("http://localhost:") + test::programPorts().value(QStringLiteral("MIROVANTI_DEV_PORT")));
        // Serving tells only of the server; this separate note tells that the phone has gone to
        // its address.
        ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("phonePage")) == address; }, 30000))
            << note(QStringLiteral("phonePage")).toStdString();
        EXPECT_TRUE(QFile::exists(app + QStringLiteral("/npx.pid")));
        // The page draws its green once it has loaded.
        ASSERT_TRUE(test::waitUntil([&] {
            // A new picture is taken at each try, since an earlier one may show the page before it
            // was drawn.
            saveWindowPicture(QStringLiteral("end-to-end-phone-dev-server-") + QLatin1String(appearance));
            const QImage picture(QStringLiteral(MIROVANTI_BINARY_DIR "/pictures/end-to-end-phone-dev-server-")
                                 + QLatin1String(appearance) + QStringLiteral(".png"));
            // Looking at each eighth pixel both ways still hits a solid patch of at least 8 by 8
            // pixels. A picture that could not be read has no height, so the loops are skipped and
            // the wait goes on.
            for (int y = 0; y < picture.height(); y += 8)
                for (int x = 0; x < picture.width(); x += 8)
                    if (picture.pixel(x, y) == qRgb(0x22, 0xaa, 0x66))
                        return true;
            return false;
        }, 30000)) << "the phone never showed the page's green";
    }
}

TEST_F(PhoneDevServerEndToEnd, ThePhoneScriptOfTheToolFolderDrivesThePhone)
{
    seedProject(QStringLiteral("mobile"));
    skipEngineSetup();
    app = home.filePath(QStringLiteral("Developer/mobile"));
    write(app + QStringLiteral("/package.json"), R"({"dependencies": {"expo": "~51"}})");
    test::PageServer pages;
    pages.pages.insert(QStringLiteral("/"), "<title>Loopback</title><body>loopback</body>");
    ASSERT_TRUE(pages.listen());
    ASSERT_NO_FATAL_FAILURE(startProgram());

    // The program writes each project's tools at its start.
    QString script;
    ASSERT_TRUE(test::waitUntil([&] {
        const QDir stages(home.filePath(QStringLiteral(".local/share/Mirovanti/agent/stage")));
        // The seeded project's id is not kept here, so the script is found by looking into each
        // stage folder.
        for (const QString& folder : stages.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (QFile::exists(stages.filePath(folder + QStringLiteral("/phone"))))
                script = stages.filePath(folder + QStringLiteral("/phone"));
        return !script.isEmpty();
    }, 60000)) << contextLog().toStdString();
    const auto phone = [&](const QStringList& arguments) {
        return QString::fromUtf8(runAsAgent(script, arguments).stdout).trimmed();
    };

    const Json status = parseJson(phone({QStringLiteral("status")}).toUtf8());
    EXPECT_EQ(status["device"], "iPhone 17 Pro") << status.dump();
    EXPECT_EQ(status["viewport"], "402x874");
    EXPECT_TRUE(status.contains("state"));
    const Json refused = parseJson(phone({QStringLiteral("device"), QStringLiteral("pixel")}).toUtf8());
    // The whole object is compared, so a further key beside "error" would fail too.
    EXPECT_EQ(refused, (Json {{"error", "no device like \"pixel\" — iPhone 17 Pro, iPhone 17 Pro Max, iPhone 16, "
                                        "iPhone 13, iPhone SE"}}));

    const QString address = pages.address(QStringLiteral("/"));
    phone({QStringLiteral("url"), address});
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("phonePanel")).startsWith(QStringLiteral("iPhone 17 Pro · ")); }, 30000))
        << contextLog().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("phonePage")) == address; }, 30000))
        << note(QStringLiteral("phonePage")).toStdString();
    // The notes are the program's word; the page server's own record shows that a request really
    // came.
    EXPECT_TRUE(test::waitUntil([&] { return !pages.seen.isEmpty(); }, 30000)) << "the phone loaded the page";

    // Pictures of the phone with the page, as an agent takes them: the 17 Pro, then the SE.
    for (const char* device : {"17 Pro", "SE"}) {
        phone({QStringLiteral("device"), QString::fromUtf8(device)});
        Json shot;
        // An answer without a path means that there is no picture yet, so the shot is asked for
        // again.
        ASSERT_TRUE(test::waitUntil([&] {
            shot = parseJson(phone({QStringLiteral("shot")}).toUtf8());
            return shot.contains("path");
        }, 30000)) << shot.dump();
        const QImage picture(QString::fromStdString(shot["path"]));
        const PhoneDevice& shown = *shotDevice(device);
        // The picture has two pixels to a point and a bezel on both sides: a screen 400 wide with
        // a bezel of 10 gives 2 * (400 + 20) = 840 pixels.
        EXPECT_EQ(picture.size(), QSize(int(2 * (shown.width + 2 * shown.bezel)), int(2 * (shown.height + 2 * shown.bezel))));
        // QImage::save makes no folders, so the folder has to exist first.
        QDir().mkpath(QStringLiteral(MIROVANTI_BINARY_DIR "/pictures"));
        picture.save(QStringLiteral(MIROVANTI_BINARY_DIR "/pictures/end-to-end-phone-shot-") + QString::fromUtf8(device).replace(u' ', u'-')
                     + QStringLiteral(".png"));
    }
}
