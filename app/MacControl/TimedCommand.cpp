#include "app/MacControl/MacControl.h"
#include "app/MacControl/MacError.h"
#include "core/System/ChildProcess.h"
#include "core/System/UniqueFd.h"

#include <QPromise>
#include <QThread>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <memory>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace mirovanti::MacControl {
namespace {

constexpr double timedCommandKillGraceMs = 2000;
// A child that has exited may have left a descendant holding the pipe open;
// what it had written is read for this long before the pipe is given up.
constexpr double timedCommandDrainMs = 200;

double timedCommandNowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Runs on a thread of its own: the child belongs to it and is collected there, so
// the GUI thread never waits and a deadline is kept however busy it is.
void runTimedCommand(QPromise<QString>& promise, const QString& executable, const QStringList& arguments,
                     double timeoutSeconds)
{
    ChildProcess::Options options;
    options.executable = executable;
    options.arguments = arguments;
    options.environment = ChildProcess::currentEnvironment();
    options.stdoutMode = ChildProcess::Stdio::pipe();
    options.stderrMode = ChildProcess::Stdio::toStdout();
    options.newProcessGroup = true; // the deadline's signals reach what it starts
    std::unique_ptr<ChildProcess> child;
    try {
        child = ChildProcess::start(options);
    } catch (...) {
        promise.setException(std::current_exception());
        promise.finish();
        return;
    }
    UniqueFd output(child->takeStdout());
    UniqueFd exitWatch(int(syscall(SYS_pidfd_open, child->pid(), 0)));

    const double deadline = timedCommandNowMs() + timeoutSeconds * 1000;
    std::optional<double> exitedAt;
    std::optional<double> killAt;
    bool killed = false;
    QByteArray bytes;
    while (true) {
        const double now = timedCommandNowMs();
        if (!exitedAt && child->waitForFinished(0))
            exitedAt = now;
        if (!exitedAt && !killAt && now >= deadline) {
            child->sendSignal(SIGTERM, true);
            killAt = now + timedCommandKillGraceMs;
            promise.setException(
                std::make_exception_ptr(MacError(QStringLiteral("Timed out after %1s.").arg(qint64(timeoutSeconds)))));
            promise.finish();
        }
        if (!exitedAt && killAt && !killed && now >= *killAt) {
            child->sendSignal(SIGKILL, true);
            killed = true;
        }
        if (exitedAt && (output.get() < 0 || now - *exitedAt >= timedCommandDrainMs))
            break;

        double wait = -1;
        if (exitedAt)
            wait = *exitedAt + timedCommandDrainMs - now;
        else if (!killAt)
            wait = deadline - now;
        else if (!killed)
            wait = *killAt - now;
        pollfd watched[2] = { { output.get(), POLLIN, 0 }, { exitedAt ? -1 : exitWatch.get(), POLLIN, 0 } };
        const int ready = ::poll(watched, 2, wait < 0 ? -1 : int(std::max(1.0, wait)));
        if (ready < 0 && errno != EINTR)
            break;
        if (watched[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[65536];
            const ssize_t count = ::read(output.get(), buffer, sizeof buffer);
            if (count > 0)
                bytes.append(buffer, count);
            else if (count == 0 || errno != EINTR)
                output.reset();
        }
    }
    output.reset();
    child->waitForFinished();
    if (killAt)
        return; // the caller already has its answer
    const QString text = QString::fromUtf8(bytes).trimmed();
    const ChildProcess::ExitStatus status = child->exitStatus().value_or(ChildProcess::ExitStatus {});
    if (!status.signaled && status.code == 0) {
        promise.addResult(text);
    } else {
        const int code = status.signaled ? 128 + status.code : status.code;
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
