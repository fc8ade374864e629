/*
 * Runs the generated tool scripts under real bash and checks what they send, print and exit with.
 * A test gets a script's text, usually through `writtenScript`, and `runScript` starts it while
 * the test's event loop serves a `RecordingApp` on a loopback port. That server appends the
 * request to `sent` and answers it, and the test then compares route, headers and body with what
 * it expects. The port is part of the script's text, so an app has to be listening before a script
 * that should reach it is generated. Scripts written under one name share one file below the
 * test's home, and the later text replaces the earlier.
 */
#include "core/Agent/AgentToolScripts.h"
#include "core/Agent/ToolDirectory.h"

#include "core/Foundation/Json.h"
#include "core/Foundation/StoredFile.h"
#include "core/Host/LocalHost.h"
#include "core/Net/LoopbackHttpServer.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace mirovanti;

namespace {

namespace Scripts = AgentToolScripts;

// The id and its text must stay the same project. The text is upper case and without braces, the
// form expected in bodies and in the stage header, where the comparison is case-sensitive;
// `QUuid`'s own text form is lower case and would not match.
const QUuid scriptProject = QUuid::fromString(QStringLiteral("{6F1C2E1A-9B7D-4C3E-8A55-0D2B3C4D5E6F}"));
const QString scriptProjectText = QStringLiteral("6F1C2E1A-9B7D-4C3E-8A55-0D2B3C4D5E6F");
// Tests compare the token header with these bytes and also search script texts and command lines
// for them, so the value must be one that could not turn up there by chance.
const QByteArray fakeToken = "5D1B7C9A-0000-4000-8000-00000000CAFE";

// What one script call sent.
struct SentRequest {
    QString method;
    // The path as requested, compared as a whole with the expected route.
    QString target;
    // The tests look names up in lower case, such as `x-mirovanti-token`.
    QHash<QString, QString> headers;
    // The parsed body, or a JSON string beginning with "not JSON: " if the bytes could not be
    // parsed.
    Json body;
};

// A stand-in for the app: records each request and answers {"ok":true}. Its
// endpoint file holds the token the scripts must send.
class RecordingApp {
public:
    // The handler captures `this`, so the object has to stay where it was built for as long as the
    // server may call it. Requests are handled while a test turns the event loop, which is why the
    // tests wait with `test::waitUntil`.
    RecordingApp()
        : m_server(
            [this](const HttpRequest& request, const HttpReply& reply) {
                Json body;
                try {
                    // Parsing throws on malformed text. Catching it here keeps the exception out
                    // of the server, and storing the raw text as a JSON string makes the test's
                    // body comparison fail with the offending bytes in its message.
                    body = Json::parse(request.body.toStdString());
                } catch (const std::exception&) {
                    body = "not JSON: " + request.body.toStdString();
                }
                // Recorded before the reply is given or held. A test that sees a finished script
                // or a reply in `held` can therefore already read the matching entry of `sent`.
                sent.push_back({ request.method, request.target, request.headers, body });
                if (holdAnswers)
                    held.push_back(reply);
                else
                    answer(reply);
            },
            HttpHeadVerdict::readOn)
    {
        // A constructor cannot use the ASSERT macros, since they return a value-less `return` from
        // the function. The server must listen before `endpoint` is called, because that reads the
        // port.
        EXPECT_TRUE(m_server.listen());
        QDir().mkpath(folder());
        // The file names port 1 although the server listens elsewhere. A script has to take the
        // port from its own text and the token from this file; one that used the file's port would
        // reach nothing and leave `sent` empty.
        writeFileAtomically(endpointFile(), "{\"port\": 1, \"token\": \"" + fakeToken + "\"}", 0600);
    }
    // Static, like the endpoint file's path, so that a test can write or generate scripts without
    // starting a server.
    static QString folder() { return test::home() + QStringLiteral("/tools"); }
    static QString endpointFile() { return test::home() + QStringLiteral("/endpoint.json"); }
    // Pairs the live port with the path of the token file. The token itself is not handed to the
    // script generator.
    Scripts::Endpoint endpoint() const { return { m_server.port(), endpointFile() }; }
    // Reads `answerBody` at the moment of replying, so a test can change it between two runs and
    // the next request gets the new text. The length is computed from the same bytes.
    void answer(const HttpReply& reply) const
    {
        reply.send({ .headers = { { "Content-Length", QByteArray::number(answerBody.size()) } }, .body = answerBody });
    }

    // What every request is answered with.
    QByteArray answerBody = "{\"ok\":true}";

