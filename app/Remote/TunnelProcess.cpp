/*
 * Starts the tunnel program as a child process, with its output appended to a log file, and
 * reports its exit. The caller gets a handle that owns the process and can ask it to stop; the
 * exit code arrives separately, through the application's event loop.
 */
#include "app/Remote/TunnelProcess.h"

#include "core/Foundation/SupportFiles.h"
#include "core/Models/AppPaths.h"
#include "core/System/ChildProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace mirovanti {

namespace {

class LiveTunnelHandle final : public TunnelProcessHandle {
public:
    explicit LiveTunnelHandle(std::unique_ptr<ChildProcess> process)
        : m_process(std::move(process))
    {
    }
    // Only asks the process to end and does not wait; the exit is reported through onExit.
    void terminate() override { m_process->sendSignal(SIGTERM); }

private:
    std::unique_ptr<ChildProcess> m_process;
};

} // namespace

QString LiveTunnelProcessRunner::defaultLogPath()
{
    return AppPaths::userLogsFolder() + QStringLiteral("/Mirovanti/cloudflared.log");
}

std::unique_ptr<TunnelProcessHandle> LiveTunnelProcessRunner::start(const QString& executable,
    const QStringList& arguments, const QMap<QString, QString>& environment, std::function<void(int status)> onExit)
{
    ChildProcess::Options options;
    options.executable = executable;
    options.arguments = arguments;
    options.environment = ChildProcess::currentEnvironment();
    // The child inherits the app's own environment, and an entry passed in replaces an inherited
    // one of the same name.
    for (auto it = environment.begin(); it != environment.end(); ++it)
        options.environment.insert(it.key(), it.value());
    // open creates the file but not its folder, so the folder comes first.
    makeSupportFolder(QFileInfo(m_logPath).absolutePath());
    // Every run appends; a log that cannot be opened loses the output, not the tunnel.
    const int log = ::open(QFile::encodeName(m_logPath).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    options.stdoutMode = log >= 0 ? ChildProcess::Stdio::descriptor(log) : ChildProcess::Stdio::null();
    options.stderrMode = ChildProcess::Stdio::toStdout();
    std::unique_ptr<ChildProcess> process;
    try {
        process = ChildProcess::start(options);
    } catch (...) {
        // The descriptor is closed here on both the failing and the normal path; otherwise each
        // restart of the tunnel would leave one more open in the app.
        if (log >= 0)
            ::close(log);
        throw;
    }
    if (log >= 0)
        ::close(log);
    // The process is also the connection's context, so the connection ends with it. A call already
    // queued belongs to the application object and still reaches onExit after the handle is gone.
    QObject::connect(process.get(), &ChildProcess::finished, process.get(),
        [onExit = std::move(onExit)](ChildProcess::ExitStatus status) {
            // Later, not inside the process's own signal: the handler may drop the handle.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [onExit, code = status.code] { onExit(code); }, Qt::QueuedConnection);
        });
    return std::make_unique<LiveTunnelHandle>(std::move(process));
}

} // namespace mirovanti
