#pragma once

#include "app/Diagnostics/HangWatchdog.h"

#include <QStringList>
#include <functional>
#include <map>
#include <mutex>

class QObject;

namespace mirovanti {

class SerialQueue;

// Knocks on a thread's event loop: at most one knock is ever outstanding,
// however long that thread stalls.
class Knocker {
public:
    explicit Knocker(QObject* target, std::function<double()> clock = HangWatchdog::uptime);
    void knock();
    // No knock reaches the target any more; called before the target goes.
    void stop();
    // When the target last ran a knock (at first, when the knocker was made).
    double answered() const;
    bool stopped() const;

private:
    QObject* m_target;
    std::function<double()> m_clock;
    mutable std::mutex m_lock;
    double m_answered;
    bool m_pending = false;
    bool m_stopped = false;
};

// Writes the hang entries: one per stall, with a stack sample while fewer than
// `limit` were taken this launch and none is running. Recovery lines that come
// while a sample is being taken wait for its entry and follow it, every one.
class HangCapturer {
public:
    static constexpr int limit = 20;
    static inline const QString indent = QString(10, QLatin1Char(' '));

    struct Collaborators {
        QString appName;
        std::function<double()> lastAnswer;
        std::function<std::optional<HangWatchdog::SampleResult>(const QDateTime&)> sampler;
        std::function<void(const QString&)> log;
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
        std::function<std::map<QString, QString>()> notes;
        std::function<double()> uptime = HangWatchdog::uptime;
    };

    HangCapturer(Collaborators collaborators, SerialQueue& queue);

    // One stall, on the watchdog thread.
    void capture(double stuckFor, double requestedAt, const HangWatchdog::Evidence& evidence);
    // The main thread answered again.
    void recovered(const QString& line);
    int captures() const;

private:
    void sample(QStringList lines, const QDateTime& at, double requestedAt, double stuckFor, const QString& load,
                const QString& cpu);
    void finish(const QStringList& lines);

    Collaborators m_with;
    SerialQueue& m_queue;
    mutable std::mutex m_lock;
    int m_captures = 0;
    bool m_inFlight = false;
    // Recovery lines of stalls that ended while a sample was being taken, in order.
    QStringList m_deferredRecoveries;
};

// The watchdog loop's memory between passes: a stall is reported once, when
// the last answer first is more than 5 seconds old, and its end once.
class StallMonitor {
public:
    static constexpr double threshold = 5.0;

    void pass(double now, double answered, HangCapturer& capturer,
              const std::function<HangWatchdog::Evidence(double, double)>& evidence);

private:
    double m_stuckSince = 0;
    bool m_reported = false;
};

} // namespace mirovanti
