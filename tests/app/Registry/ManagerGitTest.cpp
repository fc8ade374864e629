// Agents run git in a project through the manager command, over real repositories.

#include "tests/app/Registry/RegistryFixture.h"

#include "app/Harness/Commands/ManagerCommands.h"
#include "app/Harness/Commands/ManagerGit.h"
#include "app/Store/ProjectStore.h"
#include "core/Agent/AgentPolicy.h"

#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Git runs through the manager command in a real repository, with a bare one beside it as origin,
// and a git process of the test's own then looks at what really changed. Commits, logs and
// branches are done at once, while a push first places a request with AgentPolicy::shared() and
// goes on only when it is approved. answerApprovals plays the person by listening to that object's
// changed signal. The policy is shared beyond the fixture, so a test that swaps its clock or fills
// its queue has to undo that.
class ManagerGitCommands : public RegistryFixture {
protected:
    void SetUp() override
    {
        RegistryFixture::SetUp();
        origin = dir.path() + "/origin.git";
        repo = dir.path() + "/web";
        QDir().mkpath(repo);
        // A bare repository has no checked-out branch, so git accepts a push to main there.
        git(dir.path(), { "init", "-q", "--bare", origin });
        // The branch is named here, because the default name depends on the git settings of the
        // machine. The identity below is set for the same reason: without one the commit would
        // fail.
        git(repo, { "init", "-q", "-b", "main" });
        git(repo, { "config", "user.email", "t@example.com" });
        git(repo, { "config", "user.name", "T" });
        write("a.txt", "a\n");
        git(repo, { "add", "." });
        git(repo, { "commit", "-q", "-m", "first" });
        git(repo, { "remote", "add", "origin", origin });
        store = std::make_unique<ProjectStore>(dir.path() + "/projects.json");
        web = store->addProject(repo);
    }
    void TearDown() override
    {
        // This cuts the connection first. Its lambda writes to the fixture, while the policy that
        // calls it lives on.
        answering.reset();
        RegistryFixture::TearDown();
        store.reset();
    }
    static QString git(const QString& in, const QStringList& arguments)
    {
        QProcess process;
        process.setWorkingDirectory(in);
        process.start("git", arguments);
        process.waitForFinished(60000);
        // Only the trimmed output comes back; the exit code and the error text are dropped.
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }
    void write(const QString& name, const QByteArray& bytes) const
    {
        QFile file(repo + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    Json ask(const QString& command, Json body) const
    {
        // Each request names the project here, so the tests pass only what belongs to their
        // command.
        body["project"] = "web";
        QFuture<Json> answer = ManagerCommands::git(command, body, *store);
        EXPECT_TRUE(waitUntil([&] { return answer.isFinished(); }, 60000));
        return answer.isFinished() ? answer.result() : Json();
    }
    // Answers every approval with `approve` and keeps what was asked.
    void answerApprovals(bool approve)
    {
        // The connection lives as long as this object. Replacing it ends the earlier one, so a
        // second call changes the answer instead of adding another that competes with it.
        answering = std::make_unique<QObject>();
        QObject::connect(&AgentPolicy::shared(), &AgentPolicy::changed, answering.get(), [this, approve] {
            // The signal tells only that something changed, so it may come with no request
            // pending.
            if (const std::optional<AgentPolicy::ApprovalRequest> shown = AgentPolicy::shared().pending()) {
                asked.push_back({shown->summary, shown->detail});
                AgentPolicy::shared().resolve(shown->id, approve);
            }
        });
    }

    QString origin, repo;
    std::unique_ptr<ProjectStore> store;
    Project web;
    std::vector<ManagerCommands::ApprovalTexts> asked;
    std::unique_ptr<QObject> answering;
};

std::string problem(const Json& reply)
{
    return reply.contains("error") ? reply["error"].get<std::string>() : std::string();
}

} // namespace

TEST_F(ManagerGitCommands, CommitNeedsChangesAndAMessage)
{
    EXPECT_EQ(problem(ask("git/commit", Json { { "message", "x" } })), "nothing to commit in web");
    // The tree is still unchanged here, so both complaints would fit; the message is checked
    // first.
    EXPECT_EQ(problem(ask("git/commit", Json { { "message", "  " } })), "a commit needs a message");
    write("a.txt", "b\n");
    const Json committed = ask("git/commit", Json { { "message", "second" } });
    EXPECT_EQ(committed["ok"], true) << committed.dump();
    EXPECT_EQ(git(repo, { "log", "-1", "--format=%s" }), "second");
}

TEST_F(ManagerGitCommands, LogLimitsAndEmptyOutput)
{
    // With the first commit these make 56, more than the 50 a log may show. A limit of 0 is raised
    // to 1 and 500 is lowered to 50, while "3" is text, not a number, and leaves the default of
    // 10.
    for (int i = 0; i < 55; ++i)
        git(repo, { "commit", "-q", "--allow-empty", "-m", QString("c%1").arg(i) });
    const auto lines = [](const Json& reply) {
        return QString::fromStdString(reply["output"].get<std::string>()).split('\n').size();
    };
    EXPECT_EQ(lines(ask("git/log", Json { { "limit", 0 } })), 1);
    EXPECT_EQ(lines(ask("git/log", Json { { "limit", 500 } })), 50);
    EXPECT_EQ(lines(ask("git/log", Json { { "limit", "3" } })), 10);
    EXPECT_EQ(ask("git/diff", Json::object())["output"], "(no output)");
}

TEST_F(ManagerGitCommands, BranchNamesFromAgentsAreChecked)
{
    // Git would read some of these as something other than a name: +main forces a push, :main
    // deletes the branch on the remote, and -x is an option. A push is refused before the person
    // is asked; no one would answer here.
    for (const char* name : { "+main", "-x", ":main", "a..b", "a b", "x.lock" }) {
        EXPECT_EQ(problem(ask("git/branch", Json { { "create", name } })), std::string("not a branch name: ") + name);
        EXPECT_EQ(problem(ask("git/branch", Json { { "switch", name } })), std::string("not a branch name: ") + name);
        EXPECT_EQ(problem(ask("git/push", Json { { "branch", name } })), std::string("not a branch name: ") + name);
    }
    EXPECT_EQ(ask("git/branch", Json { { "create", "feature/one" } })["ok"], true);
    // Without a field the command tells the current branch, which shows that create has also
    // switched to the new one.
    EXPECT_EQ(ask("git/branch", Json::object())["output"], "feature/one");
    EXPECT_EQ(ask("git/branch", Json { { "switch", "main" } })["ok"], true);
    EXPECT_EQ(git(repo, { "branch", "--show-current" }), "main");
}

TEST_F(ManagerGitCommands, APushWaitsForThePerson)
{
    // Nobody answers within 180 s (on a clock that runs ahead): timed out, nothing pushed.
    qint64 now = 0;
    // The first function tells the time; the second moves it ahead by the wait asked for and wakes
    // the caller on the next turn of the loop, so three minutes pass at once. Both refer to the
    // local `now`, so the real clock has to be back before this test ends.
    AgentPolicy::shared().clock = { [&now] { return now; }, [&now](qint64 ms, std::function<void()> wake) {
                                       now += ms;
                                       QTimer::singleShot(0, std::move(wake));
                                   } };
    EXPECT_EQ(problem(ask("git/push", Json { { "branch", "main" } })),
        "nobody answered the request to push within 3 minutes; nothing was pushed — ask the person, then try again");
    // The waits add up to exactly three minutes, so the request was neither given up early nor
    // extended.
    EXPECT_EQ(now, 180000);
    AgentPolicy::shared().clock = AgentPolicy::bootClock();
    answerApprovals(false);
    EXPECT_EQ(problem(ask("git/push", Json { { "branch", "main" } })), "the user declined that");
    // No branch has arrived after either refusal, the timeout or the declined request.
    EXPECT_EQ(git(origin, { "branch", "--list" }), "");

    answerApprovals(true);
    const Json pushed = ask("git/push", Json { { "branch", "main" } });
    EXPECT_EQ(pushed["ok"], true) << pushed.dump();
    EXPECT_EQ(git(origin, { "log", "-1", "--format=%s", "main" }), "first");
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().summary, "Push web");
    // The person is shown where the push goes and which branch it takes, so the answer rests on
    // the real target.
    EXPECT_EQ(asked.back().detail, "Push web to " + origin + ". Branch: main.");

