#pragma once

#include "app/Phone/DevServer.h"

#include <QUrl>
#include <chrono>
#include <memory>

class QSocketNotifier;

namespace mirovanti {

class ChildProcess;
class HostRegistry;
class ProjectHost;

// A project's development server on this computer: the command found in the
// project, run in its own process group, its output kept as the log and read
// for the address it serves; or the project's own server, found already
// answering where the command serves, adopted. A project on a server has its
// command found through the server's files, and never runs it here.
class LocalDevServer : public DevServer {
    Q_OBJECT
public:
    // A project on this computer, with the command found in it.
    explicit LocalDevServer(std::optional<DevCommand> command, QObject* parent = nullptr);
    // A project on a server: its command is found in the background once the
    // host is connected, and is none until then.
    LocalDevServer(HostRegistry& hosts, const QString& hostID, const QString& root, QObject* parent = nullptr);
    ~LocalDevServer() override;

    std::optional<DevCommand> command() const override { return m_command; }
    State state() const override { return m_state; }
    std::optional<QString> fix() const override { return m_fix; }
    bool isExternal() const override { return m_external; }
    QStringList log() const override { return m_log; }

    void start() override;
    void restart() override;
    void stop() override;

    // The fix for an Expo app that lacks its web packages, from its output.
    static std::optional<QString> fixFor(const QStringList& log);
    // How long the address a command serves at may take to answer before
    // nothing counts as running there.
    std::chrono::milliseconds probeTimeout {1500};
    // The address is asked only on this computer's loopback.
    static bool isProbed(const QUrl& address);

private:
    void detect(const std::shared_ptr<ProjectHost>& host, const QString& root);
    void launch();
    void setState(const State& state);
    void readOutput();
    void ended(int code, bool signaled);

    const bool m_remote = false;
    std::optional<DevCommand> m_command;
    std::shared_ptr<void> m_hostObservation;
    bool m_detecting = false;
    State m_state;
    std::optional<QString> m_fix;
    bool m_external = false;
    // Counts starts and stops: a probe's answer for an earlier one is dropped.
    int m_attempt = 0;
    QStringList m_log;
    QByteArray m_pending;
    std::unique_ptr<ChildProcess> m_process;
    std::unique_ptr<QSocketNotifier> m_output;
    int m_outputFd = -1;
    bool m_stopping = false;
    bool m_restart = false;
};

} // namespace mirovanti
