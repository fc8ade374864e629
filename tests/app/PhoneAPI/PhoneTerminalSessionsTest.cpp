// The desktop's terminals as a paired phone reaches them over a socket:
// listed, opened, resumed, typed into, read and stopped.

#include "app/Engines/EngineAvailability.h"
#include "app/Models/Project.h"
#include "app/PhoneAPI/SessionWatcher.h"
#include "app/Remote/PushCenter.h"
#include "app/Store/ProjectStore.h"
#include "app/Terminal/AppTerminalView.h"
#include "app/Terminal/TerminalController.h"
#include "app/Terminal/TerminalRegistry.h"
#include "core/Agent/ShellEnvironment.h"
#include "core/Trajectory/ClaudeSessionIndex.h"

#include "tests/app/PhoneAPI/PhoneRouteCall.h"
#include "tests/app/Registry/ConnectedHost.h"
#include "tests/support/BrokerTestSupport.h"
#include "tests/support/SignedInEngines.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Drives real terminals of a temporary project through the phone's routes and compares the answers
// with what the programs received, printed or returned. The store holds the project, the registry
// holds the running terminals, and a route call sends the request and brings back status and body.
// Programs run in their own processes, so their effects are polled with a deadline instead of
// being expected right after a call. Derived fixtures add a fake claude to resume, or logs to
// list, and run the base setup and teardown as part of their own.
class PhoneTerminalSessionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        shop.name = QStringLiteral("Shop");
        shop.path = dir.path() + QStringLiteral("/shop");
        QDir().mkpath(shop.path);
        store.setProjects({ shop });
    }
    void TearDown() override
    {
        // Goes through the store's present list, since tests replace it, and ends the programs
        // before the temporary folder is removed.
        for (const Project& project : store.projects())
            TerminalRegistry::shared().closeAll(project);
    }

    // A terminal of the project whose program records every byte typed into it.
    TerminalController* recorder(const QString& typed)
    {
        const QString script = dir.path() + "/record.sh";
        QFile file(script);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // Raw mode stops the terminal from turning a carriage return into a newline and from
        // holding input back until a line is complete, so the file gets the bytes as sent. The
        // redirection creates the file after stty has run, which makes its existence the sign that
        // typing may begin.
        file.write("stty raw -echo\nexec cat > \"$1\"\n");
        file.close();
        const SessionSpec spec = SessionSpec::make(
            QStringLiteral("recorder"), SessionSpec::Kind::command("sh " + script + " " + typed));
        // The session is stored first and the project looked up again afterwards, so the
        // controller is made for a project that already contains the session.
        std::vector<Project> projects = store.projects();
        projects[0].sessions.push_back(spec);
        store.setProjects(projects);
        TerminalController* controller = TerminalRegistry::shared().controller(spec, *store.project(shop.id));
        // The file exists once the terminal is raw.
        EXPECT_TRUE(waitUntil([&] { return QFile::exists(typed); }, 30000));
        return controller;
    }
    static QByteArray contents(const QString& path)
    {
        QFile file(path);
        // A file that can't be opened yet counts as empty, which lets a waiting test simply poll
        // again.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    Json listed(const QString& id)
    {
        const PhoneAnswer answer = call("GET", "sessions?project=Shop");
        for (const Json& entry : answer.body["sessions"])
            if (entry["id"] == id.toStdString())
                return entry;
        // Null stands for a session the list doesn't contain.
        return Json();
    }
    static std::string error(const PhoneAnswer& answer) { return answer.body.value("error", ""); }
    static QString text(const Json& value) { return QString::fromStdString(value.get<std::string>()); }

    QTemporaryDir dir;
    ProjectStore store { home() + QStringLiteral("/projects.json") };
    Project shop;
    PhoneRouteCall call;
};

} // namespace

