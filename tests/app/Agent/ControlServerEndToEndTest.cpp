// The real program, started with a home of its own, publishes its control
// server and answers on it as agents' tools and curl reach it.
#include "core/Foundation/Json.h"
#include "core/Host/LocalHost.h"
#include "core/System/ChildProcess.h"
#include "tests/app/Web/PageServer.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace mirovanti;

namespace {

// `mirovanti` running in a home of its own until the test ends.
class RunningApp {
public:
    // Starts the process without waiting for it to be ready. Callers must poll for
    // mcp/endpoint.json before they use the port or the scripts.
    RunningApp()
    {
        m_home = test::home() + QStringLiteral("/app-home");
        const QString runtime = m_home + QStringLiteral("/run");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ChildProcess::Options options;
        options.executable = test::mirovantiExecutable();
        options.environment = ChildProcess::currentEnvironment();
        options.environment.insert(QStringLiteral("HOME"), m_home);
        options.environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home + QStringLiteral("/.local/share"));
        options.environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home + QStringLiteral("/.config"));
        options.environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home + QStringLiteral("/.cache"));
        options.environment.insert(QStringLiteral("XDG_STATE_HOME"), m_home + QStringLiteral("/.local/state"));
        options.environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        options.environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Inserted last, so these values replace inherited ones of the same name.
        options.environment.insert(test::programPorts());
        m_process = ChildProcess::start(options);
    }
    // Both tests use the same home folder name, so the app is given up to 30 seconds to end before
    // another may start there.
    ~RunningApp()
    {
        m_process->sendSignal(SIGTERM);
        m_process->waitForFinished(30000);
    }

    qint64 pid() const { return m_process->pid(); }
    // The prefix must match the XDG_DATA_HOME given to the process above.
    QString support(const QString& relative) const
    {
        return m_home + QStringLiteral("/.local/share/Mirovanti/") + relative;
    }

private:
    QString m_home;
    std::unique_ptr<ChildProcess> m_process;
};

