#include "app/Widgets/WorkingRing.h"

#include "app/Style/SystemStyle.h"

#include <QPaintEvent>
#include <QApplication>
#include <QConicalGradient>
#include <QEasingCurve>
#include <QElapsedTimer>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <numbers>

namespace mirovanti {

namespace {

// Ease in and out over the first half, back over the second: one breath.
qreal activityBreathCurve(qreal progress)
{
    static const QEasingCurve easeInOut = [] {
        QEasingCurve curve(QEasingCurve::BezierSpline);
        curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
        return curve;
    }();
    return easeInOut.valueForProgress(progress < 0.5 ? progress * 2 : 2 - progress * 2);
}

double lerpActivity(std::pair<double, double> range, bool reverse, qreal progress)
{
    const auto [from, to] = reverse ? std::pair {range.second, range.first} : range;
    return from + (to - from) * progress;
}

// A running turn shows several indicators for as long as it runs, and each repaint of one also paints
// what lies under it up the window's widget tree and flushes the window: at the display's rate that was
// most of a running turn's cost. 12 frames a second still reads as a spin or a breath.
constexpr qint64 activityFrameMs = 83;

// One clock for every indicator, so that all of them move in the same frame and their repaints make one
// paint of the window. The animations are not started: the toolkit would then wake at the display's rate
// for them, five times the frames they show.
class ActivityFrameClock : public QObject {
public:
    static ActivityFrameClock& instance()
    {
        static auto* clock = new ActivityFrameClock(qApp);
        return *clock;
    }

    void add(QVariantAnimation* animation, QObject* context, std::function<void()> repaint)
    {
        m_driven.push_back({animation, context, m_clock.elapsed(), std::move(repaint)});
        if (!m_timer.isActive())
            m_timer.start();
    }

private:
    explicit ActivityFrameClock(QObject* parent) : QObject(parent)
    {
        m_clock.start();
        m_timer.setInterval(int(activityFrameMs));
        connect(&m_timer, &QTimer::timeout, this, [this] { frame(); });
    }

    void frame()
    {
        std::erase_if(m_driven, [](const Driven& driven) { return !driven.animation || !driven.context; });
        // A repaint may end another indicator's animation or start one: the frame moves those it began with.
        const std::vector<Driven> driven = m_driven;
        const qint64 now = m_clock.elapsed();
        for (const Driven& each : driven) {
            if (!each.animation || !each.context)
                continue;
            each.animation->setCurrentTime(int(now - each.started));
            each.repaint();
        }
        if (m_driven.empty())
            m_timer.stop();
    }

    struct Driven {
        QPointer<QVariantAnimation> animation;
        QPointer<QObject> context;
        qint64 started;
        std::function<void()> repaint;
    };
    std::vector<Driven> m_driven;
    QElapsedTimer m_clock;
    QTimer m_timer;
};

} // namespace

void runOnActivityFrames(QVariantAnimation* animation, QObject* context, std::function<void()> repaint)
{
    ActivityFrameClock::instance().add(animation, context, std::move(repaint));
}

QVariantAnimation* makeActivityAnimation(const ActivityAnimation& animation, QObject* parent)
{
    auto* running = new QVariantAnimation(parent);
    running->setLoopCount(-1);
    if (const auto* rotation = std::get_if<ActivityRotation>(&animation)) {
        running->setStartValue(0.0);
        running->setEndValue(2 * std::numbers::pi);
        running->setDuration(int(rotation->duration * 1000));
    } else {
        const auto& pulse = std::get<ActivityPulse>(animation);
        running->setStartValue(0.0);
        running->setEndValue(1.0);
        running->setDuration(int(pulse.duration * 2000));
        running->setEasingCurve(activityBreathEasing());
    }
    return running;
}

QEasingCurve activityBreathEasing()
{
    QEasingCurve curve;
    curve.setCustomType(activityBreathCurve);
    return curve;
}

bool reduceMotion()
{
    return !QApplication::isEffectEnabled(Qt::UI_General);
}

ActivityLayerView::ActivityLayerView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ActivityLayerView::updateAnimation()
{
    std::optional<ActivityAnimation> target = isVisible() ? m_animation : std::nullopt;
    if (target == m_activeAnimation)
        return;
    m_activeAnimation = target;
    delete m_running;
    m_running = nullptr;
    if (target) {
        m_running = makeActivityAnimation(*target, this);
        runOnActivityFrames(m_running, this, [this] { update(); });
    }
    update();
}

qreal ActivityLayerView::animationValue() const
{
    return m_running ? m_running->currentValue().toReal() : 0;
}

void ActivityLayerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateAnimation();
}

void ActivityLayerView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateAnimation();
}

WorkingTraceView::WorkingTraceView(QWidget* parent) : ActivityLayerView(parent) {}

void WorkingTraceView::configure(PathFunction shape, const QColor& tint, qreal lineWidth, qreal trackOpacity, double duration)
{
    m_shape = std::move(shape);
    m_tint = tint;
    m_lineWidth = lineWidth;
    m_trackOpacity = trackOpacity;
    m_duration = duration;
    m_frames.clear();
    update();
    setAnimation(reduceMotion() ? std::nullopt : std::optional<ActivityAnimation>(ActivityRotation {duration}));
    updateAnimation();
}

QColor WorkingTraceView::trackColor() const
{
    return withOpacity(m_tint, m_trackOpacity);
}

