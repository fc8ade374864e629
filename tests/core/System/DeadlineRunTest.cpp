#include "core/System/DeadlineRun.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>

using namespace mirovanti;

namespace {

ChildProcess::Options deadlineShell(const QString& script)
{
    ChildProcess::Options options;
    options.executable = QStringLiteral("/bin/sh");
    options.arguments = { QStringLiteral("-c"), script };
    options.environment = ChildProcess::currentEnvironment();
    return options;
}

} // namespace

TEST(DeadlineRun, AnswersWithTheOutputAndHowTheCommandEnded)
{
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    // Long enough never to be reached by a command that ends at once, however busy the machine.
    const double never = 60000;
    const struct {
        const char* name;
        QString script;
        DeadlineRun::Limits limits;
        QByteArray output;
        ChildProcess::ExitStatus status;
        bool timedOut;
    } cases[] = {
        { "both streams in one", QStringLiteral("printf out; printf err >&2; exit 3"), { never, 2000, 200 }, "outerr",
          { false, 3 }, false },
        // Only the watch on its end can wake the wait: the pipe stays open.
        { "ends at once while its child holds the output",
          QStringLiteral("sleep 600 & echo $! > '%1'; echo started").arg(pidFile), { never, 2000, 200 }, "started\n",
          { false, 0 }, false },
        { "past the deadline", QStringLiteral("echo begun; exec sleep 600"), { 200, 2000, 200 }, "begun\n",
          { true, SIGTERM }, true },
        { "deaf to the first signal", QStringLiteral("trap '' TERM; echo begun; while :; do sleep 1; done"),
          { 200, 300, 200 }, "begun\n", { true, SIGKILL }, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int deadlines = 0;
        QElapsedTimer clock;
        clock.start();
        const DeadlineRun::Result result = DeadlineRun::run(deadlineShell(c.script), c.limits, [&] { ++deadlines; });
        // An end it did not see would hold it until the deadline, then be found there.
        if (!c.timedOut)
            EXPECT_LT(clock.elapsed(), c.limits.deadlineMs / 2);
        EXPECT_EQ(result.output, c.output);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.timedOut, c.timedOut);
        EXPECT_EQ(deadlines, c.timedOut ? 1 : 0);
        QFile file(pidFile);
        if (file.open(QIODevice::ReadOnly)) {
            const pid_t holder = file.readAll().trimmed().toInt();
            ASSERT_GT(holder, 1);
            ::kill(holder, SIGKILL);
            file.remove();
        }
    }
}
