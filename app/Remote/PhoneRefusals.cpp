/*
 * Adds up refusals per kind under m_mutex and logs the sums from a single-shot timer. m_armed
 * stays set from the first refusal until write empties the counts, so further ones only add to a
 * number.
 */
#include "app/Remote/PhoneRefusals.h"

#include "core/Remote/PhoneLog.h"

#include <QCoreApplication>
#include <utility>

namespace mirovanti {

PhoneRefusals::PhoneRefusals(QObject* parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(interval);
    connect(&m_timer, &QTimer::timeout, this, &PhoneRefusals::write);
}

PhoneRefusals::~PhoneRefusals()
{
    // Past the application's end the log's queue takes no more.
    if (QCoreApplication::instance())
        write();
}

void PhoneRefusals::note(const QString& kind)
{
    {
        const std::lock_guard lock(m_mutex);
        ++m_counts[kind];
        // The first caller finds false and goes on to start the timer; others return here. The
        // start is queued because a QTimer must be started on its own thread.
        if (std::exchange(m_armed, true))
            return;
    }
    // One event for this thread per interval, however many are refused.
    QMetaObject::invokeMethod(this, [this] { m_timer.start(); }, Qt::QueuedConnection);
}

QString PhoneRefusals::line(const QString& kind, int count)
{
    return QStringLiteral("refused without a paired token: %1, %2 times in %3 s")
        .arg(kind)
        .arg(count)
        .arg(interval.count());
}

void PhoneRefusals::write()
{
    std::map<QString, int> counts;
    {
        const std::lock_guard lock(m_mutex);
        // Counts and flag change under one lock, so a refusal arriving now arms the next write.
        // Logging happens after the lock is released.
        counts = std::exchange(m_counts, {});
        m_armed = false;
    }
    for (const auto& [kind, count] : counts)
        PhoneLog::write(line(kind, count));
}

} // namespace mirovanti
