// The agents' tools in the built program: a panel an agent opens while the
// project shows its terminals is on screen when the Agent view returns; a
// terminal claude an agent starts takes what the agent sends.

#include "tests/app/EndToEnd/EndToEndFixture.h"
#include "core/Foundation/Json.h"
#include "core/Host/LocalHost.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

class AgentToolsEndToEnd : public test::EndToEndFixture {
protected:
    // Runs one of the program's helper scripts as an agent does; its answer.
    Json helper(const QString& script, const QStringList& arguments)
    {
        // Only standard output is parsed, so what a script prints there must be JSON alone.
        return parseJson(runAsAgent(script, arguments).stdout);
    }
};

} // namespace

TEST_F(AgentToolsEndToEnd, APanelOpenedWhileTheTerminalsShowIsOnScreenBackOnTheAgentView)
{
    Project project;
    project.name = QStringLiteral("shop");
    project.path = home.filePath(QStringLiteral("Developer/shop"));
    SessionSpec shell;
    shell.id = QUuid::createUuid();
    shell.title = QStringLiteral("shell");
    shell.kind = SessionSpec::Kind::shell();
    // A single shell session gives the Terminal tab a prompt to wait for.
    project.sessions = {shell};
    QDir().mkpath(project.path);
    // The store's folder is made first, since the program has not yet run in this home to create
    // it.
    QDir().mkpath(home.filePath(QStringLiteral(".local/share/Mirovanti")));
    {
        // The store lives in its own block so that it is saved and gone before the program opens
        // the same file.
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
    // The starting point: no panel is open, so one seen later comes from the agent's request.
    EXPECT_EQ(note(QStringLiteral("sessionSheet")), QStringLiteral("none"));
    // The stored project is searched as plain text, including the single space after the colon, so
    // a change in how the file is laid out would break this match.
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.workTab.Terminal"),
                                [&] { return storedProjects().contains(R"("viewMode": "terminals")"); }))
        << contextLog().toStdString();
    // Bash ends its prompt with # for root and $ for other users, and the test may run as either.
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("terminal")).contains(u'#')
                                             || note(QStringLiteral("terminal")).contains(u'$'); }, 30000))
        << contextLog().toStdString();

    // The program writes each project's tools at its start.
    const QString script
        = home.filePath(QStringLiteral(".local/share/Mirovanti/agent/stage/") + uuidText(project.id) + QStringLiteral("/panel"));
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(script); }, 60000)) << contextLog().toStdString();
    const auto panel = [&](const QStringList& arguments) { return helper(script, arguments); };
    // Asked for while the terminals are in view, so the panel can be recorded as open but has no
    // Agent view to appear in yet.
    const Json opened = panel({QStringLiteral("open"), QStringLiteral("threads")});
    EXPECT_EQ(opened.value("open", false), true) << opened.dump();

    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.workTab.Agent"),
                                [&] { return storedProjects().contains(R"("viewMode": "agent")"); }))
        << contextLog().toStdString();
    // Switching back is enough to show the panel; the agent does not ask a second time.
    EXPECT_TRUE(test::waitUntil([&] { return note(QStringLiteral("sessionSheet")) == QLatin1String("threads"); }, 30000))
        << "the panel the layout holds open is on screen; notes:\n" << contextLog().toStdString();
    bool listedOpen = false;
    // value() returns a copy, so the array outlives the temporary answer it came from. If the
    // answer has no panels, the loop does not run and the check below fails.
    for (const Json& entry : panel({QStringLiteral("list")}).value("panels", Json::array()))
        if (entry.value("name", "") == "threads")
            listedOpen = entry.value("open", false);
    EXPECT_TRUE(listedOpen);
    saveWindowPicture(QStringLiteral("end-to-end-panel-opened-by-an-agent"));
}

TEST_F(AgentToolsEndToEnd, AClaudeSessionAnAgentStartsRunsWhatItSends)
{
    // A claude that asks whether to trust its folder unless the account's file says so.
    QFile::remove(home.filePath(QStringLiteral(".local/bin/claude")));
    // The old entry is removed first because a link cannot be made over an existing name. Both
    // steps come before the start, so the session finds this claude.
    ASSERT_TRUE(QFile::link(test::fake(QStringLiteral("trust-question/claude")), home.filePath(QStringLiteral(".local/bin/claude"))));
    seedProject(QStringLiteral("shop"));
    skipEngineSetup();
    ASSERT_NO_FATAL_FAILURE(startProgram(QStringLiteral("/bin/bash")));
    const QString mirovanti = home.filePath(QStringLiteral(".local/share/Mirovanti/agent/bin/mirovanti"));
    // The program writes this tool after it starts, so its presence is the sign that an agent
    // could call it.
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(mirovanti); }, 60000)) << contextLog().toStdString();

    const Json started = helper(mirovanti, {QStringLiteral("session"), QStringLiteral("start"), QStringLiteral("shop")});
    ASSERT_TRUE(started.contains("started")) << started.dump();
    const QString id = QString::fromStdString(started["started"].get<std::string>());
    // Runs the tool anew at each call, so a wait on it sees the session's output grow; an answer
    // without output counts as empty text.
    const auto output = [&] {
        return QString::fromStdString(
            helper(mirovanti, {QStringLiteral("session"), QStringLiteral("output"), id}).value("output", std::string()));
    };
    // Nothing in the test answers a trust question, so reaching this text shows that the session
    // got past it unaided.
    ASSERT_TRUE(test::waitUntil([&] { return output().contains(QStringLiteral("Ready for a prompt.")); }, 60000))
        << output().toStdString();
    // "echo hello" is 4 + 1 + 5 = 10 characters, so the count covers the text alone and no Return.
    // The whole object is compared, and an extra key would fail it.
    EXPECT_EQ(helper(mirovanti, {QStringLiteral("session"), QStringLiteral("send"), id, QStringLiteral("echo hello")}),
              (Json {{"sent", 10}}));
    // The reply proves that the text was submitted as well as typed.
    EXPECT_TRUE(test::waitUntil([&] { return output().contains(QStringLiteral("you said: echo hello")); }, 30000))
        << output().toStdString();
}
