// An engine sign-in run by a host daemon on a real loopback socket: what the
// model sends, how each state it reads is applied, and how it ends. Also the
// target a project's sign-in is made for.
#include "core/Engines/EngineSignInOutput.h"
#include "core/Host/HostError.h"
#include "app/Harness/Remote/RemoteEngineSignInTarget.h"
#include "app/Models/EngineProfiles.h"
#include "app/Models/Project.h"
#include "tests/app/RemoteSignIn/RemoteSignInFixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

using Server = HostdEngineSignInState::Phase;
using Kind = RemoteEngineSignIn::Phase::Kind;

class RemoteEngineSignInTest : public RemoteSignInFixture {
protected:
    static constexpr int pollMs = 5;
    // Nothing tells of a request never sent: a span of several polls, in which one the
    // model still meant to send would have reached the daemon.
    static constexpr int severalPollsMs = 6 * pollMs;

    // A model polling fast, recording the pages it opens.
    std::unique_ptr<RemoteEngineSignIn> model(HostdClient* through)
    {
        // The client is the caller's choice, null or one the test will destroy, and stays the
        // caller's to own. Pages are recorded in the fixture instead of reaching a browser, so the
        // model must not outlive the fixture.
        auto made = std::make_unique<RemoteEngineSignIn>(target(), through);
        made->pollInterval = std::chrono::milliseconds(pollMs);
        made->openURL = [this](const QUrl& url) { opened.push_back(url); };
        return made;
    }
    void waitForPhase(RemoteEngineSignIn& signIn, Kind kind)
    {
        ASSERT_TRUE(waitUntil([&] { return signIn.phase().kind == kind; })) << int(signIn.phase().kind);
    }

    std::vector<QUrl> opened;
};

} // namespace

TEST_F(RemoteEngineSignInTest, WithoutAClientItIsOfflineAndSendsNothing)
{
    auto signIn = model(nullptr);
    signIn->start();
    EXPECT_EQ(signIn->phase().kind, Kind::offline);
    EXPECT_TRUE(daemon.received().empty());
}

TEST_F(RemoteEngineSignInTest, ADaemonWithoutTheSignInRouteNeedsAnUpdate)
{
    auto signIn = model(&client);
    // With nothing scripted for the start route, the daemon answers as one that lacks it. The
    // single request shows that no retry or poll follows, and its body names the engine alone
    // because target() sets no profile.
    signIn->start();
    waitForPhase(*signIn, Kind::needsHostUpdate);
    ASSERT_EQ(daemon.received().size(), 1u);
    EXPECT_EQ(daemon.received()[0].request.method, QStringLiteral("POST"));
    EXPECT_EQ(daemon.received()[0].request.body, QByteArray(R"({"engine":"claude"})"));
}

TEST_F(RemoteEngineSignInTest, AStartAlreadySignedInEndsAtOnceAndRereadsTheAccount)
{
    daemon.answer(start, {{200, state(Server::succeeded, 0, [](auto& s) { s.account = QStringLiteral("a@b"); })}});
    auto signIn = model(&client);
    int succeeded = 0;
    signIn->onSucceeded = [&] { ++succeeded; };
    signIn->start();
    waitForPhase(*signIn, Kind::succeeded);
    EXPECT_EQ(signIn->phase().account, QStringLiteral("a@b"));
    // Built with the program's own route helper and then pinned as text below, so a change in the
    // helper or in the reread shows here.
    const QString accounts = HostdRoutes::engineAccounts(QString(), std::nullopt, std::nullopt).target();
    ASSERT_TRUE(waitUntil([&] { return daemon.requestsFor(accounts).size() == 1; }));
    EXPECT_EQ(accounts, QStringLiteral("/host/engines?claude="));
    // Gives a stray poll or a second onSucceeded 30 ms to turn up before both are ruled out.
    QTest::qWait(severalPollsMs);
    EXPECT_EQ(succeeded, 1);
    EXPECT_TRUE(daemon.requestsFor(read(0)).empty()) << "no poll";
    signIn->start();
    EXPECT_EQ(daemon.requestsFor(start).size(), 1u) << "a second start does nothing";
}

