/*
 * Drives SystemMonitor against a made-up machine: a temporary folder takes the place of / for the
 * proc and sys files, and lambdas supply the clock, the temperature and the disk. A test rewrites
 * files or moves the clock, runs a pass through setAppVisible(true) or sample(), then compares the
 * snapshot and history with figures worked out by hand. Temperature and disk are read on other
 * threads, so tests wait in slowReadsSettle before they check those figures or let their locals
 * go. Only the last test reads the real machine.
 */
#include "core/System/SystemMonitor.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <future>
#include <mutex>

using namespace mirovanti;

namespace {

// A folder laid out like / with the files the monitor reads, and a clock the
// test moves.
struct MonitorMachine {
    QTemporaryDir root;
    // Uptime in seconds. The monitor gets it through a lambda, so a change here shows the next
    // time it asks for the time.
    double now = 1000;

    MonitorMachine()
    {
        // The snapshot is in bytes: a total of 1000 kB reads as 1024000, used memory as (1000 -
        // 250) * 1024 = 768000 and used swap as (100 - 40) * 1024 = 61440.
        write("proc/meminfo", "MemTotal: 1000 kB\nMemAvailable: 250 kB\nSwapTotal: 100 kB\nSwapFree: 40 kB\n");
        write("proc/loadavg", "0.75 0.5 0.25 1/100 4242\n");
        setTicks(100, 100);
        setNetwork(0);
        setAppTicks(0);
    }

