#pragma once

#include <QString>
#include <map>
#include <mutex>
#include <optional>

namespace mirovanti {

// The counters behind the live voice statistics lines: the capture thread
// counts buffers, the session counts uploads, muted chunks and named events.
// One meter serves the whole process.
class VoiceMeter {
public:
    struct Interval {
        int captureBuffers = 0;
        int silentBuffers = 0;
        int peak = 0;
        int uploadedChunks = 0;
        qint64 uploadedBytes = 0;
        int mutedChunks = 0;
        std::map<QString, int> events;
    };

    static VoiceMeter& shared();

    void captured(int peak, bool silent);
    void uploaded(qint64 bytes);
    void muted();
    void count(const QString& name, int amount = 1);
    // The counts since the last snapshot; a new interval starts.
    Interval snapshot();
    // The counts since the last reset; nothing is reset.
    Interval runningTotals();
    void reset();

    // "<label> capture=… silent=… peak=… upChunks=… upBytes=… muted=…
    // [upBytesPerSec=…] [events{name=count …}]".
    static QString line(const QString& label, const Interval& interval, std::optional<double> seconds);

private:
    template <typename Change>
    void both(Change change);

    std::mutex m_lock;
    Interval m_interval;
    Interval m_totals;
};

} // namespace mirovanti
