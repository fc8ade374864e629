#include "core/Host/HostFiles.h"
#include "core/Host/HostFutures.h"
#include "core/Host/LocalHost.h"
#include "core/System/ChildProcess.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

using namespace mirovanti;

namespace {

// A host's work that was still queued when the application object went away.
template <typename T> QFuture<T> droppedHostWork()
{
    QPromise<T> promise;
    promise.start();
    return promise.future(); // the promise goes away unfulfilled
}

// Set in the run the test below starts.
const char* const afterTheApplicationVariable = "MIROVANTI_AWAIT_AFTER_THE_APPLICATION";

// A host's work that goes on waiting after the program's main has returned.
void awaitAfterTheApplication()
{
    QPromise<int> unanswered;
    unanswered.start();
    try {
        awaitHostResult(unanswered.future());
    } catch (const HostError&) {
        std::_Exit(0);
    }
    std::_Exit(3);
}

// Set in the run the write test below starts: the folder it writes in.
const char* const writeOnItsWayVariable = "MIROVANTI_WRITE_ON_ITS_WAY";

// Runs as the application object goes, before the host layer's own end.
void sayTheApplicationEnds()
{
    QFile said(qEnvironmentVariable(writeOnItsWayVariable) + QStringLiteral("/ending"));
    said.open(QIODevice::WriteOnly);
}

} // namespace

TEST(HostFiles, AWriteOnItsWayWhenTheApplicationEndsIsFinished)
{
    QTemporaryDir folder;
    ChildProcess::Options options;
    options.executable = QCoreApplication::applicationFilePath();
    options.arguments = {QStringLiteral("--gtest_filter=HostFiles.OneRunThatEndsWithAWriteOnItsWay")};
    options.environment = ChildProcess::currentEnvironment();
    options.environment.insert(QString::fromLatin1(writeOnItsWayVariable), folder.path());
    options.stdinMode = ChildProcess::Stdio::pipe();
    auto run = ChildProcess::start(options);
    // The write goes on only once the run's application object is going.
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(folder.filePath(QStringLiteral("ending"))); },
                                test::eventTimeoutMs));
    run->write("go\n");
    ASSERT_TRUE(test::waitUntil([&] { return run->exitStatus().has_value(); }, test::eventTimeoutMs));
    EXPECT_EQ(run->exitStatus(), (ChildProcess::ExitStatus {false, 0}));
    QFile written(folder.filePath(QStringLiteral("board.json")));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArrayLiteral("kept"));
}

// Started by the test above.
TEST(HostFiles, OneRunThatEndsWithAWriteOnItsWay)
{
    const QString folder = qEnvironmentVariable(writeOnItsWayVariable);
    if (folder.isEmpty())
        GTEST_SKIP() << "a run is started by the test of a write on its way at the end";
    withHostFiles(LocalHost::sharedHost(), folder, [folder](HostFiles& files) {
        char go = 0;
        while (::read(STDIN_FILENO, &go, 1) < 0 && errno == EINTR) { }
        files.write(folder + QStringLiteral("/board.json"), QByteArrayLiteral("kept"));
    });
    qAddPostRoutine(sayTheApplicationEnds); // the last added runs first
}

TEST(HostFutures, WorkWaitingAfterTheApplicationHasGoneIsCancelled)
{
    ChildProcess::Options options;
    options.executable = QCoreApplication::applicationFilePath();
    options.arguments = {QStringLiteral("--gtest_filter=HostFutures.OneRunThatWaitsAfterTheApplication")};
    options.environment = ChildProcess::currentEnvironment();
    options.environment.insert(QString::fromLatin1(afterTheApplicationVariable), QStringLiteral("1"));
    auto run = ChildProcess::start(options);
    ASSERT_TRUE(test::waitUntil([&] { return run->exitStatus().has_value(); }, test::eventTimeoutMs));
    EXPECT_EQ(run->exitStatus(), (ChildProcess::ExitStatus {false, 0}));
}

// Started by the test above.
TEST(HostFutures, OneRunThatWaitsAfterTheApplication)
{
    if (!qEnvironmentVariableIsSet(afterTheApplicationVariable))
        GTEST_SKIP() << "a run is started by the test of waiting after the application";
    std::atexit(awaitAfterTheApplication);
}

TEST(HostFutures, WorkThatEndsWithoutAResultIsCancelledNeverASuccess)
{
    EXPECT_THROW(awaitHostResult(droppedHostWork<int>()), HostError);
    EXPECT_THROW(awaitHostResult(droppedHostWork<void>()), HostError);
    EXPECT_EQ(awaitHostResult(QtFuture::makeReadyFuture(7)), 7);
    EXPECT_NO_THROW(awaitHostResult(QtFuture::makeReadyFuture()));
    EXPECT_THROW(awaitHostResult(QtFuture::makeExceptionalFuture<int>(std::make_exception_ptr(HostError::unauthorized()))),
                 HostError);
}

TEST(HostFutures, WorkAQueueDropsUnrunFailsAsCancelledThroughAFailureHandler)
{
    std::optional<QFuture<int>> dropped;
    std::optional<QFuture<int>> handled;
    {
        // A queue whose thread has ended drops what is posted to it, as the
        // process-wide queues do with work posted after the application object went away.
        SerialQueue queue(QStringLiteral("dropping-queue"));
        queue.post([] { QThread::currentThread()->quit(); });
        ASSERT_TRUE(queue.thread()->wait(QDeadlineTimer(30000)));
        dropped = runOnQueue(queue, [] { return 7; });
        handled = dropped->then([](int value) { return value; }).onFailed([] { return -1; });
    }
    ASSERT_TRUE(dropped->isFinished());
    EXPECT_THROW(awaitHostResult(*dropped), HostError);
    EXPECT_EQ(awaitHostResult(*handled), -1);
}
