#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <map>
#include <mutex>

namespace mirovanti {

// The phone log's record of requests turned away without a paired phone's
// token: counts, one line per kind of refusal per interval, so that a flood
// can neither push out what the log held before nor cost the GUI thread a
// line per request. Kinds are the server's own words, never a client's, so
// their number stays small. Counted from any thread; written on its own.
class PhoneRefusals : public QObject {
public:
    static constexpr std::chrono::seconds interval { 5 };

    explicit PhoneRefusals(QObject* parent = nullptr);
    // What is counted and not yet written is written.
    ~PhoneRefusals() override;

    // Any thread; the line follows within the interval.
    void note(const QString& kind);
    // "refused without a paired token: <kind>, <count> times in 5 s".
    static QString line(const QString& kind, int count);

private:
    void write();

    std::mutex m_mutex;
    std::map<QString, int> m_counts;
    // A write is on its way.
    bool m_armed = false;
    QTimer m_timer;
};

} // namespace mirovanti
