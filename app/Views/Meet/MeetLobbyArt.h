#pragma once

#include "core/Harness/HarnessProvider.h"

#include <QImage>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

namespace mirovanti {

// The lobby's picture of a meeting: the person joined by two threads to the
// agent's orb, a dot travelling along the main thread, the shared screen, a
// note and a task. It takes no input; the dot and the orb's breathing run
// only while it is shown, its window not minimised, and motion is allowed.
// The still parts are drawn once per size into layers, so a frame of motion
// repaints only the dot's rectangle and the orb's, at most `framesPerSecond`
// times a second: the toolkit's own cost of a frame at the display's rate
// would be as much as all else the program does at rest.
class MeetLobbyArt : public QWidget {
    Q_OBJECT
public:
    static constexpr int height = 300;
    static constexpr QSizeF stage {520, 300};
    static constexpr int framesPerSecond = 20;

    MeetLobbyArt(HarnessProvider provider, const QString& initials, bool forceReduceMotion, QWidget* parent = nullptr);

    // The main thread's point at t, in stage coordinates; not clamped.
    static QPointF threadPoint(double t);
    // The dot's place on the thread for a moment: one run every 2.6 s, following the clock.
    static double dotProgress(double secondsSince2001);
    // The orb's breath at a moment: 1 to 1.05 in 1.2 s, eased, and back, following the clock.
    static double breathScale(double secondsSince2001);
    // The optional "voice-orb" picture; null when the program has none.
    static const QImage& orbImage();

    bool reducesMotion() const;
    double orbScale() const { return m_orbScale; }
    bool dotRunning() const { return m_frames.isActive(); }
    bool breathing() const { return m_frames.isActive(); }
    QSize sizeHint() const override { return {520, height}; }
    // What one frame of motion repaints, in widget coordinates: the dot at a
    // point of its run, and the orb at its largest.
    QRect dotRect(double progress) const;
    QRect orbRect() const;
    // Where the motion is drawn: the card but for the bands of its rounded
    // corners, and opaque, so a frame repaints nothing under the card.
    QWidget* motionLayer() const { return m_motion; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    class Motion;

    qreal stageScale() const;
    // The card as far as `dirty` reaches, in this widget's coordinates.
    void paintCard(QPainter& painter, const QRegion& dirty);
    // Layer upon layer over `bounds`, the dot among them or not.
    void paintLayers(QPainter& painter, const QRect& bounds, bool withDot);
    QPointF stageOrigin() const;
    void followMotion();
    void stopMotion();
    void stepFrame();
    void makeLayers();
    QPixmap makeLayer(const std::function<void(QPainter&)>& paintStagePart, bool background);
    void paintBack(QPainter& painter);
    void paintFront(QPainter& painter);
    void paintChip(QPainter& painter);
    void paintDot(QPainter& painter);
    // The dot's sprite's top left corner at a point of its run, in device pixels.
    QPoint dotCorner(double progress) const;
    // The orb's drawn width in device pixels at a scale of its breath.
    int orbStep(double scale) const;
    // The step the orb is drawn at: its rest under reduced motion, else the breath's last.
    int shownOrbStep() const;
    // The orb's rectangle with all that lies under and over it at the breath shown, the dot left out.
    const QImage& orbFrame();

    HarnessProvider m_provider;
    QString m_initials;
    bool m_forceReduceMotion;
    double m_orbScale = 1.0;
    int m_orbStep = 0; // the orb's drawn width, last asked for
    // One clock for the dot and the breath, so a frame of both is one paint.
    QTimer m_frames;
    // The dot as last asked for, and the rectangle it was drawn in.
    double m_dotProgress = 0;
    QRect m_dotShown;
    QPointer<QWidget> m_watchedWindow;
    QWidget* m_motion;
    // Behind the dot, between it and the orb, over the orb; and the orb itself.
    QPixmap m_back;
    QPixmap m_front;
    QPixmap m_top;
    QImage m_orb;
    qreal m_ratio = 1; // the device pixel ratio the layers were made for
    // Drawn once per size: a frame of motion copies pictures and draws no shape.
    QImage m_dotSprite;
    std::vector<QImage> m_orbFrames; // by orb step, from the smallest
};

} // namespace mirovanti
