/*
 * Feeds made-up /proc texts to the functions that read them, and whole readings to the sampler
 * that turns them into a JSON snapshot. A malformed line is expected to be left out without
 * spoiling the lines around it. Rates need two readings, and the sampler keeps state from one call
 * to the next, so the order of the sample() calls matters. Time comes in as a value, in the
 * reading or as an argument, so nothing here has to wait.
 */
#include "core/System/LinuxSystemMetrics.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>

using namespace mirovanti;
namespace Metrics = mirovanti::LinuxSystemMetrics;

TEST(LinuxSystemMetrics, DeltaAllowsForCountersThatWrapped)
{
    struct Case {
        uint64_t current;
        uint64_t previous;
        // No value means the counter went back in a way no wrap explains. That differs from 0,
        // which means it stood still.
        std::optional<uint64_t> expected;
    };
    const uint64_t max = std::numeric_limits<uint64_t>::max();
    // A wrapped difference is counted through zero: from 2^32 - 6 it takes 6 steps to reach zero
    // and 5 more to reach 5, which makes 11. From the 64-bit maximum it takes 1 step and then 3,
    // which makes 4. The counter has to be close to the limit before and close to zero after, so
    // 1000000 after 2^32 - 1 gives no value.
    const Case cases[] = {
        { 7, 5, 2 },
        { 5, 5, 0 },
        { 5, (uint64_t(1) << 32) - 6, 11 },   // wrapped at 2^32
        { 5, 4293000000ULL, std::nullopt },   // went back, not near the wrap
        { 1000000, (uint64_t(1) << 32) - 1, std::nullopt },
        { 3, max, 4 },                        // wrapped at 2^64
        { 4294967295ULL, max, std::nullopt }, // too far past the wrap to be one
        { 4, 5, std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Metrics::delta(c.current, c.previous), c.expected) << c.current << " after " << c.previous;
}

TEST(LinuxSystemMetrics, CpuLinesAreReadWithAtMostEightCounters)
{
    // A line counts if its name is cpu, alone or with a number, and at least four plain unsigned
    // counters follow. Here cpu1 fails on the x, cpu2 on its three counters, cpu3 on the plus
    // sign, and cpufoo and intr on their names.
    const auto cpus = Metrics::cpus(QStringLiteral("cpu  1 2 3 4\n"
                                                   "cpu0 1 2 3 4 5 6 7 8 9 10\n"
                                                   "cpu1 1 x 3 4 5\n"
                                                   "cpufoo 1 2 3 4 5\n"
                                                   "cpu2 1 2 3\n"
                                                   "intr 1 2 3 4 5 6\n"
                                                   "cpu3 +1 2 3 4\n"));
    ASSERT_EQ(cpus.size(), 2u);
    EXPECT_EQ(cpus.at(QStringLiteral("cpu")).counters, (std::vector<uint64_t> { 1, 2, 3, 4 }));
    // The ninth and tenth fields are guest times, which Linux already includes in user and nice
    // time, so adding them would count them twice.
    EXPECT_EQ(cpus.at(QStringLiteral("cpu0")).counters, (std::vector<uint64_t> { 1, 2, 3, 4, 5, 6, 7, 8 }));
}

TEST(LinuxSystemMetrics, CpuUsageIsTheBusyShareBetweenTwoReadings)
{
    const Metrics::CPU before { { 100, 0, 100, 700, 100, 0, 0, 0 } };
    const Metrics::CPU after { { 150, 0, 150, 750, 150, 0, 0, 0 } };
    // The totals go from 1000 to 1200, so 200 ticks passed. Idle and iowait each grew by 50, which
    // leaves 100 busy ticks of 200, or 0.5.
    EXPECT_DOUBLE_EQ(*Metrics::cpuUsage(after, before), 0.5); // idle and iowait are idle
    EXPECT_EQ(Metrics::cpuUsage(after, std::nullopt), std::nullopt);
    EXPECT_EQ(Metrics::cpuUsage(after, after), std::nullopt); // no ticks passed
    EXPECT_EQ(Metrics::cpuUsage(before, after), std::nullopt); // went back
    EXPECT_EQ(Metrics::cpuUsage(after, Metrics::CPU { { 1, 2, 3, 4 } }), std::nullopt);
    // Without counters there is no total to divide by, so the answer is no value and not 0.
    EXPECT_EQ(Metrics::cpuUsage(Metrics::CPU {}, Metrics::CPU {}), std::nullopt);
}

TEST(LinuxSystemMetrics, MemoryIsInBytes)
{
    const auto memory = Metrics::memory(QStringLiteral("MemTotal: 16 kB\n"
                                                       "HugePages_Total: 3\n"
                                                       "Huge: 18014398509481984 kB\n"
                                                       "Bad: x kB\n"
                                                       "Alone\n"));
    // A value in kB is multiplied by 1024, so 16 becomes 16384. One without a unit is a plain
    // count and stays as it is.
    EXPECT_EQ(memory.at(QStringLiteral("MemTotal")), 16384u);
    EXPECT_EQ(memory.at(QStringLiteral("HugePages_Total")), 3u);
    // 2^54 times 2^10 is 2^64, one more than 64 bits can hold, so the line is dropped instead of
    // wrapping to 0. The line with x and the one without a value are dropped too.
    EXPECT_EQ(memory.size(), 2u); // 2^54 kB would not fit in bytes
}

TEST(LinuxSystemMetrics, NetworkLeavesOutLoopbackAndShortLines)
{
    const auto network = Metrics::network(QStringLiteral(
        "Inter-|   Receive                                                |  Transmit\n"
        " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo colls carrier compressed\n"
        "    lo: 500 5 0 0 0 0 0 0 500 5 0 0 0 0 0 0\n"
        "  eth0: 1000 10 0 0 0 0 0 0 2000 20 0 0 0 0 0 0\n"
        " wlan0: 1 2 3\n"
        "  bad0: x 10 0 0 0 0 0 0 2000 20 0 0 0 0 0 0\n"));
    ASSERT_EQ(network.size(), 1u);
    // Received bytes are the first number after the colon and sent bytes the ninth. A line too
    // short to reach the ninth, such as wlan0, or with a bad number, such as bad0, is left out
    // whole.
    EXPECT_EQ(network.at(QStringLiteral("eth0")), (Metrics::Network { 1000, 2000 }));
}

TEST(LinuxSystemMetrics, NetworkRatesCountInterfacesBothReadingsHold)
{
    const std::map<QString, Metrics::Network> before { { QStringLiteral("eth0"), { 1000, 2000 } } };
    const std::map<QString, Metrics::Network> after { { QStringLiteral("eth0"), { 3000, 2500 } },
                                                      { QStringLiteral("eth1"), { 9000, 9000 } } };
    // For eth0 this is (3000 - 1000) / 2 = 1000 down and (2500 - 2000) / 2 = 250 up. Counting eth1
    // from zero would make a new interface look like a burst of 5500 down.
    EXPECT_EQ(Metrics::networkRates(after, before, 2), std::pair(1000.0, 250.0));
    EXPECT_EQ(Metrics::networkRates(after, before, 0), std::pair(0.0, 0.0));
    // A clock that stood still or went back gives zeros, not a division by zero or a negative
    // rate.
    EXPECT_EQ(Metrics::networkRates(after, before, -1), std::pair(0.0, 0.0));
    EXPECT_EQ(Metrics::networkRates(before, after, 2), std::pair(0.0, 0.0)); // went back
}

TEST(LinuxSystemMetrics, FirstNumberAndModel)
{
    EXPECT_DOUBLE_EQ(Metrics::firstNumber(QStringLiteral("0.52 0.58 0.59 1/467 12345\n")), 0.52);
    EXPECT_EQ(Metrics::firstNumber(QString()), 0);
    EXPECT_EQ(Metrics::firstNumber(QStringLiteral("-1 2")), 0);
    // Infinity would parse as a number, but JSON cannot express it, so it counts as 0 like other
    // unusable text.
    EXPECT_EQ(Metrics::firstNumber(QStringLiteral("inf")), 0);
    EXPECT_EQ(Metrics::firstNumber(QStringLiteral("x 2")), 0);

    EXPECT_EQ(Metrics::model(QString()), QStringLiteral("Linux server"));
    EXPECT_EQ(Metrics::model(QStringLiteral("processor\t: 0\nmodel name\t: AMD EPYC 7B13\n")),
              QStringLiteral("AMD EPYC 7B13"));
    EXPECT_EQ(Metrics::model(QStringLiteral("model name\t:   \n")), QString());
    // A model name with nothing after the colon is passed over in favour of the Hardware line. One
    // with only spaces, as above, gives empty text and not the fallback name.
    EXPECT_EQ(Metrics::model(QStringLiteral("model name:\nHardware : BCM2835\n")), QStringLiteral("BCM2835"));
}

TEST(LinuxSystemMetrics, ProcessFieldsAreTakenAfterTheLastParenthesis)
{
    // The process name stands in parentheses and may itself hold spaces and parentheses. Counting
    // fields from the first closing one would take x for the state and shift the rest.
    const QString line = QStringLiteral(
        "4242 (a) x (b) S 1 4242 4242 0 -1 4194560 900 0 0 0 "
        "250 50 0 0 20 0 12 0 777 104857600 -3 18446744073709551615");
    // These are the user ticks, the system ticks, the start time and the resident pages. The page
    // count of -3 becomes 0, and the line still counts.
    EXPECT_EQ(Metrics::process(line), (Metrics::ProcessStat { 250, 50, 777, 0 }));
    EXPECT_EQ(Metrics::process(QStringLiteral("4242 (a) S 1 2 3")), std::nullopt);
    EXPECT_EQ(Metrics::process(QStringLiteral("no parenthesis")), std::nullopt);
    QString withRss = line;
    withRss.replace(QStringLiteral(" -3 "), QStringLiteral(" 300 "));
    EXPECT_EQ(Metrics::process(withRss)->residentPages, 300u);
}

namespace {

LinuxSystemReading samplerReading(double at, uint64_t busy, uint64_t idle, uint64_t appTicks, uint64_t start = 777)
{
    LinuxSystemReading reading;
    reading.at = at;
    // The total and both cores get the same counters, so one expected usage holds for all three.
    reading.stat = QStringLiteral("cpu %1 0 0 %2 0 0 0 0\ncpu1 %1 0 0 %2\ncpu0 %1 0 0 %2\n").arg(busy).arg(idle);
    reading.meminfo = QStringLiteral("MemTotal: 1000 kB\nMemFree: 100 kB\nMemAvailable: 250 kB\nSwapTotal: 10 kB\n");
    // The counter grows by 100 bytes for each second of the reading's time, so readings at later
    // whole seconds give a rate of 100 whatever the gap.
    reading.netdev = QStringLiteral("eth0: %1 0 0 0 0 0 0 0 %1 0 0 0 0 0 0 0\n").arg(uint64_t(at) * 100);
    reading.loadavg = QStringLiteral("1.5 1 1 1/1 1");
    reading.uptime = QStringLiteral("%1 0").arg(at);
    // The ticks go in as user time with system time 0, followed by the start time and a resident
    // size of 10 pages.
    reading.selfStat = QStringLiteral("1 (m) S 1 1 1 0 -1 0 0 0 0 0 %1 0 0 0 20 0 1 0 %2 0 10").arg(appTicks).arg(start);
    reading.diskTotal = 100;
    reading.diskAvailable = 40;
    return reading;
}

} // namespace

TEST(LinuxSystemSampler, AnEmptyReadingGivesZeros)
{
    LinuxSystemSampler sampler;
    const nlohmann::json result = sampler.sample(LinuxSystemReading {});
    EXPECT_EQ(result.at("platform"), "linux");
    EXPECT_EQ(result.at("name"), "Linux server");
    // Even a first sample, which has nothing to compare with, adds a value to the history.
    EXPECT_EQ(result.at("history"), nlohmann::json::parse("[0.0]"));
    const nlohmann::json& snapshot = result.at("snapshot");
    // The fourteen zeros and the six keys checked after them make up the twenty, so a new key has
    // to be added here as well.
    EXPECT_EQ(snapshot.size(), 20u);
    for (const char* key : { "cpuUsage", "memoryUsed", "memoryTotal", "memoryPressure", "swapUsed", "swapTotal",
                             "diskUsed", "diskTotal", "loadAverage", "networkDown", "networkUp", "uptime", "appCPU",
                             "appMemory" })
        EXPECT_EQ(snapshot.at(key), 0) << key;
    EXPECT_EQ(snapshot.at("cpuPerCore"), nlohmann::json::array());
    EXPECT_TRUE(snapshot.at("temperature").is_null());
    EXPECT_TRUE(snapshot.at("batteryLevel").is_null());
    EXPECT_TRUE(snapshot.at("batteryMinutesRemaining").is_null());
    EXPECT_EQ(snapshot.at("thermalState"), "unknown");
    EXPECT_EQ(snapshot.at("batteryCharging"), false);
}

TEST(LinuxSystemSampler, ComparesEachReadingWithTheOneBefore)
{
    LinuxSystemSampler sampler;
    // Only sets the baseline; its result has no rates worth checking.
    sampler.sample(samplerReading(10, 100, 100, 0));
    const nlohmann::json result = sampler.sample(samplerReading(12, 150, 150, 100));
    const nlohmann::json& snapshot = result.at("snapshot");
    EXPECT_DOUBLE_EQ(snapshot.at("cpuUsage").get<double>(), 0.5);
    EXPECT_EQ(snapshot.at("cpuPerCore"), nlohmann::json::parse("[0.5, 0.5]"));
    EXPECT_EQ(snapshot.at("memoryTotal"), 1024000u);
    // (1000 - 250) kB times 1024 is 768000. MemFree is also given but not used while MemAvailable
    // is there.
    EXPECT_EQ(snapshot.at("memoryUsed"), 768000u); // total less available
    EXPECT_DOUBLE_EQ(snapshot.at("memoryPressure").get<double>(), 0.75);
    EXPECT_EQ(snapshot.at("swapUsed"), 10240u); // no SwapFree: all of it
    EXPECT_EQ(snapshot.at("diskUsed"), 60u);
    // The counter went from 1000 to 1200 bytes in 2 seconds.
    EXPECT_DOUBLE_EQ(snapshot.at("networkDown").get<double>(), 100);
    EXPECT_DOUBLE_EQ(snapshot.at("loadAverage").get<double>(), 1.5);
    EXPECT_DOUBLE_EQ(snapshot.at("uptime").get<double>(), 12);
    // 100 ticks at 100 a second over 2 s and 2 cores.
    EXPECT_DOUBLE_EQ(snapshot.at("appCPU").get<double>(), 0.25);
    // 10 resident pages of 4096 bytes each.
    EXPECT_EQ(snapshot.at("appMemory"), 40960u);

    // The reporting process started again: its ticks are another process's.
    const nlohmann::json restarted = sampler.sample(samplerReading(14, 200, 200, 300, 999));
    // The ticks rose from 100 to 300, which would pass for a usage of 0.5. Only the start time,
    // 999 after 777, shows that the two counts do not belong together.
    EXPECT_EQ(restarted.at("snapshot").at("appCPU"), 0);
    // Time that did not move gives no rates.
    const nlohmann::json same = sampler.sample(samplerReading(14, 250, 250, 400, 999));
    EXPECT_EQ(same.at("snapshot").at("networkDown"), 0);
    // The start time matches again and the ticks rose by 100, but over 0 seconds there is no rate
    // to give.
    EXPECT_EQ(same.at("snapshot").at("appCPU"), 0);
}

TEST(LinuxSystemSampler, AvailableMemoryAboveTheTotalMeansNoneUsed)
{
    LinuxSystemReading reading;
    reading.meminfo = QStringLiteral("MemTotal: 10 kB\nMemAvailable: 20 kB\n");
    // The used amount stops at 0, since 10 less 20 would fall below what an unsigned count can
    // hold.
    EXPECT_EQ(LinuxSystemSampler().sample(reading).at("snapshot").at("memoryUsed"), 0);
    reading.meminfo = QStringLiteral("MemTotal: 10 kB\nMemFree: 4 kB\n");
    // Without MemAvailable the free memory takes its place: (10 - 4) kB times 1024 is 6144.
    EXPECT_EQ(LinuxSystemSampler().sample(reading).at("snapshot").at("memoryUsed"), 6144);
}

TEST(LinuxSystemSampler, KeepsThirtyHistoryValues)
{
    LinuxSystemSampler sampler;
    for (int i = 0; i < 45; ++i)
        sampler.sample(samplerReading(i, 10 * i, 10 * i, 0));
    // The history stops growing at this length, so a sampler that runs for long does not take ever
    // more memory.
    EXPECT_EQ(sampler.history().size(), LinuxSystemSampler::historyLength);
}

TEST(LinuxSystemLease, HoldsTwentySecondsAfterTheLastRenewal)
{
    LinuxSystemLease lease;
    // Time 1 is within twenty seconds of zero, so this would fail if a lease never renewed counted
    // as renewed at time 0.
    EXPECT_FALSE(lease.isActive(1));
    lease.renew(100);
    // A renewal replaces the one before and does not add to it: the end moves to 110 + 20 = 130,
    // not to 140.
    lease.renew(110);
    EXPECT_TRUE(lease.isActive(129.9));
    // The end itself is excluded, so at exactly 130 the lease is over.
    EXPECT_FALSE(lease.isActive(130));
}