TEST_F(PhoneTerminalSessionsTest, TypingSendsTheTextWithACarriageReturnUnlessTheBodySaysNot)
{
    const QString typed = dir.path() + "/typed";
    TerminalController* terminal = recorder(typed);
    ASSERT_NE(terminal, nullptr);
    const QByteArray session = uuidText(terminal->sessionID()).toUtf8();
    // The session always goes in the query here, so the body carries just the fields under test,
    // or nothing.
    const auto send = [&](const QByteArray& query, const Json& body = Json()) {
        return call("POST", "session/send?session=" + session + query, body);
    };
    EXPECT_EQ(send("", Json { { "text", "ls" } }).body, Json::parse(R"({"sent": true})"));
    EXPECT_EQ(send("", Json { { "text", "a" }, { "submit", false } }).status, 200);
    EXPECT_EQ(send("&text=b&submit=false").status, 200) << "only the body's false counts";
    // The string "false" isn't the JSON boolean, so the return is still sent and the program gets
    // "c" followed by it.
    EXPECT_EQ(send("", Json { { "text", "c" }, { "submit", "false" } }).status, 200);
    EXPECT_EQ(send("", Json { { "text", "once" }, { "clientId", "phone-1" } }).body, Json::parse(R"({"sent": true})"));
    // The repeated clientId is answered as a success marked duplicate, but the text isn't typed
    // again.
    EXPECT_EQ(send("", Json { { "text", "once" }, { "clientId", "phone-1" } }).body,
        Json::parse(R"({"ok": true, "duplicate": true, "sent": true})"));
    EXPECT_EQ(error(send("")), "text is required");
    EXPECT_EQ(error(call("POST", "session/send", Json { { "session", "nope" }, { "text", "x" } })), "no such session");
    // In order: "ls" with a return, "a" without one, "b" with one because the query's submit is
    // ignored, then "c" and a single "once". The refused calls add nothing, and comparing the
    // whole file would also show a stray byte.
    const QByteArray expected = "ls\rab\rc\ronce\r";
    EXPECT_TRUE(waitUntil([&] { return contents(typed) == expected; }, 30000)) << contents(typed).toStdString();
}

TEST_F(PhoneTerminalSessionsTest, TheScreenIsReadWithinItsBounds)
{
    TerminalController* terminal = recorder(dir.path() + "/typed");
    QByteArray many;
    for (int line = 1; line <= 1000; ++line)
        many += QByteArray::number(line) + "\r\n";
    // The lines are fed straight into the screen, past the program, so all 1000 are there when the
    // first request is made.
    terminal->termView()->session().screen().feed(many);
    const QByteArray session = "session/screen?session=" + uuidText(terminal->sessionID()).toUtf8();
    // The count is held between 1 and 400: 5000 becomes 400 and 0 becomes 1. A missing or
    // unreadable number gives 80.
    const std::pair<const char*, qsizetype> bounds[] = { { "", 80 }, { "&lines=5000", 400 }, { "&lines=0", 1 },
        { "&lines=7", 7 }, { "&lines=many", 80 } };
    for (const auto& [query, count] : bounds) {
        const PhoneAnswer screen = call("GET", session + query);
        ASSERT_EQ(screen.status, 200);
        const QStringList lines = text(screen.body["screen"]).split('\n');
        EXPECT_EQ(lines.size(), count) << query;
        // Whatever the count, the rows are taken from the end, and the empty row after the final
        // line break isn't among them.
        EXPECT_EQ(lines.last(), "1000") << query;
    }
    const PhoneAnswer screen = call("GET", session);
    EXPECT_EQ(screen.body["title"], "") << "the program set none";
    EXPECT_EQ(screen.body["running"], true);
    EXPECT_EQ(screen.body["exit"], nullptr);
    EXPECT_EQ(listed(uuidText(terminal->sessionID()))["title"], "recorder") << "the list shows the session's own";
}

