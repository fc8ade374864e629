/*
 * Arms a one-shot timerfd and has a socket notifier on the calling thread run the work when it
 * becomes readable. The returned handle owns both, so dropping it cancels the wait. If the
 * descriptor can't be made or armed, a single-shot QTimer behind the same kind of handle takes
 * over.
 */
#include "core/System/BootClockTimer.h"

#include "core/System/UniqueFd.h"

#include <QSocketNotifier>
#include <QTimer>
#include <sys/timerfd.h>

namespace mirovanti {

namespace {

struct BootTimer {
    UniqueFd fd;
    QSocketNotifier* notifier = nullptr;
    // Often let go of from inside its own firing.
    ~BootTimer()
    {
        if (notifier) {
            // Runs before the `fd` member closes, so the notifier never watches a closed
            // descriptor.
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
    }
};

} // namespace

std::shared_ptr<void> afterOnBootClock(std::chrono::milliseconds delay, std::function<void()> work)
{
    auto timer = std::make_shared<BootTimer>();
    timer->fd.reset(::timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC | TFD_NONBLOCK));
    // A zero time would disarm the timerfd, so zero or negative delays become 1 ms.
    const qint64 ms = std::max<qint64>(delay.count(), 1);
    itimerspec when {};
    when.it_value.tv_sec = ms / 1000;
    // 1500 ms becomes 1 s and 500,000,000 ns.
    when.it_value.tv_nsec = (ms % 1000) * 1000000;
    if (!timer->fd.valid() || ::timerfd_settime(timer->fd.get(), 0, &when, nullptr) != 0) {
        qWarning("Boot clock timer: none could be had (%s); waiting on the ordinary clock", strerror(errno));
        auto* fallback = new QTimer;
        fallback->setSingleShot(true);
        QObject::connect(fallback, &QTimer::timeout, fallback, std::move(work));
        fallback->start(delay);
        return std::shared_ptr<void>(fallback, [](void* object) {
            auto* held = static_cast<QTimer*>(object);
            held->stop();
            held->deleteLater();
        });
    }
    timer->notifier = new QSocketNotifier(timer->fd.get(), QSocketNotifier::Read);
    // A shared pointer in the lambda would keep the timer alive through its own notifier.
    BootTimer* raw = timer.get();
    QObject::connect(timer->notifier, &QSocketNotifier::activated, timer->notifier,
                     [raw, work = std::move(work)] {
                         quint64 expirations = 0;
                         if (::read(raw->fd.get(), &expirations, sizeof expirations) != sizeof expirations)
                             return;
                         // Must precede the work, which may drop the handle and leave `raw`
                         // dangling.
                         raw->notifier->setEnabled(false);
                         work();
                     });
    return timer;
}

} // namespace mirovanti
