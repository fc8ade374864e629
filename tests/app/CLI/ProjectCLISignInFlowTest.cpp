// A project tool's own sign-in run in a terminal: what its output gives, when
// the terminal is asked for, how an attempt ends, is stopped and is retried.

#include "app/CLI/ProjectCLISignIn.h"
#include "core/Agent/AgentProcessPolicy.h"
#include "core/Terminal/TerminalSession.h"
#include "tests/app/CLI/ProjectCLIsFixture.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSignalSpy>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Drives ProjectCLISignIn through whole attempts against fake shell tools and checks the code,
// address, prompt, message and status that come out. Some tests push bytes straight into the
// terminal with feed() and start no process; others write a script with tool(), call start() and
// wait on the event loop for its output or end. The timed check for a silent tool never runs by
// itself: flow() stores it in checks, and fallback() runs it when a test wants the time to have
// passed. Flows made in one test share delays and checks.
class SignInFlow : public ProjectCLIsFixture {
protected:
    void SetUp() override
    {
        ProjectCLIsFixture::SetUp();
        service.add("vercel", std::nullopt, local);
    }

    // A flow over a session without a view; its fallback check waits for `fallback()`.
    std::unique_ptr<ProjectCLISignIn> flow(const QString& cliID = QStringLiteral("vercel"))
    {
        auto made = std::make_unique<ProjectCLISignIn>(cliID, local, QStringLiteral("Vercel"), service,
                                                       QStringLiteral("App"), false, ProjectCLISignIn::bareTerminal());
        // Replaced before start(), which is what asks for the check; the delay is only written
        // down, so no test waits two real seconds.
        made->schedule = [this](std::chrono::milliseconds delay, std::function<void()> check) {
            delays.push_back(delay);
            checks.push_back(std::move(check));
        };
        return made;
    }
    // The clock reaches the fallback check.
    void fallback()
    {
        for (const std::function<void()>& check : std::exchange(checks, {}))
            check();
    }
    // Output as the terminal reads it.
    static void feed(ProjectCLISignIn& signIn, QByteArrayView bytes) { Q_EMIT signIn.terminal()->outputRead(bytes); }

    QString lines(const QString& path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    std::vector<std::chrono::milliseconds> delays;
    std::vector<std::function<void()>> checks;
};

} // namespace

TEST_F(SignInFlow, OutputGivesTheCodeAndTheAddress)
{
    // Each chunk is one read of the terminal. An empty code or address means that none may be
    // found, not that it goes unchecked.
    struct Case {
        std::vector<QByteArray> chunks;
        std::optional<QString> code;
        std::optional<QString> address;
    };
    // Codes must be upper case and stand alone, so codeABCD-1234 and XABCD-12345 give none. An
    // address that ends the output may still be growing, so the device address counts only once a
    // newline or bracket follows it. Among several, the first that looks like a sign-in page wins
    // over a home page, and a docs address is passed over even when it contains login. Colour
    // sequences are removed first, so AB, CD-12 and 34 join to ABCD-1234.
    const Case cases[] = {
        {{"Code: ABCD-1234\nOpen https://ex.com/login/device\n"}, "ABCD-1234", "https://ex.com/login/device"},
        {{"Your code: abcd-1234\n"}, std::nullopt, std::nullopt},
        {{"Open https://ex.com/device"}, std::nullopt, std::nullopt},
        {{"Open https://ex.com/device", "\n"}, std::nullopt, "https://ex.com/device"},
        {{"Open <https://ex.com/activate>"}, std::nullopt, "https://ex.com/activate"},
        {{"Home https://ex.com/ then https://ex.com/device \n"}, std::nullopt, "https://ex.com/device"},
        {{"https://a.com/login or https://b.com/oauth\n"}, std::nullopt, "https://a.com/login"},
        {{"Read https://docs.ex.com/login\n"}, std::nullopt, std::nullopt},
        {{"Read https://docs.ex.com/login\nthen https://ex.com/\n"}, std::nullopt, "https://ex.com/"},
        {{"\x1b[1;32mWXYZ-9876\x1b[0m at \x1b[4mhttps://ex.com/device\x1b[24m\r\n"}, "WXYZ-9876", "https://ex.com/device"},
        {{"\x1b[1mAB", "CD-12", "34\x1b[22m\n"}, "ABCD-1234", std::nullopt},
        {{"codeABCD-1234 and XABCD-12345\n"}, std::nullopt, std::nullopt},
    };
    for (const Case& test : cases) {
        const auto signIn = flow();
        for (const QByteArray& chunk : test.chunks)
            feed(*signIn, chunk);
        const QString label = QString::fromUtf8(test.chunks.front());
        EXPECT_EQ(signIn->deviceCode(), test.code) << label.toStdString();
        EXPECT_EQ(signIn->browserURL(), test.address ? std::optional(QUrl(*test.address)) : std::nullopt)
            << label.toStdString();
    }

    // A code or an address found stays once later output has pushed its text out.
    const auto signIn = flow();
    feed(*signIn, "Code QRST-5678 at https://ex.com/device\n");
    // Exactly outputLimit one-byte characters push out the whole line before them, so the code and
    // address below can only come from what was kept.
    feed(*signIn, QByteArray(ProjectCLISignIn::outputLimit, 'x'));
    EXPECT_EQ(signIn->output().size(), ProjectCLISignIn::outputLimit);
    EXPECT_EQ(signIn->deviceCode(), "QRST-5678");
    EXPECT_EQ(signIn->browserURL(), QUrl("https://ex.com/device"));
}

