/*
 * Holds requests for a person's approval and hands each asker a future that finishes once with the
 * outcome. One request is pending and later ones queue behind it; an id ties a request to its
 * promise and optional deadline. Answers and expired deadlines both end in `settle`, which moves
 * the queue on before it finishes the promise. `changed` tells listeners to read the state again.
 */
#include "core/Agent/AgentPolicy.h"

#include <QPointer>
#include <QPromise>
#include <QTimer>
#include <algorithm>
#include <time.h>

namespace mirovanti {

AgentPolicy::Clock AgentPolicy::bootClock()
{
    return {[] {
                timespec now {};
                clock_gettime(CLOCK_BOOTTIME, &now);
                // Whole milliseconds, rounded down: 12 s and 345678901 ns give 12345.
                return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
            },
            [](qint64 ms, std::function<void()> wake) {
                // A deadline may already have passed, so a negative wait becomes 0. `shared()` is
                // called only when a wake-up is asked for, since the constructor itself runs
                // `bootClock()`.
                QTimer::singleShot(std::chrono::milliseconds(std::max<qint64>(ms, 0)), Qt::PreciseTimer,
                                   &AgentPolicy::shared(), std::move(wake));
            }};
}

AgentPolicy::AgentPolicy(QObject* parent)
    : QObject(parent)
{
}

AgentPolicy::~AgentPolicy()
{
    // Nobody is left to answer: every waiter hears no.
    for (const std::shared_ptr<QPromise<Answer>>& decision : std::as_const(m_decisions)) {
        decision->addResult(Answer::declined);
        decision->finish();
    }
}

AgentPolicy& AgentPolicy::shared()
{
    static AgentPolicy* policy = new AgentPolicy;
    return *policy;
}

AgentPolicy::Mode AgentPolicy::mode() const
{
    return m_override ? m_override->mode : m_mode;
}

void AgentPolicy::setMode(Mode mode)
{
    m_mode = mode;
    Q_EMIT changed();
    if (m_mode == Mode::unrestricted)
        return;
    // Listeners that read `mode()` during the first signal see the chosen mode; after the second
    // they see unrestricted, unless an override is set.
    m_mode = Mode::unrestricted;
    Q_EMIT changed();
}

AgentPolicy::Decision AgentPolicy::evaluate(const QString& action, const QString& target, const QString& host) const
{
    if (m_override && m_override->decide)
        return m_override->decide(action, target, host);
    return {};
}

QFuture<bool> AgentPolicy::requestApproval(const QString& summary, const QString& detail,
                                           std::optional<std::chrono::milliseconds> timeout)
{
    // Declined, timed out and queue full all become false.
    return askApproval(summary, detail, timeout).then([](Answer answer) { return answer == Answer::approved; });
}

QFuture<AgentPolicy::Answer> AgentPolicy::askApproval(const QString& summary, const QString& detail,
                                                      std::optional<std::chrono::milliseconds> timeout)
{
    // With one request shown and eight waiting, the tenth gets its answer here, without an id or a
    // signal.
    if (int(m_queued.size()) >= mostQueued)
        return QtFuture::makeReadyFuture(Answer::queueFull);
    const ApprovalRequest request {QUuid::createUuid(), summary, detail};
    auto decision = std::make_shared<QPromise<Answer>>();
    decision->start();
    m_decisions.insert(request.id, decision);
    if (m_pending)
        m_queued.push_back(request);
    else
        m_pending = request;
    // The time spent waiting in the queue counts towards the timeout.
    if (timeout)
        armDeadline(request.id, clock.now() + timeout->count());
    Q_EMIT changed();
    // A listener may already have settled the request during `changed`; the local pointer keeps
    // the promise alive, and the future is then already finished.
    return decision->future();
}

void AgentPolicy::armDeadline(const QUuid& id, qint64 deadline)
{
    m_deadlines.insert(id, deadline);
    const QPointer<AgentPolicy> self(this);
    // The deadline is absolute, so arming again adds no time: woken at 9990 for 10000, it waits 10
    // more.
    clock.wakeAfter(deadline - clock.now(), [self, id, deadline] {
        // An answered request has no deadline left; one answered and asked
        // again never shares an id.
        if (!self || self->m_deadlines.value(id, -1) != deadline)
            return;
        // A timer that fires before the time on the boot clock is armed again for the rest.
        if (self->clock.now() < deadline)
            return self->armDeadline(id, deadline);
        self->settle(id, Answer::timedOut);
    });
}

void AgentPolicy::resolve(const QUuid& id, bool approved)
{
    settle(id, approved ? Answer::approved : Answer::declined);
}

void AgentPolicy::settle(const QUuid& id, Answer answer)
{
    m_deadlines.remove(id);
    // Taking the promise out first lets only one answer through: a later or nested call for this
    // id finds none and returns.
    const std::shared_ptr<QPromise<Answer>> decision = m_decisions.take(id);
    if (!decision)
        return;
    if (m_pending && m_pending->id == id) {
        if (m_queued.empty()) {
            m_pending.reset();
        } else {
            m_pending = m_queued.front();
            m_queued.erase(m_queued.begin());
        }
    } else {
        std::erase_if(m_queued, [&](const ApprovalRequest& request) { return request.id == id; });
    }
    Q_EMIT changed();
    decision->addResult(answer);
    decision->finish();
}

void AgentPolicy::overrideForTests(std::optional<Override> override)
{
    m_override = std::move(override);
    Q_EMIT changed();
}

} // namespace mirovanti
