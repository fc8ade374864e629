// The Claude sign-in flow against the fake `claude auth login --claudeai`:
// the link read from the output, the code written to the CLI, the outcomes
// confirmed through the account's store, and runs that never mix.

#include "tests/app/SignIn/SignInFlowFixture.h"

#include "app/Models/ClaudeSignIn.h"

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

using Kind = BrowserSignIn::Phase::Kind;

// These tests script the fake CLI with login(), make a flow over the account in work, and wait on
// its phase with waitUntil, because the child's output arrives while the test is already running.
class ClaudeSignInFlow : public SignInFlowFixture {
protected:
    // The fake's sign-in steps, and its status answer.
    void login(const char* steps, const char* status = R"([{"stdout": "{\"loggedIn\":true,\"email\":\"a@b.c\"}"}])")
    {
        // A second call replaces the script, so a test can give a later run other steps than the
        // first. The steps are matched by the argument line: one list for the login run, one for
        // the status query that confirms it.
        scenario({{"claude", {{"commands", {{"auth login --claudeai", Json::parse(steps)}, {"auth status", Json::parse(status)}}}}}});
    }

    std::shared_ptr<ClaudeSignIn> flow() { return ClaudeSignIn::make(work, claude); }

    // Base class members are built first, so the claude store already exists when this initialiser
    // adds the account. It runs before SetUp.
    EngineProfile work = *claude.addProfile(QStringLiteral("Work"));
};

TEST_F(ClaudeSignInFlow, ALinkIsTakenWholeOnceWhiteSpaceFollowsIt)
{
    // "é" split between two writes, inside the link.
    login(R"([{"raw": "Opening browser to sign in\nhttps://claude.ai/oauth/authorize?code=tr"},
              {"sleep": 0.2},
              {"bytes": "75652663616c6c6261636b3d636166c3"},
              {"sleep": 0.2},
              {"bytes": "a920"},
              {"raw": "\nPaste code here if prompted > "},
              {"readLine": true}, {"stdout": "Login successful"}])");
    auto signIn = flow();
    signIn->start();
    // The link arrives in three writes with pauses between them. Taking it after the first would
    // give an address ending in "code=tr", which the next check would catch.
    ASSERT_TRUE(waitUntil([&] { return signIn->authorizeURL().has_value(); }));
    EXPECT_EQ(signIn->authorizeURL()->toString(), QStringLiteral("https://claude.ai/oauth/authorize?code=true&callback=café"));
    EXPECT_EQ(signIn->phase().kind, Kind::awaitingBrowser);

    // White space around the typed code is dropped and one newline added, so "  abc \n" reaches
    // the CLI as "abc\n".
    signIn->setCode(QStringLiteral("  abc \n"));
    EXPECT_TRUE(signIn->canSubmit());
    signIn->submitCode();
    // The phase has changed by the time submitCode returns, before the CLI has answered.
    EXPECT_EQ(signIn->phase().kind, Kind::verifying);
    ASSERT_TRUE(waitUntil([&] { return signIn->phase().kind == Kind::succeeded; }, 30000)) << signIn->phase().text.toStdString();
    EXPECT_EQ(signIn->phase().text, QStringLiteral("a@b.c"));
    ASSERT_EQ(fakeLog(log(), "stdin").size(), 1u);
    EXPECT_EQ(fakeLog(log(), "stdin")[0].at("line"), "abc\n");

    // The child ran in the account's home, none of a Claude Code session's variables.
    const Json start = fakeLog(log(), "start").front();
    // The first start in the log is the login, since the status query runs after it.
    EXPECT_EQ(argv(start), (QStringList {"auth", "login", "--claudeai"}));
    EXPECT_EQ(QString::fromStdString(start.at("env").value("CLAUDE_CONFIG_DIR", "")), *work.resolvedDirectory());
    for (const char* name : {"CLAUDECODE", "CLAUDE_CODE_CHILD_SESSION", "CLAUDE_CODE_SESSION_ID", "CLAUDE_CODE_ENTRYPOINT",
                             "CLAUDE_CODE_EXECPATH"})
        EXPECT_FALSE(start.at("env").contains(name)) << name;
}

