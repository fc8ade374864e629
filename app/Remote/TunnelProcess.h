#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace mirovanti {

class ChildProcess;

// A running tunnel program.
class TunnelProcessHandle {
public:
    virtual ~TunnelProcessHandle() = default;
    // Ends the process if it still runs.
    virtual void terminate() = 0;
};

// Starts the tunnel program; the phone tunnel's seam for tests.
class TunnelProcessRunner {
public:
    virtual ~TunnelProcessRunner() = default;
    // `environment` is laid over the program's own; `onExit` gets the exit
    // code (or the signal's number) on the GUI thread. Throws an Error when
    // the program cannot be started.
    virtual std::unique_ptr<TunnelProcessHandle> start(const QString& executable, const QStringList& arguments,
        const QMap<QString, QString>& environment, std::function<void(int status)> onExit)
        = 0;
};

// A child process whose output is appended to one log file.
class LiveTunnelProcessRunner final : public TunnelProcessRunner {
public:
    // "cloudflared.log" in the program's log folder.
    static QString defaultLogPath();

    explicit LiveTunnelProcessRunner(QString logPath = defaultLogPath())
        : m_logPath(std::move(logPath))
    {
    }

    std::unique_ptr<TunnelProcessHandle> start(const QString& executable, const QStringList& arguments,
        const QMap<QString, QString>& environment, std::function<void(int status)> onExit) override;

private:
    QString m_logPath;
};

} // namespace mirovanti
