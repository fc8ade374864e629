/*
 * Two detached threads watch the main thread: one measures how late its own quarter-second sleeps
 * end, the other knocks every half second and passes the last answer to a StallMonitor. Both put
 * readings into one mutex-guarded struct, which evidence() copies to work out the figures of a
 * stall window; the label and line functions turn such figures into log text. start() has the main
 * thread's CPU clock recorded, then builds the knocker and the capturer, and launches the threads
 * last.
 */
#include "app/Diagnostics/HangWatchdog.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Diagnostics/HangCapturer.h"
#include "core/Foundation/SerialQueue.h"
#include "core/Foundation/SupportFiles.h"
#include "core/Models/AppEnv.h"
#include "core/Models/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace mirovanti::HangWatchdog {

namespace {

// Per list: heartbeats, four a second, reach back about 16 seconds, and CPU readings, two a
// second, about 32.
constexpr size_t kept = 64;

// What the watchdog's threads share with the rest of the program.
struct WatchdogReadings {
    std::mutex lock; // guards the rest
    std::deque<Heartbeat> heartbeats;
    std::deque<CPUReading> cpu;
    // Empty until recordMainThreadClock() has run; CPU figures are missing until then.
    std::optional<clockid_t> mainThreadClock;
};

// Never destroyed: the heartbeat never ends, so it still takes readings while
// the process's static objects are destroyed at exit.
WatchdogReadings& sharedReadings()
{
    // A local static is set up once even when two threads get here together, so either may come
    // first.
    static auto* readings = new WatchdogReadings;
    return *readings;
}

// The list must be one of the shared ones, since the lock taken here is theirs. The oldest reading
// goes first, which keeps the lists in time order, as evidence() needs.
template <typename Reading> void keep(std::deque<Reading>& list, Reading reading)
{
    std::lock_guard guard(sharedReadings().lock);
    if (list.size() >= kept)
        list.pop_front();
    list.push_back(reading);
}

void setThreadName(const char* name)
{
    pthread_setname_np(pthread_self(), name); // at most 15 characters here
}

// Must run on the main thread, since the clock taken is the calling thread's. Other threads can
// then read that clock through its id.
void recordMainThreadClock()
{
    clockid_t clock;
    if (pthread_getcpuclockid(pthread_self(), &clock) == 0) {
        std::lock_guard guard(sharedReadings().lock);
        sharedReadings().mainThreadClock = clock;
    }
}

[[noreturn]] void heartbeatLoop()
{
    setThreadName("HangHeartbeat");
    double last = uptime();
    for (;;) {
        // Counted from the last real wake-up, so one late beat does not make the next ones late:
        // after a wake at 10.00 the target is 10.25; waking at 10.95 records 0.70 late and sets
        // the next target to 11.20.
        const double target = last + 0.25;
        if (const double wait = target - uptime(); wait > 0)
            std::this_thread::sleep_for(std::chrono::duration<double>(wait));
        last = uptime();
        keep(sharedReadings().heartbeats, Heartbeat {last, std::max(0.0, last - target)});
    }
}

// Ends once the quit has begun: from then on nothing answers the knocks, a
// slow quit is no hang, and an entry would reach objects that the end of the
// process destroys.
void watchdogLoop(Knocker* knocker, HangCapturer* capturer)
{
    setThreadName("HangWatchdog");
    StallMonitor monitor;
    const auto gather = [](double since, double until) { return evidence(since, until); };
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (knocker->stopped())
            return;
        knocker->knock();
        // Nothing is stored while the clock is unknown, so the first CPU reading can be younger
        // than the first heartbeat.
        if (const std::optional<double> cpu = mainThreadCPUSeconds())
            keep(sharedReadings().cpu, CPUReading {uptime(), *cpu});
        monitor.pass(uptime(), knocker->answered(), *capturer, gather);
    }
}

