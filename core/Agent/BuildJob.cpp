/*
 * Keeps a live, ordered list of the build queue's job records with their CPU use, and converts
 * records to and from JSON. A folder watch and a timer both lead to a reload, which reads the
 * records, drops those whose process has ended, replaces the list when it differs and sets the
 * timer's pace. A timer tick then samples the running jobs and publishes percentages measured
 * against the previous sample. The list and the CPU figures have separate change signals, so a new
 * figure does not announce a new list. A list built from fixtures has neither watch nor timer.
 */
#include "core/Agent/BuildJob.h"

#include "core/Agent/AgentBuildTools.h"
#include "core/Agent/AgentProcessPolicy.h"
#include "core/Foundation/Json.h"
#include "core/Foundation/ShellQuote.h"
#include "core/Foundation/SupportFiles.h"
#include "core/System/FileWatch.h"
#include "core/System/ProcessTable.h"

#include <QDir>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace mirovanti {

namespace {

// An empty argument needs quotes too, or it would vanish from the displayed line. For example
// `-j4` stays bare, while `*.cpp` and `My App` are quoted.
bool buildArgumentNeedsQuotes(const QString& argument)
{
    static const QString special = QStringLiteral("'\"\\$`;|&()<>*?[]{}");
    return argument.isEmpty() || std::any_of(argument.begin(), argument.end(), [](QChar c) {
               return c.isSpace() || special.contains(c);
           });
}

// Gives nothing when the file can't be read or decoding throws DecodeError, so one bad record does
// not stop reload from listing the others.
std::optional<BuildJob> readJobRecord(const QString& path)
{
    const std::optional<QByteArray> bytes = readRegularFile(path);
    if (!bytes)
        return std::nullopt;
    try {
        const Json json = parseJson(*bytes);
        return JsonDecoder(json).decode<BuildJob>();
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

} // namespace

// Only for display: args already holds the separate arguments, so nothing needs to parse this line
// back.
QString BuildJob::command() const
{
    QStringList shown;
    for (const QString& argument : args)
        shown << (buildArgumentNeedsQuotes(argument) ? shellQuoted(argument) : argument);
    return shown.join(QLatin1Char(' '));
}

// Identity, folder, arguments, state and queue time are read as required keys. The others are
// optional: the wrapper adds startedAt, jobs and priority only when the command goes from waiting
// to running.
BuildJob BuildJob::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    const auto args = keyed.decode<std::vector<QString>>("args");
    return {
        .id = keyed.decode<QString>("id"),
        .pid = keyed.decode<qint32>("pid"),
        .pgid = keyed.decode<qint32>("pgid"),
        .processStarted = keyed.decode<quint64>("processStarted"),
        .processMicroseconds = keyed.decode<quint64>("processMicroseconds"),
        .cwd = keyed.decode<QString>("cwd"),
        .args = QStringList(args.begin(), args.end()),
        .projectID = keyed.decodeIfPresent<QString>("projectID"),
        .projectName = keyed.decodeIfPresent<QString>("projectName"),
        .threadID = keyed.decodeIfPresent<QString>("threadID"),
        .threadName = keyed.decodeIfPresent<QString>("threadName"),
        .state = keyed.decode<QString>("state"),
        .queuedAt = keyed.decode<double>("queuedAt"),
        .startedAt = keyed.decodeIfPresent<double>("startedAt"),
        .jobs = keyed.decodeIfPresent<int>("jobs"),
        .priority = keyed.decodeIfPresent<QString>("priority"),
        .waitReason = keyed.decodeIfPresent<QString>("waitReason"),
    };
}

// Uses the same keys as fromJson, and the two must change together, along with the record the
// wrapper script writes. Optional fields go through putIfPresent.
Json BuildJob::toJson() const
{
    // Starts as an explicit array so that a job without arguments gives [] and not null, which is
    // what a default Json value would hold.
    Json arguments = Json::array();
    for (const QString& argument : args)
        arguments.push_back(argument);
    Json json = {{"id", id},   {"pid", pid},   {"pgid", pgid},           {"processStarted", processStarted},
                 {"cwd", cwd}, {"args", arguments}, {"state", state}, {"processMicroseconds", processMicroseconds},
                 {"queuedAt", queuedAt}};
    putIfPresent(json, "projectID", projectID);
    putIfPresent(json, "projectName", projectName);
    putIfPresent(json, "threadID", threadID);
    putIfPresent(json, "threadName", threadName);
    putIfPresent(json, "startedAt", startedAt);
    putIfPresent(json, "jobs", jobs);
    putIfPresent(json, "priority", priority);
    putIfPresent(json, "waitReason", waitReason);
    return json;
}

// ---- CPU figures ----------------------------------------------------------------

void BuildJobUsage::update(const QHash<QString, double>& cpu)
{
    // Rounding comes before the comparison, so a move from 12.3 to 12.4 percent stays 12 and sends
    // no signal.
    QHash<QString, double> rounded;
    for (auto it = cpu.cbegin(); it != cpu.cend(); ++it)
        rounded.insert(it.key(), std::round(it.value()));
    if (rounded == m_cpu)
        return;
    m_cpu = std::move(rounded);
    Q_EMIT cpuChanged();
}

// ---- The list ---------------------------------------------------------------------

BuildJobs& BuildJobs::shared()
{
    // Created on the first call, which also makes the folder, starts the watch and reads the
    // records already there.
    static BuildJobs jobs(AgentBuildTools::jobsFolder());
    return jobs;
}

BuildJobs::BuildJobs(const QString& directory, std::optional<std::vector<BuildJob>> fixtures, QObject* parent)
    : QObject(parent)
    , m_directory(directory)
{
    // Fixtures are taken as given, without sorting or a signal. Returning here leaves the watch
    // and the timer unset, and m_fixed turns later reloads into no-ops.
    if (fixtures) {
        m_jobs = std::move(*fixtures);
        m_fixed = true;
        return;
    }
    // Without the folder or the watch the constructor ends before the first reload. The list is
    // then empty and no timer runs, since reload is what starts it.
    if (!makePrivateFolder(directory))
        return;
    try {
        // The watch starts before the first reload, so a record written between the two steps
        // still causes an event.
        m_watch = std::make_unique<FileWatch>(directory, [this](FileWatch::Changes) { reloadSoon(); });
    } catch (const SystemError&) {
        return;
    }
    reload();
}

BuildJobs::~BuildJobs()
{
    // Members are destroyed in reverse order of declaration, so without this the flag that
    // reloadSoon uses would be gone before the watch whose handler calls it.
    m_watch.reset(); // its handler never runs again
}

// Called from the watch's handler. It touches only the atomic flag and queues the real work, which
// runs in this object's thread once control is back in the event loop.
void BuildJobs::reloadSoon()
{
    // One reload for a burst of events: a record write is a create, a write and a rename.
    if (m_reloadQueued.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the reload, not after it: a change that arrives while the folder is
            // being read then queues another reload instead of being lost.
            m_reloadQueued = false;
            reload();
        },
        Qt::QueuedConnection);
}