TEST_F(SignInFlow, OutputIsDecodedAcrossReadsAndCutOnCharacters)
{
    const auto signIn = flow();
    feed(*signIn, "\xc3");
    feed(*signIn, "\xa9");
    EXPECT_EQ(signIn->output(), QString::fromUtf8("é"));

    // The tail keeps whole characters: "e" and a combining accent are one.
    const QString accented = QStringLiteral("e\u0301");
    feed(*signIn, accented.repeated(ProjectCLISignIn::outputLimit).toUtf8());
    // The limit counts characters as a reader sees them: each accented one takes two UTF-16 units,
    // so the kept text is twice outputLimit units long.
    EXPECT_EQ(signIn->output(), accented.repeated(ProjectCLISignIn::outputLimit));
    feed(*signIn, "z");
    // One more character makes outputLimit + 1, so one whole accented character leaves at the
    // front; cutting off a single unit would leave a lone accent there.
    EXPECT_EQ(signIn->output(), accented.repeated(ProjectCLISignIn::outputLimit - 1) + "z");
}

TEST_F(SignInFlow, PromptsExpandTheTerminal)
{
    // Only the last line that isn't blank decides: a question with text after it counts as
    // answered, while blank lines below a menu entry are skipped. The words must fit too, since
    // Select account is a prompt and My accounts is not.
    const std::pair<const char*, bool> cases[] = {
        {"? Pick a scope", true},
        {"Press Enter to continue", true},
        {"Overwrite? (Y/n)", true},
        {"Continue [y/N] ", true},
        {"Select account", true},
        {"Token :", true},
        {"Email:", true},
        {"  \xe2\x9d\xaf a\n   \n", true},
        {"Prompt?\nmore", false},
        {"? Pick\nPicked.\n", false},
        {"Waiting for approval\n", false},
        {"My accounts\n", false},
    };
    for (const auto& [text, expands] : cases) {
        const auto signIn = flow();
        feed(*signIn, text);
        EXPECT_EQ(signIn->terminalExpanded(), expands) << text;
    }
}

TEST_F(SignInFlow, SilenceExpandsTheTerminalAndAFindingKeepsItCollapsed)
{
    tool("vercel", "read line");
    const auto silent = flow();
    silent->start();
    ASSERT_EQ(delays, std::vector<std::chrono::milliseconds> {std::chrono::seconds(2)});
    EXPECT_FALSE(silent->terminalExpanded());
    fallback();
    EXPECT_TRUE(silent->terminalExpanded());

    tool("vercel", "echo 'Code: ABCD-1234'; read line");
    const auto found = flow();
    found->start();
    ASSERT_TRUE(waitUntil([&] { return found->deviceCode().has_value(); }));
    fallback();
    EXPECT_FALSE(found->terminalExpanded());

    // A cancel stops the check.
    tool("vercel", "read line");
    const auto cancelled = flow();
    cancelled->start();
    cancelled->cancel();
    // The cancelled flow's check is still in the list and does get called, so the flow itself has
    // to ignore it.
    fallback();
    EXPECT_FALSE(cancelled->terminalExpanded());
}

