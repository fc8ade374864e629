// Two starts of the built program a moment apart on one home, as a double click on a launcher makes
// them: one copy runs, with one window and one set of servers, and the second hands its request to it.

#include "tests/app/EndToEnd/EndToEndFixture.h"

#include <QFile>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace mirovanti;

namespace {

class SingleInstanceEndToEnd : public test::EndToEndFixture {
protected:
    int visibleMainWindows()
    {
        const QString found = tool({ QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
            QStringLiteral("^Mirovanti$") });
        return found.isEmpty() ? 0 : int(found.split(u'\n').size());
    }
};

} // namespace

TEST_F(SingleInstanceEndToEnd, TwoStartsAMomentApartRunOneCopyThatTheSecondHandsItsRequestTo)
{
    skipEngineSetup();
    launchProgram();
    // The second start comes while the first is still reading its stores and building its window.
    ::usleep(50000);
    ChildProcess::Options options;
    options.executable = test::mirovantiExecutable();
    options.environment = environment(test::fake("login-shell"));
    options.workingDirectory = home.path();
    const QString said = home.filePath(QStringLiteral("second.err"));
    const int errors = ::open(QFile::encodeName(said).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    options.stderrMode = ChildProcess::Stdio::descriptor(errors);
    std::unique_ptr<ChildProcess> second = ChildProcess::start(options);
    ::close(errors);

    // Either the second steps aside, or it opens a window of its own beside the first's.
    ASSERT_TRUE(test::waitUntil([&] { return second->waitForFinished(0) || visibleMainWindows() >= 2; }, 90000))
        << programAccount().toStdString();
    const auto secondEnded = second->exitStatus();
    if (!secondEnded) {
        second->sendSignal(SIGKILL);
        second->waitForFinished(5000);
    }
    ASSERT_TRUE(secondEnded) << "the second start runs beside the first";
    EXPECT_FALSE(secondEnded->signaled);
    EXPECT_EQ(secondEnded->code, 0);
    QFile secondErrors(said);
    ASSERT_TRUE(secondErrors.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(secondErrors.readAll()),
        QStringLiteral("Mirovanti is already running (%1).\n")
            .arg(QFileInfo(test::mirovantiExecutable()).canonicalFilePath()));

    // One window, whose copy heard the second's request, and the first copy still runs.
    ASSERT_FALSE(findWindow().isEmpty()) << programAccount().toStdString();
    EXPECT_EQ(visibleMainWindows(), 1);
    EXPECT_TRUE(test::waitUntil([&] { return note(QStringLiteral("activatedByAnotherStart")) == QLatin1String("1"); }))
        << contextLog().toStdString();
    program->waitForFinished(0);
    EXPECT_FALSE(program->exitStatus()) << "the first copy ended";
}
