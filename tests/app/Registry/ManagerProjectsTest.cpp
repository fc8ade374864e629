// Agents look at the projects and edit their plans through the manager command,
// over real folders, repositories and task boards.

#include "tests/app/Registry/RegistryFixture.h"

#include "app/Harness/Commands/ManagerCommands.h"
#include "app/Host/HostRegistry.h"
#include "app/Store/ProjectStore.h"
#include "core/Tasks/TaskFile.h"
#include "core/Trajectory/ClaudeSessionIndex.h"
#include "tests/support/FakeRemoteHost.h"

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Drives the manager commands through `ask`, which sends a command name and a JSON body to
// `perform`, and checks both the reply and what is left on disk. `SetUp` registers one project,
// "web", whose folder exists but holds neither a repository nor a task board. A test that needs
// git calls `makeRepository` first, and one that needs tasks writes them with `TaskFile` into the
// same folder. `perform` is handed no store, yet the replies list the projects of `store`, so the
// fixture keeps it alive for the whole test.
class ManagerProjects : public RegistryFixture {
protected:
    void SetUp() override
    {
        RegistryFixture::SetUp();
        store = std::make_unique<ProjectStore>(dir.path() + "/projects.json");
        repo = dir.path() + "/web";
        QDir().mkpath(repo);
        web = store->addProject(repo);
    }
    // The base class tears down while the store still exists, and only then is the store released.
    void TearDown() override
    {
        RegistryFixture::TearDown();
        store.reset();
    }
    // Blocks until git ends, for at most 60000 ms, so that each call finds the work of the one
    // before it finished.
    static void git(const QString& in, const QStringList& arguments)
    {
        QProcess process;
        process.setWorkingDirectory(in);
        process.start("git", arguments);
        process.waitForFinished(60000);
    }
    // Names the branch and sets an identity in the repository itself, so the result does not hang
    // on the machine's git settings. Committing `a.txt` makes it tracked: writing it again counts
    // as a modification, while other new files count as untracked.
    void makeRepository() const
    {
        git(repo, { "init", "-q", "-b", "main" });
        git(repo, { "config", "user.email", "t@example.com" });
        git(repo, { "config", "user.name", "T" });
        write("a.txt", "a\n");
        git(repo, { "add", "." });
        git(repo, { "commit", "-q", "-m", "first" });
    }
    // Replaces the whole file. It is closed on return, so a git run that follows sees the bytes. A
    // failed open ends only this helper, not the test that called it.
    void write(const QString& name, const QByteArray& bytes) const
    {
        QFile file(repo + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // Waits for the future before reading it, because `result()` on an unfinished one would block
    // without limit. After 60000 ms the test is marked as failed and a null reply is returned, so
    // the expectations that follow still run.
    static Json ask(const QString& command, Json body)
    {
        QFuture<Json> answer = ManagerCommands::perform(command, body);
        EXPECT_TRUE(waitUntil([&] { return answer.isFinished(); }, 60000));
        return answer.isFinished() ? answer.result() : Json();
    }
    // Sets "project" on its own copy of the body, replacing a project the body already had.
    static Json on(const char* project, Json body = Json::object())
    {
        body["project"] = project;
        return body;
    }
    // Reads the file anew on each call, so a plan fetched before a command has to be fetched again
    // to show what the command changed.
    TaskPlan boardOf(const QString& folder) const { return TaskFile(folder).read(); }

    std::unique_ptr<ProjectStore> store;
    QString repo;
    Project web;
};

// An empty string means the reply held no error, so comparing with an expected message also fails
// when a command unexpectedly succeeds.
std::string planProblem(const Json& reply)
{
    return reply.contains("error") ? reply["error"].get<std::string>() : std::string();
}

} // namespace

TEST_F(ManagerProjects, StatusCountsChangesAndKeepsTheFirstLinesBlank)
{
    makeRepository();
    write("a.txt", "changed\n");
    // Makes new00.txt to new23.txt. With the modified `a.txt` that is 24 + 1 = 25 changed files,
    // more than the list in the reply holds.
    for (int i = 0; i < 24; ++i)
        write(QString("new%1.txt").arg(i, 2, 10, QChar('0')), "x");
    const Json status = ask("status", on("web"));
    EXPECT_EQ(status["name"], "web");
    EXPECT_EQ(status["branch"], "main");
    EXPECT_EQ(status["dirty"], 25);
    // The list stops at 20 entries while "dirty" still counts all 25.
    ASSERT_EQ(status["changes"].size(), 20u) << status.dump();
    // The leading blank is part of git's two-column state: changed in the working tree, not
    // staged. Trimming git's output as a whole would eat it on the first line only.
    EXPECT_EQ(status["changes"][0], " M a.txt");
    // A new project's session, whose terminal was never opened.
    ASSERT_EQ(status["sessions"].size(), 1u);
    EXPECT_EQ(status["sessions"][0]["running"], false);
    EXPECT_FALSE(status.contains("plan"));
    // A "#" is in no temporary folder's random name, which a shorter query could match.
    EXPECT_EQ(planProblem(ask("status", on("zz#"))), "no project called \"zz#\"");
}

TEST_F(ManagerProjects, StatusOutsideGitHasSessionsButNoBranch)
{
    // The folder is no repository here, so the git keys are left out altogether rather than sent
    // empty or as zero.
    const Json status = ask("status", on("web"));
    EXPECT_FALSE(status.contains("branch")) << status.dump();
    EXPECT_FALSE(status.contains("dirty"));
    EXPECT_TRUE(status["sessions"].is_array());
}

TEST_F(ManagerProjects, ProjectsListTasksAndMissingFolders)
{
    TaskPlan plan;
    plan.goal = "ship";
    const QString phase = plan.addPhase("Build");
    // One task of two is done, which gives "1/2" and makes T1.2 the next one.
    plan.addTask(phase, ProjectTask("T1.1", "first", {}, TaskStatus::done));
    plan.addTask(phase, ProjectTask("T1.2", "second"));
    TaskFile(repo).write(plan);
    // Registered first and removed afterwards, so the store keeps an entry whose folder is gone.
    // It must still be listed and counted, marked as missing and without task figures.
    const Project gone = store->addProject(dir.path() + "/gone");
    QDir(dir.path() + "/gone").removeRecursively();

    const Json listed = ask("projects", Json::object());
    ASSERT_EQ(listed["count"], 2) << listed.dump();
    const Json& first = listed["projects"][0];
    EXPECT_EQ(first["name"], "web");
    EXPECT_EQ(first["tasks"], "1/2");
    EXPECT_EQ(first["next"], "T1.2 second");
    EXPECT_EQ(first["live"], 0);
    EXPECT_FALSE(first.contains("missing"));
    const Json& second = listed["projects"][1];
    EXPECT_EQ(second["missing"], true);
    EXPECT_FALSE(second.contains("tasks"));
}

TEST_F(ManagerProjects, TasksAreAddedChangedAndChecked)
{
    // The board does not exist yet and no phase is named, so the command has to create both the
    // file and a first phase. The blanks around the title are dropped.
    const Json added = ask("task/add", on("web", { { "title", "  write it  " }, { "detail", "d" }, { "files", { "a.cpp" } } }));
    EXPECT_EQ(added["title"], "write it") << added.dump();
    TaskPlan plan = boardOf(repo);
    ASSERT_EQ(plan.phases.size(), 1u);
    EXPECT_EQ(plan.phases[0].title, "Phase 1");
    const QString id = QString::fromStdString(added["added"].get<std::string>());
    ASSERT_TRUE(plan.task(id));
    EXPECT_EQ(plan.task(id)->files, QStringList { "a.cpp" });

    // Rows without a project are sent to "web". Those naming the unknown "zz" prove an order: the
    // title and status are checked before the project is looked up, or the error would be about
    // the project. Statuses must match exactly, so "Done" and "done " are both refused. The long
    // texts are 1 << 20 = 1048576 characters against a limit of 300, and 40001 against 40000.
    const struct {
        const char* command;
        Json body;
        std::string error;
    } refused[] = {
        { "task/add", { { "title", "x" }, { "phase", "X" } }, "no phase X — phases are P1" },
        { "task/add", { { "title", "   " }, { "project", "zz" } }, "a task needs a title" },
        { "task/status", { { "task", id.toStdString() }, { "status", "Done" } }, "status is one of todo, doing, blocked, done" },
        { "task/status", { { "task", id.toStdString() }, { "status", "done " }, { "project", "zz" } }, "status is one of todo, doing, blocked, done" },
        { "task/status", { { "status", "done" } }, "which task?" },
        { "task/update", { { "task", "T9" } }, "no task T9" },
        { "task/add", { { "title", std::string(1 << 20, 't') } }, "title must be at most 300 characters — got 1048576" },
        { "task/update", { { "task", id.toStdString() }, { "detail", std::string(40001, 'd') } },
            "detail must be at most 40000 characters — got 40001" },
        { "task/status", { { "task", "T9" }, { "status", "done" } }, "no task T9" },
    };
    // Taken before the refused commands and compared after them, to show that none of them altered
    // the board.
    const TaskFile::Snapshot before = TaskFile(repo).snapshot();
    for (const auto& test : refused) {
        Json body = test.body;
        if (!body.contains("project"))
            body["project"] = "web";
        EXPECT_EQ(planProblem(ask(test.command, body)), test.error) << test.command << " " << body.dump();
    }
    EXPECT_EQ(TaskFile(repo).snapshot(), before);

    // The phase is found by its title whatever the case: "phase 1" means "Phase 1".
    EXPECT_EQ(ask("task/add", on("web", { { "title", "later" }, { "phase", "phase 1" } }))["title"], "later");
    EXPECT_EQ(ask("task/update", on("web", { { "task", id.toStdString() }, { "title", "renamed" } }))["updated"], id.toStdString());
    const Json moved = ask("task/status", on("web", { { "task", id.toStdString() }, { "status", "doing" } }));
    EXPECT_EQ(moved["status"], "doing");
    plan = boardOf(repo);
    EXPECT_EQ(plan.task(id)->title, "renamed");
    EXPECT_EQ(plan.task(id)->status, TaskStatus::doing);

    // A task already being done is offered ahead of the one still to do.
    const Json next = ask("task/next", on("web"));
    EXPECT_EQ(next["id"], id.toStdString());
    EXPECT_EQ(next["files"], Json::array({ "a.cpp" }));
    EXPECT_EQ(next["blockedBy"], Json::array());
    const Json whole = ask("plan", on("web"));
    // Only the two accepted additions count.
    EXPECT_EQ(whole["total"], 2);
    EXPECT_EQ(whole["phases"][0]["tasks"][0]["status"], "doing");
}

TEST_F(ManagerProjects, NothingReadyMeansNoNextTask)
{
    TaskPlan plan;
    const QString phase = plan.addPhase("P");
    ProjectTask first("T1", "first", {}, TaskStatus::blocked);
    ProjectTask second("T2", "second");
    // T1 is blocked and T2 waits for T1, so neither can be taken up. The reply then has "next" set
    // to null instead of an error.
    second.dependsOn = QStringList { "T1" };
    plan.addTask(phase, first);
    plan.addTask(phase, second);
    TaskFile(repo).write(plan);
    EXPECT_EQ(ask("task/next", on("web")), Json({ { "next", nullptr } }));
    const Json empty = ask("plan", on("web", {}));
    EXPECT_EQ(empty["done"], 0);
}

TEST_F(ManagerProjects, AServersBoardIsNeverReadOrWrittenHere)
{
    std::vector<Project> projects = store->projects();
    // A host ID is what makes this a server's project; its path stays the same.
    projects[0].hostID = "build-server";
    store->setProjects(projects);
    // The server is connected and has a board; so has the same path here, which is not the server's.
    const auto server = std::make_shared<FakeRemoteHost>("build-server", dir.path() + "/server");
    HostRegistry::shared().setConnection("build-server", { HostConnectionState::Kind::connected, {} }, server);
    // The registry is shared by the whole process, so the connection is undone even when an
    // assertion leaves the test early.
    const auto disconnect = qScopeGuard([] {
        HostRegistry::shared().setConnection("build-server", { HostConnectionState::Kind::disconnected, {} });
    });
    TaskPlan here;
    const std::optional<QString> id = here.addTask(here.addPhase("Here"), ProjectTask({}, "this computer's"));
    ASSERT_TRUE(id);
    TaskFile(repo).write(here);
    // The same plan goes to both places, so one task ID is valid in both and a write to either
    // board would show up below.
    TaskFile(server->local(repo)).write(here);
    const std::string onServer = "web is on a server: its plan is not reachable from this computer's plan commands, "
                                 "only in web's own conversations";
    for (const char* command : { "plan", "task/next" })
        EXPECT_EQ(planProblem(ask(command, on("web"))), onServer) << command;
    EXPECT_EQ(planProblem(ask("task/add", on("web", { { "title", "x" } }))), onServer);
    EXPECT_EQ(planProblem(ask("task/status", on("web", { { "task", *id }, { "status", "done" } }))), onServer);
    EXPECT_EQ(boardOf(repo).totalCount(), 1);
    EXPECT_EQ(boardOf(repo).task(*id)->status, TaskStatus::todo);
    EXPECT_EQ(boardOf(server->local(repo)).task(*id)->status, TaskStatus::todo);
    // The local folder says nothing about a server's project, so neither its tasks nor its absence
    // is reported.
    const Json listed = ask("projects", Json::object());
    EXPECT_FALSE(listed["projects"][0].contains("tasks"));
    EXPECT_FALSE(listed["projects"][0].contains("missing"));
    EXPECT_EQ(server->calls(), QStringList()) << "the plan commands reach no server";
}

TEST_F(ManagerProjects, ActivityWithoutSessionsIsEmpty)
{
    // The limit is a string here and a number in the next test; both are accepted.
    const Json activity = ask("activity", { { "since", "2w" }, { "limit", "20" } });
    EXPECT_EQ(activity, Json({ { "activity", Json::array() }, { "shown", 0 }, { "total", 0 } }));
}

TEST_F(ManagerProjects, ActivityListsRecentClaudeSessionsNewestFirst)
{
    QTemporaryDir claudeHome;
    qputenv("CLAUDE_CONFIG_DIR", claudeHome.path().toUtf8());
    const QString folder = claudeHome.path() + "/projects/" + ClaudeSessionIndex::slug(repo);
    QDir().mkpath(folder);
    // The entry carries no time, so a session's age comes from the file's modification time. The
    // flush must come first, since bytes written later would renew that time.
    const auto session = [&](const QString& id, const QString& entrypoint, qint64 minutesAgo) {
        QFile file(folder + "/" + id + ".jsonl");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral(R"({"type":"user","cwd":"%1","entrypoint":"%2","message":{"role":"user","content":"Hi"}})")
                       .arg(repo, entrypoint)
                       .toUtf8()
                   + "\n");
        file.flush();
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo),
                                     QFileDevice::FileModificationTime));
    };
    session("aaaaaaaa-1111-4111-8111-111111111111", "cli", 30);
    session("bbbbbbbb-2222-4222-8222-222222222222", "sdk-cli", 10);
    session("cccccccc-3333-4333-8333-333333333333", "cli", 200);

    // 90 minutes take in the sessions of 10 and 30 minutes ago but not the one of 200.
    const Json recent = ask("activity", { { "since", "90m" } });
    // A limit of 0 still shows one session, while the total counts all three.
    const Json one = ask("activity", { { "limit", 0 }, { "since", "2w" } });
    // Unset before the checks, so a failed assertion cannot leave later tests with this folder.
    qunsetenv("CLAUDE_CONFIG_DIR");
    EXPECT_EQ(recent["total"], 2) << recent.dump();
    ASSERT_EQ(recent["activity"].size(), 2u);
    EXPECT_EQ(recent["activity"][0]["title"], "bbbbbbbb");
    // "sdk-cli" is reported as an agent's session and "cli" as the person's own.
    EXPECT_EQ(recent["activity"][0]["by"], "agent");
    EXPECT_EQ(recent["activity"][1]["by"], "you");
    EXPECT_EQ(recent["activity"][1]["project"], "web");
    EXPECT_EQ(one["shown"], 1);
    EXPECT_EQ(one["total"], 3);
}
