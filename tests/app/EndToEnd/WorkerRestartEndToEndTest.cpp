// Two isolated workers the main conversation started finish, one with a change that applies and one whose
// integration failed; the program quits and starts again. The first still integrates through the agent
// tool, the second still reads "Not integrated", its card's × asks before closing it, and closing it keeps
// its work as one patch.

#include "tests/app/EndToEnd/EndToEndFixture.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

class WorkerRestartEndToEnd : public test::EndToEndFixture {
protected:
    // The agent tool of the project's conversations, run as the agent of the thread `caller` runs it; what
    // it printed, as JSON.
    Json agentTool(const QStringList& arguments, const QString& caller = {}) const
    {
        QProcess run;
        run.setWorkingDirectory(home.path());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("MIROVANTI_THREAD"), caller);
        run.setProcessEnvironment(environment);
        run.start(QStringLiteral("/bin/bash"), QStringList { stageTool } + arguments);
        if (!run.waitForFinished(60000))
            return Json();
        return Json::parse(run.readAllStandardOutput().toStdString(), nullptr, false);
    }

    // The threads `agent list` shows that finished a turn and are not working.
    int finishedWorkers() const
    {
        const Json listed = agentTool({ QStringLiteral("list") });
        int finished = 0;
        for (const Json& row : listed.value("threads", Json::array()))
            if (row.value("kind", "") == "thread" && !row.value("working", true) && row.value("turns", 0) >= 1)
                ++finished;
        return finished;
    }

    QString workerID(const QString& reply) const
    {
        QFile answer(home.filePath(reply));
        if (!answer.open(QIODevice::ReadOnly))
            return {};
        return QString::fromStdString(Json::parse(answer.readAll().toStdString(), nullptr, false).value("started", ""));
    }

    // The conversation a listed thread is under.
    QString ownerOf(const QString& id) const
    {
        for (const Json& row : agentTool({ QStringLiteral("list") }).value("threads", Json::array()))
            if (row.value("id", "") == id.toStdString())
                return QString::fromStdString(row.value("under", ""));
        return {};
    }

    QString engineFolder(const QString& id) const
    {
        return home.filePath(QStringLiteral(".local/share/Mirovanti/engine/") + id);
    }

    static QByteArray contents(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString stageTool;
};

} // namespace