// Announces the list even when it is equal to the old one; reload does the comparison before it
// calls this.
void BuildJobs::setJobs(std::vector<BuildJob> jobs)
{
    m_jobs = std::move(jobs);
    Q_EMIT jobsChanged();
}

bool BuildJobs::hasRunning() const
{
    return std::ranges::any_of(m_jobs, &BuildJob::isRunning);
}

// Brings the list, the timer and the CPU figures in line with the folder. It also deletes the
// records of ended processes, so it is more than a read.
void BuildJobs::reload()
{
    if (m_fixed)
        return;
    std::vector<BuildJob> kept;
    const QDir folder(m_directory);
    // The wrapper writes to `<id>.json.tmp` and renames it, so the name filter passes over records
    // that are still being written.
    for (const QString& name : supportFolderNames(m_directory, QDir::Files, {QStringLiteral("*.json")})) {
        const QString path = folder.filePath(name);
        const auto job = readJobRecord(path);
        if (!job)
            continue; // left on disk: perhaps a newer wrapper's record
        // The pid alone is not enough, because the system reuses pids; the start time tells two
        // processes with the same pid apart. Both stay the same when the wrapper replaces itself
        // with the real tool, so one record serves the waiting and the running phase.
        const AgentProcessPolicy::Identity identity {job->pid, qint64(job->processStarted),
                                                     qint64(job->processMicroseconds)};
        if (identity.alive())
            kept.push_back(*job);
        else
            QFile::remove(path); // the command ended, or its pid now names another program
    }
    // The id breaks ties between equal queue times. The order then does not depend on how the
    // folder lists its files, and the comparison below sees only real changes.
    std::ranges::sort(kept, [](const BuildJob& a, const BuildJob& b) {
        return a.queuedAt != b.queuedAt ? a.queuedAt < b.queuedAt : a.id < b.id;
    });
    if (kept != m_jobs)
        setJobs(std::move(kept));

    const bool running = hasRunning();
    // Reads m_jobs after the update above, so the pace fits the new list. With no records the
    // timer stops, and the folder watch brings the next reload.
    schedule(m_jobs.empty() ? std::nullopt : std::optional(running ? 2.0 : 5.0));
    if (!running) {
        // With nothing running the old samples are of no use, and the empty map clears the figures
        // of the jobs that just ended.
        m_samples.clear();
        m_usage.update({});
    }
}

