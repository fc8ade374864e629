/*
 * Supplies the real clock: now reads one elapsed timer started by the first call of monotonic(),
 * and wakeAfter sets a single-shot timer.
 */
#include "app/Remote/PhoneAlertClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

namespace mirovanti {

PhoneAlertClock PhoneAlertClock::monotonic()
{
    // Static, so readings from separately obtained clocks can be compared.
    static QElapsedTimer started = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return { [] { return started.elapsed(); },
        [](qint64 ms, std::function<void()> wake) {
            // The application object as context makes wake run on its thread.
            QTimer::singleShot(std::chrono::milliseconds(ms), Qt::PreciseTimer, QCoreApplication::instance(),
                               std::move(wake));
        } };
}

} // namespace mirovanti
