/*
 * Keeps one callable beside a single-shot timer; the callable doubles as the pending flag, so
 * running and cancelling both empty it.
 */
#include "app/Views/SystemStats/HoverDelay.h"

#include <QTimer>

namespace mirovanti {

HoverDelay::HoverDelay(int milliseconds, QObject* parent)
    : QObject(parent)
    , m_milliseconds(milliseconds)
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(milliseconds);
    connect(m_timer, &QTimer::timeout, this, &HoverDelay::fire);
}

bool HoverDelay::isPending() const
{
    return bool(m_step);
}

void HoverDelay::start(std::function<void()> step)
{
    m_step = std::move(step);
    m_timer->start();
}

void HoverDelay::cancel()
{
    m_timer->stop();
    m_step = nullptr;
}

void HoverDelay::fire()
{
    m_timer->stop();
    // Emptied before the call, so a step that calls start again keeps its new step.
    if (const std::function<void()> step = std::exchange(m_step, nullptr))
        step();
}

} // namespace mirovanti
