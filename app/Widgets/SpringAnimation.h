#pragma once

#include <QVariantAnimation>

namespace mirovanti {

// A number animated by a damped spring: `response` is the period in seconds
// of the undamped spring, `damping` the fraction of critical damping (below 1
// it swings a little past the end). Its duration is the time the spring takes
// to settle, over which it runs linearly in time.
class SpringAnimation : public QVariantAnimation {
public:
    SpringAnimation(qreal response, qreal damping, QObject* parent = nullptr);

    // Milliseconds until the swing's envelope is within a thousandth of the distance.
    static int settleTime(qreal response, qreal damping);
    // Where the spring is after `seconds`, from 0 towards 1.
    static qreal value(qreal response, qreal damping, qreal seconds);

protected:
    QVariant interpolated(const QVariant& from, const QVariant& to, qreal progress) const override;

private:
    qreal m_response;
    qreal m_damping;
};

} // namespace mirovanti
