/*
 * Parses the text of Linux /proc files and turns two successive readings into one JSON snapshot of
 * processor, memory, swap, disk and network use. The LinuxSystemMetrics functions keep no state:
 * they parse one text or compare two parsed results, and skip or replace what does not parse.
 * LinuxSystemSampler::sample feeds them the new reading and the one kept from the call before,
 * because processor and network counters are running totals that mean something only as
 * differences. The first sample therefore reports zero for those rates, and readings must arrive
 * in time order.
 */
#include "core/System/LinuxSystemMetrics.h"

#include <nlohmann/json.hpp>

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>

namespace mirovanti {

namespace {

QStringList metricLines(const QString& text)
{
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList metricFields(QStringView line)
{
    QStringList fields;
    qsizetype start = -1;
    // The loop runs one step past the last character and treats the end as a space, so a field
    // that touches the end of the line is still closed.
    for (qsizetype i = 0; i <= line.size(); ++i) {
        const bool space = i == line.size() || line[i].isSpace();
        if (space && start >= 0) {
            fields.append(line.mid(start, i - start).toString());
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    return fields;
}

QString metricTrimmed(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin).toString();
}

// Plain decimal digits only: no sign, no spaces, nothing past 2^64 - 1.
std::optional<uint64_t> metricUnsigned(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    uint64_t value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        const uint64_t digit = c.unicode() - '0';
        // Tests before multiplying, so the value cannot wrap: after 1844674407370955161 a digit 5
        // still fits, giving 2^64 - 1, and a digit 6 is refused.
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::optional<int64_t> metricSigned(QStringView text)
{
    const bool negative = text.startsWith(QLatin1Char('-'));
    const auto magnitude = metricUnsigned(negative ? text.mid(1) : text);
    if (!magnitude)
        return std::nullopt;
    // The negative range reaches one further: -9223372036854775808 is accepted, the same digits
    // without the sign are not. Negating while still unsigned avoids signed overflow.
    if (negative)
        return *magnitude > uint64_t(std::numeric_limits<int64_t>::max()) + 1
            ? std::nullopt
            : std::optional<int64_t>(int64_t(0 - *magnitude));
    if (*magnitude > uint64_t(std::numeric_limits<int64_t>::max()))
        return std::nullopt;
    return int64_t(*magnitude);
}

double metricClamped(double value)
{
    return std::clamp(value, 0.0, 1.0);
}

} // namespace

namespace LinuxSystemMetrics {

std::map<QString, CPU> cpus(const QString& text)
{
    std::map<QString, CPU> result;
    for (const QString& line : metricLines(text)) {
        const QStringList fields = metricFields(line);
        if (fields.isEmpty())
            continue;
        const QString& label = fields.first();
        if (!label.startsWith(QLatin1String("cpu")))
            continue;
        // Digits alone may follow the prefix, since the sampler later sorts cores by that number.
        if (label.size() > 3 && !metricUnsigned(QStringView(label).mid(3)))
            continue;
        if (fields.size() < 5)
            continue;
        CPU cpu;
        bool parsed = true;
        // Takes at most eight counters. The guest times that follow them are already part of the
        // user and nice times, so adding them would count that work twice. One unreadable counter
        // drops the whole line.
        for (qsizetype i = 1; i < std::min<qsizetype>(fields.size(), 9); ++i) {
            const auto counter = metricUnsigned(fields[i]);
            if (!counter) {
                parsed = false;
                break;
            }
            cpu.counters.push_back(*counter);
        }
        if (parsed)
            result[label] = std::move(cpu);
    }
    return result;
}

// The growth of a counter that may have wrapped at 64 or 32 bits. A drop that fits neither wrap is
// taken as a reset and gives none, so callers do not see a huge false difference.
std::optional<uint64_t> delta(uint64_t current, uint64_t previous)
{
    if (current >= previous)
        return current - previous;
    // A 64-bit wrap: the old value lies within 2^32 of the top and the new one is small. From 2^64
    // - 1 to 4 gives 4 + 0 + 1 = 5.
    if (previous >= 18446744069414584321ULL && current <= 4294967294ULL)
        return current + (std::numeric_limits<uint64_t>::max() - previous) + 1;
    // A 32-bit wrap, accepted only when the old value is within a million of 2^32 and the new one
    // is below a million: from 4294967290 to 10 gives 16.
    if (previous >= 4293967296ULL && previous <= 4294967295ULL && current < 1000000)
        return current + 4294967296ULL - previous;
    return std::nullopt;
}

std::optional<double> cpuUsage(const CPU& current, const std::optional<CPU>& previous)
{
    // Counters are compared by position, so both readings must have the same number of them.
    if (!previous || current.counters.empty() || current.counters.size() != previous->counters.size())
        return std::nullopt;
    std::vector<uint64_t> deltas;
    for (size_t i = 0; i < current.counters.size(); ++i) {
        const auto d = delta(current.counters[i], previous->counters[i]);
        if (!d)
            return std::nullopt;
        deltas.push_back(*d);
    }
    double total = 0;
    for (const uint64_t d : deltas)
        total += double(d);
    // The fourth and fifth counters are idle time and time waiting for input or output; both count
    // as not busy. Differences of 30, 0, 10, 50 and 10 make a total of 100 with 60 idle, so the
    // usage is 0.4.
    const double idle = (deltas.size() > 3 ? double(deltas[3]) : 0) + (deltas.size() > 4 ? double(deltas[4]) : 0);
    if (total == 0)
        return std::nullopt;
    return metricClamped((total - idle) / total);
}

std::map<QString, uint64_t> memory(const QString& text)
{
    std::map<QString, uint64_t> result;
    for (const QString& line : metricLines(text)) {
        const QStringList fields = metricFields(line);
        if (fields.size() < 2)
            continue;
        auto value = metricUnsigned(fields[1]);
        if (!value)
            continue;
        if (fields.size() > 2 && fields[2] == QLatin1String("kB")) {
            // From 2^54 kB on, the multiplication by 1024 would pass 64 bits, so such an entry is
            // left out.
            if (*value >= (uint64_t(1) << 54))
                continue;
            *value *= 1024;
        }
        // The first field still carries its colon: "MemTotal: 2048 kB" is stored as MemTotal with
        // 2097152. A line without a unit keeps its plain number.
        result[fields[0].chopped(1)] = *value;
    }
    return result;
}

std::map<QString, Network> network(const QString& text)
{
    std::map<QString, Network> result;
    for (const QString& line : metricLines(text)) {
        // Splitting at the colon rather than at spaces also handles a number that directly follows
        // it, as in "eth0:123". The table's two heading lines have no colon and drop out here.
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString name = metricTrimmed(QStringView(line).left(colon));
        const QStringList fields = metricFields(QStringView(line).mid(colon + 1));
        if (name == QLatin1String("lo") || fields.size() < 16)
            continue;
        // Of the sixteen columns the first eight are for receiving and the rest for sending, so 0
        // and 8 are the two byte totals.
        const auto received = metricUnsigned(fields[0]);
        const auto sent = metricUnsigned(fields[8]);
        if (received && sent)
            result[name] = Network { *received, *sent };
    }
    return result;
}

std::pair<double, double> networkRates(
    const std::map<QString, Network>& current, const std::map<QString, Network>& previous, double elapsed)
{
    // Written as a negation so that NaN is refused too.
    if (!(elapsed > 0) || !std::isfinite(elapsed))
        return { 0, 0 };
    double down = 0;
    double up = 0;
    for (const auto& [name, now] : current) {
        // An interface that has just appeared adds nothing this time; its whole total would
        // otherwise look like a burst. One going from 3000 to 8000 bytes in 2 seconds adds 2500.
        const auto before = previous.find(name);
        if (before == previous.end())
            continue;
        down += double(delta(now.received, before->second.received).value_or(0)) / elapsed;
        up += double(delta(now.sent, before->second.sent).value_or(0)) / elapsed;
    }
    return { down, up };
}

double firstNumber(const QString& text)
{
    const QStringList fields = metricFields(text);
    if (fields.isEmpty())
        return 0;
    bool ok = false;
    const double value = fields.first().toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < 0)
        return 0;
    return value;
}

// The first matching line in the text wins. Keys are compared with case, so the numeric "model"
// line of x86 processors is not mistaken for "Model".
QString model(const QString& text)
{
    for (const QString& line : metricLines(text)) {
        // Split at the first colon, an empty piece on either side dropped.
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon <= 0 || colon == line.size() - 1)
            continue;
        const QString key = metricTrimmed(QStringView(line).left(colon));
        if (key == QLatin1String("model name") || key == QLatin1String("Hardware") || key == QLatin1String("Model"))
            return metricTrimmed(QStringView(line).mid(colon + 1));
    }
    return QStringLiteral("Linux server");
}

std::optional<ProcessStat> process(const QString& line)
{
    // The command name in parentheses may itself hold spaces and parentheses, so counting starts
    // after the last one. Index 0 is then the third field of the stat line, and index 11 the
    // fourteenth.
    const qsizetype close = line.lastIndexOf(QLatin1Char(')'));
    if (close < 0)
        return std::nullopt;
    const QStringList fields = metricFields(QStringView(line).mid(close + 1));
    if (fields.size() <= 21)
        return std::nullopt;
    const auto user = metricUnsigned(fields[11]);
    const auto system = metricUnsigned(fields[12]);
    const auto start = metricUnsigned(fields[19]);
    const auto resident = metricSigned(fields[21]);
    if (!user || !system || !start || !resident)
        return std::nullopt;
    // The resident count is read as signed, and a negative one becomes 0 before the conversion
    // that would make it huge.
    return ProcessStat { *user, *system, *start, uint64_t(std::max<int64_t>(*resident, 0)) };
}

} // namespace LinuxSystemMetrics

nlohmann::json LinuxSystemSampler::sample(const LinuxSystemReading& reading)
{
    using namespace LinuxSystemMetrics;
    const auto current = cpus(reading.stat);
    const auto previous = cpus(m_previous ? m_previous->stat : QString());
    // Gives 0 when no usage can be told: an absent label, no earlier reading, or counters that
    // were reset.
    const auto usageOf = [&](const QString& label) {
        const auto now = current.find(label);
        if (now == current.end())
            return 0.0;
        const auto before = previous.find(label);
        return cpuUsage(now->second, before == previous.end() ? std::nullopt : std::optional<CPU>(before->second))
            .value_or(0);
    };
    const double machineUsage = usageOf(QStringLiteral("cpu"));

    std::vector<QString> cores;
    for (const auto& entry : current)
        if (entry.first != QLatin1String("cpu"))
            cores.push_back(entry.first);
    const auto coreNumber = [](const QString& label) { return metricUnsigned(QStringView(label).mid(3)).value_or(0); };
    // The map orders labels as text, which puts cpu10 before cpu2; the array must follow the core
    // numbers.
    std::stable_sort(cores.begin(), cores.end(),
                     [&](const QString& a, const QString& b) { return coreNumber(a) < coreNumber(b); });
    nlohmann::json perCore = nlohmann::json::array();
    for (const QString& label : cores)
        perCore.push_back(usageOf(label));

    const auto mem = memory(reading.meminfo);
    const auto value = [&](const char* key) -> std::optional<uint64_t> {
        const auto found = mem.find(QLatin1String(key));
        return found == mem.end() ? std::nullopt : std::optional<uint64_t>(found->second);
    };
    const uint64_t memoryTotal = value("MemTotal").value_or(0);
    // MemFree stands in where the kernel gives no MemAvailable. The cap at the total keeps the
    // unsigned subtraction below from wrapping, as it does for swap and disk.
    const uint64_t available = std::min(value("MemAvailable").value_or(value("MemFree").value_or(0)), memoryTotal);
    const uint64_t memoryUsed = memoryTotal - available;
    const double memoryPressure = memoryTotal == 0 ? 0 : double(memoryUsed) / double(memoryTotal);
    const uint64_t swapTotal = value("SwapTotal").value_or(0);
    const uint64_t swapUsed = swapTotal - std::min(value("SwapFree").value_or(0), swapTotal);
    const uint64_t diskUsed = reading.diskTotal - std::min(reading.diskAvailable, reading.diskTotal);

    const double elapsed = m_previous ? reading.at - m_previous->at : 0;
    const auto [down, up] = networkRates(network(reading.netdev), network(m_previous ? m_previous->netdev : QString()),
                                         elapsed);

    const auto self = process(reading.selfStat);
    uint64_t appMemory = 0;
    // The page size is tested for zero first because the check divides by it; the memory stays 0
    // if the product would overflow.
    if (self && (reading.pageSize == 0 || self->residentPages <= std::numeric_limits<uint64_t>::max() / reading.pageSize))
        appMemory = self->residentPages * reading.pageSize;
    double appCPU = 0;
    const auto before = m_previous ? process(m_previous->selfStat) : std::nullopt;
    // An equal start time shows that both readings are of the same process, so their ticks can be
    // compared.
    if (self && before && self->startTicks == before->startTicks && elapsed > 0 && reading.clockTicks > 0) {
        const auto user = delta(self->userTicks, before->userTicks);
        const auto system = delta(self->systemTicks, before->systemTicks);
        if (user && system) {
            const double coreCount = cores.empty() ? 1.0 : double(cores.size());
            // A share of the whole machine: 200 ticks at 100 per second over 2 seconds is one full
            // core, or 0.25 on four cores.
            appCPU = metricClamped(double(*user + *system) / reading.clockTicks / elapsed / coreCount);
        }
    }

    m_history.push_back(machineUsage);
    // Drops the oldest entries from the front, so the history runs from old to new.
    if (m_history.size() > historyLength)
        m_history.erase(m_history.begin(), m_history.end() - historyLength);
    // Replaced only now, after the last use of the earlier reading; sooner, every difference would
    // be zero.
    m_previous = reading;

    // Temperature, thermal state and battery entries are fixed values, not measurements.
    nlohmann::json snapshot = {
        { "cpuUsage", machineUsage },
        { "cpuPerCore", perCore },
        { "memoryUsed", memoryUsed },
        { "memoryTotal", memoryTotal },
        { "memoryPressure", memoryPressure },
        { "swapUsed", swapUsed },
        { "swapTotal", swapTotal },
        { "diskUsed", diskUsed },
        { "diskTotal", reading.diskTotal },
        { "loadAverage", firstNumber(reading.loadavg) },
        { "temperature", nullptr },
        { "thermalState", "unknown" },
        { "batteryLevel", nullptr },
        { "batteryCharging", false },
        { "batteryMinutesRemaining", nullptr },
        { "networkDown", down },
        { "networkUp", up },
        { "uptime", firstNumber(reading.uptime) },
        { "appCPU", appCPU },
        { "appMemory", appMemory },
    };
    return {
        { "name", reading.name.toStdString() },
        { "platform", "linux" },
        { "model", reading.model.toStdString() },
        { "history", m_history },
        { "snapshot", std::move(snapshot) },
    };
}

} // namespace mirovanti
