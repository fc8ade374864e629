/*
 * Runs one pick at a time, from present to a single answer. present ends the pick before it,
 * stores the new one and starts the wait; finish and the wait both close it through end, the one
 * place that clears the state and calls the answer. The request's id keeps late clicks and old
 * timers away from a newer pick.
 */
#include "core/Brisenta/BrisentaPicker.h"

#include <QTimer>
#include <cmath>
#include <ctime>

namespace mirovanti {

namespace {

constexpr std::chrono::milliseconds pickRecheck { 10000 };

std::chrono::milliseconds bootTime()
{
    timespec now {};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return std::chrono::milliseconds(qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000);
}

} // namespace

BrisentaPicker& BrisentaPicker::shared()
{
    static BrisentaPicker* picker = new BrisentaPicker; // never destroyed
    return *picker;
}

BrisentaPicker::BrisentaPicker(QObject* parent)
    : QObject(parent)
    , clock(bootTime)
    , timer([](std::chrono::milliseconds delay, QObject* context, std::function<void()> work) {
        QTimer::singleShot(delay, Qt::PreciseTimer, context, std::move(work));
    })
{
}

void BrisentaPicker::present(
    const QString& title, std::vector<BrisentaPickOption> options, double timeoutSeconds, Answer answer)
{
    end(Outcome::superseded());
    m_request = Request { QUuid::createUuid(), title, std::move(options) };
    m_answer = std::move(answer);
    // A time that is no number, or beyond any wait, means no time limit.
    if (std::isfinite(timeoutSeconds) && timeoutSeconds < 1e12)
        m_deadline = clock() + std::chrono::milliseconds(qint64(std::ceil(std::max(timeoutSeconds, 0.0) * 1000)));
    else
        m_deadline.reset();
    Q_EMIT requestChanged();
    // A slot may have ended the pick during the signal; end clears the deadline, so no wait
    // starts.
    if (m_deadline)
        waitFor(m_request->id);
}

void BrisentaPicker::finish(const QUuid& requestID, const Outcome& outcome)
{
    if (m_request && m_request->id == requestID)
        end(outcome);
}

void BrisentaPicker::end(const Outcome& outcome)
{
    if (!m_request)
        return;
    // Cleared before the signal and the answer, so either may present a new pick without it being
    // wiped here.
    m_request.reset();
    m_deadline.reset();
    Answer answer = std::exchange(m_answer, nullptr);
    Q_EMIT requestChanged();
    if (answer)
        answer(outcome);
}

void BrisentaPicker::waitFor(const QUuid& requestID)
{
    const std::chrono::milliseconds left = std::max(*m_deadline - clock(), std::chrono::milliseconds(0));
    // With 25 seconds left the waits are 10, 10 and 5.
    timer(std::min(left, pickRecheck), this, [this, requestID] {
        if (!m_request || m_request->id != requestID)
            return;
        if (clock() >= *m_deadline)
            end(Outcome::timedOut());
        else
            waitFor(requestID);
    });
}

} // namespace mirovanti
