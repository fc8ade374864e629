#include "app/MacControl/MacControl.h"
#include "app/MacControl/MacError.h"
#include "core/System/ChildProcess.h"
#include "core/System/DeadlineRun.h"

#include <QPromise>
#include <QThread>
#include <memory>

namespace mirovanti::MacControl {
namespace {

constexpr double timedCommandKillGraceMs = 2000;
// A child that has exited may have left a descendant holding the pipe open;
// what it had written is read for this long before the pipe is given up.
constexpr double timedCommandDrainMs = 200;

// Runs on a thread of its own: the child belongs to it and is collected there, so
// the GUI thread never waits and a deadline is kept however busy it is.
void runTimedCommand(QPromise<QString>& promise, const QString& executable, const QStringList& arguments,
                     double timeoutSeconds)
{
    ChildProcess::Options options;
    options.executable = executable;
    options.arguments = arguments;
    options.environment = ChildProcess::currentEnvironment();
    DeadlineRun::Result run;
    try {
        // The caller is answered at the limit; the command is then stopped.
        run = DeadlineRun::run(options, { timeoutSeconds * 1000, timedCommandKillGraceMs, timedCommandDrainMs }, [&] {
            promise.setException(
                std::make_exception_ptr(MacError(QStringLiteral("Timed out after %1s.").arg(qint64(timeoutSeconds)))));
            promise.finish();
        });
    } catch (...) {
        promise.setException(std::current_exception());
        promise.finish();
        return;
    }
    if (run.timedOut)
        return; // the caller already has its answer
    const QString text = QString::fromUtf8(run.output).trimmed();
    if (!run.status.signaled && run.status.code == 0) {
        promise.addResult(text);
    } else {
        const int code = run.status.signaled ? 128 + run.status.code : run.status.code;
        promise.setException(std::make_exception_ptr(
            MacError(text.isEmpty() ? QStringLiteral("Exited with status %1.").arg(code) : text)));
    }
    promise.finish();
}

} // namespace

QFuture<QString> shellAsync(const QString& executable, const QStringList& arguments, double timeoutSeconds)
{
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    QFuture<QString> future = promise->future();
    // A thread of its own, not the shared pool: a child that outlives its
    // limit holds the thread until it is killed.
    QThread* thread = QThread::create([promise, executable, arguments, timeoutSeconds] {
        runTimedCommand(*promise, executable, arguments, timeoutSeconds);
    });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    return future;
}

} // namespace mirovanti::MacControl