TEST_F(RemoteEngineSignInTest, ItPollsFromTheReturnedOffsetDrawsTheScreenAndAnswersTheTerminal)
{
    // The offset in an answer names the next read: 0, then 8 after the three bytes of ESC [H and
    // the five of Hello, then 12 after the four bytes of ESC [6n. The read at 12 brings nothing
    // new and stays at 12.
    daemon.answer(start, {{200, state(Server::running, 0)}});
    // ESC [H "Hello", then a cursor position query ESC [6n.
    daemon.answer(read(0), {{200, state(Server::running, 8, [](auto& s) { s.output = QStringLiteral("G1tISGVsbG8="); })}});
    daemon.answer(read(8), {{200, state(Server::running, 12, [](auto& s) { s.output = QStringLiteral("G1s2bg=="); })}});
    daemon.answer(read(12), {{200, state(Server::running, 12)}});
    daemon.answer(input(), {{200, "{}"}});
    auto signIn = model(&client);
    signIn->start();
    ASSERT_TRUE(waitUntil([&] { return !daemon.requestsFor(read(12)).empty(); }));
    EXPECT_EQ(signIn->screen(), QStringLiteral("Hello"));
    EXPECT_EQ(signIn->offset(), 12);
    ASSERT_TRUE(waitUntil([&] { return !daemon.requestsFor(input()).empty(); }));
    // Hello written from the home position leaves the cursor in row 1, column 6, which is what the
    // reply to the query reports.
    EXPECT_EQ(bodiesFor(input()), std::vector<QByteArray> {R"({"data":"G1sxOzZS"})"}) << "ESC [1;6R";
    EXPECT_FALSE(signIn->showsOutput());
    signIn->cancel();
}

TEST_F(RemoteEngineSignInTest, ThePageOpensOnceAndOnlyAnAddressFitToOpen)
{
    const QString page = QStringLiteral("https://claude.ai/oauth/authorize?code=1");
    // This address has a scheme that must not be opened. It does not use up the one opening
    // either: the https page from the first read still opens.
    daemon.answer(start, {{200, state(Server::running, 0, [&](auto& s) { s.url = QStringLiteral("file:///x"); })}});
    daemon.answer(read(0), {{200, state(Server::running, 0, [&](auto& s) { s.url = page; })},
                            {200, state(Server::running, 0, [&](auto& s) {
                                 s.url = page + QStringLiteral("&again=1");
                                 s.deviceCode = QStringLiteral("ABCD-1234");
                             })},
                            {200, state(Server::running, 0)}});
    auto signIn = model(&client);
    signIn->start();
    // A third read is sent once the second answer has been handled, so by now the model has seen
    // both the page and its changed form.
    ASSERT_TRUE(waitUntil([&] { return daemon.requestsFor(read(0)).size() >= 3; }));
    EXPECT_EQ(opened, std::vector<QUrl> {QUrl(page)}) << "file:///x is never handed on, a change opens nothing";
    EXPECT_EQ(signIn->url(), QUrl(page + QStringLiteral("&again=1")));
    EXPECT_EQ(signIn->deviceCode(), QStringLiteral("ABCD-1234")) << "kept when later states omit it";
    signIn->cancel();
}

TEST_F(RemoteEngineSignInTest, TheServersEndingsBecomeSentences)
{
    // For a time-out or a failure the server's own message is shown, with a fixed sentence when
    // there is none. A cancelled sign-in gets its fixed sentence even with a message: "killed" is
    // dropped for "Sign-in was stopped."
    const struct {
        Server phase;
        std::optional<QString> message;
        QString shown;
    } cases[] = {
        {Server::cancelled, QStringLiteral("killed"), QStringLiteral("Sign-in was stopped.")},
        {Server::timedOut, std::nullopt, QStringLiteral("Sign-in timed out.")},
        {Server::timedOut, QStringLiteral("No answer in 10 minutes."), QStringLiteral("No answer in 10 minutes.")},
        {Server::failed, std::nullopt, QStringLiteral("Sign-in didn't complete. Try again.")},
        {Server::failed, QStringLiteral("Bad code"), QStringLiteral("Bad code")},
    };
    for (const auto& entry : cases) {
        daemon.answer(start, {{200, state(entry.phase, 0, [&](auto& s) { s.message = entry.message; })}});
        auto signIn = model(&client);
        signIn->start();
        waitForPhase(*signIn, Kind::failed);
        EXPECT_EQ(signIn->phase().message, entry.shown);
    }
}

