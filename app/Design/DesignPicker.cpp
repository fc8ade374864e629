/*
 * Keeps one question at a time and sends every ending through finish, which drops the timer,
 * clears the request, signals and only then runs the continuation. present ends the previous
 * question before storing its own. A time-out arrives through expire.
 */
#include "app/Design/DesignPicker.h"

#include "core/System/BootClockTimer.h"

#include <QPointer>
#include <cmath>

namespace mirovanti {

DesignPicker::DesignPicker(Clock clock)
    : m_clock(clock ? std::move(clock) : Clock(afterOnBootClock))
{
}

DesignPicker& DesignPicker::shared()
{
    static DesignPicker* picker = new DesignPicker;
    return *picker;
}

void DesignPicker::present(const QString& title, const std::vector<DesignPickOption>& options,
                           double timeoutSeconds, std::function<void(Outcome)> resume)
{
    finish({ Outcome::Kind::superseded, {} });
    const QUuid id = QUuid::createUuid();
    m_request = Request { id, title, options };
    Q_EMIT requestChanged();
    // Stored before the time-out can run, so any resolution finds it.
    m_continuation = std::move(resume);
    // A negative time-out counts as zero; 1.5 seconds becomes 1500 ms.
    const auto delay = std::chrono::milliseconds(
        static_cast<long long>(std::llround(std::max(0.0, timeoutSeconds) * 1000.0)));
    QPointer<DesignPicker> self(this);
    m_timeout = m_clock(delay, [self, id] {
        if (self)
            self->expire(id);
    });
}

void DesignPicker::choose(const QString& id)
{
    finish(Outcome::chose(id));
}

void DesignPicker::cancel()
{
    finish({ Outcome::Kind::cancelled, {} });
}

void DesignPicker::finish(const Outcome& outcome)
{
    m_timeout.reset();
    m_request.reset();
    Q_EMIT requestChanged();
    if (!m_continuation)
        return;
    // Moved out first, so a continuation that calls present again does not lose the one stored
    // there.
    auto resume = std::move(m_continuation);
    m_continuation = nullptr;
    resume(outcome);
}

void DesignPicker::expire(const QUuid& id)
{
    // The id keeps a late timer from ending a newer question.
    if (m_request && m_request->id == id)
        finish({ Outcome::Kind::timedOut, {} });
}

} // namespace mirovanti
