/*
 * Turns readings of the machine and the user's build settings into a budget. A timer starts each
 * reading on a pool thread, and the result is posted back to the monitor's own thread, where apply
 * stores it and refresh recomputes the budget if needed. The monitor must outlive a reading in
 * flight, because the worker posts to it by pointer.
 */
#include "app/Agent/AgentResourceMonitor.h"

#include "core/Agent/AgentBuildTools.h"
#include "core/Agent/AgentCompilerSweep.h"
#include "core/Agent/MachineState.h"
#include "app/Models/AppSettings.h"

#include <QDateTime>
#include <QThread>
#include <QTimer>
#include <QtConcurrent>
#include <algorithm>
#include <cmath>
#include <unistd.h>

namespace mirovanti {

AgentResourceMonitor& AgentResourceMonitor::shared()
{
    static AgentResourceMonitor monitor(QThread::idealThreadCount());
    return monitor;
}

// The first budget is computed from m_cores, so that member has to stay declared ahead of
// m_budget. A count of zero or less becomes one.
AgentResourceMonitor::AgentResourceMonitor(int cores)
    : m_cores(std::max(1, cores))
    , m_budget(MacLoadPolicy::budget({.cores = m_cores}))
{
    connect(&AppSettings::shared(), &AppSettings::changed, this, [this](const QString& key) {
        if (key == QLatin1String("agentBuildLimitEnabled") || key == QLatin1String("agentBuildConcurrency"))
            refresh();
    });
}

MacLoadPolicy::Inputs AgentResourceMonitor::inputs() const
{
    const AppSettings& settings = AppSettings::shared();
    return {.cores = m_cores,
            .thermal = m_thermal,
            .memory = m_memory,
            .lowPower = m_lowPower,
            .enabled = settings.agentBuildLimitEnabled(),
            .concurrency = settings.agentBuildConcurrency()};
}

void AgentResourceMonitor::refresh()
{
    const MacLoadBudget budget = MacLoadPolicy::budget(inputs());
    if (budget != m_budget) {
        m_budget = budget;
        Q_EMIT budgetChanged();
    }
    // Tried even when the budget is unchanged: the first refresh may compute the very budget set
    // at construction, and the settings must still be written. A failure is only logged, and the
    // next refresh tries again.
    try {
        AgentBuildTools::writeConfiguration(AgentBuildTools::configurationPath(), budget);
    } catch (const Error& error) {
        qWarning("Mirovanti: cannot save build settings: %s", error.what());
    }
}

void AgentResourceMonitor::start(std::function<void(const QDateTime&)> releaseIdle)
{
    // A second start changes nothing, and the function passed to it is dropped.
    if (m_reclaimTimer)
        return;
    m_reclaimTimer = new QTimer(this);
    m_reclaimTimer->setInterval(60 * 1000);
    connect(m_reclaimTimer, &QTimer::timeout, this,
            [releaseIdle = std::move(releaseIdle)] { releaseIdle(QDateTime::currentDateTimeUtc()); });
    m_reclaimTimer->start();

    // The first reading a second after the start, then every 5 s.
    m_sampler = new QTimer(this);
    m_sampler->setTimerType(Qt::CoarseTimer);
    m_sampler->setInterval(5000);
    connect(m_sampler, &QTimer::timeout, this, &AgentResourceMonitor::takeSample);
    QTimer::singleShot(1000, this, [this] {
        takeSample();
        m_sampler->start();
    });
    // Writes settings at once from the default machine state, without waiting for the first
    // reading.
    refresh();
}

double AgentResourceMonitor::roundedLoad(double load)
{
    return std::round(load * 10) / 10;
}

AgentResourceMonitor::Sample AgentResourceMonitor::sample(int cores)
{
    const Sample reading {.load = roundedLoad(MacLoadPolicy::loadAverage()),
                          .memory = MachineState::memory(),
                          .thermal = MachineState::thermal(),
                          .lowPower = MachineState::lowPower()};
    // Compares the rounded figure: with 8 cores, a load of 8.04 becomes 8.0 and lowers nothing,
    // while 8.06 becomes 8.1 and does.
    if (reading.load > cores)
        for (const qint32 pid : AgentCompilerSweep::selection(AgentCompilerSweep::snapshot(), qint32(::getpid())))
            AgentCompilerSweep::lowerToBackground(pid);
    return reading;
}

void AgentResourceMonitor::takeSample()
{
    // Readings never overlap: a slow one makes the next firing skip.
    if (m_sampling.exchange(true))
        return;
    const int cores = m_cores;
    (void)QtConcurrent::run([this, cores] {
        const Sample reading = sample(cores);
        // Queued to the monitor's thread, so the members and signals in apply are not touched from
        // the worker.
        QMetaObject::invokeMethod(this, [this, reading] {
            m_sampling = false;
            apply(reading);
        }, Qt::QueuedConnection);
    });
}

void AgentResourceMonitor::apply(const Sample& reading)
{
    // Rounded here, so what is shown and what is compared with the cores is one figure.
    if (const double load = roundedLoad(reading.load); load != m_load) {
        m_load = load;
        Q_EMIT loadChanged();
    }
    // The load is not among the budget's inputs, so a change in load alone ends here.
    if (reading.memory == m_memory && reading.thermal == m_thermal && reading.lowPower == m_lowPower)
        return;
    m_memory = reading.memory;
    m_thermal = reading.thermal;
    m_lowPower = reading.lowPower;
    refresh();
}

} // namespace mirovanti
