// The agy sign-in flow against the fake `agy` on a pseudo-terminal: its
// environment and folder, the sign-in read from the log lines written after
// the start, agy's exit, codes typed into it, and Cancel.

#include "tests/app/SignIn/SignInFlowFixture.h"

#include "core/Terminal/TerminalSession.h"
#include "app/Models/GeminiSignIn.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

using AgyPhase = GeminiSignIn::Phase::Kind;

// Unlike the other flows, this one types into and reads from a TerminalSession that the test owns,
// and learns of the sign-in from agy's log file in the account's home.
class GeminiSignInFlow : public SignInFlowFixture {
protected:
    void TearDown() override
    {
        // The base class's teardown looks for engines that are still alive, so the agy on this
        // terminal has to be stopped first.
        terminal.terminate();
        SignInFlowFixture::TearDown();
    }

    void interactive(const Json& steps, const Json& extra = Json::object())
    {
        Json section = extra;
        // The empty key stands for a start without arguments. It is set after the copy, so it
        // replaces any commands passed in extra while the other entries stay.
        section["commands"] = {{"", steps}};
        scenario({{"agy", section}});
    }

    static void appendLog(const QString& home, const QByteArray& text)
    {
        const QString folder = home + "/.gemini/antigravity-cli/log";
        QDir().mkpath(folder);
        QFile file(folder + "/cli-1.log");
        // A failed assertion leaves just this helper, not the calling test, and it compiles only
        // because the helper returns void.
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(text);
    }

    Json started()
    {
        // ASSERT_TRUE cannot be used in a function that returns a value, so a missing start is
        // recorded here and an empty object handed back instead of reading the end of an empty
        // list.
        EXPECT_TRUE(waitUntil([&] { return !fakeLog(log(), "start").empty(); }));
        const auto starts = fakeLog(log(), "start");
        return starts.empty() ? Json::object() : starts.back();
    }

    TerminalSession terminal {24, 80};
};

TEST_F(GeminiSignInFlow, AgyRunsInTheAccountsHomeOnAColourTerminal)
{
    interactive(Json::parse(R"([{"wait": true}])"));
    // With LANG unset, the flow has to supply a UTF-8 locale of its own. The second half sets one
    // and expects it to pass through unchanged.
    qunsetenv("LANG");
    GeminiSignIn defaultFlow(gemini.profile(GeminiProfiles::defaultProfileIdentifier), terminal, gemini);
    defaultFlow.start();
    Json start = started();
    EXPECT_EQ(start.value("cwd", ""), QDir::homePath().toStdString());
    EXPECT_EQ(start.at("env").value("HOME", ""), QDir::homePath().toStdString());
    EXPECT_EQ(start.at("env").value("TERM", ""), "xterm-256color");
    EXPECT_EQ(start.at("env").value("COLORTERM", ""), "truecolor");
    EXPECT_EQ(start.at("env").value("LANG", ""), "en_US.UTF-8");
    EXPECT_TRUE(argv(start).isEmpty());
    defaultFlow.cancel();
    EXPECT_TRUE(enginesGone(log()));

    const EngineProfile work = *gemini.addProfile(QStringLiteral("Work"));
    qputenv("LANG", "de_DE.UTF-8");
    TerminalSession second(24, 80);
    GeminiSignIn workFlow(work, second, gemini);
    workFlow.start();
    // started() would return as soon as the log holds any start, and the first run's is already
    // there, so the test waits for the second by count.
    ASSERT_TRUE(waitUntil([&] { return fakeLog(log(), "start").size() == 2; }));
    start = fakeLog(log(), "start").back();
    EXPECT_EQ(QString::fromStdString(start.value("cwd", "")), *work.resolvedDirectory());
    EXPECT_EQ(QString::fromStdString(start.at("env").value("HOME", "")), *work.resolvedDirectory());
    EXPECT_EQ(start.at("env").value("LANG", ""), "de_DE.UTF-8");
    workFlow.cancel();
    qunsetenv("LANG");
}

TEST_F(GeminiSignInFlow, ASignInLoggedAfterTheStartEndsTheFlow)
{
    const EngineProfile work = *gemini.addProfile(QStringLiteral("Work"));
    const QString home = *work.resolvedDirectory();
    // Written before the start, this line stands for an earlier sign-in that the flow must not
    // mistake for its own.
    appendLog(home, "OAuth: authenticated successfully as old@b.c\n");
    interactive(Json::parse(R"([{"wait": true}])"));
    GeminiSignIn flow(work, terminal, gemini);
    QSignalSpy changes(&flow, &GeminiSignIn::changed);
    flow.start();
    const qint32 agy = started().at("pid").get<qint32>();
    // The line logged before the start is not this sign-in: a check finds nothing.
    flow.checkSignIn();
    EXPECT_EQ(flow.phase().kind, AgyPhase::running);

    // The log is appended to, so old and new lines share one file. What separates them is whether
    // they were written after the start.
    appendLog(home, "OAuth: authenticated successfully as a@b.c\n");
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(waitUntil([&] { return flow.phase().kind == AgyPhase::succeeded; }));
    EXPECT_LE(timer.elapsed(), GeminiSignIn::checkIntervalMs + 8000) << "found by the next check";
    EXPECT_EQ(flow.phase().text, QStringLiteral("a@b.c"));
    EXPECT_TRUE(waitUntil([&] { return processGone(agy); })) << "agy is stopped";
    EXPECT_FALSE(flow.isProcessRunning());
    // The result goes beyond the flow: the profile keeps the email and the store's state shows it
    // as the account's label.
    EXPECT_EQ(gemini.profile(work.id).cachedEmail, QStringLiteral("a@b.c"));
    EXPECT_EQ(gemini.signInState().value(work.id).label(), QStringLiteral("a@b.c"));
}