    // Grows with each request and is not emptied by this class. A test that expects exactly one
    // request per run clears it before the run.
    std::vector<SentRequest> sent;
    // Requests wait for their answer until the test gives it.
    bool holdAnswers = false;
    // A reply kept here leaves the script's request open, so its processes stay alive and can be
    // inspected. The test must pass the reply to `answer` itself before the script can finish.
    std::vector<HttpReply> held;

private:
    // Declared last on purpose: members are built in order and destroyed in reverse, so the lists
    // the handler writes to exist before the server and outlive it.
    LoopbackHttpServer m_server;
};

struct ScriptRun {
    // Starts at -1, which no script can exit with, so a result that was not filled in does not
    // look like success.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a script with bash while the test's loop serves the stand-in; a given
// input reaches the script's standard input.
ScriptRun runScript(const QString& script, const QStringList& arguments, const QMap<QString, QString>& environment = {},
    const std::optional<QByteArray>& input = std::nullopt)
{
    HostProcessSpec spec(QStringLiteral("/bin/bash"));
    // With an input, an outer bash pipes it in: `$0` is "bash", `$1` the input, `$2` the script
    // and `${@:3}` the script's own arguments, so `batch -` becomes `printf '%s' INPUT | bash
    // browser batch -`. `printf '%s'` adds no newline and interprets nothing, and the pipeline's
    // status is that of its last command, the script. Without an input bash gets the script's path
    // directly, so the file's execute bit plays no part.
    if (input)
        spec.arguments
            = QStringList { QStringLiteral("-c"), QStringLiteral("printf '%s' \"$1\" | bash \"$2\" \"${@:3}\""),
                  QStringLiteral("bash"), QString::fromUtf8(*input), script }
            + arguments;
    else
        spec.arguments = QStringList { script } + arguments;
    spec.environment = environment;
    QFuture<HostProcessResult> running = LocalHost::shared().run(spec);
    // The future is polled because the server lives on this thread's loop. Calling `result()`
    // straight away would block the thread, the request would go unanswered and the script would
    // wait for it.
    EXPECT_TRUE(test::waitUntil([&] { return running.isFinished(); }, 60000));
    const HostProcessResult result = running.result();
    return { result.status.code, result.stdout, result.stderr };
}

QString writtenScript(const QString& name, const QString& text)
{
    // Creates the folder as well, since some tests write a script without a `RecordingApp`, whose
    // constructor would otherwise have made it.
    QDir().mkpath(RecordingApp::folder());
    Scripts::write(RecordingApp::folder(), name, text);
    return RecordingApp::folder() + QLatin1Char('/') + name;
}

TEST(AgentToolScripts, BrowserCommandsBecomeRequests)
{
    RecordingApp app;
    const QString browser
        = writtenScript(QStringLiteral("browser"), Scripts::browser(app.endpoint(), QStringLiteral("project:P")));
    // `tab` distinguishes two outcomes: a value means the tab header must carry it, and `nullopt`
    // means the header must be missing altogether.
    struct Case {
        QStringList arguments;
        QMap<QString, QString> environment;
        QString route;
        Json body;
        std::optional<QString> tab;
    };
    // Blanks, tabs and line breaks in a tab name become hyphens, so "a\tb\nc" is sent as "a-b-c"
    // and cannot break the header line. An explicit empty `--tab` beats the environment and sends
    // no header. Left-out values get defaults: 250 for `snapshot`, index 0 for `closetab`, an
    // empty url for `newtab`, while a given 0 stays 0. A single object given to `batch` is wrapped
    // into an array of one step.
    const Case cases[] = {
        { { "--tab", "my agent", "snapshot" }, {}, "/snapshot", { { "limit", 250 } }, "my-agent" },
        { { "--tab", "a\tb\nc", "url" }, {}, "/url", Json::object(), "a-b-c" },
        // The option counts in first place only.
        { { "url", "--tab", "x" }, {}, "/url", Json::object(), std::nullopt },
        { { "tabs" }, { { "MIROVANTI_TAB", "from env" } }, "/tabs", Json::object(), "from-env" },
        { { "tabs" }, { { "BRISENTA_TAB", "old" } }, "/tabs", Json::object(), "old" },
        { { "--tab", "", "tabs" }, { { "MIROVANTI_TAB", "env" } }, "/tabs", Json::object(), std::nullopt },
        { { "snapshot", "0" }, {}, "/snapshot", { { "limit", 0 } }, std::nullopt },
        { { "open", "http://x/?q=\"a\" & b" }, {}, "/navigate", { { "url", "http://x/?q=\"a\" & b" } }, std::nullopt },
        { { "newtab" }, {}, "/newtab", { { "url", "" } }, std::nullopt },
        { { "tab", "3" }, {}, "/selecttab", { { "index", 3 } }, std::nullopt },
        { { "closetab" }, {}, "/closetab", { { "index", 0 } }, std::nullopt },
        { { "click", "e1" }, {}, "/click", { { "ref", "e1" } }, std::nullopt },
        { { "point", "e2" }, {}, "/highlight", { { "ref", "e2" }, { "text", "" } }, std::nullopt },
        { { "unpoint" }, {}, "/unhighlight", Json::object(), std::nullopt },
        { { "fill", "e3", "line\n\"quoted\" \\ $HOME `x` é" }, {}, "/fill",
            { { "ref", "e3" }, { "value", "line\n\"quoted\" \\ $HOME `x` é" } }, std::nullopt },
        { { "select", "e4", "b" }, {}, "/select", { { "ref", "e4" }, { "value", "b" } }, std::nullopt },
        { { "js", "document.title" }, {}, "/eval", { { "script", "document.title" } }, std::nullopt },
        { { "batch", "{\"cmd\":\"snapshot\"}" }, {}, "/batch", { { "steps", { { { "cmd", "snapshot" } } } } },
            std::nullopt },
        { { "batch", "[{\"cmd\":\"url\"},{\"cmd\":\"text\"}]" }, {}, "/batch",
            { { "steps", { { { "cmd", "url" } }, { { "cmd", "text" } } } } }, std::nullopt },
    };
    for (const Case& c : cases) {
        app.sent.clear();
        const ScriptRun run = runScript(browser, c.arguments, c.environment);
        const std::string name = c.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(run.exitCode, 0) << name << run.err.toStdString();
        // The server's answer has no line break at its end; the script adds one.
        EXPECT_EQ(run.out, "{\"ok\":true}\n") << name;
        // ASSERT rather than EXPECT, because the next line indexes the list and would read past
        // the end of an empty one.
        ASSERT_EQ(app.sent.size(), 1u) << name;
        const SentRequest& sent = app.sent[0];
        EXPECT_EQ(sent.method, "POST") << name;
        EXPECT_EQ(sent.target, c.route) << name;
        // Compared as JSON values, so the order of keys does not matter but the types do: `3` for
        // a tab's index must arrive as a number, not as "3".
        EXPECT_EQ(sent.body, c.body) << name;
        EXPECT_EQ(sent.headers.value("x-mirovanti-token"), QString::fromLatin1(fakeToken)) << name;
        EXPECT_EQ(sent.headers.value("x-mirovanti-stage"), "project:P") << name;
        EXPECT_EQ(sent.headers.value("content-type"), "application/json") << name;
        // Presence is checked on its own, since `value()` gives an empty string for a missing
        // header and could not tell it from one sent empty.
        EXPECT_EQ(sent.headers.contains("x-mirovanti-tab"), c.tab.has_value()) << name;
        EXPECT_EQ(sent.headers.value("x-mirovanti-tab"), c.tab.value_or(QString())) << name;
    }
}

TEST(AgentToolScripts, BrowserReadsABatchFromItsInput)
{
    RecordingApp app;
    const QString browser = writtenScript(QStringLiteral("browser"), Scripts::browser(app.endpoint(), QString()));
    // A missing argument and `-` both mean standard input. The line break at the end of the input
    // is only white space around the JSON and leaves no trace in the body.
    for (const QStringList& arguments : { QStringList { "batch" }, QStringList { "batch", "-" } }) {
        app.sent.clear();
        const ScriptRun run = runScript(browser, arguments, {}, QByteArray("[{\"cmd\":\"back\"}]\n"));
        EXPECT_EQ(run.exitCode, 0);
        ASSERT_EQ(app.sent.size(), 1u);
        EXPECT_EQ(app.sent[0].body, Json({ { "steps", { { { "cmd", "back" } } } } }));
        // A browser without a stage lets the app choose.
        EXPECT_FALSE(app.sent[0].headers.contains("x-mirovanti-stage"));
    }
}

// One app serves all rows and `sent` is not cleared between them, so the single check at the end
// covers the whole table. Three outcomes are kept apart: wrong usage ends with 2 and writes to
// standard error, a batch that is not JSON ends with 1 and writes to standard output, and help
// ends with 0.
TEST(AgentToolScripts, MistakesAreCaughtBeforeAnythingIsSent)
{
    RecordingApp app;
    const QString browser = writtenScript(QStringLiteral("browser"), Scripts::browser(app.endpoint(), QString()));
    const QString handOff
        = writtenScript(QStringLiteral("agent"), Scripts::handOff(app.endpoint(), scriptProject, false, false));
    const QString phone = writtenScript(QStringLiteral("phone"), Scripts::phone(app.endpoint(), scriptProject));
    // This test writes no credential file. Both panel rows still have to reach their usage text,
    // since neither gets as far as a request.
    const QString panel = writtenScript(QStringLiteral("panel"),
        Scripts::panel(app.endpoint(), scriptProject, RecordingApp::folder() + QStringLiteral("/credential")));
    struct Case {
        QString script;
        QStringList arguments;
        int exitCode;
        QByteArray message; // the start of what is printed
        // False for rows whose text belongs on standard output: help and the batch messages.
        bool onStderr = true;
    };
    // Numbers are checked as text before they go into a body. "01" and "012" are refused, as JSON
    // allows no leading zero, and `1,"x":2` would add a key of its own if it were copied in
    // unchecked. An `--engine` that is missing its value, empty or given twice gets the same
    // message, and a second kind is refused instead of replacing the first.
    const Case cases[] = {
        { browser, { "snapshot", "abc" }, 2, "usage: browser snapshot [limit]" },
        { browser, { "snapshot", "01" }, 2, "usage: browser snapshot" },
        { browser, { "snapshot", "1,\"x\":2" }, 2, "usage: browser snapshot" },
        { browser, { "tab", "-1" }, 2, "usage: browser tab <index>" },
        { browser, { "closetab", "1 " }, 2, "usage: browser closetab <index>" },
        { browser, { "click" }, 2, "usage: browser click <ref>" },
        { browser, { "fill", "e1" }, 2, "usage: browser fill <ref> <value>" },
        { browser, { "open" }, 2, "usage: browser open <url>" },
        { browser, { "batch", "not json" }, 1, "batch takes a JSON array of steps, e.g. [{\"cmd\":\"snapshot\"}]",
            false },
        { browser, { "batch", "[NaN]" }, 1, "batch takes a JSON array", false },
        { browser, { "frobnicate" }, 0, "browser <command>", false },
        { browser, {}, 0, "browser <command>", false },
        { phone, { "snapshot", "x" }, 2, "usage: phone snapshot [n]" },
        { phone, { "fill", "e1" }, 2, "usage: phone fill <ref> <value>" },
        { phone, { "help" }, 0, "phone <command> — this project's app on a phone, beside the chat", false },
        { panel, { "open" }, 2, "usage: panel open <name>" },
        { panel, {}, 0, "panel <command> [name] — the panels around this conversation", false },
        { handOff, { "start", "name" }, 2, "usage: agent start \"<name>\" \"<prompt>\" [kind|agent]" },
        { handOff, { "start", "n", "p", "build", "research" }, 2, "usage: only one kind or defined agent is allowed" },
        { handOff, { "start", "n", "p", "--engine" }, 2, "usage: --engine needs one program[/model]; specify it once" },
        { handOff, { "start", "n", "p", "--engine", "" }, 2, "usage: --engine needs one" },
        { handOff, { "start", "n", "p", "--engine", "a", "--engine", "b" }, 2, "usage: --engine needs one" },
        { handOff, { "start", "n", "p", "--fast" }, 2, "unknown option: --fast" },
        { handOff, { "handoff", "T" }, 2, "usage: agent handoff <threadID> <email> [--transcript]" },
        { handOff, { "handoff", "T", "a@b", "--share" }, 2, "usage: agent handoff" },
        { handOff, { "handoff", "T", "a@b", "--transcript", "x" }, 2, "usage: agent handoff" },
        { handOff, { "read" }, 2, "usage: agent read <threadID> [n] [--tools] [--before <k>]" },
        { handOff, { "read", "T", "012" }, 2, "usage: agent read" },
        { handOff, { "read", "T", "--before" }, 2, "usage: agent read" },
        { handOff, { "read", "T", "--before", "x" }, 2, "usage: agent read" },
        { handOff, { "read", "T", "--all" }, 2, "unknown option: --all" },
        { handOff, { "say", "T" }, 2, "usage: agent say <threadID> <text>" },
        { handOff, {}, 0, "agent <command> — split a piece of this session's work off", false },
        { handOff, { "help" }, 0, "agent <command>", false },
    };
    for (const Case& c : cases) {
        const ScriptRun run = runScript(c.script, c.arguments);
        const QString name = QFileInfo(c.script).fileName() + QLatin1Char(' ') + c.arguments.join(QLatin1Char(' '));
        EXPECT_EQ(run.exitCode, c.exitCode) << name.toStdString();
        // Matches a prefix of the stream the row names, so rows may give shortened texts. The
        // failure message shows both streams, in case the text went to the other one.
        EXPECT_TRUE((c.onStderr ? run.err : run.out).startsWith(c.message))
            << name.toStdString() << ": " << run.out.toStdString() << run.err.toStdString();
        // A mistake must leave standard output empty, or a caller that reads it could take the
        // message for an answer.
        if (c.onStderr) {
            EXPECT_TRUE(run.out.isEmpty()) << name.toStdString();
        }
    }
    EXPECT_TRUE(app.sent.empty());
}

TEST(AgentToolScripts, HandOffToolSpeaksForTheCallingThread)
{
    RecordingApp app;
    // Written as `thread` here and as `agent` in other tests: the file name is the test's choice,
    // and the script's routes do not depend on it.
    const QString handOff
        = writtenScript(QStringLiteral("thread"), Scripts::handOff(app.endpoint(), scriptProject, true, false));
    const QMap<QString, QString> thread = { { "MIROVANTI_THREAD", "T-1" } };
    const std::string project = scriptProjectText.toStdString();
    // `route` is the part after `/mirovanti/thread/`, which the loop puts in front.
    struct Case {
        QStringList arguments;
        QMap<QString, QString> environment;
        QString route;
        Json body;
    };
    // Options and the kind may come in any order after the prompt: `--isolated research --engine
    // codex/gpt-5 --connectors` still yields the kind "research". Without one the kind is "build",
    // and without `--engine` the body has no such key at all. `read` falls back to limit 12,
    // before 0 and no tools, yet an explicit 0 is kept as the limit. The quotes in the last sender
    // are escaped, so it stays one string and "thread" remains "U".
    const Case cases[] = {
        { { "handoff", "T", "a@b", "--transcript" }, thread, "handoff",
            { { "thread", "T" }, { "to", "a@b" }, { "transcript", false } } },
        { { "start", "Fix login", "Make it \"work\"" }, thread, "start",
            { { "project", project }, { "from", "T-1" }, { "name", "Fix login" }, { "prompt", "Make it \"work\"" },
                { "kind", "build" }, { "connectors", false }, { "isolated", false } } },
        { { "start", "n", "p", "--isolated", "research", "--engine", "codex/gpt-5", "--connectors" }, thread, "start",
            { { "project", project }, { "from", "T-1" }, { "name", "n" }, { "prompt", "p" }, { "kind", "research" },
                { "engine", "codex/gpt-5" }, { "connectors", true }, { "isolated", true } } },
        { { "list" }, thread, "list", { { "project", project } } },
        { { "context" }, thread, "context", { { "project", project }, { "from", "T-1" }, { "text", "" } } },
        { { "say", "U", "hello" }, { { "BRISENTA_THREAD", "old" } }, "say",
            { { "thread", "U" }, { "from", "old" }, { "text", "hello" } } },
        // A sender that is not a plain id cannot add keys of its own.
        { { "close", "U" }, { { "MIROVANTI_THREAD", "x\",\"thread\":\"other" } }, "close",
            { { "thread", "U" }, { "from", "x\",\"thread\":\"other" } } },
        { { "read", "U" }, {}, "read", { { "thread", "U" }, { "limit", 12 }, { "before", 0 }, { "tools", false } } },
        { { "read", "U", "0", "--tools", "--before", "30" }, {}, "read",
            { { "thread", "U" }, { "limit", 0 }, { "before", 30 }, { "tools", true } } },
        { { "integrate", "U" }, {}, "integrate", { { "thread", "U" } } },
    };
    for (const Case& c : cases) {
        app.sent.clear();
        const ScriptRun run = runScript(handOff, c.arguments, c.environment);
        const std::string name = c.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(run.exitCode, 0) << name << run.err.toStdString();
        ASSERT_EQ(app.sent.size(), 1u) << name;
        EXPECT_EQ(app.sent[0].target, QStringLiteral("/mirovanti/thread/") + c.route) << name;
        EXPECT_EQ(app.sent[0].body, c.body) << name;
        // These calls carry the project in the body where they need it, so the stage header that
        // the browser, phone and panel use must be absent.
        EXPECT_FALSE(app.sent[0].headers.contains("x-mirovanti-stage")) << name;
    }

    app.sent.clear();
    // `me` is answered from the environment alone: the thread's id comes back and no request is
    // made.
    EXPECT_EQ(runScript(handOff, { "me" }, thread).out, "T-1\n");
    EXPECT_TRUE(app.sent.empty());
}

TEST(AgentToolScripts, PhoneAndPanelNameTheProject)
{
    RecordingApp app;
    const QString phone = writtenScript(QStringLiteral("phone"), Scripts::phone(app.endpoint(), scriptProject));
    // The panel's credential is read at each call, so a new launch's reaches a running agent.
    const QString credential = RecordingApp::folder() + QStringLiteral("/credential");
    // Must exist before the first panel call in the table, which expects C-1 in its header.
    writeFileAtomically(credential, "C-1", 0600);
    const QString panel = writtenScript(QStringLiteral("panel"), Scripts::panel(app.endpoint(), scriptProject, credential));
    const std::tuple<QString, QStringList, QString, Json> cases[] = {
        { phone, { "snapshot" }, "/phone/snapshot", { { "limit", 250 } } },
        { phone, { "device" }, "/phone/device", { { "name", "" } } },
        { phone, { "url", "http://localhost:8081" }, "/phone/url", { { "url", "http://localhost:8081" } } },
        { phone, { "js", "1+1" }, "/phone/eval", { { "script", "1+1" } } },
        { phone, { "shot" }, "/phone/shot", Json::object() },
        { panel, { "open", "browser" }, "/panel/open", { { "name", "browser" } } },
        { panel, { "list" }, "/panel/list", Json::object() },
    };
    for (const auto& [script, arguments, route, body] : cases) {
        app.sent.clear();
        const ScriptRun run = runScript(script, arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        ASSERT_EQ(app.sent.size(), 1u) << route.toStdString();
        EXPECT_EQ(app.sent[0].target, route);
        EXPECT_EQ(app.sent[0].body, body) << route.toStdString();
        EXPECT_EQ(app.sent[0].headers.value("x-mirovanti-stage"), scriptProjectText) << route.toStdString();
        // The phone script must send no credential value. A missing header reads as an empty
        // string here, so this comparison accepts both a missing and an empty one.
        EXPECT_EQ(app.sent[0].headers.value("x-mirovanti-credential"), script == panel ? "C-1" : QString())
            << route.toStdString();
    }
    // Only the credential file changes; the panel script is not written again. C-2 can thus reach
    // the header only if the script reads the file when it runs.
    writeFileAtomically(credential, "C-2", 0600);
    app.sent.clear();
    runScript(panel, { "list" });
    ASSERT_EQ(app.sent.size(), 1u);
    EXPECT_EQ(app.sent[0].headers.value("x-mirovanti-credential"), "C-2");
}

// The command lines of the processes this test started, as other users of the machine can read
// them; another program's processes are not this test's to read.
QByteArray commandLinesOfOurProcesses()
{
    // Works in two passes: first a map from each process to its parent, then a climb from each
    // process through that map to see whether it descends from this test.
    QMap<qint64, qint64> parents;
    // The listing also has names that are not numbers, such as `self`. They turn into key 0, for
    // which there is no `/proc/0/cmdline`, so they add nothing to the result.
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
        // A process may end between the listing and the opening; it is left out.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // The second field is the program's name in parentheses, which may itself hold spaces and
        // parentheses. Splitting therefore starts two characters after the last `)`. From `4242
        // (my (x) sh) S 4100 …` the fields are `S`, `4100` and so on, and `fields[1]` is the
        // parent, 4100.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            parents.insert(pid.toLongLong(), fields[1].toLongLong());
    }
    QByteArray all;
    for (auto it = parents.cbegin(); it != parents.cend(); ++it) {
        // The climb starts at the parent, so the test process itself is not included. It stops at
        // this test, at process 1, or at 0 when an ancestor is missing from the map, as one that
        // has ended would be.
        qint64 ancestor = it.value();
        while (ancestor > 1 && ancestor != getpid())
            ancestor = parents.value(ancestor, 0);
        // The kernel separates arguments with NUL bytes, which stay in the collected text. A
        // search for an option together with its value has to include that byte.
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(it.key()));
        if (ancestor == getpid() && cmdline.open(QIODevice::ReadOnly))
            all += cmdline.readAll() + '\n';
    }
    return all;
}

TEST(AgentToolScripts, TheTokenNeverShowsInACommandLine)
{
    RecordingApp app;
    // Set before the script starts, or its request could be answered and curl gone before the
    // command lines are read.
    app.holdAnswers = true;
    const QString browser = writtenScript(QStringLiteral("browser"), Scripts::browser(app.endpoint(), QString()));
    // Started directly and not through `runScript`, which returns only once the script has ended;
    // here it has to be alive during the check.
    HostProcessSpec spec(QStringLiteral("/bin/bash"));
    spec.arguments = { browser, QStringLiteral("url") };
    QFuture<HostProcessResult> running = LocalHost::shared().run(spec);
    // While curl waits for the answer.
    ASSERT_TRUE(test::waitUntil([&] { return !app.held.empty(); }, 60000));
    const QByteArray commandLines = commandLinesOfOurProcesses();
    // Proves that the curl process was among those read. Without it the next check would also pass
    // on an empty collection.
    EXPECT_TRUE(commandLines.contains("http://127.0.0.1:" + QByteArray::number(app.endpoint().port)));
    EXPECT_FALSE(commandLines.contains(fakeToken));
    app.answer(app.held.front());
    ASSERT_TRUE(test::waitUntil([&] { return running.isFinished(); }, 60000));
    EXPECT_EQ(running.result().stdout, "{\"ok\":true}\n");
}

TEST(AgentToolScripts, ServerAnswersArePrintedAsTheyCome)
{
    // A stale port: curl fails silently, with its own status.
    const QString browser
        = writtenScript(QStringLiteral("browser"), Scripts::browser({ 1, RecordingApp::endpointFile() }, QString()));
    // With nothing on either stream, the exit status is the only sign of failure a caller gets.
    const ScriptRun run = runScript(browser, { "url" });
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(run.err.isEmpty());
}

TEST(AgentToolScripts, HelpTellsWhichEnginesThreadsRunOn)
{
    // These checks look at the generated text alone and run nothing, so neither the port nor the
    // endpoint file has to exist.
    const Scripts::Endpoint endpoint { 1234, QStringLiteral("/e.json") };
    const QString claudeOnly = Scripts::handOff(endpoint, scriptProject, false, false);
    EXPECT_TRUE(claudeOnly.contains(QStringLiteral("KIND decides which model runs:")));
    EXPECT_FALSE(claudeOnly.contains(QStringLiteral("Gemini (the agy CLI)")));
    const QString codex = Scripts::handOff(endpoint, scriptProject, true, false);
    EXPECT_TRUE(codex.contains(QStringLiteral("KIND decides which program and which model run:")));
    EXPECT_FALSE(codex.contains(QStringLiteral("Gemini (the agy CLI)")));
    // Differs from the call before only in the last flag, which is what brings in the Gemini
    // passage.
    const QString gemini = Scripts::handOff(endpoint, scriptProject, true, true);
    EXPECT_TRUE(gemini.contains(QStringLiteral("Gemini (the agy CLI) is installed and signed in — the roster decides "
                                               "which kinds use it,\nand `list` names the engine.\n")));
}

TEST(AgentToolScripts, ScriptsArePrivateAndHoldNoToken)
{
    const Scripts::Endpoint endpoint { 4321, RecordingApp::endpointFile() };
    const QString text = Scripts::browser(endpoint, QStringLiteral("browser"));
    // Pins the first lines of the script, including strict mode and the port written as a plain
    // number.
    EXPECT_TRUE(text.startsWith(QStringLiteral("#!/bin/bash\n# Generated by Mirovanti — drives the browser pane in the "
                                               "running app.\nset -euo pipefail\nPORT=4321\n")));
    EXPECT_FALSE(text.contains(QString::fromLatin1(fakeToken)));
    const QString path = writtenScript(QStringLiteral("browser"), text);
    // Qt reports the owner's rights and the current user's rights separately. The test owns the
    // file, so both sets appear, and the absence of group and other rights makes this mode 0700.
    EXPECT_EQ(QFile::permissions(path),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
}

} // namespace

TEST(AgentToolScripts, ContextSendsEveryArgumentAsOneArray)
{
    RecordingApp app;
    const QString ctx = writtenScript(QStringLiteral("ctx"), Scripts::context(app.endpoint(), scriptProjectText));
    // No argument, help and an unknown word print the usage and send nothing.
    for (const QStringList& arguments : {QStringList(), QStringList {"help"}, QStringList {"zz"}}) {
        const ScriptRun run = runScript(ctx, arguments);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.out.startsWith("ctx <command> — this project, several questions at a time\n"))
            << run.out.toStdString();
    }
    EXPECT_TRUE(app.sent.empty());

