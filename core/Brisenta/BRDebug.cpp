/*
 * Appends debug lines to one log file through a process-wide queue, so the caller does no file
 * work and lines land in the order they were posted. flush leans on that order: its own job runs
 * only after the earlier ones.
 */
#include "core/Brisenta/BRDebug.h"

#include "core/Foundation/SerialQueue.h"
#include "core/Foundation/SupportFiles.h"
#include "core/Models/AppPaths.h"

#include <QDateTime>
#include <cmath>
#include <future>

namespace mirovanti {

namespace {

SerialQueue& queue()
{
    static SerialQueue& q = SerialQueue::processWide(QStringLiteral("brdebug"));
    return q;
}

void append(const QByteArray& line)
{
    appendSupportFile(BRDebug::path(), line);
}

} // namespace

namespace BRDebug {

const QString& path()
{
    static const QString p = AppPaths::log(QStringLiteral("artboard"));
    return p;
}

void log(const QString& message)
{
    queue().post([message] {
        // The stamp is the moment the job runs, not the call to log. For example, 1700012345.678 s
        // becomes "2345.68".
        const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
        const QString stamp = QString::asprintf("%.2f", std::fmod(now, 10000.0));
        append((stamp + QLatin1Char(' ') + message + QLatin1Char('\n')).toUtf8());
    });
}

void flush()
{
    // The job refers to a local, which stays alive because wait returns only after set_value.
    // Called from the queue itself, this would block forever.
    std::promise<void> done;
    queue().post([&done] { done.set_value(); });
    done.get_future().wait();
}

} // namespace BRDebug

qint64 safeInt(double value)
{
    if (!std::isfinite(value))
        return 0;
    const double rounded = std::round(value); // halves away from zero
    // 2^63 is the first double past the signed range; -2^63 itself fits.
    if (rounded >= 9223372036854775808.0 || rounded < -9223372036854775808.0)
        return 0;
    // The range is settled by now; casting an out-of-range double is undefined behaviour. -2.5
    // gives -3.
    return static_cast<qint64>(rounded);
}

} // namespace mirovanti