TEST_F(RemoteEngineSignInTest, ElevenFailedReadsAreSilentTheTwelfthEndsIt)
{
    daemon.answer(start, {{200, state(Server::running, 0)}});
    // Eleven failures and then a good answer: had the eleventh ended the sign-in, the twelfth read
    // would not have been sent and verifying not reached.
    std::vector<FakeHostDaemon::Answer> answers(11, FakeHostDaemon::Answer {500, {}});
    answers.push_back({200, state(Server::verifying, 0)});
    daemon.answer(read(0), answers);
    auto signIn = model(&client);
    signIn->start();
    waitForPhase(*signIn, Kind::verifying);
    EXPECT_EQ(daemon.requestsFor(read(0)).size(), 12u);

    // With no good answer to come, a second model runs out of tries. Its message is checked for
    // the prefix and for something after it, which leaves the wording of the reason free.
    daemon.answer(read(0), {{500, {}}});
    auto lost = model(&client);
    lost->start();
    waitForPhase(*lost, Kind::failed);
    EXPECT_TRUE(lost->phase().message.startsWith(QStringLiteral("Lost touch with box: "))) << lost->phase().message.toStdString();
    EXPECT_GT(lost->phase().message.size(), QStringLiteral("Lost touch with box: ").size());
    signIn->cancel();
}

TEST_F(RemoteEngineSignInTest, ALostConnectionEndsTheSignInWithoutReachingItsGoneClient)
{
    daemon.answer(start, {{200, state(Server::running, 0)}});
    daemon.answer(read(0), {{200, state(Server::running, 0)}});
    // A client of the test's own, since the fixture's cannot be destroyed halfway. The lookup
    // below captures this local pointer by reference, so it must not stay installed once the test
    // returns: it is replaced further down, and by TearDown on an early exit.
    auto lost = std::make_unique<HostdHttpClient>(daemon.address(), QStringLiteral("t"));
    RemoteEngineAccounts::shared().client = [&](const QString&) -> HostdClient* { return lost.get(); };
    auto signIn = model(lost.get());
    signIn->start();
    ASSERT_TRUE(waitUntil([&] { return !daemon.requestsFor(read(0)).empty(); }));
    // The host disconnects: its client goes with it.
    RemoteEngineAccounts::shared().client = [](const QString&) -> HostdClient* { return nullptr; };
    // The model was handed this client as a raw pointer, which now leads nowhere. The lookup is
    // emptied first, so that asking it for the host's client gives null from here on.
    lost.reset();
    const size_t reads = daemon.requestsFor(read(0)).size();
    waitForPhase(*signIn, Kind::failed);
    EXPECT_EQ(signIn->phase().message, QStringLiteral("Lost touch with box: ")
                                           + QString::fromUtf8(HostError::notConnected().what()));
    // Both calls come after the end, when no client is left to carry them: they must return
    // quietly, and no DELETE may follow.
    signIn->send("x");
    signIn->cancel();
    EXPECT_LE(daemon.requestsFor(read(0)).size(), reads + 1) << "at most the read already under way";
    EXPECT_TRUE(daemon.requestsFor(stop()).empty());
}

