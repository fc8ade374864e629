/*
 * Counts the holders of one shared timer: the first hold starts it and the last release stops it,
 * so each hold needs its release.
 */
#include "app/Widgets/ElapsedTicker.h"

#include <QTimer>

namespace mirovanti {

ElapsedTicker& ElapsedTicker::shared()
{
    // Never deleted, so no destructor runs during static teardown at exit.
    static ElapsedTicker* ticker = new ElapsedTicker;
    return *ticker;
}

ElapsedTicker::ElapsedTicker()
    : m_timer(new QTimer(this))
{
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &ElapsedTicker::tick);
}

void ElapsedTicker::hold()
{
    if (m_holders++ == 0)
        m_timer->start();
}

void ElapsedTicker::release()
{
    // A release without a hold is ignored, keeping the count from going negative.
    if (m_holders > 0 && --m_holders == 0)
        m_timer->stop();
}

bool ElapsedTicker::isRunning() const
{
    return m_timer->isActive();
}

} // namespace mirovanti
