#pragma once

#include "app/Phone/DevServer.h"
#include "core/Foundation/NewestAnswer.h"

#include <QFuture>
#include <QUuid>
#include <chrono>
#include <memory>

namespace mirovanti {

class HostProcess;
class ProjectHost;
struct HostProcessSpec;
struct Project;

// A project's development server: the command found in the project, started
// through the project's host on a free port (or the project's own server,
// found already listening, adopted), its output kept as the log and read for
// the address it serves and for the known failure of an app without web
// support, watched until it answers, and stopped with everything it started.
// On a server the host's port list stands in for this computer's port check,
// and the server's port is reached through a forward. One per project.
class ProjectDevServer : public DevServer {
    Q_OBJECT
public:
    // The project's server, made on first use; given the project's current
    // host; a new one, the old one stopped, when the project has moved.
    static std::shared_ptr<ProjectDevServer> server(const Project& project);
    // Stops every server and waits, bounded, for what they started to end.
    static void stopAll();
    // Drops the project's server, stopped.
    static void forget(const QUuid& projectID);

    ProjectDevServer(const QUuid& projectID, const QString& projectPath, std::shared_ptr<ProjectHost> host,
                     QObject* parent = nullptr);
    ~ProjectDevServer() override;

    const QUuid projectID;
    const QString projectPath;

    std::optional<DevCommand> command() const override;
    // The command, searched through the project's host, this computer's too.
    QFuture<std::optional<DevCommand>> resolveCommand() override;
    State state() const override { return m_state; }
    std::optional<QString> fix() const override { return m_fix; }
    bool isExternal() const override { return m_external; }
    QStringList log() const override { return m_log; }
    std::optional<QString> lastCommand() const override { return m_lastCommand; }

    void start() override;
    void restart() override;
    void stop() override;
    void adopt(const QString& address) override;
    // Takes the project's current host, unless a server of its own runs or
    // one is starting or running; a command not found is looked for again.
    void rebind(std::shared_ptr<ProjectHost> host);

    // The readiness probe: how long one answer may take, how long between
    // asks and how many asks.
    std::chrono::milliseconds probeTimeout {1500};
    std::chrono::milliseconds probeInterval {2000};
    int probeAttempts = 30;
    // Between the stop and the start of a restart.
    std::chrono::milliseconds restartPause {600};

private:
    struct Run;
    struct LocalPlan;

    bool isBusy() const;
    void setState(const State& state);
    void note(const QString& line);
    void begin(const DevCommand& command);
    void beginLocal(const DevCommand& command, int preferred);
    void beginRemote(const DevCommand& command, int preferred);
    void adoptRemote(int port);
    void run(const QString& line, int port, const HostProcessSpec& spec);
    void attach(const std::shared_ptr<Run>& run);
    void consume(const std::shared_ptr<Run>& run, const QList<QByteArray>& lines);
    void noticeKnownFailure(const QString& line);
    void streamEnded(const std::shared_ptr<Run>& run);
    void ended(int code);
    void watchServerAppearing(const QString& address);
    void probe(const QString& address, int generation, int attempt);
    void terminate(const std::shared_ptr<HostProcess>& process, bool remote, bool now);
    void stop(bool now);

    std::shared_ptr<ProjectHost> m_host;
    std::shared_ptr<void> m_hostObservation;
    // Unresolved while empty; resolved to nothing or to the command.
    mutable std::optional<std::optional<DevCommand>> m_detected;
    mutable bool m_backgroundResolveStarted = false;
    NewestAnswer m_commandAnswers;
    std::shared_ptr<Run> m_run;
    bool m_stopping = false;
    // Counts starts and stops: what an earlier one began finds it is stale.
    int m_attempt = 0;
    // Counts readiness watches: an earlier one's asks are dropped.
    int m_watch = 0;

    State m_state;
    QStringList m_log;
    bool m_external = false;
    std::optional<QString> m_lastCommand;
    std::optional<QString> m_fix;
};

} // namespace mirovanti
