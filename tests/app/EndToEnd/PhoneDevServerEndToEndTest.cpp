// The phone panel of an Expo project in the built program: Ctrl+Alt+P opens
// it, its dev server starts through the person's login shell (whose profile
// puts a fake npx first) and the phone shows the page that server serves;
// pictured light and, after a restart, dark.

#include "tests/app/EndToEnd/EndToEndFixture.h"

#include <QFile>
#include <QImage>
#include <csignal>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

class PhoneDevServerEndToEnd : public test::EndToEndFixture {
protected:
    void TearDown() override
    {
        EndToEndFixture::TearDown();
        endDevServer();
    }

    // The program is killed, not quit: the server it started goes with it here.
    void endDevServer()
    {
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
        file.close();
        if (executable)
            file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }

    QString app;
};

} // namespace

TEST_F(PhoneDevServerEndToEnd, TheExpoAppsServerStartsAndThePhoneShowsItsPage)
{
    seedProject(QStringLiteral("mobile"));
    skipEngineSetup();
    app = home.filePath(QStringLiteral("Developer/mobile"));
    write(app + QStringLiteral("/package.json"), R"({"dependencies": {"expo": "~51"}})");
    const QString bin = home.filePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    write(bin + QStringLiteral("/npx"), "#!/bin/sh\nexec '" + test::fake(QStringLiteral("expo-npx")).toUtf8() + "' \"$@\"\n",
          true);
    // A login shell whose profile puts the project's tools first; it reports that PATH when asked.
    const QString shell = home.filePath(QStringLiteral("login-shell"));
    write(shell, "#!/bin/sh\nPATH='" + bin.toUtf8() + "':\"$PATH\"; export PATH\nshift\nexec /bin/sh -c \"$1\"\n", true);

    for (const char* appearance : {"light", "dark"}) {
        SCOPED_TRACE(appearance);
        if (QLatin1String(appearance) == QLatin1String("dark")) {
            program->sendSignal(SIGKILL);
            ASSERT_TRUE(program->waitForFinished(20000));
            program.reset();
            endDevServer();
            ASSERT_NO_FATAL_FAILURE(setDefault("appAppearance", "dark"));
            QFile::remove(home.filePath(QStringLiteral(".local/state/log/mirovanti/context.log")));
        }
        ASSERT_NO_FATAL_FAILURE(startProgram(shell));
        ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("mobile"); }, 60000))
            << contextLog().toStdString();
        ASSERT_TRUE(widenForTheLeftColumn(QStringLiteral("Editor")));

        focusWindow();
        keys(QStringLiteral("ctrl+alt+p"));
        // Starting, then serving: another program may hold 8081, when the next free port serves.
        ASSERT_TRUE(test::waitUntil([&] {
            return note(QStringLiteral("phonePanel")) == QStringLiteral("iPhone 17 Pro · Starting expo start --web…")
                || note(QStringLiteral("phonePanel")).startsWith(QStringLiteral("iPhone 17 Pro · Serving"));
        }, 30000)) << note(QStringLiteral("phonePanel")).toStdString() << "\n" << contextLog().toStdString();
        ASSERT_TRUE(test::waitUntil([&] {
            return note(QStringLiteral("phonePanel")).startsWith(QStringLiteral("iPhone 17 Pro · Serving http://localhost:80"));
        }, 60000)) << note(QStringLiteral("phonePanel")).toStdString() << "\n" << contextLog().toStdString();
        const QString address = note(QStringLiteral("phonePanel")).section(QStringLiteral("Serving "), 1);
        ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("phonePage")) == address; }, 30000))
            << note(QStringLiteral("phonePage")).toStdString();
        EXPECT_TRUE(QFile::exists(app + QStringLiteral("/npx.pid")));
        // The page draws its green once it has loaded.
        test::waitUntil([&] {
            saveWindowPicture(QStringLiteral("end-to-end-phone-dev-server-") + QLatin1String(appearance));
            const QImage picture(QStringLiteral(MIROVANTI_BINARY_DIR "/pictures/end-to-end-phone-dev-server-")
                                 + QLatin1String(appearance) + QStringLiteral(".png"));
            for (int y = 0; y < picture.height(); y += 8)
                for (int x = 0; x < picture.width(); x += 8)
                    if (picture.pixel(x, y) == qRgb(0x22, 0xaa, 0x66))
                        return true;
            return false;
        }, 30000);
    }
}
