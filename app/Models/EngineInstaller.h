#pragma once

#include "core/Foundation/Environment.h"
#include "core/Harness/HarnessProvider.h"
#include "app/Models/EngineStatus.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QTimer;

namespace mirovanti {

class ChildProcess;

// Why an install step failed: the sentence shown, the system's error number
// behind it (0: none), and whether the attempt was cancelled.
struct EngineInstallFailure {
    QString message;
    int systemError = 0;
    bool cancelled = false;
    bool operator==(const EngineInstallFailure&) const = default;
};

// How one engine's program is installed: the vendor's script, fetched over
// HTTPS, and the shell that runs it.
struct EngineInstallPlan {
    QString scriptAddress;
    QString shell;
    QString name; // in the progress text
    std::optional<QString> manualCommand;

    static EngineInstallPlan of(HarnessProvider provider);
};

// Runs one child process of an installation.
class EngineInstallProcess {
public:
    using Output = std::function<void(const QString& piece)>;
    using Cancelled = std::function<bool()>;

    virtual ~EngineInstallProcess() = default;
    // Ends with none when the child exited 0, else with why not. `output`
    // gets each decoded piece of its merged output on the main thread;
    // `cancelled` is asked on every look at the child.
    virtual QFuture<std::optional<EngineInstallFailure>> run(const QString& executable, const QStringList& arguments,
        const Environment& environment, Output output, Cancelled cancelled)
        = 0;
};

// The default runner: a child leading its own process group, its output in a
// private log file that is polled every 0.1 s, bounded in time and output.
// Main thread only; one child at a time.
class EngineInstallerProcess : public QObject, public EngineInstallProcess {
public:
    static constexpr qint64 outputLimit = 8'000'000;

    EngineInstallerProcess();
    // A child still running is killed.
    ~EngineInstallerProcess() override;

    QFuture<std::optional<EngineInstallFailure>> run(const QString& executable, const QStringList& arguments,
        const Environment& environment, Output output, Cancelled cancelled) override;
    bool isRunning() const;
    // SIGKILL to the child's group when it leads one of its own, else to the child.
    void kill();

    // Each child's limit, on a monotonic clock.
    std::chrono::milliseconds timeLimit { std::chrono::seconds(600) };

private:
    struct Run;
    void poll();
    void end(std::optional<EngineInstallFailure> failure);

    std::unique_ptr<Run> m_run;
    QTimer* m_poll = nullptr;
};

// One engine's program: its status, and the installation of a missing one
// from the vendor's script into a folder the person owns. Every outcome of an
// attempt, cancellation included, ends in `state`. Main thread only.
class EngineInstaller : public QObject {
    Q_OBJECT
public:
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    struct Preflight {
        bool operator==(const Preflight&) const = default;
    };
    struct Installing {
        QString text;
        bool operator==(const Installing&) const = default;
    };
    struct Verifying {
        bool operator==(const Verifying&) const = default;
    };
    struct Installed {
        bool operator==(const Installed&) const = default;
    };
    struct LoggedIn {
        bool operator==(const LoggedIn&) const = default;
    };
    struct Failed {
        QString message;
        bool retry = true;
        bool operator==(const Failed&) const = default;
    };
    using State = std::variant<Idle, Preflight, Installing, Verifying, Installed, LoggedIn, Failed>;

    // A fresh status of the engine.
    using StatusSource = std::function<QFuture<EngineStatus>()>;
    // Makes the prefix ready; none when it is.
    using PreparePrefix = std::function<std::optional<EngineInstallFailure>(const QString& prefix)>;

    struct Options {
        std::optional<EngineStatus> status; // default: not installed
        State state; // default: idle
        std::shared_ptr<EngineInstallProcess> runner; // default: an EngineInstallerProcess
        std::optional<QString> prefix; // default: ~/.local/bin
        PreparePrefix preparePrefix; // default: defaultPreparePrefix
        std::optional<EngineInstallPlan> plan; // default: the engine's own
        std::function<QDateTime()> clock; // default: the wall clock
    };

    // `refresh` is where fresh statuses come from (the availability service's
    // re-probe and the version probe, given by the one who makes the installer).
    EngineInstaller(HarnessProvider provider, StatusSource refresh, Options options = {}, QObject* parent = nullptr);
    ~EngineInstaller() override;

    HarnessProvider provider() const { return m_status.provider; }
    const State& state() const { return m_state; }
    const EngineStatus& status() const { return m_status; }
    const QString& output() const { return m_output; }
    bool loginRequested() const { return m_loginRequested; }
    void setLoginRequested(bool requested);
    const QString& prefix() const { return m_prefix; }
    const EngineInstallPlan& plan() const { return m_plan; }
    // Preflight, installing or verifying.
    bool isBusy() const;
    bool hasTask() const { return m_task != nullptr; }

    // Starts an attempt unless one is held.
    void install();
    // One attempt; does nothing while one is in progress.
    QFuture<void> performInstall();
    // Cancels the held attempt and kills the default runner's child at once.
    void cancel();
    // Replaces the status with a fresh one; the state stays.
    QFuture<void> refresh();
    // Asks the view for the engine's sign-in, when its program is there.
    void login();
    QFuture<void> loginFinished();
    // agy's sign-in just succeeded: its Default account counts as signed in
    // for the next 60 s, whatever agy's files say yet.
    void confirmedFreshLogin();

    // Creates the folder and checks that this process may write to it.
    static std::optional<EngineInstallFailure> defaultPreparePrefix(const QString& prefix);
    // The child environment: this program's, without the MCP tokens, with the
    // login shell's PATH as far as it is known and the installer variables.
    static Environment childEnvironment(const QString& prefix);
    static QString cancelledMessage();

Q_SIGNALS:
    // Any of state, status, output or loginRequested changed.
    void changed();

private:
    struct Attempt;
    void setState(State state);
    void setStatus(EngineStatus status);
    void appendOutput(const QString& piece);
    void afterPreflight(const std::shared_ptr<Attempt>& attempt);
    void afterDownload(const std::shared_ptr<Attempt>& attempt);
    void afterVerify(const std::shared_ptr<Attempt>& attempt);
    void fail(const std::shared_ptr<Attempt>& attempt, EngineInstallFailure failure);
    void finish(const std::shared_ptr<Attempt>& attempt);
    State settledState() const;

    State m_state;
    EngineStatus m_status;
    QString m_output;
    bool m_loginRequested = false;
    QString m_prefix;
    std::shared_ptr<EngineInstallProcess> m_runner;
    StatusSource m_refreshStatus;
    PreparePrefix m_preparePrefix;
    EngineInstallPlan m_plan;
    std::function<QDateTime()> m_clock;
    std::optional<QDateTime> m_freshLoginAt;
    // The held attempt's cancellation flag; none when no task is held.
    std::shared_ptr<bool> m_task;
};

} // namespace mirovanti
