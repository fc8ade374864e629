#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPixmap>
#include <QWidget>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

class QEasingCurve;
class QVariantAnimation;

namespace mirovanti {

// Animations of the working indicators: a full turn, or a breath of opacity and scale.
struct ActivityRotation {
    double duration = 1; // seconds per turn
    bool operator==(const ActivityRotation&) const = default;
};
struct ActivityPulse {
    double duration = 1; // seconds per half-cycle
    std::pair<double, double> opacity {1, 1};
    std::pair<double, double> scale {1, 1};
    bool reverseOpacity = false;
    bool reverseScale = false;
    bool operator==(const ActivityPulse&) const = default;
};
using ActivityAnimation = std::variant<ActivityRotation, ActivityPulse>;

// The running form of an animation: a looping value, the angle in radians of
// a rotation or the progress 0 to 1 of a breath, eased in and out and reversing.
QVariantAnimation* makeActivityAnimation(const ActivityAnimation& animation, QObject* parent);
// Runs `animation` from its start at the indicators' frame rate rather than the display's, on a clock
// shared by every indicator so that all of them move in the same frame, and calls `repaint` after each
// frame, for as long as `animation` and `context` live. The animation is not to be started as well.
void runOnActivityFrames(QVariantAnimation* animation, QObject* context, std::function<void()> repaint);
// A breath's progress over one cycle: eased in and out to 1 over the first
// half and back to 0 over the second.
QEasingCurve activityBreathEasing();

// Whether the desktop asks for less motion (its animations are switched off).
bool reduceMotion();

// Base of the indicators: runs its animation only while it is shown, and
// never takes pointer events. An equal animation set again is left running.
class ActivityLayerView : public QWidget {
    Q_OBJECT
public:
    explicit ActivityLayerView(QWidget* parent = nullptr);

    const std::optional<ActivityAnimation>& animation() const { return m_animation; }
    void setAnimation(std::optional<ActivityAnimation> animation) { m_animation = std::move(animation); }
    const std::optional<ActivityAnimation>& activeAnimation() const { return m_activeAnimation; }
    // The installed animation, null when none runs.
    QVariantAnimation* runningAnimation() const { return m_running; }
    // Brings the running animation in line with `animation` and visibility.
    void updateAnimation();

protected:
    // The animation's value now: angle (rotation) or progress (pulse); 0 at rest.
    qreal animationValue() const;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::optional<ActivityAnimation> m_animation;
    std::optional<ActivityAnimation> m_activeAnimation;
    QVariantAnimation* m_running = nullptr;
};

// A faint outline of a shape with a bright light running around it.
class WorkingTraceView : public ActivityLayerView {
    Q_OBJECT
public:
    using PathFunction = std::function<QPainterPath(const QRectF&)>;

    explicit WorkingTraceView(QWidget* parent = nullptr);

    // The shape's outline for given bounds; it is inset by half the line width.
    void configure(PathFunction shape, const QColor& tint, qreal lineWidth, qreal trackOpacity, double duration);
    QColor trackColor() const;
    // The square the light turns in: 1.5 times the larger side, centred.
    QRectF gradientRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    qreal m_drawOpacity = 1; // the ring's fade-in

private:
    // The outline with its light turned `angle` radians.
    void drawTrace(QPainter& painter, qreal angle) const;

    PathFunction m_shape;
    QColor m_tint;
    qreal m_lineWidth = 2;
    qreal m_trackOpacity = 0.16;
    double m_duration = 1;
    // The pictures of one turn, one for each frame of the indicators' clock, made as the turn first
    // reaches them, for this size and pixel ratio.
    std::vector<QPixmap> m_frames;
    QSize m_framesSize;
    qreal m_framesRatio = 0;
};

// The round working indicator.
class WorkingRing : public WorkingTraceView {
    Q_OBJECT
public:
    WorkingRing(const QColor& tint, qreal diameter, qreal lineWidth, QWidget* parent = nullptr);
    void setTint(const QColor& tint);

protected:
    void showEvent(QShowEvent* event) override;

private:
    qreal m_lineWidth;
    QVariantAnimation* m_fadeIn;
};

// A dot or ring that spins or breathes.
class ActivityMarkView : public ActivityLayerView {
    Q_OBJECT
public:
    struct Appearance {
        QColor color;
        qreal lineWidth = 0; // 0: a filled dot
        qreal strokeEnd = 1; // fraction of the circle drawn
        bool operator==(const Appearance&) const = default;
    };

    explicit ActivityMarkView(QWidget* parent = nullptr);

    // Applies an appearance; the same one again changes nothing.
    void configure(const QColor& color, qreal lineWidth, qreal strokeEnd);
    const std::optional<Appearance>& applied() const { return m_applied; }
    // The mark as a whole: appearance, then its animation unless motion is reduced.
    void setMark(const QColor& tint, qreal lineWidth, qreal strokeEnd, const ActivityAnimation& animation);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<Appearance> m_applied;
};

} // namespace mirovanti
