#pragma once

// One heavy build or test that an agent runs under the build wrapper, and the
// app's live list of them, read from the job records of the build queue.

#include <QHash>
#include <QObject>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <vector>

class QTimer;

namespace mirovanti {

class FileWatch;
class JsonDecoder;

// A job record as the build wrapper writes it (file `<id>.json`).
struct BuildJob {
    QString id;
    qint32 pid = 0;  // the wrapper, which became the command
    qint32 pgid = 0; // the process group the wrapper leads
    // The process's start time: with `pid` its identity.
    quint64 processStarted = 0; // whole seconds since 1970
    quint64 processMicroseconds = 0;
    QString cwd;
    // The tool's name followed by its arguments.
    QStringList args;
    // The project and conversation, as the agent's environment named them.
    std::optional<QString> projectID;
    std::optional<QString> projectName;
    std::optional<QString> threadID;
    std::optional<QString> threadName;
    // "running" while it runs, "waiting" while queued.
    QString state;
    double queuedAt = 0; // seconds since 1970
    std::optional<double> startedAt;
    std::optional<int> jobs; // the parallel-jobs cap it was given
    std::optional<QString> priority; // "background" or "utility"
    std::optional<QString> waitReason; // the wrapper's sentence

    bool operator==(const BuildJob&) const = default;

    bool isRunning() const { return state == QLatin1String("running"); }
    bool isWaiting() const { return state == QLatin1String("waiting"); }
    // The command line for display, each argument shell-quoted when needed.
    QString command() const;

    nlohmann::json toJson() const;
    static BuildJob fromJson(const JsonDecoder& decoder);
};

// The CPU use of running jobs, in whole percent of one core, by job id.
// Main thread.
class BuildJobUsage : public QObject {
    Q_OBJECT
public:
    const QHash<QString, double>& cpu() const { return m_cpu; }
    // Rounds every figure and publishes the map when it changed.
    void update(const QHash<QString, double>& cpu);

Q_SIGNALS:
    void cpuChanged();

private:
    QHash<QString, double> m_cpu;
};

// The build queue's jobs, queued and running, oldest first. The folder is
// re-read when it changes and on a timer while records exist (every 2 s while
// one runs, else every 5 s); records whose process is gone are deleted.
// Main thread.
class BuildJobs : public QObject {
    Q_OBJECT
public:
    // Over the jobs folder beside the heavy-slot settings.
    static BuildJobs& shared();
    // With fixtures the list shows them and never touches the disk.
    explicit BuildJobs(const QString& directory, std::optional<std::vector<BuildJob>> fixtures = std::nullopt,
                       QObject* parent = nullptr);
    ~BuildJobs() override;

    const std::vector<BuildJob>& jobs() const { return m_jobs; }
    // Replaces the list and announces it.
    void setJobs(std::vector<BuildJob> jobs);
    BuildJobUsage& usage() { return m_usage; }
    const QString& directory() const { return m_directory; }
    bool hasRunning() const;
    // The refresh timer's interval in seconds; none while it is stopped.
    std::optional<double> timerInterval() const { return m_timerInterval; }

    // Re-reads the folder now.
    void reload();
    // One timer step: reload, then sample the CPU of the running jobs.
    void tick();

    // Percent of one core between two samples of a process's CPU time.
    static double cpuPercent(quint64 before, quint64 after, double seconds);

Q_SIGNALS:
    void jobsChanged();

private:
    using Clock = std::chrono::steady_clock;
    struct Sample {
        quint64 total;
        Clock::time_point at;
    };

    void schedule(std::optional<double> seconds);
    void reloadSoon();

    std::vector<BuildJob> m_jobs;
    BuildJobUsage m_usage;
    QString m_directory;
    std::unique_ptr<FileWatch> m_watch;
    QTimer* m_timer = nullptr;
    std::optional<double> m_timerInterval;
    QHash<QString, Sample> m_samples;
    std::atomic<bool> m_reloadQueued = false;
    bool m_fixed = false; // shows fixtures, never reads the folder
};

} // namespace mirovanti