TEST_F(SignInFlow, AFailedCommandSaysWhy)
{
    const QString longLine = "error " + QString(294, QLatin1Char('x'));
    // The last line with a whole failure word becomes the message: token expired wins over login
    // failed, and bye after Access denied is passed over. The words errors and unexpiredness don't
    // count, which leaves the exit code. A shell killed by signal 9 is reported as 128 + 9 = 137.
    const std::pair<QByteArray, QString> cases[] = {
        {R"(printf 'login failed\ntoken expired\n'; exit 1)", "token expired"},
        {R"(printf '\033[31mAccess denied\033[0m\r\nbye\r\n'; exit 2)", "Access denied"},
        {R"(printf 'errors: none\nunexpiredness\n'; exit 1)",
         "Sign-in exited with code 1. Review the terminal output and try again."},
        {"echo '" + longLine.toUtf8() + "'; exit 1", longLine.left(ProjectCLISignIn::messageLimit)},
        {"kill -9 $$", "Sign-in exited with code 137. Review the terminal output and try again."},
    };
    for (const auto& [body, message] : cases) {
        tool("vercel", body);
        const auto signIn = flow();
        signIn->start();
        ASSERT_TRUE(waitUntil([&] { return signIn->finished(); })) << body.constData();
        EXPECT_FALSE(signIn->succeeded());
        EXPECT_EQ(signIn->message(), message) << body.constData();
    }
    EXPECT_EQ(keychain->writes, 0) << "nothing captured";

    // A status that was lost.
    tool("vercel", "read line");
    const auto lost = flow();
    lost->start();
    // Sent by hand while the real process still waits at its read, since a process that ends
    // normally would bring a status.
    Q_EMIT lost->terminal()->processEnded(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return lost->finished(); }));
    EXPECT_EQ(lost->message(), "Sign-in exited with code unknown. Review the terminal output and try again.");

    // Each end probes the tools again: the tool is now known as signed out.
    EXPECT_TRUE(waitUntil([&] { return statusOf(local, "vercel") == ProjectCLIStatus {ProjectCLIStatus::SignedOut {}}; }));
}

TEST_F(SignInFlow, UnavailableWhereTheToolCannotSignIn)
{
    // Two ways to have no launch: gh has a record but no sign-in command here, while absent has no
    // record at all.
    service.add("gh", std::nullopt, local);
    for (const QString& cliID : {QStringLiteral("absent"), QStringLiteral("gh")}) {
        const auto signIn = flow(cliID);
        signIn->start();
        EXPECT_TRUE(signIn->finished());
        EXPECT_FALSE(signIn->succeeded());
        EXPECT_EQ(signIn->message(), "Sign-in is unavailable for this CLI on this host.");
        EXPECT_FALSE(signIn->terminal()->isRunning()) << "nothing started";
        EXPECT_TRUE(delays.empty()) << "no fallback check";
    }
}

TEST_F(SignInFlow, StartsOnceAndCancelEndsTheWholeGroup)
{
    // The script appends its process id here, so the number of lines is the number of starts.
    const QString started = dir.filePath("started");
    // Ignored signals are inherited, so the background sleep ignores them as the shell does. The
    // script prints ready after both files are written, which makes it the point from which they
    // can be read.
    const QString sleeper = dir.filePath("sleeper");
    // Helpers that ignore the hang-up and SIGTERM: only SIGKILL ends them.
    tool("vercel", "trap '' HUP TERM; echo $$ >> '" + started.toUtf8() + "'; sleep 300 & echo $! > '" + sleeper.toUtf8()
             + "'; echo ready; wait");
    const auto signIn = flow();
    signIn->cancel();
    EXPECT_FALSE(signIn->finished()) << "a cancel before the start changes nothing";
    signIn->start();
    signIn->start();
    ASSERT_TRUE(waitUntil([&] { return signIn->output().contains("ready"); }));
    EXPECT_EQ(lines(started).count('\n'), 1) << "one process";

    const auto shell = AgentProcessPolicy::Identity::of(signIn->terminal()->processID());
    const auto helper = AgentProcessPolicy::Identity::of(lines(sleeper).trimmed().toInt());
    ASSERT_TRUE(shell && helper);
    signIn->cancel();
    EXPECT_TRUE(signIn->finished() && signIn->cancelled());
    EXPECT_TRUE(waitUntil([&] { return !shell->alive() && !helper->alive(); }, 3000)) << "both gone within 3 s";
    EXPECT_FALSE(signIn->succeeded());
    EXPECT_FALSE(signIn->message());

    signIn->cancel();
    EXPECT_TRUE(signIn->finished() && !signIn->message()) << "a cancel after the end changes nothing";
}

