#pragma once

#include <QDateTime>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <array>
#include <optional>

class QPainter;

namespace mirovanti {

class MeetSession;

// Seconds since 2001-01-01 UTC: every moving part of a meeting is a function of it.
double meetFrameTime(const QDateTime& now = QDateTime::currentDateTimeUtc());

// The agent's orb: its picture (or a soft accent disc) fading out at the rim,
// laid on what is behind it with the "lighten" blend.
class MeetOrb : public QWidget {
public:
    MeetOrb(qreal size, bool soft, QWidget* parent = nullptr);

    // The masked orb, `size` across; `picture` null gives the gradient disc.
    static QImage image(qreal size, bool soft, const QImage& picture, qreal devicePixelRatio);
    static void paint(QPainter& painter, const QRectF& square, bool soft, const QImage& picture);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_soft;
};

// The geometry of the agent tile's moving parts at frame time t.
namespace MeetTileMotion {
// Bar 0, 1 or 2 of the speaking bars: between 4 and 12 high, one rise and fall every 1.4 s.
double barHeight(double t, int index);
inline constexpr double stillBarHeight = 8;
struct Pulse {
    double diameter;
    double opacity;
};
// The ring behind the speaking orb: growing from 66 and fading out every 1.4 s.
Pulse pulse(double t);
// The working arc's turn, in degrees clockwise: once every 1.2 s.
double workingAngle(double t);
} // namespace MeetTileMotion

// The agent's tile: its orb and whether it speaks, works or listens.
class MeetAgentTile : public QWidget {
    Q_OBJECT
public:
    enum class State { speaking, working, listening };
    enum class Ring { none, dashed, arc };
    struct Look {
        State state = State::listening;
        // Around the orb while speaking: the pulse, none under reduced motion.
        bool accentRing = false;
        std::optional<MeetTileMotion::Pulse> pulse;
        // Empty unless speaking.
        std::optional<std::array<double, 3>> bars;
        Ring ring = Ring::none;
        double ringDiameter = 76;
        double ringAngle = 0;
    };

    MeetAgentTile(MeetSession& session, bool reduceMotion, QWidget* parent = nullptr);

    // Speaking wins over working.
    static State state(bool speaking, bool working);
    static QString stateText(State state);
    State state() const;
    // What the tile draws at frame time t.
    Look look(double t) const;
    // The per-frame timeline: only while shown, moving and motion is allowed.
    bool animating() const { return m_frames.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();

    QPointer<MeetSession> m_session;
    bool m_reduceMotion;
    QTimer m_frames;
};

// The person's tile: their initials and whether the microphone is muted.
class MeetYouTile : public QWidget {
public:
    explicit MeetYouTile(bool micOn, QWidget* parent = nullptr);
    MeetYouTile(bool micOn, const QString& fullName, QWidget* parent = nullptr);

    void setMicOn(bool on);
    bool micOn() const { return m_micOn; }
    const QString& initials() const { return m_initials; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_micOn;
    QString m_initials;
};

} // namespace mirovanti
