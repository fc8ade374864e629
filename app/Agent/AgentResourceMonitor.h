#pragma once

#include "core/Agent/MacLoadPolicy.h"

#include <QDateTime>
#include <QObject>
#include <atomic>
#include <functional>

class QTimer;

namespace mirovanti {

// Keeps the build budget in step with the machine (memory pressure, thermal
// state, power profile, sampled every 5 s) and the two build settings, writes
// it to the heavy-slot settings that the build wrappers read, publishes the
// load average, pushes agent compilers to the idle class while the machine is
// overloaded, and asks idle conversations every minute (through the release
// it is started with) to give back their engine processes. Main thread.
class AgentResourceMonitor : public QObject {
    Q_OBJECT
public:
    // The monitor of this machine's cores.
    static AgentResourceMonitor& shared();
    // A monitor that budgets for this many cores; it samples nothing until started.
    explicit AgentResourceMonitor(int cores);

    MacLoadBudget budget() const { return m_budget; }
    // The one-minute load average, to one decimal.
    double load() const { return m_load; }
    int cores() const { return m_cores; }
    // What the budget is computed from now.
    MacLoadPolicy::Inputs inputs() const;
    // Recomputes the budget (announced only when it changed) and writes the
    // heavy-slot settings (only when their bytes change).
    void refresh();
    // Starts the sampler and the idle-release timer; once. `releaseIdle` is
    // called every minute with the time.
    void start(std::function<void(const QDateTime&)> releaseIdle);

    // One reading of the machine, taken off the main thread.
    struct Sample {
        double load = 0; // rounded to one decimal
        MacLoadPolicy::Memory memory = MacLoadPolicy::Memory::normal;
        MacLoadPolicy::Thermal thermal = MacLoadPolicy::Thermal::nominal;
        bool lowPower = false;
    };
    // Reads the machine; while the load is above `cores`, also lowers the
    // agents' compilers under this process.
    static Sample sample(int cores);
    // Publishes a reading: the load, rounded to one decimal, when that
    // changed, and a new budget when the machine's state changed.
    void apply(const Sample& sample);
    static double roundedLoad(double load);

Q_SIGNALS:
    void budgetChanged();
    void loadChanged();

private:
    void takeSample();

    int m_cores;
    MacLoadPolicy::Memory m_memory = MacLoadPolicy::Memory::normal;
    MacLoadPolicy::Thermal m_thermal = MacLoadPolicy::Thermal::nominal;
    bool m_lowPower = false;
    MacLoadBudget m_budget;
    double m_load = 0;
    QTimer* m_reclaimTimer = nullptr;
    QTimer* m_sampler = nullptr;
    std::atomic<bool> m_sampling = false;
};

} // namespace mirovanti