TEST_F(SignInFlow, RetryIsAFreshAttemptOnAClearedTerminal)
{
    tool("vercel", "echo 'first QRST-5678'; read line");
    const auto signIn = flow();
    signIn->start();
    ASSERT_TRUE(waitUntil([&] { return signIn->deviceCode().has_value(); }));
    signIn->retry();
    EXPECT_EQ(signIn->deviceCode(), "QRST-5678") << "a running attempt is not retried";
    const qint32 first = signIn->terminal()->processID();
    signIn->cancel();

    tool("vercel", "echo second; read line");
    signIn->retry();
    // Checked before the event loop runs again, so retry() itself must clear all of the old
    // attempt's results.
    EXPECT_FALSE(signIn->finished() || signIn->cancelled() || signIn->deviceCode() || signIn->message());
    EXPECT_FALSE(signIn->terminal()->screen().text().contains("first"));
    ASSERT_TRUE(waitUntil([&] { return signIn->output().contains("second"); }));
    EXPECT_FALSE(signIn->output().contains("first"));
    EXPECT_FALSE(signIn->terminal()->screen().text().contains("first"));
    EXPECT_NE(signIn->terminal()->processID(), first);
    EXPECT_EQ(delays.size(), 2u) << "each attempt has its fallback check";
}

TEST_F(SignInFlow, AnEarlierAttemptsEndIsNotTakenForTheRetrys)
{
    tool("vercel", "exit 3");
    const auto signIn = flow();
    QSignalSpy ended(signIn->terminal(), &TerminalSession::processEnded);
    signIn->start();
    ASSERT_TRUE(ended.wait(30000));
    // Its outcome waits on the event loop; the person cancels and retries first.
    signIn->cancel();
    tool("vercel", "read line");
    signIn->retry();
    // Delivers the first attempt's outcome, exit code 3, now that a second one is running. Taken
    // for the retry's, it would finish the new attempt and set a message.
    QCoreApplication::processEvents();
    EXPECT_FALSE(signIn->finished());
    EXPECT_FALSE(signIn->message());
}

TEST_F(SignInFlow, SignsInThroughARealTerminal)
{
    const QString probes = dir.filePath("probes");
    // The login branch gets the config folder as its third argument, after --global-config, so
    // $3/auth.json is the file the capture looks for. The whoami branch answers the status probe
    // and leaves a line for each call.
    tool("vercel", R"(case "$1" in
login)
  echo "term=$TERM"
  printf 'Visit \033[4mhttps://vercel.com/oauth/device?user_code=WDJB-MJHT\033[24m\r\n'
  printf 'Code: \033[1mWDJB-MJHT\033[22m\n'
  printf '? Paste the token from the browser: '
  read token
  printf '{"token":"%s"}' "$token" > "$3/auth.json"
  echo Congratulations
  exit 0;;
whoami)
  echo probe >> ')" + probes.toUtf8() + R"('
  echo alice;;
esac)");
    const auto signIn = flow();
    QSignalSpy changed(signIn.get(), &ProjectCLISignIn::changed);
    signIn->start();
    ASSERT_TRUE(waitUntil([&] { return signIn->terminalExpanded(); }));
    EXPECT_FALSE(checks.empty()) << "expanded by the prompt, not the fallback";
    EXPECT_EQ(signIn->deviceCode(), "WDJB-MJHT");
    EXPECT_EQ(signIn->browserURL(), QUrl("https://vercel.com/oauth/device?user_code=WDJB-MJHT"));
    EXPECT_TRUE(signIn->output().contains("term=xterm-256color"));
    EXPECT_GT(changed.count(), 0);

    // A carriage return is what Enter sends; the terminal turns it into the newline that the
    // script's read waits for.
    signIn->terminal()->write("s3cret\r");
    ASSERT_TRUE(waitUntil([&] { return signIn->finished(); }));
    EXPECT_TRUE(signIn->succeeded());
    EXPECT_EQ(signIn->message(), "Sign-in command finished. Checking the account…");
    // The capture may still be under way when the attempt has finished, so the file's removal is
    // waited for before the keychain is read.
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(root(local) + "/vercel/auth.json"); }))
        << "deleted once the keychain has the token";
    EXPECT_EQ(keychain->value(ProjectCLIs::tokenKey(local, "vercel")), "s3cret");
    EXPECT_EQ(keychain->writes, 1) << "one capture";
    ASSERT_TRUE(waitUntil([&] {
        return statusOf(local, "vercel") == ProjectCLIStatus {ProjectCLIStatus::SignedIn {"alice", std::nullopt}};
    }));
    EXPECT_EQ(lines(probes), "probe\n") << "one refresh";
}