    // Only the texts shown to the person matter here, so the reply is not looked at.
    ask("git/push", Json { { "force", true } });
    EXPECT_EQ(asked.back().summary, "Force-push web");
    EXPECT_TRUE(asked.back().detail.endsWith("This rewrites history others may have pulled."));
}

TEST_F(ManagerGitCommands, APushIsRefusedWithoutAskingWhenNothingCanTakeIt)
{
    // Approving everything makes the empty `asked` below a real proof: a request would have been
    // recorded.
    answerApprovals(true);
    git(repo, { "remote", "remove", "origin" });
    EXPECT_EQ(problem(ask("git/push", Json::object())), "web has no remote to push to; nothing was asked or pushed");
    EXPECT_TRUE(asked.empty());

    // Eight requests already wait for the person: the push is told so at once.
    answering.reset();
    git(repo, { "remote", "add", "origin", origin });
    std::vector<QFuture<bool>> waiting;
    // The loop runs to mostQueued inclusive and so makes one request more than that constant,
    // which leaves no place for the push.
    for (int i = 0; i <= AgentPolicy::mostQueued; ++i)
        waiting.push_back(AgentPolicy::shared().requestApproval("Other", "Something else"));
    EXPECT_EQ(problem(ask("git/push", Json { { "branch", "main" } })),
        "too many requests already wait for the person's answer; nothing was pushed — try again once they are answered");
    // Resolving one brings up the next, so this goes on until none is left. The policy outlives
    // the test, and later pushes would find its queue full.
    while (const std::optional<AgentPolicy::ApprovalRequest> shown = AgentPolicy::shared().pending())
        AgentPolicy::shared().resolve(shown->id, false);
    EXPECT_EQ(git(origin, { "branch", "--list" }), "");
}