TEST_F(WorkerRestartEndToEnd, FinishedIsolatedWorkersStillIntegrateAndKeepTheirMarksAfterARestart)
{
    const Project project = seedProject(QStringLiteral("shop"));
    ASSERT_NO_FATAL_FAILURE(commitReadme(project));
    skipEngineSetup();

    // The main conversation's first turn starts two isolated workers through the agent tool, as an
    // orchestrating agent does; each worker's turn, the same engine in its worktree, leaves one new file
    // there before it ends: the first to run "added.txt", the other "clash.txt".
    stageTool = home.filePath(
        QStringLiteral(".local/share/Mirovanti/agent/stage/") + uuidText(project.id) + QStringLiteral("/agent"));
    const QString turn = QStringLiteral(
        "case \"$PWD\" in\n"
        "  */workspace/checkout*)\n"
        "    if mkdir '%1/first-worker' 2>/dev/null; then printf 'added\\n' > added.txt;\n"
        "    else printf 'from the worker\\n' > clash.txt; fi ;;\n"
        "  *)\n"
        "    if mkdir '%1/workers-asked' 2>/dev/null; then\n"
        "      '%2' start 'First' 'make a file' --engine claude --isolated > '%1/first.json' 2>&1\n"
        "      '%2' start 'Second' 'make a file' --engine claude --isolated > '%1/second.json' 2>&1\n"
        "    fi ;;\n"
        "esac\n")
                             .arg(home.path(), stageTool);
    QFile scenario(home.filePath(QStringLiteral("scenario.json")));
    ASSERT_TRUE(scenario.open(QIODevice::WriteOnly | QIODevice::Truncate));
    scenario.write(QByteArray(R"({"claude":{"onUser":[
        {"stdout":{"type":"user","message":{"role":"user","content":"{content}"}}},
        {"run":["/bin/sh","-c",TURN]},
        {"stdout":{"type":"assistant","message":{"id":"m1","role":"assistant",
                   "content":[{"type":"text","text":"done"}]}}},
        {"stdout":{"type":"result","subtype":"success","is_error":false,"result":"done","num_turns":1,"duration_ms":5,
                   "total_cost_usd":0.01}}],
        "commands":{"auth status":[{"stdout":"{\"loggedIn\":true,\"email\":\"e2e@example.com\"}"}]}},
      "codex":{"commands":{"login status":[{"stdout":"Logged in using ChatGPT"}]}}})")
                       .replace("TURN", QByteArray::fromStdString(Json(turn.toStdString()).dump())));
    scenario.close();

    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("shop"); }, 30000))
        << contextLog().toStdString();
    ASSERT_NO_FATAL_FAILURE(sendMessage(QStringLiteral("orchestrate")));
    // Only a guard: with every core busy the worktrees and the engines' starts take long.
    ASSERT_TRUE(test::waitUntil([&] { return finishedWorkers() == 2; }, 180000)) << contextLog().toStdString();
    const QStringList ids = { workerID(QStringLiteral("first.json")), workerID(QStringLiteral("second.json")) };
    ASSERT_FALSE(ids.contains(QString())) << contextLog().toStdString();
    const auto made = [&](const QString& id, const char* file) {
        return QFile::exists(engineFolder(id) + QStringLiteral("/workspace/checkout/") + QLatin1String(file));
    };
    const int addsAt = made(ids[0], "added.txt") ? 0 : 1;
    const QString adds = ids[addsAt];
    const QString clashes = ids[1 - addsAt];
    const QString clashesTitle = addsAt == 0 ? QStringLiteral("Second") : QStringLiteral("First");
    ASSERT_TRUE(made(adds, "added.txt"));
    ASSERT_TRUE(made(clashes, "clash.txt"));

    // The person makes the same file meanwhile: the second worker's change no longer applies.
    {
        QFile mine(project.path + QStringLiteral("/clash.txt"));
        ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
        mine.write("the person's\n");
    }
    const Json refused = agentTool({ QStringLiteral("integrate"), clashes });
    ASSERT_TRUE(refused.contains("error")) << refused.dump();
    EXPECT_NE(refused.value("error", "").find("clash.txt"), std::string::npos) << refused.dump();
    EXPECT_EQ(contents(project.path + QStringLiteral("/clash.txt")), "the person's\n");

    ASSERT_NO_FATAL_FAILURE(quitProgram());
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("shop"); }, 30000))
        << contextLog().toStdString();

    // The finished worker read back from disk integrates: its file is in the checkout.
    const Json integrated = agentTool({ QStringLiteral("integrate"), adds });
    EXPECT_EQ(integrated.value("integrated", ""), adds.toStdString()) << integrated.dump();
    EXPECT_EQ(contents(project.path + QStringLiteral("/added.txt")), "added\n");

    // The other one still reads "Not integrated" on its card, and its × asks before closing it.
    ASSERT_TRUE(clickCardUntil(QStringLiteral("Orchestrator"),
        [&] { return note(QStringLiteral("panel Orchestrator")) == QLatin1String("shown"); }));
    EXPECT_TRUE(noteBecomes(QStringLiteral("thread status ") + clashesTitle, QStringLiteral("Not integrated")));
    saveWindowPicture(QStringLiteral("end-to-end-worker-not-integrated-after-a-restart"));
    // The × shows while the pointer is over the card; the card may still move as the panel settles.
    const auto hovered = [&] {
        for (int attempt = 0; attempt < 5; ++attempt) {
            QString card;
            if (!test::waitUntil([&] {
                    card = note(QStringLiteral("thread card ") + clashesTitle);
                    return !arranging() && card.split(u' ').size() == 2;
                }))
                return false;
            focusWindow();
            const int x = card.section(u' ', 0, 0).toInt();
            const int y = card.section(u' ', 1, 1).toInt();
            // From beside it, so the pointer moves even where it already was.
            for (const int at : { x + 8, x })
                tool({ QStringLiteral("mousemove"), QStringLiteral("--window"), findWindow(), QString::number(at),
                    QString::number(y) });
            if (test::waitUntil(
                    [&] { return note(QStringLiteral("thread close ") + clashesTitle).contains(u','); }, 3000))
                return true;
        }
        return false;
    };
    ASSERT_TRUE(hovered()) << contextLog().toStdString();
    ASSERT_TRUE(press(QStringLiteral("thread close ") + clashesTitle));
    ASSERT_TRUE(noteBecomes(QStringLiteral("close unintegrated question"), clashesTitle));
    keys(QStringLiteral("Escape"));
    ASSERT_TRUE(noteBecomes(QStringLiteral("close unintegrated question"), QString()));
    EXPECT_TRUE(QFile::exists(engineFolder(clashes) + QStringLiteral("/workspace/checkout/clash.txt")))
        << "kept: the person said Cancel";

    // Closed, its work is kept as one patch.
    const Json closed = agentTool({ QStringLiteral("close"), clashes }, ownerOf(clashes));
    EXPECT_FALSE(closed.contains("error")) << closed.dump();
    ASSERT_TRUE(test::waitUntil(
        [&] { return !QFile::exists(engineFolder(clashes) + QStringLiteral("/workspace")); }, 60000));
    const QStringList patches = QDir(engineFolder(clashes) + QStringLiteral("/artifacts"))
                                    .entryList({ QStringLiteral("*.patch") }, QDir::Files);
    ASSERT_EQ(patches.size(), 1) << patches.join(u' ').toStdString();
    EXPECT_TRUE(patches.first().startsWith(QLatin1String("unintegrated-")));
    EXPECT_TRUE(contents(engineFolder(clashes) + QStringLiteral("/artifacts/") + patches.first())
                    .contains("+from the worker"));
}
