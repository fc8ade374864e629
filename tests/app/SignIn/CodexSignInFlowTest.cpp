// The Codex sign-in flow against the fake `codex login`: the browser login
// and its port, the device-code output, the API key on standard input, and
// the outcomes confirmed through the account's store.

#include "tests/app/SignIn/SignInFlowFixture.h"

#include "core/System/ChildProcess.h"
#include "app/Models/CodexSignIn.h"

#include <QFile>
#include <QSignalSpy>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

using Kind = BrowserSignIn::Phase::Kind;

// These tests give the fake CLI a table of commands and drive one of three logins: browser, device
// code or API key. The verdict then comes from what "login status" prints, read through the
// account's store.
class CodexSignInFlow : public SignInFlowFixture {
protected:
    // The table maps an argument line such as "login --device-auth" to the steps the fake plays
    // for it. A call replaces the whole scenario.
    void commands(const Json& table) { scenario({{"codex", {{"commands", table}}}}); }

    std::shared_ptr<CodexSignIn> flow() { return CodexSignIn::make(work, codex); }

    // Waits for the flow's run to end with a verdict.
    static bool settled(const std::shared_ptr<CodexSignIn>& signIn)
    {
        // Waiting for the process to end as well as for a verdict keeps a run from reaching into
        // the next case of a table. After 30 seconds this returns false, so callers assert on it.
        return waitUntil([&] {
            const Kind kind = signIn->phase().kind;
            return (kind == Kind::failed || kind == Kind::succeeded) && !signIn->isRunning();
        }, 30000);
    }

    // Built after the base class's stores, which it needs, and before SetUp runs.
    EngineProfile work = *codex.addProfile(QStringLiteral("Work"));
};

TEST_F(CodexSignInFlow, ALinkEndsAtAnAngleBracketAndTheBrowserLoginIsConfirmed)
{
    // The closing bracket is the last character before the pause, with no white space after it, so
    // the link has to end at the bracket itself and must not include it.
    commands(Json::parse(R"({"login": [
        {"stdout": "Starting local login server on http://localhost:1455."},
        {"raw": "If your browser did not open, navigate to <https://auth.openai.com/oauth/authorize?client_id=app_1&state=s>"},
        {"sleep": 0.3}, {"stdout": ""}, {"stdout": "Successfully logged in"}],
        "login status": [{"stdout": "Logged in using an API key - sk-proj-123456abcd"}]})"));
    auto signIn = flow();
    signIn->startBrowserLogin();
    ASSERT_TRUE(waitUntil([&] { return signIn->authorizeURL().has_value(); }));
    EXPECT_EQ(signIn->authorizeURL()->toString(), QStringLiteral("https://auth.openai.com/oauth/authorize?client_id=app_1&state=s"));
    ASSERT_TRUE(settled(signIn));
    // The status line supplies both parts of the text: the method, "API key", and the key
    // shortened to its prefix and last four characters, so "sk-proj-123456abcd" shows as
    // "sk-…abcd".
    EXPECT_EQ(signIn->phase(), BrowserSignIn::Phase::succeeded(QStringLiteral("API key · sk-…abcd")));
    const Json start = fakeLog(log(), "start").front();
    EXPECT_EQ(argv(start), QStringList {"login"});
    EXPECT_EQ(QString::fromStdString(start.at("env").value("CODEX_HOME", "")), *work.resolvedDirectory());
}

TEST_F(CodexSignInFlow, TheLoginPortAloneAwaitsTheBrowserWithoutALink)
{
    // The output names the port but holds no authorize link. That is enough to await the browser.
    // The wait step keeps the CLI alive until cancel.
    commands(Json::parse(R"({"login": [{"stdout": "Listening on localhost:1455"}, {"wait": true}]})"));
    auto signIn = flow();
    signIn->startBrowserLogin();
    ASSERT_TRUE(waitUntil([&] { return signIn->phase().kind == Kind::awaitingBrowser; }));
    EXPECT_FALSE(signIn->authorizeURL());
    signIn->cancel();
}