void BuildJobs::schedule(std::optional<double> seconds)
{
    // Keeps a timer that already has the right pace. Restarting it on each reload would let a
    // steady flow of folder events put off the next tick again and again.
    if (seconds == m_timerInterval)
        return;
    delete std::exchange(m_timer, nullptr);
    m_timerInterval = seconds;
    if (!seconds)
        return;
    m_timer = new QTimer(this);
    m_timer->setTimerType(Qt::CoarseTimer);
    m_timer->setInterval(int(*seconds * 1000));
    connect(m_timer, &QTimer::timeout, this, &BuildJobs::tick);
    m_timer->start();
}

// The counters are in nanoseconds, and one core used fully gains 1,000,000,000 of them a second,
// which is 100 percent. A gain of 500,000,000 over 2 seconds gives 25, and a process busy on
// several cores goes above 100. The counters are unsigned, so `after` must not be below `before`.
// The floor of 0.001 s avoids a division by zero.
double BuildJobs::cpuPercent(quint64 before, quint64 after, double seconds)
{
    return double(after - before) / std::max(seconds, 0.001) / 10'000'000.0;
}

void BuildJobs::tick()
{
    // Reloading first means that the sampling below works on the current list. With fixtures it
    // does nothing, and the list is sampled as it stands.
    reload();
    if (!hasRunning())
        return;
    // One time serves all jobs of this tick, so their figures cover intervals with the same end.
    const Clock::time_point now = Clock::now();
    QHash<QString, double> cpu;
    for (const BuildJob& job : m_jobs) {
        if (!job.isRunning())
            continue;
        const AgentProcessPolicy::Identity identity {job.pid, qint64(job.processStarted),
                                                     qint64(job.processMicroseconds)};
        // The CPU time is read first and the identity checked after it. If the recorded process is
        // still alive then, the reading was its own and not that of a later process with the same
        // pid.
        const auto info = ProcessTable::info(job.pid);
        if (!info || !identity.alive())
            continue;
        const quint64 total = info->cpuNanoseconds;
        // A job's first sample gives no figure, since there is nothing to compare it with. A total
        // below the previous one is passed over too, because the unsigned subtraction would wrap
        // to a huge value.
        if (const auto previous = m_samples.constFind(job.id);
            previous != m_samples.cend() && total >= previous->total) {
            const double seconds = std::chrono::duration<double>(now - previous->at).count();
            cpu.insert(job.id, cpuPercent(previous->total, total, seconds));
        }
        // Stored even when no figure came out, so that the next tick has a starting point.
        m_samples.insert(job.id, {total, now});
    }
    // The map replaces the old one whole, so a job that gave no figure in this tick loses its
    // earlier one.
    m_usage.update(cpu);
}

} // namespace mirovanti