// A file that is missing or can't be decoded yet gives none, which lets waitUntil poll until the
// app has published.
std::optional<Json> readEndpoint(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    try {
        return parseJson(file.readAll());
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

// A missed deadline is recorded as a failure but doesn't return, and result() then blocks until
// the program ends.
HostProcessResult runProgramWhole(const QString& program, const QStringList& arguments)
{
    HostProcessSpec spec(program);
    spec.arguments = arguments;
    QFuture<HostProcessResult> running = LocalHost::shared().run(spec);
    EXPECT_TRUE(test::waitUntil([&] { return running.isFinished(); }, 60000));
    return running.result();
}

QByteArray runProgram(const QString& program, const QStringList& arguments)
{
    return runProgramWhole(program, arguments).stdout;
}

TEST(ControlServerEndToEnd, TheRunningAppPublishesAndAnswers)
{
    RunningApp app;
    const QString endpointFile = app.support(QStringLiteral("mcp/endpoint.json"));
    std::optional<Json> endpoint;
    // The condition stores what it read, so once the wait succeeds endpoint holds the very content
    // that ended it.
    ASSERT_TRUE(test::waitUntil([&] { return (endpoint = readEndpoint(endpointFile)).has_value(); }, 60000));

    QStringList keys;
    for (const auto& [key, value] : endpoint->items())
        keys << QString::fromStdString(key);
    EXPECT_EQ(keys, (QStringList { "app", "pid", "port", "token" }));
    // Ties the file to the process started here and not to another app.
    EXPECT_EQ((*endpoint)["pid"].get<qint64>(), app.pid());
    const int port = (*endpoint)["port"].get<int>();
    EXPECT_GT(port, 0);
    const QString token = QString::fromStdString((*endpoint)["token"].get<std::string>());
    // An upper-case UUID without braces. The case matters, as the lower-cased token is refused
    // further down.
    EXPECT_TRUE(token.contains(
        QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))));
    struct stat info { };
    ASSERT_EQ(::stat(QFile::encodeName(endpointFile).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    const QString url = QStringLiteral("http://127.0.0.1:%1/url").arg(port);
    // --noproxy * keeps proxy settings in the environment from catching the local request, and -s
    // keeps progress output away. The answer is the body alone.
    const auto curl = [&](const QStringList& headers) {
        QStringList arguments { "-s", "--noproxy", "*", "-XPOST", url, "-d", "{}" };
        for (const QString& header : headers)
            arguments << "-H" << header;
        return runProgram(QStringLiteral("/usr/bin/curl"), arguments);
    };
    const QString auth = QStringLiteral("X-Mirovanti-Token: ") + token;
    EXPECT_EQ(curl({}), "{\"error\":\"unauthorized\"}");
    EXPECT_EQ(curl({ QStringLiteral("X-Mirovanti-Token: ") + token.toLower() }), "{\"error\":\"unauthorized\"}");
    // With a valid token the stage is judged next: design is refused outright, and a project stage
    // with a fresh UUID names a project that can't be open.
    EXPECT_EQ(curl({ auth, QStringLiteral("X-Mirovanti-Stage: design") }),
        "{\"error\":\"a design session has no browser — show the person the canvas instead, or use design_pick "
        "to put options on it\"}");
    EXPECT_EQ(curl({ auth, QStringLiteral("X-Mirovanti-Stage: project:") + uuidText(QUuid::createUuid()) }),
        "{\"error\":\"that project is no longer open\"}");

    // The shared tool folder's script finds the app with the token of this launch,
    // and the app-wide browser answers from the agent's own tab.
    const Json answer = Json::parse(
        runProgram(QStringLiteral("/bin/bash"), { app.support(QStringLiteral("agent/bin/browser")), "url" }).toStdString(),
        nullptr, false);
    // Unreadable output parses to a discarded value instead of throwing, so it fails here with a
    // message.
    ASSERT_TRUE(answer.is_object()) << answer.dump();
    EXPECT_TRUE(answer["loading"].is_boolean()) << answer.dump();
    EXPECT_TRUE(answer["url"].is_string()) << answer.dump();
    EXPECT_TRUE(answer["title"].is_string()) << answer.dump();

    // The desktop routes are the app's own from launch.
    const HostProcessResult mac = runProgramWhole(app.support(QStringLiteral("agent/bin/mac")), { "url", "not a url" });
    EXPECT_EQ(QString::fromUtf8(mac.stdout), "“not a url” isn't a URL.\n") << mac.stderr.toStdString();
}

TEST(ControlServerEndToEnd, TheBrowserScriptSignsInOnAFixturePage)
{
    // Declared before the app, so the pages are still served until the app has ended.
    test::PageServer pages;
    pages.pages.insert("/signin", "<title>Sign in</title><form action='/posted' method=post>"
                                  "<label for=e>Email</label><input id=e name=email><button>Sign in</button></form>");
    pages.pages.insert("/posted", "<title>Welcome</title>");
    ASSERT_TRUE(pages.listen());
    RunningApp app;
    const QString endpointFile = app.support(QStringLiteral("mcp/endpoint.json"));
    ASSERT_TRUE(test::waitUntil([&] { return readEndpoint(endpointFile).has_value(); }, 60000));
    const QString script = app.support(QStringLiteral("agent/bin/browser"));
    // Every call is a new run of the script, so the open page and its element names must be kept
    // by the app between calls.
    const auto browser = [&](const QStringList& arguments) {
        const QByteArray out = runProgram(QStringLiteral("/bin/bash"), QStringList { script } + arguments);
        return Json::parse(out.toStdString(), nullptr, false);
    };

    const Json opened = browser({ "open", pages.address("/signin") });
    EXPECT_EQ(opened["title"], "Sign in") << opened.dump();
    const Json snapshot = browser({ "snapshot" });
    // The snapshot hands out the names e1 and e2 that fill and click use next. The textbox is
    // called Email through its label, not through its name attribute.
    EXPECT_EQ(snapshot["tree"], "e1 textbox \"Email\"\ne2 button \"Sign in\"") << snapshot.dump();
    EXPECT_EQ(browser({ "fill", "e1", "a@b.c" })["result"], "filled e1 \"Email\"");
    EXPECT_EQ(browser({ "click", "e2" })["result"], "clicked e2 \"Sign in\"");
    // The click may answer before the form arrives, so the request is waited for. Exactly one is
    // expected, which also rules out a double submit.
    EXPECT_TRUE(test::waitUntil([&] { return pages.requestsFor("/posted") == 1; }));

    // Two agents of one session, each in a tab of its own.
    EXPECT_EQ(browser({ "--tab", "one", "open", pages.address("/posted") })["title"], "Welcome");
    browser({ "--tab", "two", "open", pages.address("/signin") });
    // Read after tab two has opened another page: one must still be on /posted.
    EXPECT_EQ(browser({ "--tab", "one", "url" })["url"], pages.address("/posted").toStdString());
    EXPECT_EQ(browser({ "--tab", "two", "url" })["url"], pages.address("/signin").toStdString());
    const Json tabs = browser({ "--tab", "one", "tabs" });
    int mine = 0;
    for (const Json& tab : tabs["tabs"])
        mine += tab.value("mine", false) ? 1 : 0;
    // Both tabs may be listed, but just the caller's own is marked, so the count is 1. An entry
    // without the mark counts as 0.
    EXPECT_EQ(mine, 1) << tabs.dump();
}

} // namespace