TEST_F(CodexSignInFlow, TheDeviceCodeOutputShowsWithoutColourCodes)
{
    commands(Json::parse(R"({"login --device-auth": [
        {"sleep": 0.3},
        {"stdout": "Open \u001b[94mhttps://auth.openai.com/codex/device\u001b[0m and enter \u001b[1mABCD-1234\u001b[0m"},
        {"wait": true}]})"));
    auto signIn = flow();
    signIn->startDeviceLogin();
    // The placeholder is in place as soon as startDeviceLogin returns, before the CLI has printed
    // anything.
    EXPECT_EQ(signIn->deviceAuthOutput(), QStringLiteral("Starting device-code login…"));
    ASSERT_TRUE(waitUntil([&] { return signIn->deviceAuthOutput() != CodexSignIn::deviceStartText; }));
    // Output may arrive in pieces, so the test waits for the code itself, which comes near the end
    // of the line, before it compares the whole text.
    ASSERT_TRUE(waitUntil([&] { return signIn->deviceAuthOutput()->contains("ABCD-1234"); }));
    EXPECT_EQ(signIn->deviceAuthOutput(), QStringLiteral("Open https://auth.openai.com/codex/device and enter ABCD-1234\n"));
    // The link is read without the colour codes too. Otherwise the escape sequence that follows it
    // would become part of the address.
    EXPECT_EQ(signIn->authorizeURL()->toString(), QStringLiteral("https://auth.openai.com/codex/device"));
    EXPECT_EQ(argv(fakeLog(log(), "start").front()), (QStringList {"login", "--device-auth"}));
    // A browser login hides it again.
    signIn->startBrowserLogin();
    EXPECT_EQ(signIn->deviceAuthOutput(), std::nullopt);
    signIn->cancel();
}

TEST_F(CodexSignInFlow, AKeyGoesOnlyThroughStandardInput)
{
    commands(Json::parse(R"({"login": [{"stdout": "Starting local login server on http://localhost:1455."}, {"wait": true}],
                             "login --with-api-key": [{"readAll": true}],
                             "login status": [{"stdout": "Logged in using an API key - sk-1"}]})"));
    auto signIn = flow();
    // A browser login is left running on purpose: submitting a key has to take over from it, and
    // settled() later requires that no run is left.
    signIn->startBrowserLogin();
    ASSERT_TRUE(waitUntil([&] { return signIn->phase().kind == Kind::awaitingBrowser; }));
    // A key of nothing but white space cannot be submitted. A real one is trimmed on its way to
    // the CLI, so "  sk-1 " arrives as "sk-1\n".
    signIn->setAPIKey(QStringLiteral("   "));
    EXPECT_FALSE(signIn->canSubmitKey());
    signIn->setAPIKey(QStringLiteral("  sk-1 "));
    EXPECT_TRUE(signIn->canSubmitKey());
    signIn->submitKey();
    EXPECT_EQ(signIn->phase().kind, Kind::verifying);
    ASSERT_TRUE(settled(signIn));
    ASSERT_EQ(fakeLog(log(), "stdinAll").size(), 1u);
    EXPECT_EQ(fakeLog(log(), "stdinAll")[0].at("data"), "sk-1\n");
    // Arguments and environment can be seen outside the process, so neither may hold the key. The
    // loop covers each logged start: the browser login, the key login and the status query.
    for (const Json& start : fakeLog(log(), "start")) {
        EXPECT_FALSE(argv(start).join(' ').contains("sk-1"));
        EXPECT_FALSE(start.at("env").dump().find("sk-1") != std::string::npos);
    }
    EXPECT_EQ(signIn->apiKey(), QStringLiteral("  sk-1 ")) << "the typed key is kept";
}

TEST_F(CodexSignInFlow, Outcomes)
{
    // An error line decides without the store. Otherwise the store is asked even when the login
    // printed nothing, so the last case succeeds on the status answer alone. When the store says
    // signed out, the last telling line is shown, or a general text if only the server notice and
    // links were printed. The R"j( delimiter is needed because that case contains )" inside its
    // text, which would end a plain raw string.
    const struct {
        const char* steps;
        const char* status;
        const char* phase;
    } cases[] = {
        {R"([{"stdout": "  error: bad"}, {"stdout": "more"}])", R"([])", "error: bad"},
        {R"([{"stdout": "Starting local login server on http://localhost:1455."},
             {"stdout": "https://auth.openai.com/oauth/authorize?x=1"}])",
         R"([{"stdout": "Not logged in"}, {"exit": 1}])", "Sign-in didn't complete. Try again."},
        {R"([{"stdout": "Starting local login server"}, {"stdout": "The browser closed"}])",
         R"([{"stdout": "Not logged in"}, {"exit": 1}])", "The browser closed"},
        // Without a network: the one line that says why holds an address.
        {R"j([{"stdout": "Starting local login server on http://localhost:1455."},
             {"stdout": "  <https://auth.openai.com/oauth/authorize?x=1>"},
             {"stdout": "Error logging in: error sending request for url (https://auth.openai.com/oauth/token)"}])j",
         R"([{"stdout": "Not logged in"}, {"exit": 1}])",
         "Error logging in: error sending request for url (https://auth.openai.com/oauth/token)"},
        {R"([{"stdout": "Starting local login server on http://localhost:1455."}])",
         R"([{"stdout": "Not logged in"}, {"exit": 1}])", "Sign-in didn't complete. Try again."},
        {R"([])", R"([{"stdout": "Logged in using ChatGPT"}])", "ChatGPT"},
    };
    for (const auto& c : cases) {
        // Pairs that begin with a string turn into a JSON object, so this builds the same kind of
        // table as the parsed scripts elsewhere.
        commands({{"login", Json::parse(c.steps)}, {"login status", Json::parse(c.status)}});
        auto signIn = flow();
        signIn->startBrowserLogin();
        ASSERT_TRUE(settled(signIn)) << c.steps;
        EXPECT_EQ(signIn->phase().text, QString::fromUtf8(c.phase)) << c.steps;
    }
}