TEST_F(PhoneTerminalSessionsTest, AShellOpensNumberedRunsAndStaysListedOnceStopped)
{
    EXPECT_EQ(error(call("POST", "session/open", Json { { "project", "Nowhere" }, { "kind", "shell" } })), "no such project");
    const PhoneAnswer first = call("POST", "session/open", Json { { "project", "Shop" }, { "kind", "shell" } });
    const PhoneAnswer second = call("POST", "session/open", Json { { "project", "Shop" }, { "kind", "shell" } });
    ASSERT_EQ(first.status, 200) << first.body.dump();
    EXPECT_EQ(first.body["title"], "shell");
    EXPECT_EQ(first.body["project"], "Shop");
    // The first shell is still open, so the second one gets a number to tell them apart.
    EXPECT_EQ(second.body["title"], "shell 2");
    const QString id = text(second.body["id"]);
    TerminalController* terminal = TerminalRegistry::shared().existingController(*parseUuid(id));
    ASSERT_NE(terminal, nullptr);
    // Opening from the phone also selects the new session on the desktop.
    EXPECT_EQ(store.selectedSessionID(*store.project(shop.id)), parseUuid(id));

    // What the phone hears of it, from a watcher of its own.
    std::vector<Json> outputs;
    // Events are collected rather than checked on arrival, because the reply may reach the watcher
    // in any one of several outputs.
    SessionWatcher watcher([&](const QString& event, const Json& payload) {
        if (event == QLatin1String("session.output"))
            outputs.push_back(payload);
    });
    watcher.tick();
    // The shell works out 6*7, so "phone-42" appears in its output but not in the echoed command
    // line. Matching that whole line therefore proves the command ran, not merely that it was
    // typed.
    EXPECT_EQ(call("POST", "session/send", Json { { "session", id.toStdString() }, { "text", "echo phone-$((6*7))" } }).status,
        200);
    EXPECT_TRUE(waitUntil(
        [&] { return text(call("GET", "session/screen?session=" + id.toUtf8()).body["screen"]).split('\n').contains("phone-42"); },
        30000));
    EXPECT_TRUE(waitUntil(
        [&] {
            // The test moves the watcher along itself, one tick for each poll, until an output
            // carries the line.
            watcher.tick();
            return std::any_of(outputs.begin(), outputs.end(), [&](const Json& payload) {
                return payload["session"] == id.toStdString() && text(payload["screen"]).split('\n').contains("phone-42");
            });
        },
        30000));

    const Json entry = listed(id);
    EXPECT_EQ(entry["kind"], "shell");
    EXPECT_EQ(entry["projectId"], uuidText(shop.id).toStdString());
    EXPECT_EQ(entry["running"], true);
    // The answer comes back before the program is known to have ended, so the state is polled
    // afterwards. The session has to stay in the list for that poll to succeed.
    EXPECT_EQ(call("POST", "session/stop", Json { { "session", id.toStdString() } }).body, Json::parse(R"({"stopped": true})"));
    EXPECT_TRUE(waitUntil([&] { return listed(id)["running"] == false; }, 30000));
    // Stopped by the signal it was sent, which the sign tells from an exit code.
    EXPECT_EQ(listed(id)["exit"], -SIGTERM);
    // SIGTERM is 15 on Linux and macOS, so both routes report -15, where a program that returned
    // 15 by itself would show a positive number.
    EXPECT_EQ(call("GET", "session/screen?session=" + id.toUtf8()).body["exit"], -SIGTERM);
    EXPECT_EQ(call("GET", "sessions?project=Nowhere").body, Json::parse(R"({"sessions": []})"));
    EXPECT_EQ(error(call("POST", "session/stop?session=" + uuidText(QUuid::createUuid()).toUtf8())), "no such session");
}

TEST_F(PhoneTerminalSessionsTest, WatchingReplacesTheSetLegacyAlertsSkip)
{
    EXPECT_EQ(call("POST", "session/watch", Json { { "session", "A" } }).body, Json::parse(R"({"watching": "A"})"));
    EXPECT_EQ(call("POST", "session/watch", Json { { "session", "B" } }).body, Json::parse(R"({"watching": "B"})"));
    // The second call leaves B alone in the set, not A and B together.
    EXPECT_EQ(PushCenter::shared().watched, QSet<QString> { "B" });
    // A call without a session ends the watching: the answer is null and the set becomes empty.
    EXPECT_EQ(call("POST", "session/watch").body, Json::parse(R"({"watching": null})"));
    EXPECT_TRUE(PushCenter::shared().watched.isEmpty());
}