    // Empty and blank arguments are dropped, so `a`, "", "  " and `b` become `["a","b"]`, and a
    // line break splits one argument into two. `map` takes no arguments: "extra" vanishes and the
    // body has no `args` key. The thread comes from the environment, is an empty string if unset,
    // and has its quotes escaped.
    const std::tuple<QStringList, QMap<QString, QString>, QString, QByteArray> cases[] = {
        {{"find", "a", "", "  ", "b"}, {}, "/ctx/find", R"({"thread": "", "args": ["a", "b"]})"},
        {{"map", "extra"}, {{"MIROVANTI_THREAD", "T-1"}}, "/ctx/map", R"({"thread": "T-1"})"},
        {{"read", "a\nb"}, {{"BRISENTA_THREAD", "T\"2"}}, "/ctx/read", R"({"thread": "T\"2", "args": ["a", "b"]})"},
        {{"grep", "é \"x\" $HOME"}, {}, "/ctx/grep", R"({"thread": "", "args": ["\u00e9 \"x\" $HOME"]})"},
    };
    for (const auto& [arguments, environment, route, body] : cases) {
        app.sent.clear();
        const ScriptRun run = runScript(ctx, arguments, environment);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.out, "{\"ok\":true}\n");
        ASSERT_EQ(app.sent.size(), 1u) << route.toStdString();
        EXPECT_EQ(app.sent[0].method, "POST");
        EXPECT_EQ(app.sent[0].target, route);
        EXPECT_EQ(app.sent[0].body, Json::parse(body.toStdString())) << route.toStdString();
        EXPECT_EQ(app.sent[0].headers.value("x-mirovanti-stage"), scriptProjectText);
        EXPECT_EQ(app.sent[0].headers.value("x-mirovanti-token"), QString::fromLatin1(fakeToken));
    }
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(ctx).constData(), &info), 0);
    // The mask keeps the set-id and sticky bits as well, which must also be clear.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
}