TEST_F(CodexSignInFlow, OnlyTheLast8192CharactersAreKept)
{
    // The output is "first line" with its newline (11), 9000 times x, and a newline from the empty
    // stdout step: 9012 characters. The last 8192 are 8191 times x and that newline.
    Json steps = Json::array();
    steps.push_back({{"stdout", "first line"}});
    steps.push_back({{"raw", std::string(9000, 'x')}});
    steps.push_back({{"stdout", ""}});
    commands({{"login --device-auth", steps}, {"login status", Json::parse(R"([{"stdout": "Logged in using ChatGPT"}])")}});
    auto signIn = flow();
    signIn->startDeviceLogin();
    ASSERT_TRUE(settled(signIn));
    EXPECT_EQ(signIn->phase().text, QStringLiteral("ChatGPT"));
    EXPECT_EQ(signIn->deviceAuthOutput(), QString(8191, u'x') + QLatin1Char('\n')) << "the first line fell out";
}

TEST(CodexSignInText, AccountTextsAndLines)
{
    // The separator appears only with a key to show: a missing key and an empty one both leave the
    // method alone. Without a method and a key the text is "Signed in".
    EXPECT_EQ(CodexSignIn::accountText("ChatGPT", QStringLiteral("sk-…abcd")), QStringLiteral("ChatGPT · sk-…abcd"));
    EXPECT_EQ(CodexSignIn::accountText("ChatGPT", std::nullopt), QStringLiteral("ChatGPT"));
    EXPECT_EQ(CodexSignIn::accountText("ChatGPT", QString()), QStringLiteral("ChatGPT"));
    EXPECT_EQ(CodexSignIn::accountText({}, std::nullopt), QStringLiteral("Signed in"));
    EXPECT_EQ(CodexSignIn::failureMessage("ok\n\t error: bad\nError: later"), QStringLiteral("error: bad"));
    // A line that is nothing but a link is skipped, even when colour codes and a carriage return
    // surround it. A line that has words around its link is kept, because it may be the one that
    // explains the failure.
    const std::pair<const char*, std::optional<QString>> tails[] = {
        {"Starting local login server on http://localhost:1455.\n", std::nullopt},
        {"See https://x.y/z now\n\x1b[94mhttps://x.y/z\x1b[0m\r\n", QStringLiteral("See https://x.y/z now")},
        {"Error logging in: error sending request for url (https://x.y/token)\n\n",
         QStringLiteral("Error logging in: error sending request for url (https://x.y/token)")},
    };
    for (const auto& [transcript, tail] : tails)
        EXPECT_EQ(CodexSignIn::tail(QString::fromUtf8(transcript)), tail) << transcript;
}