TEST_F(GeminiSignInFlow, AgysExitDecidesWithOneLastCheck)
{
    const EngineProfile work = *gemini.addProfile(QStringLiteral("Work"));
    // Logged, then an immediate exit: the exit's check finds it.
    interactive(Json::parse(R"([{"exit": 0}])"), Json::parse(R"({"account": "a@b.c"})"));
    // The process may be gone before any periodic check has run, so success here depends on the
    // check made at the exit.
    GeminiSignIn signedIn(work, terminal, gemini);
    signedIn.start();
    ASSERT_TRUE(waitUntil([&] { return signedIn.phase().kind != AgyPhase::running; }));
    EXPECT_EQ(signedIn.phase().kind, AgyPhase::succeeded);
    EXPECT_EQ(signedIn.phase().text, QStringLiteral("a@b.c"));

    // An exit without one.
    interactive(Json::parse(R"([{"exit": 0}])"));
    TerminalSession second(24, 80);
    // The account is the same, and its earlier sign-in came before this start. It must not count,
    // so this exit is a failure.
    GeminiSignIn closed(work, second, gemini);
    closed.start();
    ASSERT_TRUE(waitUntil([&] { return closed.phase().kind != AgyPhase::running; }));
    EXPECT_EQ(closed.phase().kind, AgyPhase::failed);
    EXPECT_EQ(closed.phase().text, QStringLiteral("agy closed before sign-in completed. Close this window and try again."));
}

TEST_F(GeminiSignInFlow, ACodeIsTypedBracketedWhenAgyAskedForIt)
{
    // The first mode string turns on bracketed paste, so the code has to arrive between the paste
    // markers. Without it the plain code is sent. The carriage return that submits it comes after
    // the closing marker.
    const struct {
        const char* mode;
        const char* expected;
    } cases[] = {{"\x1b[?2004h", "\x1b[200~C0DE\x1b[201~\r"}, {"", "C0DE\r"}};
    for (const auto& c : cases) {
        // The mode is printed before "ready", so once the screen shows that word the terminal has
        // already taken in the mode.
        Json steps = Json::parse(R"([{"rawTerminal": true}, {"raw": ""}, {"stdout": "ready"}, {"readUntilCR": true}, {"wait": true}])");
        steps[1]["raw"] = c.mode;
        interactive(steps);
        // Both cases write to the same log, so the count is taken relative to what the previous
        // case left.
        const size_t before = fakeLog(log(), "input").size();
        TerminalSession session(24, 80);
        GeminiSignIn flow(gemini.profile(std::nullopt), session, gemini);
        flow.submitCode(QStringLiteral("early\n")); // not running yet: dropped
        flow.start();
        ASSERT_TRUE(waitUntil([&] { return session.screen().text().contains("ready"); }));
        // A blank code sends nothing, not even a carriage return, which would have ended the
        // fake's read and been logged in place of the real code.
        flow.submitCode(QStringLiteral("  \n"));
        flow.submitCode(QStringLiteral(" C0DE\n"));
        ASSERT_TRUE(waitUntil([&] { return fakeLog(log(), "input").size() == before + 1; }));
        EXPECT_EQ(fakeLog(log(), "input").back().at("data"), c.expected);
        flow.cancel();
    }
}

TEST_F(GeminiSignInFlow, CancelStopsAgyWithoutAFailure)
{
    interactive(Json::parse(R"([{"wait": true}])"));
    GeminiSignIn flow(gemini.profile(std::nullopt), terminal, gemini);
    flow.start();
    const qint32 agy = started().at("pid").get<qint32>();
    flow.cancel();
    EXPECT_TRUE(waitUntil([&] { return processGone(agy); }));
    // Cancelling is not a failure: the process goes away, but the phase stays as it was.
    EXPECT_EQ(flow.phase().kind, AgyPhase::running);
    flow.start();
    EXPECT_EQ(fakeLog(log(), "start").size(), 1u) << "a cancelled flow never starts again";
}

TEST_F(GeminiSignInFlow, WithoutAgyNothingStarts)
{
    hideEngines();
    GeminiSignIn flow(gemini.profile(std::nullopt), terminal, gemini);
    // The lookup fails before the terminal is used, so the phase is set at once and no process is
    // attached to it.
    flow.start();
    EXPECT_EQ(flow.phase().kind, AgyPhase::failed);
    EXPECT_EQ(flow.phase().text, QStringLiteral("The `agy` command wasn't found. Install it and try again."));
    EXPECT_FALSE(terminal.isRunning());
}

} // namespace