TEST(AgentToolScripts, ContextKeepsTheTokenOutOfCommandLinesAndFailsQuietly)
{
    RecordingApp app;
    app.holdAnswers = true;
    // An empty project leaves the stage header out, as checked below, instead of sending it empty.
    const QString ctx = writtenScript(QStringLiteral("ctx"), Scripts::context(app.endpoint(), QString()));
    HostProcessSpec spec(QStringLiteral("/bin/bash"));
    spec.arguments = {ctx, QStringLiteral("find"), QStringLiteral("x")};
    QFuture<HostProcessResult> running = LocalHost::shared().run(spec);
    ASSERT_TRUE(test::waitUntil([&] { return !app.held.empty(); }, 60000));
    EXPECT_FALSE(commandLinesOfOurProcesses().contains(fakeToken));
    EXPECT_FALSE(app.sent[0].headers.contains("x-mirovanti-stage"));
    app.answer(app.held.front());
    // The first run has to be over before the same file name is written again for the second half.
    ASSERT_TRUE(test::waitUntil([&] { return running.isFinished(); }, 60000));

    const QString down = writtenScript(QStringLiteral("ctx"), Scripts::context({1, RecordingApp::endpointFile()}, QString()));
    const ScriptRun run = runScript(down, {"find", "x"});
    // 7 is curl's own status for a failed connection; the script passes it on unchanged.
    EXPECT_EQ(run.exitCode, 7);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(run.err.isEmpty());
}