// Makes the main thread busy for the given time, 3 seconds from now.
void scheduleFreezeTest()
{
    const std::optional<QString> text = AppEnv::value(QStringLiteral("FREEZE_TEST"), processEnvironment());
    if (!text || *text != text->trimmed())
        return;
    bool ok = false;
    const double seconds = text->toDouble(&ok);
    if (!ok || !std::isfinite(seconds))
        return;
    // With the application object as context the callback runs on that object's thread, and the
    // loop handles no events there, so knocks stay unanswered.
    QTimer::singleShot(3000, QCoreApplication::instance(), [seconds] {
        QElapsedTimer busy;
        busy.start();
        while (double(busy.nsecsElapsed()) / 1e9 < seconds) {
        }
    });
}

} // namespace

const QString& appName()
{
    static const QString name = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(
        QLatin1Char('/'), -1);
    return name;
}

const QString& directory()
{
    // Made on the first call only; later calls do not create the folder again if it has gone.
    static const QString folder = [] {
        const QString path = AppPaths::userLogsFolder() + QLatin1Char('/') + appName();
        makeSupportFolder(path);
        return path;
    }();
    return folder;
}

double uptime()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

std::optional<double> mainThreadCPUSeconds()
{
    // Only the id is copied under the lock; the clock itself is read after it is released.
    std::optional<clockid_t> clock;
    {
        std::lock_guard guard(sharedReadings().lock);
        clock = sharedReadings().mainThreadClock;
    }
    timespec used {};
    if (!clock || clock_gettime(*clock, &used) != 0)
        return std::nullopt;
    return double(used.tv_sec) + double(used.tv_nsec) / 1e9;
}

Evidence evidence(double since, double until)
{
    // Read before the lock below is taken: mainThreadCPUSeconds() takes the same mutex, which is
    // not recursive, so calling it inside that block would deadlock.
    const std::optional<double> cpuNow = mainThreadCPUSeconds();
    double load = 0;
    const std::optional<double> loadAverage = getloadavg(&load, 1) == 1 ? std::optional(load) : std::nullopt;
    std::deque<Heartbeat> beats;
    std::deque<CPUReading> readings;
    {
        // Copying keeps the lock short, so the heartbeat is not held up, and counted as late, by
        // the calculation.
        std::lock_guard guard(sharedReadings().lock);
        beats = sharedReadings().heartbeats;
        readings = sharedReadings().cpu;
    }
    return evidence(since, until, beats, readings, cpuNow, loadAverage, int(sysconf(_SC_NPROCESSORS_ONLN)));
}

// Works from its arguments alone. CPU use is measured from the oldest reading inside the window,
// and the window shrinks to match: since 100, until 106, a reading of 20.0 at 100.4 and 25.0 now
// give 5.0 CPU seconds in 5.6. Without such a reading the window stays 6 and mainCPU empty.
Evidence evidence(double since, double until, const std::deque<Heartbeat>& heartbeats,
                  const std::deque<CPUReading>& cpuReadings, std::optional<double> cpuNow,
                  std::optional<double> loadAverage, int cores)
{
    Evidence out;
    for (const Heartbeat& beat : heartbeats)
        if (beat.at >= since)
            out.maxLate = std::max(out.maxLate, beat.late);
    out.window = until - since;
    if (cpuNow) {
        const auto oldest = std::find_if(cpuReadings.begin(), cpuReadings.end(),
                                         [&](const CPUReading& reading) { return reading.at >= since; });
        if (oldest != cpuReadings.end() && until - oldest->at > 0) {
            out.window = until - oldest->at;
            out.mainCPU = *cpuNow - oldest->cpu;
        }
    }
    out.loadAverage = loadAverage;
    out.cores = cores;
    return out;
}

QString loadLabel(const Evidence& evidence)
{
    // A load of 10.1 on 8 cores is 1.26 per core and counts as starved; 10.0 is exactly 1.25 and
    // does not. A core count below 1, such as sysconf's -1 on failure, leaves the load out and
    // avoids a division by zero.
    const bool starved = evidence.maxLate > 1.0
        || (evidence.loadAverage && evidence.cores >= 1 && *evidence.loadAverage / evidence.cores > 1.25);
    return QStringLiteral("load: %1 (heartbeat late %2s, loadavg %3/%4)")
        .arg(starved ? QStringLiteral("likely starved") : QStringLiteral("normal"),
             QString::number(evidence.maxLate, 'f', 2),
             evidence.loadAverage ? QString::number(*evidence.loadAverage, 'f', 1) : QStringLiteral("n/a"))
        .arg(evidence.cores);
}

