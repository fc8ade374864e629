#pragma once

#include "app/Phone/DevServer.h"

#include <memory>

class QSocketNotifier;

namespace mirovanti {

class ChildProcess;

// A project's development server on this computer: the command found in the
// project, run in its own process group, its output kept as the log and read
// for the address it serves. A project on a server has no command here.
class LocalDevServer : public DevServer {
    Q_OBJECT
public:
    // None for a project whose folder is not on this computer.
    explicit LocalDevServer(const std::optional<QString>& root, QObject* parent = nullptr);
    ~LocalDevServer() override;

    std::optional<DevCommand> command() const override { return m_command; }
    State state() const override { return m_state; }
    std::optional<QString> fix() const override { return m_fix; }
    bool isExternal() const override { return false; }
    QStringList log() const override { return m_log; }

    void start() override;
    void restart() override;
    void stop() override;

    // The fix for an Expo app that lacks its web packages, from its output.
    static std::optional<QString> fixFor(const QStringList& log);

private:
    void setState(const State& state);
    void readOutput();
    void ended(int code, bool signaled);

    std::optional<DevCommand> m_command;
    State m_state;
    std::optional<QString> m_fix;
    QStringList m_log;
    QByteArray m_pending;
    std::unique_ptr<ChildProcess> m_process;
    std::unique_ptr<QSocketNotifier> m_output;
    int m_outputFd = -1;
    bool m_stopping = false;
    bool m_restart = false;
};

} // namespace mirovanti