TEST(ManagerScript, CommandLinesBecomeRequests)
{
    RecordingApp app;
    const QString tool = writtenScript(QStringLiteral("mirovanti"), Scripts::manager(app.endpoint()));
    // The aliases are given a name but no endpoint, yet they have to reach the same app with the
    // same requests.
    writtenScript(QStringLiteral("brisenta"), Scripts::managerAlias(QStringLiteral("brisenta")));
    writtenScript(QStringLiteral("qelmar"), Scripts::managerAlias(QStringLiteral("qelmar")));
    // Bodies are written as JSON text and parsed for the comparison, so their spacing and key
    // order are free.
    const struct {
        QStringList arguments;
        const char* route;
        const char* body;
    } cases[] = {
        { { "projects" }, "/mirovanti/projects", R"({})" },
        { { "activity" }, "/mirovanti/activity", R"({"since":"24h","limit":20})" },
        { { "task", "add", "web", "say \"hi\"\n", "P1" }, "/mirovanti/task/add",
          R"({"project":"web","title":"say \"hi\"\n","phase":"P1","detail":""})" },
        { { "task", "status", "web", "T1", "done" }, "/mirovanti/task/status",
          R"({"project":"web","task":"T1","status":"done"})" },
        { { "thread", "read", "T", "-3" }, "/mirovanti/thread/read", R"({"thread":"T","limit":-3})" },
        // Run by the person, in a shell the app did not start: no caller.
        { { "thread", "start", "web", "fix it" }, "/mirovanti/thread/start", R"({"project":"web","prompt":"fix it","from":""})" },
        { { "session", "start", "web", "fix it", "shell", "--engine", "codex/o3" }, "/mirovanti/session/start",
          R"({"project":"web","prompt":"fix it","kind":"shell","engine":"codex/o3"})" },
        { { "session", "output", "AB12" }, "/mirovanti/session/output", R"({"session":"AB12","lines":40})" },
        { { "git" }, "/mirovanti/git/status", R"({"project":"é"})" },
        { { "git", "push", "web" }, "/mirovanti/git/push", R"({"project":"web","branch":""})" },
        { { "git", "log", "web", "5" }, "/mirovanti/git/log", R"({"project":"web","limit":5})" },
    };
    for (const auto& c : cases) {
        app.sent.clear();
        // A copy, because the table is constant and one row is completed below.
        QStringList arguments = c.arguments;
        // The row with `git` alone stands for `git status é`; its missing words are added here,
        // which also sends a project name outside ASCII through the script.
        if (arguments == QStringList { "git" })
            arguments << "status" << "é";
        const ScriptRun run = runScript(tool, arguments);
        EXPECT_EQ(run.exitCode, 0) << arguments.join(' ').toStdString() << run.err.toStdString();
        ASSERT_EQ(app.sent.size(), 1u) << arguments.join(' ').toStdString();
        EXPECT_EQ(app.sent[0].target, c.route);
        EXPECT_EQ(app.sent[0].body, Json::parse(c.body)) << c.route;
        EXPECT_EQ(app.sent[0].headers.value("x-mirovanti-token"), QString::fromLatin1(fakeToken));
    }
    // Run by an agent, the thread it runs in starts the thread: the result comes back to it as its own.
    app.sent.clear();
    EXPECT_EQ(runScript(tool, { "thread", "start", "web", "fix it" }, { { "MIROVANTI_THREAD", "T-1" } }).exitCode, 0);
    ASSERT_EQ(app.sent.size(), 1u);
    EXPECT_EQ(app.sent[0].body, Json::parse(R"({"project":"web","prompt":"fix it","from":"T-1"})"));
    // The old names send exactly what the new one sends.
    for (const char* alias : { "brisenta", "qelmar" }) {
        app.sent.clear();
        EXPECT_EQ(runScript(RecordingApp::folder() + "/" + alias, { "projects" }).out, "{\"ok\":true}\n");
        ASSERT_EQ(app.sent.size(), 1u);
        EXPECT_EQ(app.sent[0].target, "/mirovanti/projects");
        EXPECT_EQ(app.sent[0].body, Json::object());
    }
}

