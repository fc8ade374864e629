// What the budget is computed from, read from the kernel's files.
#include "core/Agent/AgentCompilerSweep.h"
#include "core/Agent/MachineState.h"
#include "tests/core/BuildQueue/BuildQueueTestSupport.h"
#include "core/System/ChildProcess.h"

#include <sched.h>
#include <unistd.h>

using namespace mirovanti;

namespace {

using Memory = MacLoadPolicy::Memory;
using Thermal = MacLoadPolicy::Thermal;

TEST(MachineState, MemoryPressureFromStallFiguresOrAvailableMemory)
{
    // The fourth row shows that the ten-second average decides: 9.99 stays normal although the
    // longer averages stand at 80. It also has no "full" line, which must not make the text
    // unreadable. Text without figures gives no level, so that a caller can turn to another
    // source.
    const std::pair<const char*, std::optional<Memory>> pressure[] = {
        {"some avg10=0.00 avg60=0.00 avg300=0.00 total=0\nfull avg10=0.00 avg60=0.00 avg300=0.00 total=0\n", Memory::normal},
        {"some avg10=12.50 avg60=3.00 avg300=1.00 total=99\nfull avg10=2.00 avg60=0.00 avg300=0.00 total=0\n", Memory::warning},
        {"some avg10=40.00 avg60=3.00 avg300=1.00 total=99\nfull avg10=10.00 avg60=0.00 avg300=0.00 total=0\n", Memory::critical},
        {"some avg10=9.99 avg60=80.00 avg300=80.00 total=9\n", Memory::normal},
        {"", std::nullopt},
        {"garbage\n", std::nullopt},
    };
    for (const auto& [text, level] : pressure)
        EXPECT_EQ(MachineState::memoryFromPressure(text), level) << text;

    // The level follows the available share of the total: 50 % is normal, about 9.4 % a warning
    // and about 4.4 % critical. The first row's tiny MemFree must not count, and without
    // MemAvailable there is no answer.
    const std::pair<const char*, std::optional<Memory>> meminfo[] = {
        {"MemTotal:       16000000 kB\nMemFree:  100 kB\nMemAvailable:    8000000 kB\n", Memory::normal},
        {"MemTotal:       16000000 kB\nMemAvailable:    1500000 kB\n", Memory::warning},
        {"MemTotal:       16000000 kB\nMemAvailable:     700000 kB\n", Memory::critical},
        {"MemTotal:       16000000 kB\n", std::nullopt},
    };
    for (const auto& [text, level] : meminfo)
        EXPECT_EQ(MachineState::memoryFromMeminfo(text), level) << text;
}

TEST(MachineState, MemoryFractionIsTheShareNotAvailable)
{
    // The first row is (16000000 - 4000000) / 16000000 = 0.75. A total of 0 would mean dividing by
    // zero, so it counts as unknown, as does either figure missing.
    const std::pair<const char*, std::optional<double>> meminfo[] = {
        {"MemTotal:       16000000 kB\nMemFree:  100 kB\nMemAvailable:    4000000 kB\n", 0.75},
        {"MemTotal: 1000 kB\nMemAvailable: 1000 kB\n", 0.0},
        {"MemTotal: 0 kB\nMemAvailable: 0 kB\n", std::nullopt},
        {"MemTotal: 1000 kB\n", std::nullopt},
        {"MemAvailable: 1000 kB\n", std::nullopt},
    };
    for (const auto& [text, fraction] : meminfo)
        EXPECT_EQ(MachineState::memoryFractionFromMeminfo(text), fraction) << text;

    const QString root = test::home() + QStringLiteral("/fraction-root");
    QDir(root).removeRecursively();
    QDir().mkpath(root);
    // With no meminfo under the root, the live reading falls back to 0, where the parser above
    // answers nothing.
    EXPECT_EQ(MachineState::memoryFraction(root), 0.0);
    test::writeTextFile(root + QStringLiteral("/proc/meminfo"), "MemTotal: 1000 kB\nMemAvailable: 110 kB\n");
    // 1 - 110 / 1000 is 0.89, which has no exact binary form, hence the comparison with a
    // tolerance.
    EXPECT_DOUBLE_EQ(MachineState::memoryFraction(root), 0.89);
    // Without a root this reads the real machine, so just the open range from 0 to 1 can be
    // expected.
    const double live = MachineState::memoryFraction();
    EXPECT_GT(live, 0.0);
    EXPECT_LT(live, 1.0);
}

TEST(MachineState, ThermalStateFromTripPoints)
{
    using Zone = MachineState::ThermalZone;
    // Temperatures are in thousandths of a degree, as the kernel gives them: 45000 is 45 °C.
    const Zone cool {45000, {{QStringLiteral("passive"), 90000}, {QStringLiteral("critical"), 105000}}};
    const Zone throttled {91000, {{QStringLiteral("passive"), 90000}, {QStringLiteral("critical"), 105000}}};
    const Zone hot {99000, {{QStringLiteral("hot"), 98000}}};
    // A trip point of 0 counts as not set. Compared plainly, 50000 would lie above it and a cool
    // machine would be reported as critical.
    const Zone switchedOff {50000, {{QStringLiteral("critical"), 0}}};
    EXPECT_EQ(MachineState::thermalFromZones({}), Thermal::nominal);
    EXPECT_EQ(MachineState::thermalFromZones({cool, switchedOff}), Thermal::nominal);
    EXPECT_EQ(MachineState::thermalFromZones({cool, throttled}), Thermal::serious);
    // The worst zone decides: one past its passive point is serious, one past its hot point
    // critical.
    EXPECT_EQ(MachineState::thermalFromZones({throttled, hot}), Thermal::critical);
}

TEST(MachineState, AMachineThatSaysNothingIsCoolUnpressedAndOnFullPower)
{
    const QString root = test::home() + QStringLiteral("/empty-root");
    QDir().mkpath(root);
    EXPECT_EQ(MachineState::memory(root), Memory::normal);
    EXPECT_EQ(MachineState::thermal(root), Thermal::nominal);
    EXPECT_FALSE(MachineState::lowPower(root));

    const QString busy = test::home() + QStringLiteral("/busy-root");
    // The folder outlives a run, and a stall file left in it would change the first memory check
    // below.
    QDir(busy).removeRecursively();
    // 90 of 1000 kB is 9 % available, which is a warning.
    test::writeTextFile(busy + QStringLiteral("/proc/meminfo"), "MemTotal: 1000 kB\nMemAvailable: 90 kB\n");
    test::writeTextFile(busy + QStringLiteral("/sys/class/thermal/thermal_zone0/temp"), "95000\n");
    test::writeTextFile(busy + QStringLiteral("/sys/class/thermal/thermal_zone0/trip_point_0_type"), "passive\n");
    test::writeTextFile(busy + QStringLiteral("/sys/class/thermal/thermal_zone0/trip_point_0_temp"), "90000\n");
    test::writeTextFile(busy + QStringLiteral("/sys/firmware/acpi/platform_profile"), "low-power\n");
    EXPECT_EQ(MachineState::memory(busy), Memory::warning);
    EXPECT_EQ(MachineState::thermal(busy), Thermal::serious);
    EXPECT_TRUE(MachineState::lowPower(busy));
    // The stall figures win over the available memory when the kernel keeps them.
    test::writeTextFile(busy + QStringLiteral("/proc/pressure/memory"), "some avg10=0.00 avg60=0 avg300=0 total=0\n");
    // The same 9 % is still in meminfo, so the change to normal can only come from the stall
    // figures.
    EXPECT_EQ(MachineState::memory(busy), Memory::normal);

    EXPECT_GE(MacLoadPolicy::loadAverage(), 0.0);
}

TEST(AgentCompilerSweep, OnlyAgentCompilersUnderTheAppAreSelected)
{
    using Entry = AgentCompilerSweep::Entry;
    const qint32 app = 100;
    // Each entry holds pid, parent, nice value and name. Rows 302 and 303 mark the border for the
    // nice value: 10 is taken, 9 is not. Were the repeated 300 at the end to replace the first
    // one, 301 would hang under pid 1 and drop out of the selection.
    std::vector<Entry> entries = {
        {100, 1, 0, QStringLiteral("mirovanti")},
        {200, 100, 10, QStringLiteral("claude")},
        {300, 200, 15, QStringLiteral("make")},
        {301, 300, 15, QStringLiteral("cc1plus")},     // selected: agent → make → compiler
        {302, 100, 10, QStringLiteral("clang")},       // selected: the app's own child
        {303, 300, 9, QStringLiteral("cc1")},          // the person's priority
        {304, 300, 15, QStringLiteral("clang-15")},    // not an exact name
        {305, 1, 15, QStringLiteral("rustc")},         // an orphan
        {306, 999, 15, QStringLiteral("ld")},          // an unknown parent
        {300, 1, 15, QStringLiteral("make")},          // a repeated pid: its first entry counts
    };
    // A chain of 70 generations under the app.
    qint32 parent = 200;
    // Pids 1000 to 1069 hang one below the other under 200, so 2000 reaches the app only after 72
    // steps up. The expected result leaves it out.
    for (qint32 pid = 1000; pid < 1070; ++pid) {
        entries.push_back({pid, parent, 15, QStringLiteral("sh")});
        parent = pid;
    }
    entries.push_back({2000, parent, 15, QStringLiteral("javac")});
    EXPECT_EQ(AgentCompilerSweep::selection(entries, app), (std::vector<qint32> {301, 302}));
}

TEST(AgentCompilerSweep, TheSnapshotSeesThisProcessAndTheSweepLowersAChild)
{
    const auto snapshot = AgentCompilerSweep::snapshot();
    const auto self = std::ranges::find(snapshot, qint32(::getpid()), &AgentCompilerSweep::Entry::pid);
    // Stops the test here, since the next line reads through the iterator.
    ASSERT_NE(self, snapshot.end());
    EXPECT_EQ(self->parent, qint32(::getppid()));

    ChildProcess::Options options;
    options.executable = QStringLiteral("/bin/sleep");
    // Long enough for the child to be alive still when its scheduling policy is read.
    options.arguments = {QStringLiteral("30")};
    options.environment = ChildProcess::currentEnvironment();
    const auto child = ChildProcess::start(options);
    AgentCompilerSweep::lowerToBackground(child->pid());
    // Asks the kernel for the policy instead of trusting the call; for a process that is gone it
    // would answer -1.
    EXPECT_EQ(::sched_getscheduler(child->pid()), SCHED_IDLE);
    // Ends the child now instead of leaving it to sleep out its 30 seconds.
    child->sendSignal(SIGKILL);
    child->waitForFinished(10000);
}

} // namespace
