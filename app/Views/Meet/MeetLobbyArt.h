#pragma once

#include "core/Harness/HarnessProvider.h"

#include <QPointF>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

class QImage;

namespace mirovanti {

// The lobby's picture of a meeting: the person joined by two threads to the
// agent's orb, a dot travelling along the main thread, the shared screen, a
// note and a task. It takes no input; the dot and the orb's breathing run
// only while it is shown and motion is allowed.
class MeetLobbyArt : public QWidget {
    Q_OBJECT
public:
    static constexpr int height = 300;
    static constexpr QSizeF stage {520, 300};

    MeetLobbyArt(HarnessProvider provider, const QString& initials, bool forceReduceMotion, QWidget* parent = nullptr);

    // The main thread's point at t, in stage coordinates; not clamped.
    static QPointF threadPoint(double t);
    // The dot's place on the thread for a moment: one run every 2.6 s, following the clock.
    static double dotProgress(double secondsSince2001);
    // The optional "voice-orb" picture; null when the program has none.
    static const QImage& orbImage();

    bool reducesMotion() const;
    double orbScale() const { return m_orbScale; }
    bool dotRunning() const { return m_dotTimer.isActive(); }
    bool breathing() const { return m_breath.state() == QAbstractAnimation::Running; }
    QSize sizeHint() const override { return {520, height}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void paintStage(QPainter& painter);
    void paintOrb(QPainter& painter);

    HarnessProvider m_provider;
    QString m_initials;
    bool m_forceReduceMotion;
    double m_orbScale = 1.0;
    QTimer m_dotTimer;
    QVariantAnimation m_breath;
};

} // namespace mirovanti
