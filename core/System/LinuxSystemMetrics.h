#pragma once

// A Linux machine's raw status texts (/proc/stat, meminfo, net/dev, loadavg,
// uptime, self/stat) turned into CPU, memory, network and process figures.
// Everything here is pure: missing or malformed input shrinks what is parsed
// and the figures fall back to 0, nothing throws.

#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace mirovanti {

// One set of a machine's readings; `at` is any monotonic time in seconds.
struct LinuxSystemReading {
    QString stat;
    QString meminfo;
    QString netdev;
    QString loadavg;
    QString uptime;
    QString selfStat;
    QString name = QStringLiteral("Linux server");
    QString model = QStringLiteral("Linux server");
    uint64_t diskTotal = 0;
    uint64_t diskAvailable = 0;
    uint64_t pageSize = 4096;
    double clockTicks = 100;
    double at = 0;
};

namespace LinuxSystemMetrics {

// Tick counters of one CPU line: user, nice, system, idle, iowait, irq,
// softirq, steal (at most 8).
struct CPU {
    std::vector<uint64_t> counters;
    bool operator==(const CPU&) const = default;
};

struct Network {
    uint64_t received = 0;
    uint64_t sent = 0;
    bool operator==(const Network&) const = default;
};

struct ProcessStat {
    uint64_t userTicks = 0;
    uint64_t systemTicks = 0;
    uint64_t startTicks = 0;
    uint64_t residentPages = 0;
    bool operator==(const ProcessStat&) const = default;
};

// "cpu" for the whole machine, "cpuN" for each core.
std::map<QString, CPU> cpus(const QString& text);
// The increase from `previous` to `current`, allowing for a counter that
// wrapped at 2^32 or 2^64; none when it went back otherwise.
std::optional<uint64_t> delta(uint64_t current, uint64_t previous);
// The busy fraction 0...1 between two readings; none without a usable pair.
std::optional<double> cpuUsage(const CPU& current, const std::optional<CPU>& previous);
// meminfo's keys (without their colon) to bytes.
std::map<QString, uint64_t> memory(const QString& text);
// net/dev's interfaces, "lo" left out.
std::map<QString, Network> network(const QString& text);
// (down, up) in bytes per second over the interfaces both readings hold.
std::pair<double, double> networkRates(
    const std::map<QString, Network>& current, const std::map<QString, Network>& previous, double elapsed);
double firstNumber(const QString& text);
// cpuinfo's model name, "Linux server" when it names none.
QString model(const QString& text);
std::optional<ProcessStat> process(const QString& line);

} // namespace LinuxSystemMetrics

// Keeps the previous reading and a 30-value CPU history, and builds the
// system-statistics dictionary a phone is served, marked "platform": "linux".
class LinuxSystemSampler {
public:
    nlohmann::json sample(const LinuxSystemReading& reading);
    const std::vector<double>& history() const { return m_history; }

    static constexpr size_t historyLength = 30;

private:
    std::optional<LinuxSystemReading> m_previous;
    std::vector<double> m_history;
};

// A 20-second demand: active until 20 s after the last renewal.
struct LinuxSystemLease {
    double until = 0;
    void renew(double at) { until = at + 20; }
    bool isActive(double at) const { return at < until; }
};

} // namespace mirovanti