QString cpuLabel(const Evidence& evidence)
{
    if (!evidence.mainCPU || !(evidence.window > 0))
        return QStringLiteral("main CPU n/a");
    return QStringLiteral("main CPU %1% of window (%2s/%3s)")
        .arg(QString::number(*evidence.mainCPU / evidence.window * 100, 'f', 0),
             QString::number(*evidence.mainCPU, 'f', 2), QString::number(evidence.window, 'f', 1));
}

QString timingLine(double request, double start, double end, std::optional<double> recovery,
                   std::optional<qint64> nominal, std::optional<qint64> received, std::optional<qint64> idle)
{
    const auto seconds = [](double value) { return QString::number(value, 'f', 2); };
    const auto figure = [](std::optional<qint64> value) {
        return value ? QString::number(*value) : QStringLiteral("?");
    };
    QStringList parts {
        QStringLiteral("requested t=") + seconds(request),
        QStringLiteral("sample start t=") + seconds(start) + QStringLiteral(" (+") + seconds(start - request)
            + QStringLiteral("s)"),
        QStringLiteral("end t=") + seconds(end),
        QStringLiteral("recovered ") + (recovery ? QStringLiteral("t=") + seconds(*recovery) : QStringLiteral("not yet")),
        QStringLiteral("samples ") + figure(received) + QLatin1Char('/') + figure(nominal) + QStringLiteral(" nominal"),
    };
    // Left out when no samples were received, as a share of none says nothing.
    if (received && idle && *received > 0)
        parts << QStringLiteral("main idle (poll) ") + QString::number(*idle) + QLatin1Char('/')
                + QString::number(*received);
    return parts.join(QStringLiteral(", "));
}

QString recoveryLine(double stall, double answeredAt)
{
    return QStringLiteral("recovered after ") + QString::number(stall, 'f', 1) + QStringLiteral("s  (t=")
        + QString::number(answeredAt, 'f', 2) + QLatin1Char(')');
}

void append(const QString& record)
{
    // A lock apart from the readings' one, so a slow disk cannot delay the heartbeat.
    static std::mutex appendLock;
    std::lock_guard guard(appendLock);
    appendSupportFile(directory() + QStringLiteral("/hangs.log"), (record + QStringLiteral("\n\n")).toUtf8());
}

void start()
{
    const QString version = QCoreApplication::applicationVersion();
    Diagnostics::note(QStringLiteral("version"), version.isEmpty() ? QStringLiteral("unknown") : version);
    Diagnostics::note(QStringLiteral("launched"),
                      QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    scheduleFreezeTest();
    QCoreApplication* app = QCoreApplication::instance();
    // The clock has to be taken on the application's own thread; from another one the call is
    // queued and runs once that thread's event loop reaches it.
    if (QThread::currentThread() == app->thread())
        recordMainThreadClock();
    else
        QMetaObject::invokeMethod(app, recordMainThreadClock, Qt::QueuedConnection);

    // They live as long as the process: the threads that use them are never joined.
    auto* knocker = new Knocker(app);
    // The application object goes at the end of the process while the watchdog still runs.
    QObject::connect(app, &QCoreApplication::aboutToQuit, [knocker] { knocker->stop(); });
    // A usual quit triggers both connections, so stop() has to bear a second call.
    QObject::connect(app, &QObject::destroyed, [knocker] { knocker->stop(); });
    auto* capturer = new HangCapturer(
        {
            .appName = appName(),
            .lastAnswer = [knocker] { return knocker->answered(); },
            .sampler = sampleSelf,
            .log = append,
            .notes = Diagnostics::values,
        },
        SerialQueue::processWide(QStringLiteral("Mirovanti.HangWatchdog.sampler")));
    // Detached because destroying a std::thread that is still joinable terminates the program.
    std::thread(heartbeatLoop).detach();
    std::thread(watchdogLoop, knocker, capturer).detach();
}

} // namespace mirovanti::HangWatchdog