TEST_F(ManagerGitCommands, AnUnreachableOriginFailsWithoutWaiting)
{
    git(repo, { "remote", "set-url", "origin", "https://127.0.0.1:9/private.git" });
    answerApprovals(true);
    const Json pushed = ask("git/push", Json::object());
    // The push was approved and then failed in git itself. Such a failure is a reply with ok set
    // to false and git's output, not one of the refusals, which come as an error.
    EXPECT_EQ(pushed["ok"], false) << pushed.dump();
}

TEST_F(ManagerGitCommands, AnOriginAskingForAPasswordFailsAtOnce)
{
    // An HTTP origin that wants a login for everything.
    QTcpServer origin;
    ASSERT_TRUE(origin.listen(QHostAddress::LocalHost));
    // This counter hides the fixture's list of the same name, as the server above hides the path
    // of the bare origin. It counts the requests that were turned away.
    int asked = 0;
    QObject::connect(&origin, &QTcpServer::newConnection, [&] {
        // One signal may stand for several waiting connections, so all of them are taken.
        while (QTcpSocket* socket = origin.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &asked] {
                if (!socket->readAll().contains("\r\n\r\n"))
                    return;
                ++asked;
                // This status with a Basic challenge is what makes git look for a user name and
                // password.
                socket->write("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"git\"\r\n"
                              "Content-Length: 0\r\nConnection: close\r\n\r\n");
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    git(repo, { "remote", "set-url", "origin", QString("http://127.0.0.1:%1/web.git").arg(origin.serverPort()) });
    // A desktop's password helper would put up a dialog and wait for it.
    const QString helper = dir.path() + "/askpass";
    QFile script(helper);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script leaves a marker beside itself when it runs; its absence at the end shows that git
    // never called it.
    script.write(QString("#!/bin/sh\ntouch '%1.ran'\necho secret\n").arg(helper).toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Git inherits the environment of this process. It looks at GIT_ASKPASS first and can fall
    // back to SSH_ASKPASS, so both have to point to the script.
    qputenv("GIT_ASKPASS", helper.toUtf8());
    qputenv("SSH_ASKPASS", helper.toUtf8());
    answerApprovals(true);
    const Json pushed = ask("git/push", Json { { "branch", "main" } });
    // Removed before the checks, so a failing one can't leave them behind for later git calls.
    qunsetenv("GIT_ASKPASS");
    qunsetenv("SSH_ASKPASS");
    EXPECT_EQ(pushed["ok"], false) << pushed.dump();
    EXPECT_TRUE(QString::fromStdString(pushed["output"].get<std::string>()).contains("could not read Username"))
        << pushed.dump();
    // At least one request shows that git reached the server and failed over the login, not over
    // the connection. How often it tries is left open.
    EXPECT_GE(asked, 1);
    EXPECT_FALSE(QFileInfo::exists(helper + ".ran"));
}

// The check looks at the text alone, so no repository is needed. The rules hold for each part
// between slashes, hence a/.b and a/x.lock/b are refused as well. A leading + is allowed in a git
// ref but refused here, because a push would take it as force.
TEST(ManagerGitBranchNames, GitsRefRules)
{
    for (const char* good : { "main", "feature/one", "v1.2", "a-b_c" })
        EXPECT_TRUE(ManagerGit::isBranchName(good)) << good;
    for (const char* bad : { "", "@", "-x", "+x", ":x", "/x", "x/", "x.", ".x", "a/.b", "a..b", "a//b", "a@{b", "a~b",
                             "a^b", "a:b", "a?b", "a*b", "a[b", "a\\b", "a b", "x.lock", "a/x.lock/b" })
        EXPECT_FALSE(ManagerGit::isBranchName(bad)) << bad;
}
