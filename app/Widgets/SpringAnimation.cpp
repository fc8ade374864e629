/*
 * Computes a damped spring in closed form and plays it as a Qt animation. The settling time
 * becomes the duration, and each frame turns its progress back into seconds to ask for the
 * spring's place.
 */
#include "app/Widgets/SpringAnimation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mirovanti {

namespace {

constexpr qreal springSettled = 0.001;

qreal springFrequency(qreal response)
{
    return 2 * std::numbers::pi / std::max<qreal>(response, 0.01);
}

qreal springDampingFraction(qreal damping)
{
    // The lower bound keeps the settling time finite, the upper one keeps the root in value()
    // real.
    return std::clamp<qreal>(damping, 0.05, 1.0);
}

} // namespace

SpringAnimation::SpringAnimation(qreal response, qreal damping, QObject* parent)
    : QVariantAnimation(parent), m_response(response), m_damping(damping)
{
    setDuration(settleTime(response, damping));
    // Any other curve would distort the time that interpolated() derives from the progress.
    setEasingCurve(QEasingCurve::Linear);
}

int SpringAnimation::settleTime(qreal response, qreal damping)
{
    const qreal rate = springDampingFraction(damping) * springFrequency(response);
    // A response of 0.5 and a damping of 0.8 give a rate of about 10.05 and so 688 ms.
    return int(std::ceil(1000 * std::log(1 / springSettled) / rate));
}

qreal SpringAnimation::value(qreal response, qreal damping, qreal seconds)
{
    const qreal omega = springFrequency(response);
    const qreal zeta = springDampingFraction(damping);
    const qreal decay = std::exp(-zeta * omega * seconds);
    // At critical damping the swing frequency is 0, and the formula below would divide by it.
    if (zeta >= 1)
        return 1 - decay * (1 + omega * seconds);
    const qreal damped = omega * std::sqrt(1 - zeta * zeta);
    return 1 - decay * (std::cos(damped * seconds) + zeta * omega / damped * std::sin(damped * seconds));
}

QVariant SpringAnimation::interpolated(const QVariant& from, const QVariant& to, qreal progress) const
{
    // The last frame lands exactly on the end.
    const qreal spring = progress >= 1 ? 1 : value(m_response, m_damping, progress * duration() / 1000.0);
    return from.toReal() + (to.toReal() - from.toReal()) * spring;
}

} // namespace mirovanti
