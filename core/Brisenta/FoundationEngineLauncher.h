#pragma once

#include "core/Agent/AgentProcessPolicy.h"
#include "core/Brisenta/EngineLauncher.h"

#include <QPointer>

namespace mirovanti {

class AgentProcessOutput;
class ChildProcess;

// An engine process started through ChildProcess, its output read by an
// AgentProcessOutput.
class FoundationEngineProcess : public EngineProcessHandle {
public:
    FoundationEngineProcess(std::unique_ptr<ChildProcess> process, bool hasInput,
                            std::shared_ptr<AgentProcessOutput> pump, double terminationGrace);
    ~FoundationEngineProcess() override;

    std::optional<qint32> pid() const override;
    bool isRunning() const override;
    void write(const QByteArray& bytes) override;
    void closeStdin() override;
    void signal(int number) override;
    void terminate() override;

    // Gives the process up: what the pipes hold now is still delivered, no
    // exit is reported, and its end is only logged (as "detached").
    void detach(const QUuid& sessionID);

    // The child process while the handle owns it; null once detached.
    ChildProcess* process() const { return m_process.get(); }
    const std::optional<AgentProcessPolicy::Identity>& owner() const { return m_owner; }

private:
    std::unique_ptr<ChildProcess> m_process;
    bool m_hasInput;
    std::shared_ptr<AgentProcessOutput> m_pump;
    std::optional<AgentProcessPolicy::Identity> m_owner;
    // The keeper the engine runs under: everything the engine started is below it.
    std::optional<AgentProcessPolicy::Identity> m_keeper;
    double m_terminationGrace;
    qint32 m_pid = 0;
};

class FoundationEngineLauncher : public EngineLauncher {
public:
    std::shared_ptr<EngineProcessHandle> launch(const EngineLaunchRequest& request, LineCallback onLine,
                                                ExitCallback onExit) override;

    // SIGKILL follows SIGTERM after this many seconds when a handle terminates.
    double terminationGrace = 5.0;
};

} // namespace mirovanti