TEST_F(RemoteEngineSignInTest, AQuestionOnTheScreenShowsTheOutputUntilAnAddressIsKnown)
{
    // "Select a method" on the screen.
    const QString select = QString::fromLatin1(QByteArray("Select a method").toBase64());
    // The text is 15 bytes long, hence the offset here and the read that continues from it.
    daemon.answer(start, {{200, state(Server::running, 15, [&](auto& s) { s.output = select; })}});
    daemon.answer(read(15), {{200, state(Server::running, 15)}});
    auto signIn = model(&client);
    signIn->start();
    ASSERT_TRUE(waitUntil([&] { return signIn->showsOutput(); }));
    signIn->cancel();

    // The question and the address come in one answer, so the model is not left with the question
    // alone, and the output stays closed.
    daemon.answer(start, {{200, state(Server::running, 15, [&](auto& s) {
                              s.output = select;
                              s.url = QStringLiteral("https://auth.openai.com/x");
                          })}});
    auto withPage = model(&client);
    withPage->start();
    ASSERT_TRUE(waitUntil([&] { return withPage->url().has_value(); }));
    EXPECT_FALSE(withPage->showsOutput());
    withPage->cancel();
}

TEST_F(RemoteEngineSignInTest, ACodeIsSentTrimmedAndCanBeSentAgainAfterAFailure)
{
    daemon.answer(start, {{200, state(Server::running, 0, [](auto& s) { s.wantsCode = true; })}});
    daemon.answer(read(0), {{200, state(Server::running, 0, [](auto& s) { s.wantsCode = true; })}});
    // The refused input is what makes a code sendable again: submitting sets codeSent() and
    // empties the code at once, and the 500 then sets codeSent() back to false.
    daemon.answer(input(), {{500, {}}});
    auto signIn = model(&client);
    signIn->start();
    waitForPhase(*signIn, Kind::running);
    signIn->setCode(QStringLiteral("   "));
    EXPECT_FALSE(signIn->canSubmitCode());
    signIn->setCode(QStringLiteral(" abc "));
    ASSERT_TRUE(signIn->canSubmitCode());
    signIn->submitCode();
    EXPECT_TRUE(signIn->codeSent());
    EXPECT_TRUE(signIn->code().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !signIn->codeSent(); }));
    EXPECT_EQ(bodiesFor(input()), std::vector<QByteArray> {R"({"code":"abc"})"});
    // Typed input in another phase, and empty input, send nothing.
    signIn->send({});
    signIn->cancel();
}

TEST_F(RemoteEngineSignInTest, RetryStartsOverOnlyAfterAnEndAndCancelStopsOnlyARunningSignIn)
{
    // Output and an address are given so that the later retry has something to clear. The output,
    // hello, is five bytes, so the failing answer waits at read(5).
    daemon.answer(start, {{200, state(Server::running, 5, [](auto& s) {
                              s.output = QStringLiteral("aGVsbG8=");
                              s.url = QStringLiteral("https://claude.ai/oauth/authorize");
                          })}});
    daemon.answer(read(5), {{200, state(Server::failed, 5)}});
    daemon.answer(stop(), {{200, "{}"}});
    auto signIn = model(&client);
    signIn->start();
    waitForPhase(*signIn, Kind::running);
    signIn->retry();
    EXPECT_EQ(daemon.requestsFor(start).size(), 1u) << "retry while running does nothing";
    waitForPhase(*signIn, Kind::failed);
    signIn->cancel();
    QTest::qWait(severalPollsMs);
    EXPECT_TRUE(daemon.requestsFor(stop()).empty()) << "nothing to stop in a finished phase";

    // Scripted before the retry. The first sign-in read from 5, so a request for read(0) shows
    // that the model has set its offset back.
    daemon.answer(start, {{200, state(Server::running, 0)}});
    daemon.answer(read(0), {{200, state(Server::running, 0)}});
    // The choice to show the output survives a retry, while the screen and the address are cleared
    // before retry() returns.
    signIn->setShowsOutput(true);
    signIn->retry();
    EXPECT_EQ(signIn->phase().kind, Kind::starting);
    EXPECT_TRUE(signIn->screen().isEmpty());
    EXPECT_FALSE(signIn->url().has_value());
    EXPECT_TRUE(signIn->showsOutput());
    ASSERT_TRUE(waitUntil([&] { return !daemon.requestsFor(read(0)).empty(); })) << "a new sign-in from offset 0";
    EXPECT_EQ(daemon.requestsFor(start).size(), 2u);
    signIn->cancel();
    ASSERT_TRUE(waitUntil([&] { return daemon.requestsFor(stop()).size() == 1; }));
    EXPECT_EQ(methodsFor(stop()), std::vector<QString> {QStringLiteral("DELETE")});
    EXPECT_FALSE(signIn->signInID().has_value());
}

