// The agents' panel tool in the built program: a panel an agent opens while
// the project shows its terminals is on screen when the Agent view returns.

#include "tests/app/EndToEnd/EndToEndFixture.h"
#include "core/Foundation/Json.h"
#include "core/Host/LocalHost.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Seeds a project whose one session is a shell, starts the program on it and switches to its
// terminals, so that the Agent view is hidden when the panel is asked for. The request comes from
// outside the program, through a script in the project's stage folder run as a process of its own.
// Back on the Agent view, the panel must appear both in the program's notes and in the list the
// script prints. Each switch of view is awaited in the stored projects before the next step, since
// a request made too early would meet the wrong view.
class PanelToolEndToEnd : public test::EndToEndFixture {};

} // namespace

TEST_F(PanelToolEndToEnd, APanelOpenedWhileTheTerminalsShowIsOnScreenBackOnTheAgentView)
{
    Project project;
    project.name = QStringLiteral("shop");
    project.path = home.filePath(QStringLiteral("Developer/shop"));
    SessionSpec shell;
    shell.id = QUuid::createUuid();
    shell.title = QStringLiteral("shell");
    shell.kind = SessionSpec::Kind::shell();
    project.sessions = {shell};
    QDir().mkpath(project.path);
    QDir().mkpath(home.filePath(QStringLiteral(".local/share/Mirovanti")));
    {
        // The block ends the store's life before the program starts, so the program finds a
        // finished file and no second owner of it.
        ProjectStore store(home.filePath(QStringLiteral(".local/share/Mirovanti/projects.json")));
        store.setProjects({project});
        store.setSelectedProjectID(project.id);
        store.save();
    }
    skipEngineSetup();
    ASSERT_NO_FATAL_FAILURE(startProgram(QStringLiteral("/bin/bash")));
    // The conversation the agent runs in, then the project's terminals.
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("shop"); }, 30000))
        << contextLog().toStdString();
    // No sheet is open yet, so the "threads" seen at the end can't be left over from the start.
    EXPECT_EQ(note(QStringLiteral("sessionSheet")), QStringLiteral("none"));
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.workTab.Terminal"),
                                [&] { return storedProjects().contains(R"("viewMode": "terminals")"); }))
        << contextLog().toStdString();
    // Either prompt will do: bash ends it with # for root and with $ for other users.
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("terminal")).contains(u'#')
                                             || note(QStringLiteral("terminal")).contains(u'$'); }, 30000))
        << contextLog().toStdString();

    // The program writes each project's tools at its start.
    const QString script
        = home.filePath(QStringLiteral(".local/share/Mirovanti/agent/stage/") + uuidText(project.id) + QStringLiteral("/panel"));
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(script); }, 60000)) << contextLog().toStdString();
    const auto panel = [&](const QStringList& arguments) {
        HostProcessSpec spec(QStringLiteral("/bin/bash"));
        spec.arguments = QStringList {script} + arguments;
        spec.environment = environment();
        // The script gets the fixture's environment alone, none of this test process's own
        // variables.
        spec.inheritEnvironment = false;
        QFuture<HostProcessResult> ran = LocalHost::shared().run(spec);
        EXPECT_TRUE(test::waitUntil([&] { return ran.isFinished(); }, 60000));
        return parseJson(ran.result().stdout);
    };
    const Json opened = panel({QStringLiteral("open"), QStringLiteral("threads")});
    EXPECT_EQ(opened.value("open", false), true) << opened.dump();

    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.workTab.Agent"),
                                [&] { return storedProjects().contains(R"("viewMode": "agent")"); }))
        << contextLog().toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return note(QStringLiteral("sessionSheet")) == QLatin1String("threads"); }, 30000))
        << "the panel the layout holds open is on screen; notes:\n" << contextLog().toStdString();
    bool listedOpen = false;
    // A list without a "threads" entry leaves the flag false, so a missing panel fails as a closed
    // one does.
    for (const Json& entry : panel({QStringLiteral("list")}).value("panels", Json::array()))
        if (entry.value("name", "") == "threads")
            listedOpen = entry.value("open", false);
    EXPECT_TRUE(listedOpen);
    saveWindowPicture(QStringLiteral("end-to-end-panel-opened-by-an-agent"));
}
