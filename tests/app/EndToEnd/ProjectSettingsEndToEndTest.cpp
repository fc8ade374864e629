// A project's settings in the built program under a virtual X display, driven
// from outside by xdotool as a person would: the General page from the menu
// shortcut, the Engines page from the sidebar, an engine switch, the MCP page's
// catalogue, and a server project's "Sign in on <host>" button presenting the
// server sign-in sheet.
// Pictured light and dark, wide and narrow.

#include "tests/app/EndToEnd/EndToEndFixture.h"

#include "app/Host/HostRecordFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <map>
#include <tuple>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

class ProjectSettingsEndToEnd : public test::EndToEndFixture {
protected:
    // A project on the server "Box" (not connected), stored and selected as the program finds it at its start.
    void seedServerProject()
    {
        const QString support = home.filePath(QStringLiteral(".local/share/Mirovanti"));
        QDir().mkpath(support);
        ASSERT_EQ(HostRecordFile::save(support + QStringLiteral("/hosts.json"),
                                       {HostRecord {.id = QStringLiteral("box"), .displayName = QStringLiteral("Box"),
                                                    .address = QStringLiteral("box.example"),
                                                    .user = QStringLiteral("me")}}),
                  std::nullopt);
        ProjectStore store(support + QStringLiteral("/projects.json"));
        const Project project = store.addRemoteProject(QStringLiteral("box"), QStringLiteral("/srv/site"),
                                                       QStringLiteral("site"));
        store.setSelectedProjectID(project.id);
        store.save();
    }

    // At a narrow window, then a wide one: File > Project Settings… (Ctrl+Alt+,) opens at General, which
    // shows the project's name and host as `general`, the sidebar's Engines row shows the Engines page; each
    // pictured as end-to-end-project-settings-<page>-<kind>[-narrow]<suffix>. The panel stays open at Engines.
    void pictureThePagesAtTwoSizes(const QString& kind, const QString& suffix, const QString& general)
    {
        // A place noted at the narrow size stays noted until the wide page notes its own.
        std::map<QString, QString> before;
        const auto placed = [&](const QString& key) {
            const QString place = note(key);
            return place.contains(u',') && place != before[key];
        };
        const QString engines = QStringLiteral("place.projectSettings.switch.claude");
        for (const auto& [width, height, size] : {std::tuple {"900", "700", "-narrow"}, {"1500", "950", ""}}) {
            tool({QStringLiteral("windowsize"), window, QLatin1String(width), QLatin1String(height)});
            focusWindow();
            keys(QStringLiteral("ctrl+alt+comma"));
            ASSERT_TRUE(test::waitUntil(
                [&] { return note(QStringLiteral("projectSettings")) == QLatin1String("General"); }, 20000))
                << contextLog().toStdString();
            EXPECT_TRUE(test::waitUntil(
                [&] { return note(QStringLiteral("projectSettingsGeneral")) == general; }, 20000))
                << contextLog().toStdString();
            ASSERT_TRUE(test::waitUntil([&] { return placed(QStringLiteral("place.projectSettings.name")); }, 20000));
            saveWindowPicture(QStringLiteral("end-to-end-project-settings-general-") + kind + QLatin1String(size)
                              + suffix);
            ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.projectSettings.Engines"), [&] {
                return note(QStringLiteral("projectSettings")) == QLatin1String("Engines");
            })) << contextLog().toStdString();
            ASSERT_TRUE(test::waitUntil([&] { return placed(engines); }, 20000)) << contextLog().toStdString();
            saveWindowPicture(QStringLiteral("end-to-end-project-settings-engines-") + kind + QLatin1String(size)
                              + suffix);
            if (QLatin1String(size).isEmpty())
                break;
            for (const QString& key : {QStringLiteral("place.projectSettings.name"), engines})
                before[key] = note(key);
            focusWindow();
            keys(QStringLiteral("Escape"));
            ASSERT_TRUE(test::waitUntil(
                [&] { return note(QStringLiteral("projectSettings")) == QLatin1String("none"); }, 20000))
                << contextLog().toStdString();
        }
    }

    // A top-level window of the program (a sheet) as it is on the display, saved as <build>/pictures/<name>.png.
    void saveSheetPicture(const QString& id, const QString& name)
    {
        const QString xwd = QStandardPaths::findExecutable(QStringLiteral("xwd"));
        if (xwd.isEmpty())
            return;
        ChildProcess::Options options;
        options.executable = xwd;
        options.arguments = {QStringLiteral("-silent"), QStringLiteral("-id"), id, QStringLiteral("-out"),
                             home.filePath(QStringLiteral("sheet.xwd"))};
        options.environment = environment();
        ASSERT_TRUE(ChildProcess::start(options)->waitForFinished(20000));
        QFile file(home.filePath(QStringLiteral("sheet.xwd")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QImage picture = test::readXwd(file.readAll());
        if (picture.isNull()) {
            std::fprintf(stderr, "no picture %s: the display gave no readable dump\n", qPrintable(name));
            return;
        }
        QDir().mkpath(QStringLiteral(MIROVANTI_BINARY_DIR "/pictures"));
        EXPECT_TRUE(picture.save(QStringLiteral(MIROVANTI_BINARY_DIR "/pictures/") + name + QStringLiteral(".png")));
    }
};

} // namespace