TEST_F(ClaudeSignInFlow, ALinkAtTheVeryEndIsNeverTaken)
{
    // A raw step writes no newline, so the output stops right at the link's last character. The
    // flow cannot tell whether more was to come, and the run ends as a failure without a link.
    login(R"([{"raw": "https://claude.ai/oauth/authorize?code=true"}])");
    auto signIn = flow();
    signIn->start();
    ASSERT_TRUE(waitUntil([&] { return signIn->phase().kind == Kind::failed; }));
    EXPECT_FALSE(signIn->authorizeURL());
    EXPECT_EQ(signIn->phase().text, QStringLiteral("Sign-in stopped before a code was entered."));
}

TEST_F(ClaudeSignInFlow, ACodePromptBeforeAnyLinkAwaitsTheBrowserWithoutOne)
{
    login(R"([{"raw": "Paste code here if prompted > "}, {"readLine": true}])");
    auto signIn = flow();
    signIn->start();
    ASSERT_TRUE(waitUntil([&] { return signIn->phase().kind == Kind::awaitingBrowser; }));
    EXPECT_FALSE(signIn->authorizeURL());
    // A code of nothing but white space counts as empty: submitCode then sends nothing and leaves
    // the phase alone, so the user can still enter a real one.
    signIn->setCode(QStringLiteral(" \t "));
    EXPECT_FALSE(signIn->canSubmit());
    signIn->submitCode();
    EXPECT_EQ(signIn->phase().kind, Kind::awaitingBrowser);
    signIn->cancel();
    EXPECT_FALSE(signIn->isRunning());
    EXPECT_EQ(signIn->phase().kind, Kind::awaitingBrowser) << "cancel changes no phase";
    EXPECT_TRUE(enginesGone(log()));
}

TEST_F(ClaudeSignInFlow, OutcomesOfTheCLI)
{
    // The phase column holds the expected phase text, not its kind. Without an email in the status
    // answer the text falls back to "Signed in"; when the store says signed out, the last line the
    // CLI printed is shown.
    const struct {
        const char* steps;
        const char* status;
        const char* phase;
    } cases[] = {
        // A failure line wins over a success line, and its exit starts no confirmation.
        {R"([{"stdout": "Error: invalid code"}, {"stdout": "Login successful"}])", "[]", "Error: invalid code"},
        {R"([])", "[]", "Sign-in stopped before a code was entered."},
        // The prompt is not a line of its own: the line before it is shown.
        {R"([{"stdout": "Something odd happened"}, {"raw": "Paste code here if prompted >"}])", "[]", "Something odd happened"},
        {R"([{"stdout": "Login successful"}])", R"([{"stdout": "{\"loggedIn\":true}"}])", "Signed in"},
        {R"([{"stdout": "Login successful"}])", R"([{"stdout": "{\"loggedIn\":false}"}, {"exit": 1}])", "Login successful"},
    };
    for (const auto& c : cases) {
        login(c.steps, c.status);
        auto signIn = flow();
        signIn->start();
        // A verdict alone is not enough: the run must have ended too, so that no process of this
        // case is alive when the next one replaces the script.
        ASSERT_TRUE(waitUntil([&] {
            const Kind kind = signIn->phase().kind;
            return (kind == Kind::failed || kind == Kind::succeeded) && !signIn->isRunning();
        }, 30000)) << c.steps;
        EXPECT_EQ(signIn->phase().text, QString::fromUtf8(c.phase)) << c.steps;
    }
    // A failure printed by the CLI never asked the store.
    const auto all = starts();
    // The log gathers the starts of all five cases. Just the last two print a success line without
    // an error line, and each asks once, which makes 2.
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const Json& s) { return argv(s).join(' ') == "auth status"; }), 2);
}

TEST_F(ClaudeSignInFlow, AStateThatStaysUnknownTimesOut)
{
    // The status script is empty, so the query prints nothing and the store learns neither signed
    // in nor signed out.
    login(R"([{"stdout": "Login successful"}])", "[]");
    auto signIn = flow();
    QElapsedTimer timer;
    timer.start();
    signIn->start();
    ASSERT_TRUE(waitUntil([&] { return signIn->phase().kind == Kind::failed; }, 40000));
    EXPECT_EQ(signIn->phase().text, QStringLiteral("Timed out waiting for the sign-in to be confirmed."));
    // The lower bound shows that the flow went through its full series of checks instead of giving
    // up at the first unclear answer.
    EXPECT_GE(timer.elapsed(), BrowserSignIn::confirmChecks * BrowserSignIn::confirmIntervalMs);
}

