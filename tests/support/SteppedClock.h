#pragma once

// A TimerClock that moves only when the test says so; what falls due on the
// way runs in order, after the queued calls of the event loop are delivered.

#include "core/Foundation/TimerClock.h"

#include <QCoreApplication>
#include <vector>

namespace mirovanti::test {

class SteppedClock {
public:
    TimerClock clock()
    {
        return { [this] { return m_start.addMSecs(m_elapsed); },
                 [this](std::chrono::milliseconds delay, std::function<void()> work) {
                     auto handle = std::make_shared<int>(0);
                     m_calls.push_back({ m_elapsed + delay.count(), handle, std::move(work) });
                     return std::shared_ptr<void>(handle);
                 } };
    }

    qint64 elapsed() const { return m_elapsed; }

    void advanceTo(qint64 target)
    {
        for (;;) {
            QCoreApplication::sendPostedEvents();
            auto next = m_calls.end();
            for (auto it = m_calls.begin(); it != m_calls.end(); ++it)
                if (!it->handle.expired() && it->due <= target && (next == m_calls.end() || it->due < next->due))
                    next = it;
            if (next == m_calls.end())
                break;
            m_elapsed = next->due;
            std::function<void()> work = std::move(next->work);
            m_calls.erase(next);
            work();
        }
        m_elapsed = target;
    }
    void advance(qint64 ms) { advanceTo(m_elapsed + ms); }

private:
    struct Call {
        qint64 due;
        std::weak_ptr<void> handle;
        std::function<void()> work;
    };
    QDateTime m_start = QDateTime::currentDateTimeUtc();
    qint64 m_elapsed = 0;
    std::vector<Call> m_calls;
};

} // namespace mirovanti::test