TEST(ManagerScript, ARefusedAnswerEndsWithStatusOne)
{
    RecordingApp app;
    const QString manager = writtenScript(QStringLiteral("mirovanti"), Scripts::manager(app.endpoint()));
    const QString handOff = writtenScript(QStringLiteral("agent"), Scripts::handOff(app.endpoint(), scriptProject, false, false));
    const QString context = writtenScript(QStringLiteral("ctx"), Scripts::context(app.endpoint(), scriptProjectText));
    // A refusal is a top-level object that has an `error` key, whatever its value, even null, or
    // whose `ok` is the boolean false. The text "false" does not count, nor does an `error` inside
    // a string, an inner object or a list. Searching the answer for the word alone would fail
    // several of these rows.
    const struct {
        const char* answer;
        int exitCode;
    } answers[] = {
        { R"({"error":"no such task: T77.7"})", 1 },
        { R"({"ok":false,"reason":"declined"})", 1 },
        { R"({ "error" : null })", 1 },
        { R"({"ok":true,"pushed":"main"})", 0 },
        // "error" as a text and as the member of an inner object: no refusal.
        { R"({"note":"error","task":{"id":"T1","note":"\"error\" in a text"}})", 0 },
        { R"({"task":{"id":"T1","error":"a member of an inner object"}})", 0 },
        { R"({"ok":"false"})", 0 },
        { R"([{"error":"inside a list"}])", 0 },
        { "{\"ok\":true}\n", 0 },
    };
    const std::pair<QString, QStringList> calls[] = {
        { manager, { "task", "status", "proj", "T77.7", "done" } },
        { handOff, { "integrate", "nope" } },
        { context, { "grep", "x" } },
    };
    // Each answer goes through all three scripts, 27 runs in all, so the manager, hand-off and
    // context tools are held to one rule.
    for (const auto& a : answers) {
        app.answerBody = a.answer;
        // The output ends with exactly one line break, whether or not the answer brought its own:
        // `{"ok":true}` and `{"ok":true}\n` print alike.
        const QByteArray printed = QByteArray(a.answer).trimmed() + '\n';
        for (const auto& [script, arguments] : calls) {
            const std::string label = QFileInfo(script).fileName().toStdString() + ' ' + a.answer;
            const ScriptRun run = runScript(script, arguments);
            EXPECT_EQ(run.exitCode, a.exitCode) << label << run.err.toStdString();
            // A refused answer is still printed in full on standard output, so the caller can read
            // the reason beside the status.
            EXPECT_EQ(run.out, printed) << label;
        }
    }
    // A mistake the script finds itself sends nothing and ends with status 2.
    app.sent.clear();
    // Status 2 keeps the script's own usage errors apart from status 1, a refusal by the app.
    EXPECT_EQ(runScript(manager, { "git", "log", "proj", "x" }).exitCode, 2);
    EXPECT_TRUE(app.sent.empty());
}

