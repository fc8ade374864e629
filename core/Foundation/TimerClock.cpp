#include "core/Foundation/TimerClock.h"

#include <QTimer>

namespace mirovanti {

TimerClock TimerClock::system()
{
    return { [] { return QDateTime::currentDateTimeUtc(); },
             [](std::chrono::milliseconds delay, std::function<void()> work) {
                 auto* timer = new QTimer;
                 timer->setSingleShot(true);
                 timer->setTimerType(Qt::PreciseTimer);
                 QObject::connect(timer, &QTimer::timeout, timer, std::move(work));
                 timer->start(delay);
                 // Often let go of from inside its own firing: stopped at once, deleted once the loop turns.
                 return std::shared_ptr<void>(timer, [](void* object) {
                     auto* held = static_cast<QTimer*>(object);
                     held->stop();
                     held->disconnect();
                     held->deleteLater();
                 });
             } };
}

} // namespace mirovanti