// Puts a fake claude in front of the real search path and marks it as signed in, so that resuming
// starts a program that logs its arguments. The environment and the engine list belong to the
// whole process, so whatever is changed here has to be put back in teardown.
class PhoneResumeTest : public PhoneTerminalSessionsTest {
protected:
    void SetUp() override
    {
        // The base setup goes first, as it checks the temporary folder that the log's path is
        // built from.
        PhoneTerminalSessionsTest::SetUp();
        savedPath = qgetenv("PATH");
        savedShell = qgetenv("SHELL");
        const QString fakes = QFileInfo(fake("claude")).path();
        // The fakes' folder comes first, so the plain word "claude" resolves there before the
        // system folders are searched.
        qputenv("PATH", (fakes + ":/usr/bin:/bin").toUtf8());
        qputenv("SHELL", fake("login-shell").toUtf8());
        // Set before any terminal is started, since a child process gets its environment when it
        // is launched.
        qputenv("FAKE_LOG", log().toUtf8());
        // The login shell's search path, which finds the fake claude, as the terminal's command sees it.
        ShellEnvironment::refreshPath();
        EngineStatus claude = EngineStatus::notInstalled(HarnessProvider::claude);
        claude.executable = fake("claude");
        claude.accounts.push_back({ QUuid::createUuid(), EngineStatus::SignIn::yes });
        EngineAvailability::install(std::make_unique<EngineAvailability>(std::vector<EngineStatus> { claude }));
    }
    void TearDown() override
    {
        // Terminals are closed while the fake environment still stands. The search path is
        // refreshed last, once PATH and SHELL have their old values again; done earlier, it would
        // carry the fake one into later tests.
        PhoneTerminalSessionsTest::TearDown();
        test::installSignedInEngines();
        qputenv("PATH", savedPath);
        qputenv("SHELL", savedShell);
        qunsetenv("FAKE_LOG");
        ShellEnvironment::refreshPath();
    }
    QString log() const { return dir.path() + "/engine.log"; }

    QByteArray savedPath;
    QByteArray savedShell;
};

TEST_F(PhoneResumeTest, OnlyASessionIdIsResumedAsItsOwnWord)
{
    const std::pair<const char*, const char*> refused[] = {
        { "", "a transcript id is required" },
        { "abc", "that isn't a session id" },
        { "0FA5B2C1-1111-4222-8333-444455556666; rm -rf ~", "that isn't a session id" },
    };
    for (const auto& [transcript, message] : refused)
        EXPECT_EQ(error(call("POST", "session/resume", Json { { "project", "Shop" }, { "transcript", transcript } })), message)
            << transcript;
    EXPECT_EQ(error(call("POST", "session/resume",
                  Json { { "project", "Nowhere" }, { "transcript", "0FA5B2C1-1111-4222-8333-444455556666" } })),
        "no such project");

    const QString transcript = QStringLiteral("0fa5b2c1-1111-4222-8333-444455556666");
    const PhoneAnswer resumed
        = call("POST", "session/resume", Json { { "project", "Shop" }, { "transcript", transcript.toStdString() } });
    ASSERT_EQ(resumed.status, 200) << resumed.body.dump();
    EXPECT_EQ(resumed.body["resumed"], transcript.toStdString());
    EXPECT_EQ(resumed.body["title"], "claude");
    // The answer arrives before the fake has necessarily started, so its first log entry is
    // awaited.
    ASSERT_TRUE(waitUntil([&] { return !fakeLog(log(), "start").empty(); }, 30000));
    // The arguments must be exactly two words, the flag and the id, with nothing split, joined or
    // added.
    EXPECT_EQ(fakeLog(log(), "start").front()["argv"], (Json { "--resume", transcript.toStdString() }));
}

