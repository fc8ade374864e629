#pragma once

#include "core/Host/LocalPipeReader.h"
#include "core/Host/ProjectHost.h"
#include "core/System/ChildProcess.h"

#include <QPromise>
#include <mutex>
#include <vector>

namespace mirovanti {

// A child process of this machine with its output streams. Its ChildProcess
// lives on the host's process thread, where the exit is seen and the time
// limit kept; the members may be called from any thread. Releasing the handle
// neither signals the child nor waits for it; callers of wait() hold it.
class LocalProcess : public HostProcess, public std::enable_shared_from_this<LocalProcess> {
public:
    // Starts the child on the calling thread, which must run an event loop.
    // Throws HostError (transport) when it cannot be started.
    static std::shared_ptr<LocalProcess> launch(const HostProcessSpec& spec, ChildProcess::Options options);
    ~LocalProcess() override;

    QString id() const override { return m_id; }
    std::optional<qint32> pid() const override;
    std::shared_ptr<HostByteStream> stdout() const override { return m_stdout; }
    std::shared_ptr<HostByteStream> stderr() const override { return m_stderr; }
    QFuture<void> writeStdin(const QByteArray& data) override;
    QFuture<void> closeStdin() override;
    QFuture<void> signal(HostSignal signal) override;
    QFuture<HostExitStatus> wait() override { return m_exitFuture; }

private:
    explicit LocalProcess(bool ownsGroup);
    void finished(const ChildProcess::ExitStatus& status);
    void timeLimitReached();
    bool hasEnded();

    const QString m_id;
    const bool m_ownsGroup;
    const std::shared_ptr<HostByteStream> m_stdout = HostByteStream::create();
    const std::shared_ptr<HostByteStream> m_stderr = HostByteStream::create();
    ChildProcess* m_child = nullptr; // deleted on its own thread

    std::mutex m_lock; // guards the readers, the status and the time-out flag
    std::vector<std::shared_ptr<LocalPipeReader>> m_readers;
    std::optional<HostExitStatus> m_status;
    bool m_timedOut = false;
    QPromise<HostExitStatus> m_exit;
    QFuture<HostExitStatus> m_exitFuture;
};

} // namespace mirovanti
