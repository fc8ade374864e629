// The design canvas section in the built program: reached from the rail, it
// shows the empty state and the compact projects home; a click on the stored
// canvas project shows its canvas with the design agent running the fake
// claude beside it; the header opens the brief; the quit ends the agent; and
// after a restart, dark, the project is open again without a click.

#include "tests/app/EndToEnd/EndToEndFixture.h"

#include "app/Brisenta/BrisentaProjects.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

class CanvasSectionEndToEnd : public test::EndToEndFixture {
protected:
    // The screen with the sheet over the window.
    void screenPicture(const QString& name)
    {
        ASSERT_TRUE(test::waitUntil([&] { return !screen().isNull(); }));
        ASSERT_TRUE(screen().save(QStringLiteral(MIROVANTI_BINARY_DIR "/pictures/") + name + QStringLiteral(".png")));
    }

    // The fake claude's starts, with where they ran and as which process.
    std::vector<Json> claudeStarts() const
    {
        std::vector<Json> starts;
        QFile log(home.filePath(QStringLiteral("engine.log")));
        if (!log.open(QIODevice::ReadOnly))
            return starts;
        for (const QByteArray& line : log.readAll().split('\n')) {
            const Json entry = Json::parse(line.toStdString(), nullptr, false);
            if (entry.is_object() && entry.value("event", "") == "start" && entry.value("program", "") == "claude"
                && entry.value("cwd", "").ends_with("/.mirovanti/design"))
                starts.push_back(entry);
        }
        return starts;
    }

    // The sidebar shows the canvas's own column, never the label of a section
    // still to come ("… arrives with the part of Mirovanti that provides it."),
    // which the window shows when its column is named after the section.
    void placeholdersNeverShow()
    {
        EXPECT_EQ(note(QStringLiteral("sidebarColumn")), QStringLiteral("canvas")) << contextLog().toStdString();
    }
};

} // namespace

TEST_F(CanvasSectionEndToEnd, TheCanvasShowsItsProjectWithTheDesignAgentAndReopensIt)
{
    skipEngineSetup();
    // No launcher pins the canvas yet: the rail is told to.
    ASSERT_NO_FATAL_FAILURE(setDefault("mirovanti.devFeatures", true));
    ASSERT_NO_FATAL_FAILURE(setDefault("pinnedSections", Json::array({"work", "brisenta"})));
    const QString folder = home.filePath(QStringLiteral("Developer/ceramics"));
    QDir().mkpath(folder);
    {
        BrisentaStore store(home.filePath(QStringLiteral(".local/share/Mirovanti/brisenta/app.db")));
        BrisentaProjects projects(store);
        projects.add(folder, QStringLiteral("Ceramics"));
    }
    // The fake claude says it is up as it starts in the terminal.
    QFile scenario(home.filePath(QStringLiteral("scenario.json")));
    ASSERT_TRUE(scenario.open(QIODevice::ReadOnly));
    Json script = Json::parse(scenario.readAll().toStdString());
    scenario.close();
    script["claude"]["start"] = Json::array({{{"stdout", "FAKE DESIGN AGENT READY"}}});
    ASSERT_TRUE(scenario.open(QIODevice::WriteOnly | QIODevice::Truncate));
    scenario.write(QByteArray::fromStdString(script.dump()));
    scenario.close();

    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("control.hideSidebar"),
        [&] { return note(QStringLiteral("control.rail.brisenta")).contains(u','); }))
        << contextLog().toStdString();
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("control.rail.brisenta"),
        [&] { return note(QStringLiteral("section")) == QLatin1String("brisenta"); }))
        << contextLog().toStdString();
    ASSERT_TRUE(shows(QStringLiteral("canvas"), [](const QString& value) { return value == "No project open"; }));
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("control.rail.sidebar"),
        [&] { return note(QStringLiteral("sidebarColumn")) == QLatin1String("canvas"); }))
        << contextLog().toStdString();
    ASSERT_TRUE(shows(QStringLiteral("control.canvas.project.Ceramics"), [](const QString& at) { return at.contains(u','); }));
    placeholdersNeverShow();
    ASSERT_NO_FATAL_FAILURE(saveSettledWindowPicture(QStringLiteral("end-to-end-canvas-home-light")));

    // A click on the project: its canvas, and the design agent running beside it.
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("control.canvas.project.Ceramics"),
        [&] { return note(QStringLiteral("canvas")) == QLatin1String("project Ceramics"); }))
        << contextLog().toStdString();
    ASSERT_TRUE(shows(QStringLiteral("terminal"), [](const QString& shown) { return shown.contains("FAKE DESIGN AGENT READY"); }));
    ASSERT_TRUE(test::waitUntil([&] { return claudeStarts().size() == 1; }));
    const Json start = claudeStarts().front();
    const Json argv = start["argv"];
    EXPECT_NE(std::find(argv.begin(), argv.end(), "--mcp-config"), argv.end()) << argv.dump();
    EXPECT_NE(std::find(argv.begin(), argv.end(), "--append-system-prompt-file"), argv.end()) << argv.dump();
    EXPECT_EQ(start["cwd"], (folder + QStringLiteral("/.mirovanti/design")).toStdString());
    EXPECT_EQ(start["env"].value("MIROVANTI_STAGE", ""), "design");
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/.mirovanti/design/CLAUDE.md")));
    ASSERT_NO_FATAL_FAILURE(saveSettledWindowPicture(QStringLiteral("end-to-end-canvas-open-light")));

    // The header's brief button opens the brief.
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("control.canvas.brief"),
        [&] { return note(QStringLiteral("canvasSheet")) == QLatin1String("brief"); }))
        << contextLog().toStdString();
    ASSERT_NO_FATAL_FAILURE(screenPicture(QStringLiteral("end-to-end-canvas-brief-light")));
    keys(QStringLiteral("Escape"));
    ASSERT_TRUE(shows(QStringLiteral("canvasSheet"), [](const QString& value) { return value == "none"; }));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/.mirovanti/design/_design/PROJECT.md")));
    placeholdersNeverShow();

    // The quit ends the design agent with the program.
    const qint32 agent = qint32(start["pid"].get<int>());
    program->sendSignal(SIGTERM);
    ASSERT_TRUE(program->waitForFinished(30000));
    program.reset();
    EXPECT_TRUE(test::waitUntil([&] { return test::processGone(agent); })) << "the design agent outlived the program";

    // Started again, dark: the project is open again without a click, its agent started anew.
    ASSERT_NO_FATAL_FAILURE(setDefault("appAppearance", "dark"));
    QFile::remove(home.filePath(QStringLiteral(".local/state/log/mirovanti/context.log")));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(shows(QStringLiteral("section"), [](const QString& value) { return value == "brisenta"; }));
    ASSERT_TRUE(shows(QStringLiteral("canvas"), [](const QString& value) { return value == "project Ceramics"; }));
    ASSERT_TRUE(test::waitUntil([&] { return claudeStarts().size() == 2; }));
    ASSERT_TRUE(shows(QStringLiteral("terminal"), [](const QString& shown) { return shown.contains("FAKE DESIGN AGENT READY"); }));
    ASSERT_NO_FATAL_FAILURE(saveSettledWindowPicture(QStringLiteral("end-to-end-canvas-open-dark")));
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("control.canvas.brief"),
        [&] { return note(QStringLiteral("canvasSheet")) == QLatin1String("brief"); }))
        << contextLog().toStdString();
    ASSERT_NO_FATAL_FAILURE(screenPicture(QStringLiteral("end-to-end-canvas-brief-dark")));
    keys(QStringLiteral("Escape"));
    placeholdersNeverShow();
}
