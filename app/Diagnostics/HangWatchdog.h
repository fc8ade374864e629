#pragma once

// Notices when the main thread stops answering for more than 5 seconds and
// writes one entry per stall to "hangs.log" in the log folder: how long it had
// been silent, the machine's load and the main thread's CPU use, the session
// and panels on screen, and (up to 20 times per launch) a 3-second stack
// sample of the process, summed up in the entry and kept beside it in full.
// When the main thread answers again a recovery line says how long it lasted.
//
// It runs on two threads of its own (a heartbeat that measures its own
// lateness, which tells a starved machine from a busy main thread, and the
// watchdog that knocks on the main thread every half second) and a serial
// sampler queue; the main thread only ever runs one tiny knock at a time.
// The watchdog stops when the quit begins: a quit is no hang.
// Every file it writes is best effort.

#include <QDateTime>
#include <QString>
#include <deque>
#include <optional>

namespace mirovanti {

namespace HangWatchdog {

// The process's name (its executable's file name) and the log folder named
// after it in the user's logs folder, created on first use.
const QString& appName();
const QString& directory();

// Once per launch, on the main thread, at the end of the launch sequence.
// MIROVANTI_FREEZE_TEST=<seconds> makes the main thread busy for that long,
// 3 seconds later, to exercise the watchdog.
void start();

// Seconds on the monotonic clock, which does not count time asleep.
double uptime();

struct Heartbeat {
    double at = 0;
    double late = 0;
};
struct CPUReading {
    double at = 0;
    double cpu = 0;
};

// One stall window.
struct Evidence {
    double maxLate = 0; // the latest heartbeat since the window began
    std::optional<double> mainCPU; // main-thread CPU seconds in `window`
    double window = 0;
    std::optional<double> loadAverage; // one minute
    int cores = 0;
};

Evidence evidence(double since, double until);
// The same from given readings.
Evidence evidence(double since, double until, const std::deque<Heartbeat>& heartbeats,
                  const std::deque<CPUReading>& cpuReadings, std::optional<double> cpuNow,
                  std::optional<double> loadAverage, int cores);
// "load: normal (heartbeat late 0.02s, loadavg 1.3/8)"; "likely starved" when
// the heartbeat was more than a second late or the load passes 1.25 per core.
QString loadLabel(const Evidence& evidence);
// "main CPU 97% of window (5.12s/5.25s)", or "main CPU n/a".
QString cpuLabel(const Evidence& evidence);
// User plus system time of the main thread; none before start().
std::optional<double> mainThreadCPUSeconds();

// The one-line timing summary of a sample (uptime seconds).
QString timingLine(double request, double start, double end, std::optional<double> recovery,
                   std::optional<qint64> nominal, std::optional<qint64> received, std::optional<qint64> idle);
// "recovered after 8.1s  (t=1234.56)".
QString recoveryLine(double stall, double answeredAt);

// Appends a record and an empty line to "hangs.log"; whole and in order
// whichever thread appends.
void append(const QString& record);

struct SampleResult {
    QString file; // the name
    QString path;
    QString text;
};
// Samples the whole process for 3 seconds into "hang-<time>.txt" in the log
// folder; blocks the calling thread meanwhile. None when no stack could be read.
std::optional<SampleResult> sampleSelf(const QDateTime& at);

} // namespace HangWatchdog
} // namespace mirovanti
