// Sampling the program's own stacks: eu-stack, run again and again over the
// sampling window, condensed by StackSample into a call-graph report.
#include "app/Diagnostics/HangWatchdog.h"
#include "app/Diagnostics/StackSample.h"
#include "core/Foundation/SupportFiles.h"
#include "core/System/ChildProcess.h"

#include <QDir>
#include <csignal>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QThread>
#include <sys/prctl.h>
#include <unistd.h>

namespace mirovanti::HangWatchdog {

namespace {

const QString stackTool = QStringLiteral("/usr/bin/eu-stack");
constexpr int sampleSeconds = 3;
constexpr int sampleIntervalMs = 100;
constexpr int snapshotLimitMs = 5000;

// One eu-stack snapshot of this process; none when it showed no frame. The
// tool is started through a shell that waits for a line on its input before
// it becomes eu-stack, so this process can name it as the one process allowed
// to trace it first (where ptrace is limited to ancestors).
std::optional<QString> stackSnapshot()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString folder = !runtime.isEmpty() && QFileInfo(runtime).isDir() ? runtime : QDir::tempPath();
    QTemporaryFile capture(folder + QStringLiteral("/mirovanti-stack-XXXXXX")); // 0600, created afresh
    if (!capture.open())
        return std::nullopt;
    ChildProcess::Options options;
    options.executable = QStringLiteral("/bin/sh");
    options.arguments = {QStringLiteral("-c"), QStringLiteral("read -r go && exec \"$0\" \"$@\""), stackTool,
                         QStringLiteral("-p"), QString::number(getpid()), QStringLiteral("-m"), QStringLiteral("-s"),
                         QStringLiteral("-i")};
    options.environment = ChildProcess::currentEnvironment();
    options.stdinMode = ChildProcess::Stdio::pipe();
    options.stdoutMode = ChildProcess::Stdio::descriptor(capture.handle());
    std::unique_ptr<ChildProcess> child;
    try {
        child = ChildProcess::start(options);
        prctl(PR_SET_PTRACER, child->pid(), 0, 0, 0);
        child->write("\n");
        child->closeStdin();
    } catch (const ChildProcessError&) {
        if (!child)
            return std::nullopt;
    }
    if (!child->waitForFinished(snapshotLimitMs)) {
        child->sendSignal(SIGKILL);
        child->waitForFinished();
    }
    prctl(PR_SET_PTRACER, 0, 0, 0, 0);
    const std::optional<ChildProcess::ExitStatus> status = child->exitStatus();
    // 1: some frames could not be shown, the others are good.
    if (!status || status->signaled || status->code > 1)
        return std::nullopt;
    capture.seek(0);
    return QString::fromUtf8(capture.readAll());
}

QHash<qint64, QString> threadNames()
{
    QHash<qint64, QString> names;
    const QString tasks = QStringLiteral("/proc/self/task");
    for (const QString& tid : supportFolderNames(tasks, QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString comm = tasks + QLatin1Char('/') + tid + QStringLiteral("/comm");
        if (const std::optional<QByteArray> name = readRegularFile(comm))
            names.insert(tid.toLongLong(), QString::fromUtf8(*name).trimmed());
    }
    return names;
}

} // namespace

std::optional<SampleResult> sampleSelf(const QDateTime& at)
{
    if (!QFile::exists(stackTool))
        return std::nullopt;
    const QString file = QStringLiteral("hang-") + at.toString(QStringLiteral("yyyy-MM-dd-HHmmss"))
        + QStringLiteral(".txt");
    const QString path = directory() + QLatin1Char('/') + file;
    StackSample sample(appName(), getpid(), QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
                       sampleIntervalMs);
    QElapsedTimer window;
    window.start();
    while (window.elapsed() < sampleSeconds * 1000) {
        const qint64 began = window.elapsed();
        if (const std::optional<QString> output = stackSnapshot())
            sample.add(*output);
        if (const qint64 rest = began + sampleIntervalMs - window.elapsed(); rest > 0)
            QThread::msleep(quint64(rest));
    }
    if (sample.snapshots() == 0)
        return std::nullopt;
    const QString text = sample.report(threadNames(), double(window.elapsed()) / 1000);
    try {
        writeSupportFile(path, text.toUtf8());
    } catch (const Error&) {
        return std::nullopt;
    }
    return SampleResult {file, path, text};
}

} // namespace mirovanti::HangWatchdog