class PhoneTranscriptsTest : public PhoneTerminalSessionsTest {
protected:
    void TearDown() override
    {
        PhoneTerminalSessionsTest::TearDown();
        // These logs lie under the home folder, not the temporary one, so they would outlast the
        // test and turn up in later listings.
        for (const QString& path : { shop.path, QStringLiteral("/srv/app") })
            QDir(home() + "/.claude/projects/" + ClaudeSessionIndex::slug(path)).removeRecursively();
    }
    // A log of the folder, written `age` seconds ago.
    static void write(const QString& projectPath, const QString& id, const QString& entrypoint, int age)
    {
        const QString folder = home() + "/.claude/projects/" + ClaudeSessionIndex::slug(projectPath);
        QDir().mkpath(folder);
        QFile file(folder + "/" + id + ".jsonl");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral(R"({"type":"user","cwd":"%1","entrypoint":"%2","message":{"role":"user","content":"Hi"}})")
                       .arg(projectPath, entrypoint)
                       .toUtf8()
            + "\n");
        // Buffered text is written out before the time is set; a later write would move the
        // modification time back to now.
        file.flush();
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-age), QFileDevice::FileModificationTime));
    }
};

TEST_F(PhoneTranscriptsTest, TheNewestLogsOfLocalProjectsAreListedWithinTheLimit)
{
    // Every fifth log is marked sdk-cli: 41 of the 205, which leaves 164 marked cli. Their ages
    // run from 1000 to 1204 seconds, so the order is known.
    for (int i = 0; i < 205; ++i)
        write(shop.path, uuidText(QUuid::createUuid()).toLower(), i % 5 == 0 ? "sdk-cli" : "cli", 1000 + i);
    const QString newest = QStringLiteral("7e57ab1e-0000-4000-8000-000000000001");
    write(shop.path, newest, "cli", 10);
    // A server project whose path happens to have logs here lists none.
    ConnectedHost host;
    Project server = serverProject(host.hostID);
    store.setProjects({ shop, server });
    // At 5 seconds old this log is newer than the one expected first, so listing it by mistake
    // would show at the top at once.
    write(server.path, uuidText(QUuid::createUuid()).toLower(), "cli", 5);

    // The limit is held between 1 and 200, so 0 and -3 both give 1. With no limit, or one that
    // isn't a number, 40 are listed.
    const std::pair<const char*, size_t> limits[]
        = { { "", 40 }, { "?limit=1000", 200 }, { "?limit=0", 1 }, { "?limit=-3", 1 }, { "?limit=x", 40 } };
    for (const auto& [query, count] : limits) {
        const Json listedLogs = call("GET", QByteArray("transcripts") + query).body["transcripts"];
        EXPECT_EQ(listedLogs.size(), count) << query;
        EXPECT_EQ(listedLogs[0]["id"], newest.toStdString()) << query;
    }
    const Json first = call("GET", "transcripts?limit=1").body["transcripts"][0];
    EXPECT_EQ(first["title"], "7e57ab1e") << "no title: the first 8 characters of the id";
    EXPECT_EQ(first["project"], "Shop");
    EXPECT_EQ(first["projectId"], uuidText(shop.id).toStdString());
    EXPECT_EQ(first["interactive"], true);
    EXPECT_TRUE(first["modified"].is_number_float());
    EXPECT_GT(first["bytes"].get<qint64>(), 0);

    const Json everything = call("GET", "transcripts?limit=200").body["transcripts"];
    const Json coding = call("GET", "transcripts?limit=200&scope=coding").body["transcripts"];
    EXPECT_EQ(everything.size(), 200u);
    // 164 cli logs and the newest make 165, which needs the scope applied before the limit. Among
    // the newest 200 of all 206 logs, 40 are sdk-cli, so filtering afterwards would leave just
    // 160.
    EXPECT_EQ(coding.size(), 165u);
    for (const Json& entry : coding)
        EXPECT_EQ(entry["entrypoint"], "cli");
    double previous = everything[0]["modified"].get<double>();
    for (const Json& entry : everything) {
        // Equal times are allowed, and the first entry is compared with itself.
        EXPECT_LE(entry["modified"].get<double>(), previous);
        previous = entry["modified"].get<double>();
        EXPECT_EQ(entry["project"], "Shop");
    }
}
