/*
 * Chooses the one state to show for a conversation when several conditions hold at once, and keeps
 * the times that go with it. The resolver holds no state: its tests run in order of precedence and
 * the first match wins. The clock is fed by transcript rows and busy changes, and its times are of
 * the kind the resolver takes.
 */
#include "core/Session/ThreadActivity.h"

namespace mirovanti {

ThreadActivity ThreadActivity::resolve(bool busy, bool closed, bool finished, bool question, int workers,
                                       const std::optional<Job>& job, const std::optional<QString>& tool,
                                       const std::optional<QDateTime>& toolSince,
                                       const std::optional<QDateTime>& turnSince,
                                       const QDateTime& lastActivity)
{
    if (closed)
        return {State::finished, lastActivity, std::nullopt, 0};
    if (question)
        return {State::waitingOnYou, lastActivity, std::nullopt, 0};
    // Tested before busy, so a busy thread with a queued job shows the queue and the job's own
    // start time.
    if (job)
        return {job->running ? State::building : State::queuedForBuild, job->since, job->command, 0};
    if (busy)
        return {State::working, toolSince.value_or(turnSince.value_or(lastActivity)), tool, 0};
    if (workers >= 1)
        return {State::waitingOnWorkers, lastActivity, std::nullopt, workers};
    return {finished ? State::finished : State::idle, lastActivity, std::nullopt, 0};
}

bool ThreadActivity::isInterim() const
{
    return state != State::idle && state != State::finished;
}

Json ThreadActivity::fields(const QDateTime& now) const
{
    // 1500 ms becomes 1.5; a `since` later than `now` is reported as 0.
    const double elapsed = double(since.msecsTo(now)) / 1000.0;
    return Json {{"state", toString(state).toStdString()}, {"since", elapsed > 0 ? elapsed : 0.0}};
}

QString ThreadActivity::waitingDescription() const
{
    switch (state) {
    case State::working: return QStringLiteral("working");
    case State::building: return QStringLiteral("background build running");
    case State::queuedForBuild: return QStringLiteral("queued for build");
    case State::waitingOnWorkers:
        return QStringLiteral("still waiting on %1 worker%2")
            .arg(workerCount)
            .arg(workerCount == 1 ? QString() : QStringLiteral("s"));
    case State::waitingOnYou: return QStringLiteral("waiting on you");
    case State::idle: return QStringLiteral("idle");
    case State::finished: return QStringLiteral("finished");
    }
    return {};
}

void ThreadActivityClock::received(const std::vector<HarnessItem>& rows, const QDateTime& now)
{
    lastActivity = now;
    // Searched from the end, so the latest pending tool row sets the time.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        if (row->kind() != HarnessItem::Kind::tool || row->status() != HarnessItem::Status::pending)
            continue;
        // The first time seen is kept, so repeated calls don't restart it. If A is seen at 10:00
        // and B at 10:05, A shows 10:00 again once B is done.
        if (!starts.contains(row->id()))
            starts.insert(row->id(), now);
        toolSince = starts.value(row->id());
        return;
    }
    starts.clear();
    toolSince.reset();
}

void ThreadActivityClock::busyChanged(bool busy, const QDateTime& now)
{
    lastActivity = now;
    if (busy) {
        turnSince = now;
        return;
    }
    // Dropped with the turn, so the next one can't inherit an old tool's start.
    turnSince.reset();
    toolSince.reset();
    starts.clear();
}

} // namespace mirovanti
