// Commands run with a time limit off the GUI thread: their answers, their
// failures and what happens to a child that outlives its limit.
#include "app/MacControl/MacControl.h"
#include "app/MacControl/MacError.h"
#include "core/System/ChildProcess.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>

using namespace mirovanti;
using mirovanti::test::waitUntil;

namespace {

// How a command ended, as two texts: a MacError fills the error and leaves the result empty, a
// normal end does the opposite.
struct TimedOutcome {
    QString result;
    QString error;
};

// Waits up to 30 seconds, then turns a MacError into its message. EXPECT_TRUE is used because
// ASSERT_TRUE can't be used in a function that returns a value.
TimedOutcome finishedCommand(QFuture<QString> future)
{
    EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }, 30000));
    try {
        return { future.result(), {} };
    } catch (const MacError& error) {
        return { {}, error.message() };
    }
}

struct TimedCase {
    const char* name;
    QStringList arguments; // to sh -c
    // In seconds. The sentence for a timeout drops the fraction, so 1.7 is reported as 1s.
    double timeout;
    QString result;
    QString error;
};

class TimedCommandCases : public testing::TestWithParam<TimedCase> { };

TEST_P(TimedCommandCases, AnswersWithOutputOrSentence)
{
    const TimedCase& c = GetParam();
    const TimedOutcome outcome
        = finishedCommand(MacControl::shellAsync(QStringLiteral("/bin/sh"), c.arguments, c.timeout));
    EXPECT_EQ(outcome.result, c.result);
    EXPECT_EQ(outcome.error, c.error);
}

// A failing command is reported by what it printed, and by its status when it printed nothing. On
// success the error stream follows the output: outer white space goes, but the two spaces before
// the line break stay. With exec, sleep takes the shell's place, so no second process is left
// behind.
INSTANTIATE_TEST_SUITE_P(
    Shell, TimedCommandCases,
    testing::Values(TimedCase { "silentFailure", { "-c", "exit 3" }, 10, {}, "Exited with status 3." },
                    TimedCase { "printedFailure", { "-c", "echo oops; exit 1" }, 10, {}, "oops" },
                    TimedCase { "errorStream", { "-c", "echo '  both  '; echo err >&2" }, 10, "both  \nerr", {} },
                    TimedCase { "pastItsLimit", { "-c", "exec sleep 5" }, 1, {}, "Timed out after 1s." },
                    TimedCase { "fractionDropped", { "-c", "exec sleep 5" }, 1.7, {}, "Timed out after 1s." }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TimedCommand, ReturnsAllOfAnOutputLargerThanThePipe)
{
    // 102400 bytes are more than the usual 64 KiB pipe buffer. If the output were not read while
    // the child runs, the child would block in its write and run into the time limit.
    const TimedOutcome outcome = finishedCommand(
        MacControl::shellAsync(QStringLiteral("/bin/sh"),
                               { QStringLiteral("-c"), QStringLiteral("head -c 102400 /dev/zero | tr '\\0' x") }, 10));
    EXPECT_TRUE(outcome.error.isEmpty()) << outcome.error.toStdString();
    EXPECT_EQ(outcome.result, QString(102400, QLatin1Char('x')));
}

TEST(TimedCommand, AnExecutableThatCannotStartFailsWithTheSystemsReason)
{
    // The future isn't handed to finishedCommand, which keeps just a message: this test also needs
    // the error's kind.
    QFuture<QString> future = MacControl::shellAsync(QStringLiteral("/nonexistent/tool"), {}, 10);
    ASSERT_TRUE(waitUntil([&] { return future.isFinished(); }));
    try {
        future.result();
        FAIL() << "the launch succeeded";
    } catch (const ChildProcessError& error) {
        EXPECT_EQ(error.kind(), ChildProcessError::Kind::Launch);
        EXPECT_FALSE(error.message().isEmpty());
    }
}

TEST(TimedCommand, AChildIgnoringTerminateIsKilledTwoSecondsLater)
{
    QTemporaryDir folder;
    const QString pidFile = folder.filePath(QStringLiteral("pid"));
    // The argument after the script becomes $0, here the path of the pid file. An ignored signal
    // stays ignored across exec, and exec keeps the process id, so the written id is that of a
    // sleep that ignores TERM.
    QFuture<QString> future = MacControl::shellAsync(
        QStringLiteral("/bin/sh"),
        { QStringLiteral("-c"), QStringLiteral("trap '' TERM; echo $$ > \"$0\"; exec sleep 60"), pidFile }, 1);
    const TimedOutcome outcome = finishedCommand(future);
    EXPECT_EQ(outcome.error, "Timed out after 1s.");
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const pid_t pid = file.readAll().trimmed().toInt();
    ASSERT_GT(pid, 0);
    // Signal 0 sends nothing and just asks whether the process exists. The answer has thus arrived
    // while the child is still alive, without waiting for the kill.
    EXPECT_EQ(::kill(pid, 0), 0) << "terminate was not ignored";
    EXPECT_TRUE(waitUntil([&] { return ::kill(pid, 0) != 0; }, 15000)) << "never killed";
}

TEST(TimedCommand, TheGuiThreadKeepsRunningWhileItWaits)
{
    QFuture<QString> future;
    int ticksWhileRunning = 0;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // A default-constructed future counts as finished, so a tick before the command is started
        // is not counted.
        if (!future.isFinished())
            ++ticksWhileRunning;
    });
    timer.start();
    future = MacControl::shellAsync(QStringLiteral("/bin/sh"), { QStringLiteral("-c"), QStringLiteral("sleep 0.5") },
                                    10);
    EXPECT_TRUE(finishedCommand(future).error.isEmpty());
    // Stays 0 if shellAsync blocks this thread until the command ends.
    EXPECT_GT(ticksWhileRunning, 0);
}

} // namespace