TEST(ManagerScript, MistakesStopBeforeAnythingIsSent)
{
    RecordingApp app;
    const QString tool = writtenScript(QStringLiteral("mirovanti"), Scripts::manager(app.endpoint()));
    // Both streams are compared whole, so a stray line on either one fails the row.
    const struct {
        QStringList arguments;
        int exitCode;
        const char* out;
        const char* err;
    } cases[] = {
        { { "session", "start", "web", "a", "b", "c" }, 2, "", "usage: only a prompt and a kind follow the project\n" },
        { { "session", "start", "web", "--engine", "claude", "--engine", "codex" }, 2, "",
          "usage: --engine needs one program[/model[/effort]]; specify it once\n" },
        { { "session", "start", "web", "--engine" }, 2, "", "usage: --engine needs one program[/model[/effort]]; specify it once\n" },
        { { "session", "start", "web", "--fast" }, 2, "", "unknown option: --fast\n" },
        { { "session", "output", "S", "abc" }, 2, "", "usage: mirovanti session output <sessionID> [lines]\n" },
        { { "git", "log", "web", "1;2" }, 2, "", "usage: mirovanti git log <project> [limit]\n" },
        { { "activity", "6h", "x" }, 2, "", "usage: mirovanti activity [since] [limit]\n" },
        { { "thread", "read", "T", "+1" }, 2, "", "usage: mirovanti thread read <threadID> [n]\n" },
        { { "task" }, 0, "task add|update|status|next\n", "" },
        { { "task", "drop" }, 0, "task add|update|status|next\n", "" },
        { { "git", "rebase" }, 0, "git status|log|diff|commit|push|branch\n", "" },
        { { "session" }, 0, "session start|send|output|stop\n", "" },
    };
    for (const auto& c : cases) {
        const ScriptRun run = runScript(tool, c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(run.out, c.out) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(run.err, c.err) << c.arguments.join(' ').toStdString();
    }
    const ScriptRun help = runScript(tool, {});
    EXPECT_TRUE(help.out.startsWith("mirovanti <command> — Mirovanti itself: its projects, plans, sessions and git\n"));
    EXPECT_TRUE(help.out.contains("git push <project> [branch]      asks the user first"));
    EXPECT_TRUE(app.sent.empty());
}

TEST(ManagerScript, APushWaitsLongerThanTheApprovalAndKeepsTheTokenHidden)
{
    RecordingApp app;
    app.holdAnswers = true;
    const QString text = Scripts::manager(app.endpoint());
    EXPECT_FALSE(text.contains(QString::fromLatin1(fakeToken)));
    // The trailing 240 is the time limit handed to `call`; the running curl is checked for the
    // same number below.
    EXPECT_TRUE(text.contains(QStringLiteral("call git/push \"{\\\"project\\\":$(esc \"$1\"),\\\"branch\\\":$(esc \"${2:-}\")}\" 240")));
    const QString tool = writtenScript(QStringLiteral("mirovanti"), text);
    HostProcessSpec spec(QStringLiteral("/bin/bash"));
    spec.arguments = { tool, QStringLiteral("git"), QStringLiteral("push"), QStringLiteral("web") };
    QFuture<HostProcessResult> running = LocalHost::shared().run(spec);
    ASSERT_TRUE(test::waitUntil([&] { return !app.held.empty(); }, 60000));
    const QByteArray commandLines = commandLinesOfOurProcesses();
    // The literal is split after `\0` because `\0240` would be read as the octal escape `\024`
    // followed by `0`. The explicit size keeps the NUL between option and value, where a plain C
    // string would end, and the `- 1` drops the terminating one.
    EXPECT_TRUE(commandLines.contains(QByteArray("--max-time\0" "240", sizeof("--max-time\0" "240") - 1)));
    EXPECT_FALSE(commandLines.contains(fakeToken));
    app.answer(app.held.front());
    ASSERT_TRUE(test::waitUntil([&] { return running.isFinished(); }, 60000));
    EXPECT_EQ(running.result().stdout, "{\"ok\":true}\n");
}

TEST(ToolDirectory, WritesSevenPrivateScriptsForTheBaseAddress)
{
    const QString folder = test::home() + QStringLiteral("/remote-tools/bin");
    // Port 7777 needs no listener, since this test only reads the files. With `Hostd` the scripts
    // address the loopback port; the `Url` used further down replaces that base address.
    ToolDirectory::write(folder, 7777, QString::fromLatin1(fakeToken), scriptProject, ToolDirectory::Hostd {}, false, true);
    for (const QString& name : ToolDirectory::names) {
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(folder + "/" + name).constData(), &info), 0) << name.toStdString();
        EXPECT_EQ(info.st_mode & 07777, 0700u) << name.toStdString();
    }
    struct stat folderInfo {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &folderInfo), 0);
    EXPECT_EQ(folderInfo.st_mode & 07777, 0700u);
    // Opens the file anew at each call, so the same lambda sees the texts of the second write.
    const auto read = [&](const char* name) {
        QFile file(folder + "/" + name);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QString::fromUtf8(file.readAll());
    };
    EXPECT_EQ(read("agent"), read("thread"));
    EXPECT_TRUE(read("agent").contains(QStringLiteral("\"http://127.0.0.1:$PORT/mirovanti/thread/$1\"")));
    EXPECT_TRUE(read("agent").contains(QStringLiteral("Gemini (the agy CLI)")));
    EXPECT_TRUE(read("ctx").contains(QStringLiteral("relevant code by identifiers and words")));
    EXPECT_TRUE(read("browser").contains(QStringLiteral("\"http://127.0.0.1:$PORT/bridge/$1\"")));
    EXPECT_TRUE(read("mac").contains(QStringLiteral("\"http://127.0.0.1:$PORT/bridge/mac/$1\"")));

    // Written over the first set in the same folder. The checks after it show that the old texts
    // are replaced: the phone's base address changes and the Gemini passage is gone.
    ToolDirectory::write(folder, 7777, QString::fromLatin1(fakeToken), scriptProject,
                         ToolDirectory::Url { QStringLiteral("https://relay.example/p") }, false, false);
    EXPECT_TRUE(read("phone").contains(QStringLiteral("\"https://relay.example/p/bridge/phone/$1\"")));
    EXPECT_FALSE(read("agent").contains(QStringLiteral("Gemini (the agy CLI)")));

    // An ordinary file stands where a folder would be needed, so creating anything below it fails
    // whatever rights the test runs with. `write` has to report that by throwing.
    QFile blocker(test::home() + QStringLiteral("/plain-file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(ToolDirectory::write(blocker.fileName() + "/bin", 1, "t", scriptProject, ToolDirectory::Hostd {}, false,
                                      false),
                 std::exception);
    EXPECT_FALSE(QFileInfo::exists(blocker.fileName() + "/bin/agent"));
}