TEST_F(ProjectSettingsEndToEnd, AServerProjectsEnginesPageSignsAnEngineInOnTheServerFromItsSheet)
{
    seedServerProject();
    skipEngineSetup();
    for (const char* appearance : {"light", "dark"}) {
        SCOPED_TRACE(appearance);
        const QString suffix = QLatin1Char('-') + QLatin1String(appearance);
        ASSERT_NO_FATAL_FAILURE(setDefault("appAppearance", appearance));
        QFile::remove(home.filePath(QStringLiteral(".local/state/log/mirovanti/context.log")));
        ASSERT_NO_FATAL_FAILURE(startProgram());
        ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("site"); }, 60000))
            << contextLog().toStdString();
        ASSERT_NO_FATAL_FAILURE(
            pictureThePagesAtTwoSizes(QStringLiteral("server"), suffix, QStringLiteral("site · Server Box")));

        // The Claude card's "Sign in on Box" presents the server sign-in sheet for Claude on Box.
        ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.projectSettings.signIn.claude"), [&] {
            return note(QStringLiteral("sheet")) == QLatin1String("Sign in to Claude on Box");
        })) << contextLog().toStdString();
        // The host is not connected: the sheet says so and sends nothing.
        ASSERT_TRUE(test::waitUntil(
            [&] { return note(QStringLiteral("remoteSignIn")) == QLatin1String("Box is offline"); }, 20000))
            << contextLog().toStdString();
        // The sheet notes itself as it is shown, which may be before the display maps its window.
        QString sheet;
        ASSERT_TRUE(test::waitUntil(
            [&] {
                sheet = tool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                              QStringLiteral("^Sign in to Claude on Box$")})
                            .section(u'\n', 0, 0);
                return !sheet.isEmpty();
            },
            20000));
        saveSheetPicture(sheet, QStringLiteral("end-to-end-remote-sign-in-offline") + suffix);

        // Return is "Done" once the sign-in has ended: the sheet goes, the Engines page stays.
        tool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), sheet});
        keys(QStringLiteral("Return"));
        ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("sheet")) == QLatin1String("none"); }, 20000))
            << contextLog().toStdString();
        EXPECT_EQ(note(QStringLiteral("projectSettings")), QLatin1String("Engines"));

        ASSERT_NO_FATAL_FAILURE(quitProgram());
    }
}

// A project on this computer in a git repository: the same pages, and the Codex switch clicked on the
// Engines page is stored for the project.
TEST_F(ProjectSettingsEndToEnd, ALocalProjectsPagesAreReachedAndAnEngineSwitchIsStored)
{
    seedProject(QStringLiteral("shop"));
    skipEngineSetup();
    const QString folder = home.filePath(QStringLiteral("Developer/shop"));
    const auto git = [&](const QStringList& arguments) {
        return QProcess::execute(QStringLiteral("git"), QStringList {QStringLiteral("-C"), folder, QStringLiteral("-c"),
                                                                     QStringLiteral("user.name=e2e"), QStringLiteral("-c"),
                                                                     QStringLiteral("user.email=e2e@example.com")}
                                                            + arguments);
    };
    ASSERT_EQ(git({QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")}), 0);
    QFile readme(folder + QStringLiteral("/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::WriteOnly));
    readme.write("shop\n");
    readme.close();
    ASSERT_EQ(git({QStringLiteral("add"), QStringLiteral(".")}), 0);
    ASSERT_EQ(git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("first")}), 0);
    ASSERT_TRUE(readme.open(QIODevice::Append));
    readme.write("changed\n");
    readme.close();

    for (const char* appearance : {"light", "dark"}) {
        SCOPED_TRACE(appearance);
        const QString suffix = QLatin1Char('-') + QLatin1String(appearance);
        ASSERT_NO_FATAL_FAILURE(setDefault("appAppearance", appearance));
        QFile::remove(home.filePath(QStringLiteral(".local/state/log/mirovanti/context.log")));
        ASSERT_NO_FATAL_FAILURE(startProgram());
        ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("shop"); }, 60000))
            << contextLog().toStdString();
        ASSERT_NO_FATAL_FAILURE(
            pictureThePagesAtTwoSizes(QStringLiteral("local"), suffix, QStringLiteral("shop · Local")));
        EXPECT_EQ(note(QStringLiteral("place.projectSettings.signIn.claude")), QString())
            << "no server sign-in on this computer";

        if (QLatin1String(appearance) == QLatin1String("light")) {
            const auto codexAgents = [&] {
                const Json stored = Json::parse(storedProjects().toStdString(), nullptr, false);
                return stored.is_object() ? stored["projects"][0].value("codexAgents", Json()) : Json();
            };
            ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.projectSettings.switch.codex"),
                                        [&] { return codexAgents() == Json(false); }))
                << storedProjects().toStdString();
        }

        // The MCP page: its catalogue of servers, each with its service's mark or monogram.
        ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.projectSettings.MCP"), [&] {
            return note(QStringLiteral("projectSettings")) == QLatin1String("MCP");
        })) << contextLog().toStdString();
        ASSERT_TRUE(test::waitUntil(
            [&] { return note(QStringLiteral("place.projectSettings.mcpSearch")).contains(u','); }, 20000))
            << contextLog().toStdString();
        saveWindowPicture(QStringLiteral("end-to-end-project-settings-mcp-local") + suffix);
        ASSERT_NO_FATAL_FAILURE(quitProgram());
    }
}