    // Replaces the whole file, making its folders first, so a shorter text leaves no tail of the
    // longer one before it. It has to return void because ASSERT_TRUE leaves by a plain return.
    void write(const QString& relative, const QByteArray& text) const
    {
        const QString path = root.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    // Both counts are running totals, as in the kernel's file; a load figure comes from the
    // difference between two calls. Busy goes in the user field and idle in the fourth, with the
    // rest zero.
    void setTicks(uint64_t busy, uint64_t idle) const
    {
        write("proc/stat", QStringLiteral("cpu %1 0 0 %2 0 0 0 0\nintr 5\n").arg(busy).arg(idle).toUtf8());
    }

    // Each interface gets the same counters, so counting any besides eth0 would multiply the
    // expected rate. Received bytes are the first field and sent bytes, half as many, the ninth.
    void setNetwork(uint64_t bytes) const
    {
        QByteArray text = "Inter-| Receive\n face |bytes\n";
        for (const char* name : { "lo", "docker0", "veth1", "eth0" })
            text += QStringLiteral("%1: %2 0 0 0 0 0 0 0 %3 0 0 0 0 0 0 0\n")
                        .arg(QLatin1String(name))
                        .arg(bytes)
                        .arg(bytes / 2)
                        .toUtf8();
        write("proc/net/dev", text);
    }

    // The ticks are field 14, user time. The closing 25 is field 24, resident memory in pages,
    // which appMemory is checked against.
    void setAppTicks(uint64_t ticks) const
    {
        write("proc/self/stat",
              QStringLiteral("1 (core_System) S 1 1 1 0 -1 0 0 0 0 0 %1 0 0 0 20 0 1 0 5 0 25\n").arg(ticks).toUtf8());
    }

    // The clock lambda holds this machine's address, so the machine must outlive the monitor and
    // stay where it is. Tests declare it before the monitor, which is therefore destroyed first.
    SystemMonitor::Sources sources()
    {
        SystemMonitor::Sources sources;
        sources.root = root.path();
        sources.uptime = [this] { return now; };
        sources.temperature = [] { return std::optional<double>(50); };
        sources.disk = [] { return std::pair<uint64_t, uint64_t>(60, 100); };
        sources.cores = 2;
        return sources;
    }
};

bool slowReadsSettle(const SystemMonitor& monitor)
{
    return test::waitUntil([&] { return !monitor.slowReadInFlight(); });
}

} // namespace

TEST(SystemMonitor, SamplesOnlyWhileVisibleOrLeased)
{
    MonitorMachine machine;
    SystemMonitor monitor(machine.sources());
    EXPECT_FALSE(monitor.isSampling());
    EXPECT_EQ(monitor.snapshot().memoryTotal, 1024000u); // known before the first pass
    EXPECT_EQ(monitor.snapshot().memoryUsed, 0u);

    monitor.setAppVisible(true);
    EXPECT_TRUE(monitor.isSampling());
    monitor.setAppVisible(false);
    EXPECT_FALSE(monitor.isSampling());

    // A lease keeps sampling while hidden until 20 s after the last request.
    monitor.renewPhoneLease();
    EXPECT_TRUE(monitor.isSampling());
    // The renewal at 1015 moves the end of the lease to 1035. At 1034.5 sampling goes on, and at
    // exactly 1035 it stops, so the twentieth second is already outside. Moving the clock triggers
    // nothing by itself, hence the calls to updateSampling.
    machine.now += 15;
    monitor.renewPhoneLease();
    machine.now += 19.5;
    monitor.updateSampling();
    EXPECT_TRUE(monitor.isSampling());
    machine.now += 0.5;
    monitor.updateSampling();
    EXPECT_FALSE(monitor.isSampling());
    ASSERT_TRUE(slowReadsSettle(monitor));
}

TEST(SystemMonitor, TheFirstPassKeepsTheFiguresThatNeedTwoReadings)
{
    MonitorMachine machine;
    SystemMonitor monitor(machine.sources());
    monitor.setAppVisible(true);
    // There is no earlier reading to compare with, so the usage stays at its starting 0, yet the
    // pass still adds that value to the history.
    EXPECT_EQ(monitor.snapshot().cpuUsage, 0);
    EXPECT_EQ(monitor.history().size(), 1u);
    EXPECT_EQ(monitor.snapshot().memoryUsed, 768000u);
    EXPECT_EQ(monitor.snapshot().swapUsed, 61440u);
    EXPECT_EQ(monitor.snapshot().loadAverage, 0.75);
    EXPECT_EQ(monitor.snapshot().uptime, 1000);
    EXPECT_EQ(monitor.snapshot().appMemory, 25u * uint64_t(sysconf(_SC_PAGESIZE)));

    // Busy grows by 75 and idle by 25, so usage is 75 / 100. Over 2 s, eth0's 4000 received bytes
    // make 2000 a second and its 2000 sent bytes make 1000.
    machine.now += 2;
    machine.setTicks(175, 125);
    machine.setNetwork(4000);
    machine.setAppTicks(uint64_t(sysconf(_SC_CLK_TCK)));
    monitor.sample();
    EXPECT_DOUBLE_EQ(monitor.snapshot().cpuUsage, 0.75);
    EXPECT_DOUBLE_EQ(monitor.snapshot().networkDown, 2000); // eth0 alone
    EXPECT_DOUBLE_EQ(monitor.snapshot().networkUp, 1000);
    EXPECT_DOUBLE_EQ(monitor.snapshot().appCPU, 0.25); // 1 s of 2 s on 2 cores
    EXPECT_EQ(monitor.history(), (std::vector<double> { 0, 0.75 }));

    // No ticks passed: the last figure stays.
    machine.now += 2;
    monitor.sample();
    EXPECT_DOUBLE_EQ(monitor.snapshot().cpuUsage, 0.75);

    // Sampling that starts again begins with an empty history and cannot
    // compare with the readings from before the stop.
    monitor.setAppVisible(false);
    // Compared with the old 175 and 125, these ticks would give 825 / 1700, about 0.49. Seeing
    // 0.75 again proves that the old reading was dropped while the last figure was kept.
    machine.setTicks(1000, 1000);
    monitor.setAppVisible(true);
    EXPECT_DOUBLE_EQ(monitor.snapshot().cpuUsage, 0.75);
    EXPECT_EQ(monitor.history(), (std::vector<double> { 0.75 }));
    ASSERT_TRUE(slowReadsSettle(monitor));
}

TEST(SystemMonitor, KeepsFortyHistoryValues)
{
    MonitorMachine machine;
    SystemMonitor monitor(machine.sources());
    monitor.setAppVisible(true);
    // Becoming visible ran the first pass, so these 44 make 45, more than the history holds. The
    // size is checked after each pass to show that it never goes over, even briefly.
    for (int pass = 1; pass < 45; ++pass) {
        machine.setTicks(100 + pass * 10, 100 + pass * 30);
        monitor.sample();
        EXPECT_LE(monitor.history().size(), SystemMonitor::historyLength);
    }
    EXPECT_EQ(monitor.history().size(), SystemMonitor::historyLength);
    ASSERT_TRUE(slowReadsSettle(monitor));
}

TEST(SystemMonitor, SlowReadingsComeEveryFifthAndFifteenthPassOffTheGuiThread)
{
    MonitorMachine machine;
    // The lambdas below run on other threads and write these locals by reference, so the mutex
    // guards them. They are declared before the monitor in order to outlive it.
    std::mutex mutex;
    std::vector<QThread*> threads;
    int temperatureReads = 0;
    int diskReads = 0;
    SystemMonitor::Sources sources = machine.sources();
    sources.temperature = [&] {
        std::lock_guard lock(mutex);
        threads.push_back(QThread::currentThread());
        return std::optional<double>(40 + ++temperatureReads);
    };
    sources.disk = [&] {
        std::lock_guard lock(mutex);
        threads.push_back(QThread::currentThread());
        ++diskReads;
        return std::pair<uint64_t, uint64_t>(diskReads, 100);
    };
    SystemMonitor monitor(sources);
    monitor.setAppVisible(true);
    std::vector<std::pair<int, int>> seen; // (temperature reads, disk reads) after each pass
    for (int pass = 0; pass < 16; ++pass) {
        // Pass 0 has already run inside setAppVisible.
        if (pass > 0)
            monitor.sample();
        // Without this wait the counts could be taken before the pass's own reading had finished.
        ASSERT_TRUE(slowReadsSettle(monitor));
        std::lock_guard lock(mutex);
        seen.emplace_back(temperatureReads, diskReads);
    }
    // Counting from 0, temperature is read at passes 0, 5, 10 and 15 and the disk at 0 and 15. The
    // passes just before, 4 and 14, must add nothing.
    EXPECT_EQ(seen[0], std::pair(1, 1));
    EXPECT_EQ(seen[4], std::pair(1, 1));
    EXPECT_EQ(seen[5], std::pair(2, 1));
    EXPECT_EQ(seen[10], std::pair(3, 1));
    EXPECT_EQ(seen[14], std::pair(3, 1));
    EXPECT_EQ(seen[15], std::pair(4, 2));
    for (QThread* thread : threads)
        EXPECT_NE(thread, QCoreApplication::instance()->thread());
    // The fourth temperature read gave 40 + 4, and the second disk read gave 2 used.
    EXPECT_EQ(monitor.snapshot().temperature, 44.0);
    EXPECT_EQ(monitor.snapshot().diskUsed, 2u);
    EXPECT_EQ(monitor.snapshot().diskTotal, 100u);
}

TEST(SystemMonitor, ASlowReadingThatReturnsAfterTheStopIsDropped)
{
    MonitorMachine machine;
    // Holds the temperature read open until the test lets it go, which fixes the order: start,
    // stop, then result. A shared future can be copied, so the lambda that captures it can be too.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    SystemMonitor::Sources sources = machine.sources();
    sources.temperature = [released] {
        released.wait();
        return std::optional<double>(70);
    };
    SystemMonitor monitor(sources);
    monitor.setAppVisible(true);
    EXPECT_TRUE(monitor.slowReadInFlight());
    monitor.setAppVisible(false);
    // Must come before the wait below, since the reading cannot return until then.
    release.set_value();
    ASSERT_TRUE(slowReadsSettle(monitor));
    // Neither the 70 degrees nor the disk total of 100 from sources() may reach the snapshot once
    // sampling has stopped.
    EXPECT_EQ(monitor.snapshot().temperature, std::nullopt);
    EXPECT_EQ(monitor.snapshot().diskTotal, 0u);
}

TEST(SystemMonitor, BatteryReadings)
{
    struct Case {
        const char* name;
        QByteArray status;
        QByteArray energy;
        QByteArray power;
        std::optional<int> minutes;
        bool charging;
    };
    // Energy over power gives hours: 30000000 / 10000000 = 3 h, or 180 minutes. A power of 0 gives
    // no estimate instead of a division by zero, and charging gives none even when the rate is
    // known.
    const Case cases[] = {
        { "discharging", "Discharging", "30000000", "10000000", 180, false },
        { "discharging at no known rate", "Discharging", "30000000", "0", std::nullopt, false },
        { "charging", "Charging", "30000000", "10000000", std::nullopt, true },
    };
    for (const Case& c : cases) {
        MonitorMachine machine;
        const QString battery = QStringLiteral("sys/class/power_supply/BAT0/");
        // A mains supply sits beside the battery, so the monitor has to tell them apart by their
        // type file.
        machine.write(QStringLiteral("sys/class/power_supply/AC/type"), "Mains\n");
        machine.write(battery + QStringLiteral("type"), "Battery\n");
        machine.write(battery + QStringLiteral("capacity"), "64\n");
        machine.write(battery + QStringLiteral("status"), c.status + '\n');
        machine.write(battery + QStringLiteral("energy_now"), c.energy + '\n');
        machine.write(battery + QStringLiteral("power_now"), c.power + '\n');
        SystemMonitor monitor(machine.sources());
        monitor.setAppVisible(true);
        EXPECT_EQ(monitor.snapshot().batteryLevel, 0.64) << c.name;
        EXPECT_EQ(monitor.snapshot().batteryCharging, c.charging) << c.name;
        EXPECT_EQ(monitor.snapshot().batteryMinutesRemaining, c.minutes) << c.name;
        ASSERT_TRUE(slowReadsSettle(monitor));
    }

    // With no power_supply folder at all, level and minutes are empty rather than 0, which would
    // read as a flat battery.
    MonitorMachine withoutBattery;
    SystemMonitor monitor(withoutBattery.sources());
    monitor.setAppVisible(true);
    EXPECT_EQ(monitor.snapshot().batteryLevel, std::nullopt);
    EXPECT_FALSE(monitor.snapshot().batteryCharging);
    EXPECT_EQ(monitor.snapshot().batteryMinutesRemaining, std::nullopt);
    ASSERT_TRUE(slowReadsSettle(monitor));
}

TEST(SystemMonitor, AnInterfaceWithADeviceCountsWhateverItsName)
{
    MonitorMachine machine;
    machine.write(QStringLiteral("sys/class/net/veth1/device/uevent"), "");
    machine.write(QStringLiteral("sys/class/net/docker0/device/uevent"), "");
    machine.write(QStringLiteral("sys/class/net/lo/device/uevent"), "");
    // Replaces the four usual interfaces with usb0 alone, and without the two heading lines, so
    // its line must be found by its content and not by its position.
    machine.write(QStringLiteral("proc/net/dev"), "usb0: 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n");
    machine.write(QStringLiteral("sys/class/net/usb0/device/uevent"), "");
    SystemMonitor monitor(machine.sources());
    monitor.setAppVisible(true);
    machine.now += 1;
    // 500 bytes more after 1 s make 500 a second, counted because usb0 has a device folder.
    machine.write(QStringLiteral("proc/net/dev"), "usb0: 500 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n");
    monitor.sample();
    EXPECT_DOUBLE_EQ(monitor.snapshot().networkDown, 500);
    ASSERT_TRUE(slowReadsSettle(monitor));
}

// A snapshot not yet filled has a total of 0, which the fraction must not divide by.
TEST(SystemMonitor, MemoryFractionOfNoMemoryIsZero)
{
    SystemSnapshot snapshot;
    EXPECT_EQ(snapshot.memoryFraction(), 0);
    snapshot.memoryTotal = 4;
    snapshot.memoryUsed = 1;
    EXPECT_EQ(snapshot.memoryFraction(), 0.25);
}

TEST(SystemMonitor, ReadsThisMachine)
{
    // Real figures vary, so only their bounds are checked.
    SystemMonitor monitor;
    monitor.setAppVisible(true);
    monitor.sample();
    const SystemSnapshot& snapshot = monitor.snapshot();
    EXPECT_GE(snapshot.cpuUsage, 0);
    EXPECT_LE(snapshot.cpuUsage, 1);
    EXPECT_GT(snapshot.memoryTotal, 0u);
    EXPECT_LT(snapshot.memoryUsed, snapshot.memoryTotal);
    EXPECT_GT(snapshot.uptime, 0);
    EXPECT_GT(snapshot.appMemory, 0u);
    ASSERT_TRUE(slowReadsSettle(monitor));
    // The disk total comes with the slow read, so it can be checked only after the wait.
    EXPECT_GT(monitor.snapshot().diskTotal, 0u);
    monitor.setAppVisible(false);
}