TEST(ToolDirectory, ScriptsCarryTheirTokenAndReachTheBridge)
{
    RecordingApp app;
    const QString folder = test::home() + QStringLiteral("/held-token");
    // The token is passed in directly and no endpoint file is named, so the token header checked
    // below has to come from what this call wrote.
    ToolDirectory::write(folder, app.endpoint().port, QString::fromLatin1(fakeToken), scriptProject,
                         ToolDirectory::Hostd {}, false, false);
    const struct {
        const char* script;
        QStringList arguments;
        const char* route;
        const char* body;
        // Whether the stage header is expected: the `mac` and `agent` rows go without it, the
        // others send it.
        bool stage;
    } cases[] = {
        { "browser", { "open", "http://x" }, "/bridge/navigate", R"({"url":"http://x"})", true },
        { "panel", { "open", "tasks" }, "/bridge/panel/open", R"({"name":"tasks"})", true },
        { "phone", { "snapshot" }, "/bridge/phone/snapshot", R"({"limit":250})", true },
        { "mac", { "tap", "10", "-4" }, "/bridge/mac/tap", R"({"x":10,"y":-4,"count":1})", false },
        { "mac", { "jxa", "1+1" }, "/bridge/mac/script", R"({"source":"1+1","language":"js"})", false },
        { "agent", { "list" }, "/mirovanti/thread/list", R"({"project":"6F1C2E1A-9B7D-4C3E-8A55-0D2B3C4D5E6F"})", false },
        { "ctx", { "find", "Store" }, "/ctx/find", R"({"thread":"","args":["Store"]})", true },
    };
    for (const auto& c : cases) {
        app.sent.clear();
        const ScriptRun run = runScript(folder + "/" + c.script, c.arguments);
        ASSERT_EQ(app.sent.size(), 1u) << c.script << run.err.toStdString();
        EXPECT_EQ(app.sent[0].target, c.route);
        EXPECT_EQ(app.sent[0].body, Json::parse(c.body)) << c.route;
        EXPECT_EQ(app.sent[0].headers.value("x-mirovanti-token"), QString::fromLatin1(fakeToken));
        EXPECT_EQ(app.sent[0].headers.contains("x-mirovanti-stage"), c.stage) << c.route;
    }
    // `mac` prints the answer's text alone.
    EXPECT_EQ(runScript(folder + "/mac", { "front" }).out, "true\n");
    app.sent.clear();
    // `1x` begins like a number but is not one; it must be refused before a request is made.
    const ScriptRun bad = runScript(folder + "/mac", { "scroll", "1x" });
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(app.sent.empty());
}

TEST(ToolDirectory, TheTokenNeverShowsInACommandLine)
{
    RecordingApp app;
    app.holdAnswers = true;
    const QString folder = test::home() + QStringLiteral("/held-call");
    ToolDirectory::write(folder, app.endpoint().port, QString::fromLatin1(fakeToken), scriptProject,
                         ToolDirectory::Hostd {}, false, false);
    // Covers one script that prints the whole answer and one that extracts its text.
    for (const QStringList& call : { QStringList { "agent", "list" }, QStringList { "mac", "front" } }) {
        const std::string script = call[0].toStdString();
        HostProcessSpec spec(QStringLiteral("/bin/bash"));
        spec.arguments = QStringList { folder + "/" + call[0] } + call.mid(1);
        QFuture<HostProcessResult> running = LocalHost::shared().run(spec);
        // While curl waits for the answer.
        ASSERT_TRUE(test::waitUntil([&] { return !app.held.empty(); }, 60000)) << script;
        const QByteArray commandLines = commandLinesOfOurProcesses();
        EXPECT_TRUE(commandLines.contains("http://127.0.0.1:" + QByteArray::number(app.endpoint().port))) << script;
        EXPECT_FALSE(commandLines.contains(fakeToken)) << script;
        app.answer(app.held.front());
        // Without this the next round's wait would end at once on the old reply, and the command
        // lines would be read before the new curl is running.
        app.held.clear();
        ASSERT_TRUE(test::waitUntil([&] { return running.isFinished(); }, 60000));
    }
}