QRectF WorkingTraceView::gradientRect() const
{
    const qreal side = 1.5 * std::max(width(), height());
    return {width() / 2.0 - side / 2, height() / 2.0 - side / 2, side, side};
}

void WorkingTraceView::paintEvent(QPaintEvent*)
{
    if (!m_shape || !m_tint.isValid())
        return;
    // A stroke with a gradient costs enough that the painter splits it over its threads; a running turn
    // shows the ring for minutes, a dozen frames a second, so each frame of a turn is drawn once.
    const qreal ratio = devicePixelRatioF();
    if (size() != m_framesSize || ratio != m_framesRatio) {
        m_frames.clear();
        m_framesSize = size();
        m_framesRatio = ratio;
    }
    const int framesPerTurn = std::max(1, int(std::lround(m_duration * 1000 / activityFrameMs)));
    m_frames.resize(size_t(framesPerTurn));
    const qreal turn = 2 * std::numbers::pi;
    const int step = int(std::lround(animationValue() / turn * framesPerTurn)) % framesPerTurn;
    QPixmap& frame = m_frames[size_t(step)];
    if (frame.isNull()) {
        frame = QPixmap((QSizeF(size()) * ratio).toSize());
        frame.setDevicePixelRatio(ratio);
        frame.fill(Qt::transparent);
        QPainter framePainter(&frame);
        drawTrace(framePainter, step * turn / framesPerTurn);
    }
    QPainter painter(this);
    painter.setOpacity(m_drawOpacity);
    painter.drawPixmap(0, 0, frame);
}

void WorkingTraceView::drawTrace(QPainter& painter, qreal angle) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal inset = m_lineWidth / 2;
    const QPainterPath path = m_shape(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
    painter.strokePath(path, QPen(trackColor(), m_lineWidth, Qt::SolidLine, Qt::FlatCap));
    // The light: transparent over most of the turn, a head with a fading tail,
    // turned with the animation (counter-clockwise, so the head leads).
    QConicalGradient light(gradientRect().center(), angle * 180 / std::numbers::pi);
    const qreal stops[] = {0, 0.58, 0.9, 0.97, 1};
    const qreal alphas[] = {0, 0, 0.85, 1, 0};
    for (int i = 0; i < 5; ++i)
        light.setColorAt(stops[i], withOpacity(m_tint, alphas[i]));
    painter.strokePath(path, QPen(QBrush(light), m_lineWidth, Qt::SolidLine, Qt::FlatCap));
}

WorkingRing::WorkingRing(const QColor& tint, qreal diameter, qreal lineWidth, QWidget* parent)
    : WorkingTraceView(parent), m_lineWidth(lineWidth), m_fadeIn(new QVariantAnimation(this))
{
    setFixedSize(QSizeF(diameter, diameter).toSize());
    m_fadeIn->setStartValue(0.0);
    m_fadeIn->setEndValue(1.0);
    m_fadeIn->setDuration(200);
    connect(m_fadeIn, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_drawOpacity = value.toReal();
        update();
    });
    setTint(tint);
}

void WorkingRing::setTint(const QColor& tint)
{
    configure([](const QRectF& bounds) {
        QPainterPath path;
        path.addEllipse(bounds);
        return path;
    }, tint, m_lineWidth, 0.16, 1.15);
}

void WorkingRing::showEvent(QShowEvent* event)
{
    WorkingTraceView::showEvent(event);
    if (reduceMotion())
        m_fadeIn->setCurrentTime(m_fadeIn->duration());
    else
        m_fadeIn->start();
}

ActivityMarkView::ActivityMarkView(QWidget* parent) : ActivityLayerView(parent) {}

void ActivityMarkView::configure(const QColor& color, qreal lineWidth, qreal strokeEnd)
{
    const Appearance appearance {color, lineWidth, strokeEnd};
    if (m_applied == appearance)
        return;
    m_applied = appearance;
    update();
}

void ActivityMarkView::setMark(const QColor& tint, qreal lineWidth, qreal strokeEnd, const ActivityAnimation& animation)
{
    configure(tint, lineWidth, strokeEnd);
    setAnimation(reduceMotion() ? std::nullopt : std::optional<ActivityAnimation>(animation));
    updateAnimation();
}

void ActivityMarkView::paintEvent(QPaintEvent*)
{
    if (!m_applied)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    QRectF circle(0, 0, side, side);
    circle.moveCenter(QRectF(rect()).center());
    painter.translate(circle.center());
    if (const auto* active = activeAnimation() ? &*activeAnimation() : nullptr) {
        if (std::holds_alternative<ActivityRotation>(*active)) {
            painter.rotate(animationValue() * 180 / std::numbers::pi);
        } else {
            const auto& pulse = std::get<ActivityPulse>(*active);
            const qreal progress = animationValue();
            painter.setOpacity(lerpActivity(pulse.opacity, pulse.reverseOpacity, progress));
            const qreal scale = lerpActivity(pulse.scale, pulse.reverseScale, progress);
            painter.scale(scale, scale);
        }
    }
    painter.translate(-circle.center());
    const Appearance& mark = *m_applied;
    if (mark.lineWidth <= 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(mark.color);
        painter.drawEllipse(circle);
        return;
    }
    const qreal inset = mark.lineWidth / 2;
    painter.setPen(QPen(mark.color, mark.lineWidth, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // From the right-hand point, clockwise, as far as the stroke end reaches.
    painter.drawArc(circle.adjusted(inset, inset, -inset, -inset), 0, -int(std::round(mark.strokeEnd * 360 * 16)));
}

} // namespace mirovanti