// Port release: a login server the CLI left behind is freed; one that is not its own stays.
TEST_F(CodexSignInFlow, CancelFreesTheLoginPortOfWhatTheCLIStartedOnly)
{
    // Each listener gets a path to a file whose appearance tells the test that it is ready.
    const QString outsideReady = dir.path() + "/outside.ready";
    const QString leftReady = dir.path() + "/left.ready";
    // This listener is a child of the test, not of the CLI. It is on the same login port, so the
    // port alone must not decide which process gets stopped.
    ChildProcess::Options options;
    options.executable = fake(QStringLiteral("listen-port"));
    options.arguments = {QString::number(CodexSignIn::loginPort), outsideReady};
    options.environment = ChildProcess::currentEnvironment();
    const auto outside = ChildProcess::start(options);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(outsideReady); }));

    // The second spawn step stays empty here because its arguments include a path known only at
    // run time. It is filled in by index below, so the order of the steps matters.
    Json table = Json::parse(R"({"login": [{"spawn": ["sleep", "300"]}, {"spawn": []},
                                           {"stdout": "Starting local login server on http://localhost:1455."},
                                           {"wait": true}]})");
    // Left behind in a session of its own, out of the CLI's group, but its descendant.
    table["login"][1]["spawn"] = {"setsid", fake(QStringLiteral("listen-port")).toStdString(),
                                  std::to_string(CodexSignIn::loginPort), leftReady.toStdString()};
    commands(table);
    auto signIn = flow();
    QSignalSpy released(signIn.get(), &CodexSignIn::loginPortReleased);
    signIn->startBrowserLogin();
    // Both conditions are needed: a cancel before the left-behind listener is ready could find
    // nothing to free.
    ASSERT_TRUE(waitUntil([&] { return signIn->phase().kind == Kind::awaitingBrowser && QFile::exists(leftReady); }));
    const auto children = fakeLog(log(), "child");
    ASSERT_EQ(children.size(), 2u);
    // The children are logged in the order of the spawn steps: first the sleep, which stays in the
    // CLI's group, then the listener in its own session.
    const qint32 groupMember = children[0].at("pid").get<qint32>();
    const qint32 leftBehind = children[1].at("pid").get<qint32>();
    const qint32 cli = fakeLog(log(), "start").front().at("pid").get<qint32>();

    signIn->cancel();
    // There is no wait here, so the signal must have been emitted by the time cancel() returns.
    ASSERT_EQ(released.count(), 1);
    // The list names just the left-behind listener. The sleep ends as well but holds no port, and
    // the test's listener holds the port but does not descend from the CLI.
    EXPECT_EQ(released[0][0].value<QList<qint32>>(), QList<qint32> {leftBehind});
    EXPECT_TRUE(waitUntil([&] { return processGone(cli) && processGone(groupMember) && processGone(leftBehind); }));
    EXPECT_GE(fakeLog(log(), "signal").size(), 1u) << "the CLI heard SIGTERM";
    EXPECT_FALSE(outside->exitStatus()) << "the test's own listener is not the CLI's";
    EXPECT_EQ(signIn->phase().kind, Kind::awaitingBrowser) << "no confirmation starts";

    // Nothing runs: nothing is scanned or signalled.
    signIn->cancel();
    // This flow was not started, so its cancel must leave the port alone although the test's
    // listener is still on it.
    auto idle = flow();
    QSignalSpy idleReleased(idle.get(), &CodexSignIn::loginPortReleased);
    idle->cancel();
    EXPECT_EQ(released.count(), 1);
    EXPECT_EQ(idleReleased.count(), 0);
    EXPECT_FALSE(outside->exitStatus());
    // The outside listener belongs to the test, which therefore has to stop it itself to give the
    // port back.
    outside->sendSignal(SIGTERM);
    outside->waitForFinished(5000);
}

TEST_F(CodexSignInFlow, ClosingWhileConfirmingLetsTheConfirmationFinish)
{
    // The login exits at once, and the slow status answer leaves half a second in which the flow
    // can be closed while it confirms.
    commands(Json::parse(R"({"login": [], "login status": [{"sleep": 0.5}, {"stdout": "Logged in using ChatGPT"}]})"));
    auto signIn = flow();
    signIn->startBrowserLogin();
    ASSERT_TRUE(waitUntil([&] { return signIn->phase().kind == Kind::verifying && !signIn->isRunning(); }));
    // The spy watches the store, which outlives the model, so the signal is seen even after the
    // model is gone.
    QSignalSpy sized(&codex, &EngineProfileStore::directorySizeChanged);
    std::weak_ptr<CodexSignIn> weak = signIn;
    signIn->cancel();
    signIn.reset();
    // The test has given up its reference, so the model may vanish between polls. Expiry counts as
    // finished, just like a visible success.
    ASSERT_TRUE(waitUntil([&] { return weak.expired() || weak.lock()->phase().kind == Kind::succeeded; }, 30000));
    EXPECT_TRUE(waitUntil([&] { return sized.count() > 0; })) << "a success still measures the account's home";
}

TEST_F(CodexSignInFlow, WithoutTheCLINothingStarts)
{
    // The programs have to be hidden before the start, which looks for the CLI and fails on the
    // spot, with no wait needed.
    hideEngines();
    auto signIn = flow();
    signIn->startBrowserLogin();
    EXPECT_EQ(signIn->phase(), BrowserSignIn::Phase::failed(QStringLiteral("The `codex` command wasn't found. Install it and try again.")));
}

} // namespace