TEST_F(ClaudeSignInFlow, WithoutTheCLINothingStarts)
{
    hideEngines();
    auto signIn = flow();
    signIn->start();
    // The failure is set before start() returns, so there is nothing to wait for.
    EXPECT_EQ(signIn->phase(), BrowserSignIn::Phase::failed(QStringLiteral("The `claude` command wasn't found. Check Settings → Claude.")));
    EXPECT_FALSE(signIn->isRunning());
}

TEST_F(ClaudeSignInFlow, TryAgainWhileTheOldRunConfirmsKeepsTheOldVerdictOut)
{
    // The half-second pause in the status answer keeps the first confirmation open long enough for
    // the second start to overtake it.
    login(R"([{"stdout": "Login successful"}])", R"([{"sleep": 0.5}, {"stdout": "{\"loggedIn\":true,\"email\":\"a@b.c\"}"}])");
    auto signIn = flow();
    signIn->start();
    // Verifying with no process running means that the login has exited and its confirmation is
    // still pending.
    ASSERT_TRUE(waitUntil([&] { return signIn->phase().kind == Kind::verifying && !signIn->isRunning(); }));
    login(R"([{"stdout": "https://claude.ai/oauth/authorize?x=2 "}, {"readLine": true}])");
    signIn->start();
    ASSERT_TRUE(waitUntil([&] { return signIn->phase().kind == Kind::awaitingBrowser; }));
    // The old confirmation has stopped, and its account was published meanwhile.
    ASSERT_TRUE(waitUntil([&] { return signIn->findChildren<QTimer*>().isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return claude.signInState().value(work.id).kind == ClaudeSignInState::Kind::signedIn; }));
    // The store now says signed in, but that verdict belongs to the first run. The second run must
    // keep its own phase and link.
    EXPECT_EQ(signIn->phase().kind, Kind::awaitingBrowser);
    EXPECT_EQ(signIn->authorizeURL()->toString(), QStringLiteral("https://claude.ai/oauth/authorize?x=2"));
    signIn->cancel();
}

TEST_F(ClaudeSignInFlow, ACancelledConfirmationStillLandsOnTheModel)
{
    login(R"([{"stdout": "Login successful"}])");
    auto signIn = flow();
    signIn->start();
    ASSERT_TRUE(waitUntil([&] { return signIn->phase().kind == Kind::verifying && !signIn->isRunning(); }));
    std::weak_ptr<ClaudeSignIn> weak = signIn;
    // The weak pointer shows whether anyone still owns the model, the QPointer whether the object
    // itself has been destroyed.
    QPointer<ClaudeSignIn> model = signIn.get();
    signIn->cancel();
    signIn.reset();
    // The confirmation holds the model until its verdict, then lets it go.
    ASSERT_FALSE(weak.expired());
    // The model may be gone between two polls, so an expired pointer also counts as finished;
    // otherwise its phase must show the success.
    ASSERT_TRUE(waitUntil([&] { return weak.expired() || weak.lock()->phase().kind == Kind::succeeded; }, 30000));
    EXPECT_TRUE(waitUntil([&] { return model.isNull(); }));
}

TEST(ClaudeSignInText, FailureAndTailLines)
{
    // The first failure line wins over later ones and is trimmed. "Errors: none" is no failure,
    // although it begins much like "Error:".
    EXPECT_EQ(ClaudeSignIn::failureMessage("ok\n  Login failed: denied \nError: x\n"), QStringLiteral("Login failed: denied"));
    EXPECT_EQ(ClaudeSignIn::failureMessage("Errors: none\n"), std::nullopt);
    // The browser notice, a bare link and the code prompt say nothing about the outcome, so tail
    // passes over them. With no other line left it returns no value.
    EXPECT_EQ(ClaudeSignIn::tail("Opening browser…\nhttps://x.y/z\nPaste code here if prompted >"), std::nullopt);
    EXPECT_EQ(ClaudeSignIn::tail("first\n  last \t\nhttps://x.y/z\n"), QStringLiteral("last"));
}

} // namespace
