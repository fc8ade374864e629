/*
 * Samples the machine's and this program's load on a timer while someone wants the figures: a
 * visible window or an unexpired phone lease. Every change of demand goes through updateSampling,
 * which starts or stops the timer. Each pass copies the last snapshot, overwrites what it can
 * read, stores the result and emits changed(). CPU and network figures are differences from
 * readings kept between passes, while temperature and disk space are read on a serial queue and
 * merged into the snapshot later.
 */
#include "core/System/SystemMonitor.h"

#include "core/Agent/MachineState.h"
#include "core/Foundation/SerialQueue.h"
#include "core/System/KernelFile.h"
#include "core/System/TemperatureSensors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <ctime>
#include <sys/statvfs.h>
#include <unistd.h>

namespace mirovanti {

namespace {

QString monitorFileText(const QString& path)
{
    return QString::fromUtf8(readKernelFile(path));
}

// This clock keeps counting while the machine is suspended, so a phone lease also runs out during
// a sleep.
double bootClockSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Virtual links (containers, bridges, tunnels to them) carry traffic that
// the real interfaces already counted, or none that left the machine.
bool isRealInterface(const QString& root, const QString& name)
{
    // The order decides: known virtual names are refused, then usual hardware prefixes are
    // accepted without a look at sysfs. Any other name counts only if it has a device entry, which
    // a tunnel such as "tun0" lacks.
    if (name == QLatin1String("lo"))
        return false;
    for (const char* prefix : { "veth", "docker", "br-", "virbr" })
        if (name.startsWith(QLatin1String(prefix)))
            return false;
    for (const char* prefix : { "en", "eth", "wl", "ww" })
        if (name.startsWith(QLatin1String(prefix)))
            return true;
    return QFileInfo(QDir(root).filePath(QStringLiteral("sys/class/net/%1/device").arg(name))).exists();
}

// An absent, empty or non-numeric file gives none, so that it differs from a real 0.
std::optional<long long> monitorNumber(const QString& path)
{
    bool ok = false;
    const long long value = monitorFileText(path).trimmed().toLongLong(&ok);
    return ok ? std::optional<long long>(value) : std::nullopt;
}

// Fills in only the sources the caller left unset, so any of them can be replaced separately.
SystemMonitor::Sources completed(SystemMonitor::Sources sources)
{
    if (!sources.uptime)
        sources.uptime = bootClockSeconds;
    if (!sources.temperature) {
        // Made on first need, once: no sensors is final for the monitor.
        auto sensors = std::make_shared<std::optional<std::unique_ptr<TemperatureSensors>>>();
        // The outer optional tells whether creation was tried, the inner pointer whether it found
        // sensors. The state is shared because readSlow copies this function for every read, and
        // each copy must see the same attempt.
        sources.temperature = [sensors, root = sources.root]() -> std::optional<double> {
            if (!*sensors)
                *sensors = TemperatureSensors::create(root);
            return **sensors ? (**sensors)->hottest() : std::nullopt;
        };
    }
    if (!sources.disk)
        sources.disk = [root = sources.root]() -> std::pair<uint64_t, uint64_t> {
            struct statvfs volume {};
            if (statvfs(QFile::encodeName(root).constData(), &volume) != 0)
                return { 0, 0 };
            const uint64_t total = uint64_t(volume.f_blocks) * volume.f_frsize;
            // f_bavail leaves out the blocks reserved for root, so these count as used. The min
            // below keeps the unsigned subtraction from wrapping.
            const uint64_t available = uint64_t(volume.f_bavail) * volume.f_frsize;
            return { total - std::min(available, total), total };
        };
    // sysconf gives -1 on failure; at least 1 is kept because readApp divides by this number.
    if (sources.cores <= 0)
        sources.cores = double(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
    return sources;
}

} // namespace

SystemMonitor& SystemMonitor::shared()
{
    static SystemMonitor monitor;
    return monitor;
}

SystemMonitor::SystemMonitor()
    : SystemMonitor(Sources {})
{
}

SystemMonitor::SystemMonitor(Sources sources, QObject* parent)
    : QObject(parent)
    , m_sources(completed(std::move(sources)))
{
    // Only the physical memory is known before the first pass.
    SystemSnapshot first;
    readMemory(first);
    m_snapshot.memoryTotal = first.memoryTotal;
    // Timers must not outlive the event loop of a static monitor.
    if (auto* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, [this] {
            // Clearing both kinds of demand makes updateSampling delete the timer.
            m_appVisible = false;
            m_phoneUntil = 0;
            updateSampling();
        });
}

SystemMonitor::~SystemMonitor() = default;

QString SystemMonitor::path(const char* relative) const
{
    return QDir(m_sources.root).filePath(QLatin1String(relative));
}

void SystemMonitor::setAppVisible(bool visible)
{
    m_appVisible = visible;
    updateSampling();
}

void SystemMonitor::renewPhoneLease()
{
    m_phoneUntil = m_sources.uptime() + phoneLeaseSeconds;
    // The old timer is replaced, so renewals leave a single pending expiry, counted from the
    // latest one.
    delete m_phoneExpiry;
    m_phoneExpiry = new QTimer(this);
    m_phoneExpiry->setSingleShot(true);
    connect(m_phoneExpiry, &QTimer::timeout, this, &SystemMonitor::updateSampling);
    m_phoneExpiry->start(int(phoneLeaseSeconds * 1000));
    updateSampling();
}

bool SystemMonitor::demandActive() const
{
    return m_appVisible || m_sources.uptime() < m_phoneUntil;
}

// Brings the timer in line with the demand. It can be called at any time: when sampling already
// runs and is still wanted, it changes nothing.
void SystemMonitor::updateSampling()
{
    if (!demandActive()) {
        delete m_timer;
        m_timer = nullptr;
        // The earlier readings are dropped so that the first rates after a restart are not
        // averaged over the whole pause.
        m_previousCPU.reset();
        m_previousAppTime.reset();
        m_previousNetwork.reset();
        return;
    }
    if (m_timer)
        return;
    m_history.clear();
    // Tick 0 is divisible by both 5 and 15, so the first pass also asks for temperature and disk.
    m_tick = 0;
    m_timer = new QTimer(this);
    sample();
    connect(m_timer, &QTimer::timeout, this, &SystemMonitor::sample);
    m_timer->start(intervalMilliseconds);
}

void SystemMonitor::sample()
{
    // Starting from the last snapshot means that a reader which finds nothing can return and leave
    // its old figure standing.
    SystemSnapshot next = m_snapshot;
    readMemory(next);
    readCPU(next);
    next.loadAverage = LinuxSystemMetrics::firstNumber(monitorFileText(path("proc/loadavg")));
    next.uptime = m_sources.uptime();
    next.thermalState = MachineState::thermal(m_sources.root);
    readApp(next);
    readBattery(next);
    readNetwork(next);
    // Temperature is due at ticks 0, 5, 10 and so on, disk at 0, 15, 30. The results come in a
    // later event, after this pass has stored its snapshot.
    readSlow(m_tick % 5 == 0, m_tick % 15 == 0);
    ++m_tick;
    m_snapshot = next;
    m_history.push_back(next.cpuUsage);
    if (m_history.size() > historyLength)
        m_history.erase(m_history.begin(), m_history.end() - historyLength);
    Q_EMIT changed();
}

// Memory in use is what the kernel could not hand out at once; swap is read
// from the same text. A missing figure leaves the last reading.
void SystemMonitor::readMemory(SystemSnapshot& next) const
{
    const auto memory = LinuxSystemMetrics::memory(monitorFileText(path("proc/meminfo")));
    const auto value = [&](const char* key) -> std::optional<uint64_t> {
        const auto found = memory.find(QLatin1String(key));
        return found == memory.end() ? std::nullopt : std::optional<uint64_t>(found->second);
    };
    if (const auto total = value("MemTotal")) {
        next.memoryTotal = *total;
        // MemAvailable counts reclaimable memory too; MemFree stands in when it is absent. With 16
        // GB in total and 10 GB available, 6 GB are in use.
        const uint64_t available = value("MemAvailable").value_or(value("MemFree").value_or(0));
        next.memoryUsed = *total - std::min(available, *total);
    }
    if (const auto swapTotal = value("SwapTotal")) {
        next.swapTotal = *swapTotal;
        next.swapUsed = *swapTotal - std::min(value("SwapFree").value_or(0), *swapTotal);
    }
}

void SystemMonitor::readCPU(SystemSnapshot& next)
{
    const auto cpus = LinuxSystemMetrics::cpus(monitorFileText(path("proc/stat")));
    const auto machine = cpus.find(QStringLiteral("cpu"));
    if (machine == cpus.end())
        return;
    if (const auto usage = LinuxSystemMetrics::cpuUsage(machine->second, m_previousCPU))
        next.cpuUsage = *usage;
    // Stored even when no usage came out, so the next pass has a reading to compare with.
    m_previousCPU = machine->second;
}

void SystemMonitor::readApp(SystemSnapshot& next)
{
    const auto self = LinuxSystemMetrics::process(monitorFileText(path("proc/self/stat")));
    if (!self) {
        next.appMemory = 0;
        return;
    }
    next.appMemory = self->residentPages * uint64_t(sysconf(_SC_PAGESIZE));
    const double ticks = double(std::max(1L, sysconf(_SC_CLK_TCK)));
    const double cpuSeconds = double(self->userTicks + self->systemTicks) / ticks;
    const double now = m_sources.uptime();
    // The first pass only records a starting point. Later, 0.6 s of CPU time within 2 s on 4 cores
    // gives 0.6 / 2 / 4 = 0.075, a share of the whole machine.
    if (m_previousAppTime && now > m_previousAppTime->second)
        next.appCPU = std::clamp(
            (cpuSeconds - m_previousAppTime->first) / (now - m_previousAppTime->second) / m_sources.cores, 0.0, 1.0);
    m_previousAppTime = std::pair(cpuSeconds, now);
}

// The first battery of the power supplies gives the level; minutes to empty
// only while it discharges at a known rate.
void SystemMonitor::readBattery(SystemSnapshot& next) const
{
    const QDir supplies(path("sys/class/power_supply"));
    // Sorting by name makes the choice of battery the same in each pass.
    for (const QString& name : supplies.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString folder = supplies.filePath(name) + QLatin1Char('/');
        if (monitorFileText(folder + QStringLiteral("type")).trimmed() != QLatin1String("Battery"))
            continue;
        const auto capacity = monitorNumber(folder + QStringLiteral("capacity"));
        if (!capacity)
            continue;
        const QString status = monitorFileText(folder + QStringLiteral("status")).trimmed();
        next.batteryLevel = double(*capacity) / 100.0;
        next.batteryCharging = status == QLatin1String("Charging");
        // The snapshot is a copy of the last one, so an old estimate would otherwise survive when
        // charging starts or the rate is unknown.
        next.batteryMinutesRemaining.reset();
        if (status == QLatin1String("Discharging")) {
            auto left = monitorNumber(folder + QStringLiteral("energy_now"));
            auto rate = monitorNumber(folder + QStringLiteral("power_now"));
            // Both values are replaced together, because energy divides only by power and charge
            // only by current. 30000000 left at a rate of 10000000 is 3 hours, or 180 minutes.
            if (!left || !rate) {
                left = monitorNumber(folder + QStringLiteral("charge_now"));
                rate = monitorNumber(folder + QStringLiteral("current_now"));
            }
            if (left && rate && *rate > 0) {
                const int minutes = int(double(*left) / double(*rate) * 60);
                if (minutes >= 1)
                    next.batteryMinutesRemaining = minutes;
            }
        }
        return;
    }
}

void SystemMonitor::readNetwork(SystemSnapshot& next)
{
    const QString text = monitorFileText(path("proc/net/dev"));
    // An unreadable file keeps the last rates and the last totals, so the next good pass measures
    // over the longer interval.
    if (text.isEmpty())
        return;
    NetworkTotals totals { .at = m_sources.uptime() };
    for (const auto& [name, counters] : LinuxSystemMetrics::network(text))
        if (isRealInterface(m_sources.root, name)) {
            totals.received += counters.received;
            totals.sent += counters.sent;
        }
    if (m_previousNetwork && m_previousNetwork->at < totals.at) {
        // A total that went down (an interface gone, a counter reset) is no
        // transfer; the next pass counts from the new totals.
        const double elapsed = totals.at - m_previousNetwork->at;
        // The comparison comes first because the totals are unsigned and would wrap. From 1000000
        // to 3000000 bytes in 2 s gives 1000000 bytes per second.
        next.networkDown = totals.received >= m_previousNetwork->received
            ? double(totals.received - m_previousNetwork->received) / elapsed
            : 0;
        next.networkUp = totals.sent >= m_previousNetwork->sent ? double(totals.sent - m_previousNetwork->sent) / elapsed : 0;
    }
    m_previousNetwork = totals;
}

// Allows one slow read at a time; one that falls due while another is running is skipped until its
// next due tick.
void SystemMonitor::readSlow(bool temperature, bool disk)
{
    if ((!temperature && !disk) || m_slowReadInFlight || !demandActive())
        return;
    m_slowReadInFlight = true;
    QPointer<SystemMonitor> self(this);
    // The task gets copies of the two source functions and does not touch the monitor on the
    // queue's thread. The guarded pointer is examined only after the return to the application's
    // thread.
    SerialQueue::processWide(QStringLiteral("SystemMonitor.slow"))
        .post([self, temperature, disk, readTemperature = m_sources.temperature, readDisk = m_sources.disk] {
            const std::optional<double> celsius = temperature ? readTemperature() : std::nullopt;
            const auto volume = disk ? readDisk() : std::pair<uint64_t, uint64_t>();
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, temperature, disk, celsius, volume] {
                    if (!self)
                        return;
                    // Cleared before the timer check, since a result that arrives after sampling
                    // stopped would otherwise block every later slow read.
                    self->m_slowReadInFlight = false;
                    if (!self->m_timer)
                        return;
                    // Taken afresh rather than when the read was posted, so passes made in the
                    // meantime are not undone.
                    SystemSnapshot next = self->m_snapshot;
                    if (temperature)
                        next.temperature = celsius;
                    if (disk) {
                        next.diskUsed = volume.first;
                        next.diskTotal = volume.second;
                    }
                    // Listeners are told only if the slow figures differ from those already shown.
                    if (next == self->m_snapshot)
                        return;
                    self->m_snapshot = next;
                    Q_EMIT self->changed();
                },
                Qt::QueuedConnection);
        });
}

} // namespace mirovanti