// ---- The target of a project

class RemoteEngineSignInTargetTest : public RemoteSignInFixture {
protected:
    Project project()
    {
        Project made;
        made.id = QUuid::createUuid();
        made.path = QStringLiteral("/srv/site");
        made.hostID = QStringLiteral("h");
        return made;
    }
    static HostRecord host(const QString& user)
    {
        return HostRecord {.id = QStringLiteral("h"), .displayName = QStringLiteral("Box"),
                           .address = QStringLiteral("box"), .user = user, .sshPort = 22};
    }
};

TEST_F(RemoteEngineSignInTargetTest, ItNamesTheHostAndRunsTheSameSignInOverSSH)
{
    Project local = project();
    local.hostID.reset();
    EXPECT_FALSE(RemoteEngineSignInTarget::forProject(local, HarnessProvider::claude).has_value());

    Project remote = project();
    // The registry does not list h yet, so the id serves as the name, and with no address or user
    // known there is no command to offer. The empty profile leaves the target's id ending in a
    // slash.
    auto unlisted = RemoteEngineSignInTarget::forProject(remote, HarnessProvider::claude);
    ASSERT_TRUE(unlisted.has_value());
    EXPECT_EQ(unlisted->hostName, QStringLiteral("h"));
    EXPECT_FALSE(unlisted->fallbackCommand.has_value());
    EXPECT_EQ(unlisted->id(), QStringLiteral("h/claude/"));

    HostRegistry::shared().hosts = {host(QStringLiteral("ann"))};
    const auto profile = ClaudeProfiles::shared().addProfile(QStringLiteral("OK"));
    ASSERT_TRUE(profile.has_value());
    // The apostrophe is there to exercise the quoting. The profile is the directory's last part,
    // o'k, and not the name OK it was added under.
    ClaudeProfiles::shared().setDirectory(QStringLiteral("~/.claude-profiles/o'k"), profile->id);
    remote.claudeProfileID = profile->id;
    const auto quoted = RemoteEngineSignInTarget::forProject(remote, HarnessProvider::claude);
    ASSERT_TRUE(quoted.has_value());
    EXPECT_EQ(quoted->hostName, QStringLiteral("Box"));
    EXPECT_EQ(quoted->profile, QStringLiteral("o'k"));
    // The ~/ stays outside the quotes so that a shell still expands it, and the apostrophe is
    // written '\'': close the quotes, one escaped apostrophe, open them again.
    EXPECT_EQ(EngineSignInOutput::command(HarnessProvider::claude, quoted->profile),
              QStringLiteral(R"(CLAUDE_CONFIG_DIR=~/.claude-profiles/'o'\''k' claude login)"));
    // The whole command is quoted once more for ssh, so each of its apostrophes becomes '\'' in
    // turn. The local shell takes that layer off, and the server's shell receives the command
    // checked above.
    EXPECT_EQ(quoted->fallbackCommand,
              QStringLiteral(R"(ssh -t -p 22 ann@box 'CLAUDE_CONFIG_DIR=~/.claude-profiles/'\''o'\''\'\'''\''k'\'' claude login')"));
    EXPECT_EQ(quoted->id(), QStringLiteral("h/claude/o'k"));

    // A user beginning with a dash would be taken by ssh for an option, so the target is made
    // without a command.
    HostRegistry::shared().hosts = {host(QStringLiteral("-oProxyCommand=x"))};
    EXPECT_FALSE(RemoteEngineSignInTarget::forProject(remote, HarnessProvider::claude)->fallbackCommand.has_value());
    // The profiles are shared and the fixture's TearDown does not clear them, so the one added
    // here is removed by hand.
    ClaudeProfiles::shared().remove(profile->id);
}
