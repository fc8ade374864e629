#pragma once

// This machine's vital signs, sampled every 2 seconds while one of the app's
// windows is visible or a phone asked within the last 20 seconds. Readers only
// read: the rail's chips and readout, the phone's system route. Nothing else
// starts or stops sampling.

#include "core/Agent/MacLoadPolicy.h"
#include "core/System/LinuxSystemMetrics.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QTimer;

namespace mirovanti {

struct SystemSnapshot {
    double cpuUsage = 0;
    uint64_t memoryUsed = 0;
    uint64_t memoryTotal = 0;
    uint64_t swapUsed = 0;
    uint64_t swapTotal = 0;
    uint64_t diskUsed = 0;
    uint64_t diskTotal = 0;
    double loadAverage = 0;
    std::optional<double> temperature;
    MacLoadPolicy::Thermal thermalState = MacLoadPolicy::Thermal::nominal;
    std::optional<double> batteryLevel;
    bool batteryCharging = false;
    std::optional<int> batteryMinutesRemaining;
    double networkDown = 0;
    double networkUp = 0;
    double uptime = 0;
    double appCPU = 0;
    uint64_t appMemory = 0;

    double memoryFraction() const { return memoryTotal == 0 ? 0 : double(memoryUsed) / double(memoryTotal); }
    bool operator==(const SystemSnapshot&) const = default;
};

class SystemMonitor : public QObject {
    Q_OBJECT
public:
    // Where the readings come from. `root` is "/" on a running system; tests
    // give a folder laid out like it, a clock and their own slow readers.
    struct Sources {
        QString root = QStringLiteral("/");
        // Seconds since boot, suspend included.
        std::function<double()> uptime;
        // Both run on the slow queue, never on the GUI thread.
        std::function<std::optional<double>()> temperature;
        std::function<std::pair<uint64_t, uint64_t>()> disk; // (used, total) bytes
        double cores = 0; // 0: the processors online
    };

    static SystemMonitor& shared();
    SystemMonitor();
    explicit SystemMonitor(Sources sources, QObject* parent = nullptr);
    ~SystemMonitor() override;

    const SystemSnapshot& snapshot() const { return m_snapshot; }
    // The last `cpuUsage` values, oldest first.
    const std::vector<double>& history() const { return m_history; }

    // Fed by the application shell: any top-level window exposed and not
    // minimised.
    void setAppVisible(bool visible);
    // Every phone system request: keeps sampling on until 20 s after it.
    void renewPhoneLease();

    bool isSampling() const { return m_timer != nullptr; }
    bool slowReadInFlight() const { return m_slowReadInFlight; }

    static constexpr int intervalMilliseconds = 2000;
    static constexpr size_t historyLength = 40;
    static constexpr double phoneLeaseSeconds = 20;

    // What the timers run; public so that tests can drive them on their own clock.
    void updateSampling();
    void sample();

Q_SIGNALS:
    void changed();

private:
    struct NetworkTotals {
        uint64_t received = 0;
        uint64_t sent = 0;
        double at = 0;
    };

    void readMemory(SystemSnapshot& next) const;
    void readCPU(SystemSnapshot& next);
    void readApp(SystemSnapshot& next);
    void readBattery(SystemSnapshot& next) const;
    void readNetwork(SystemSnapshot& next);
    void readSlow(bool temperature, bool disk);
    bool demandActive() const;
    QString path(const char* relative) const;

    Sources m_sources;
    SystemSnapshot m_snapshot;
    std::vector<double> m_history;
    QTimer* m_timer = nullptr;
    QTimer* m_phoneExpiry = nullptr;
    bool m_appVisible = false;
    double m_phoneUntil = 0;
    std::optional<LinuxSystemMetrics::CPU> m_previousCPU;
    std::optional<std::pair<double, double>> m_previousAppTime; // (cpu seconds, uptime)
    std::optional<NetworkTotals> m_previousNetwork;
    bool m_slowReadInFlight = false;
    int m_tick = 0;
};

} // namespace mirovanti
