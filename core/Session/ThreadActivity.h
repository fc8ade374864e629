#pragma once

// The one-line activity status of a conversation, and the clock of times it
// is read from.

#include "core/Foundation/EnumNames.h"
#include "core/Foundation/Json.h"
#include "core/Harness/HarnessItem.h"

#include <QDateTime>
#include <QHash>
#include <optional>
#include <vector>

namespace mirovanti {

struct ThreadActivity {
    enum class State { working, building, queuedForBuild, waitingOnWorkers, waitingOnYou, idle, finished };

    struct Job {
        bool running = false;
        // When it started running, or when it was queued.
        QDateTime since;
        QString command;
    };

    State state = State::idle;
    QDateTime since;
    std::optional<QString> detail;
    int workerCount = 0;

    static ThreadActivity resolve(bool busy, bool closed, bool finished, bool question, int workers,
                                  const std::optional<Job>& job, const std::optional<QString>& tool,
                                  const std::optional<QDateTime>& toolSince,
                                  const std::optional<QDateTime>& turnSince, const QDateTime& lastActivity);

    // The thread has not finished its work.
    bool isInterim() const;
    // "since" is the elapsed seconds, not a point in time.
    Json fields(const QDateTime& now) const;
    QString waitingDescription() const;

    friend bool operator==(const ThreadActivity&, const ThreadActivity&) = default;
};

template <>
struct EnumNames<ThreadActivity::State> {
    static constexpr std::pair<ThreadActivity::State, const char*> table[] = {
        {ThreadActivity::State::working, "working"},
        {ThreadActivity::State::building, "building"},
        {ThreadActivity::State::queuedForBuild, "queued for build"},
        {ThreadActivity::State::waitingOnWorkers, "waiting on workers"},
        {ThreadActivity::State::waitingOnYou, "waiting on you"},
        {ThreadActivity::State::idle, "idle"},
        {ThreadActivity::State::finished, "finished"},
    };
};

struct ThreadActivityClock {
    QDateTime lastActivity;
    std::optional<QDateTime> turnSince;
    std::optional<QDateTime> toolSince;
    // First moment each tool row was seen as the last pending one.
    QHash<QString, QDateTime> starts;

    explicit ThreadActivityClock(const QDateTime& now) : lastActivity(now) {}

    void received(const std::vector<HarnessItem>& rows, const QDateTime& now);
    void busyChanged(bool busy, const QDateTime& now);
    void event(const QDateTime& now) { lastActivity = now; }
};

} // namespace mirovanti
