#pragma once

#include <QColor>
#include <QImage>
#include <QObject>
#include <QRectF>
#include <utility>

class QPainter;
class QTimeLine;

namespace mirovanti {

// The soft halo behind one region: its silhouette filled with the tint at a
// very low opacity with a shadow of the same colour around it, slowly
// breathing while its window is active. It is made when size or colour
// changes; painting only draws it.
class BrainBreathingGlow : public QObject {
    Q_OBJECT
public:
    // Only the alpha of `silhouette` is used.
    explicit BrainBreathingGlow(QImage silhouette, QObject* parent = nullptr);

    // A colour-only change keeps the breath running where it is; a change of
    // either flag restarts it in the new range. The first call always applies.
    void configure(const QColor& color, bool targeted, bool animating);
    void setFrameSize(const QSizeF& size, qreal devicePixelRatio);

    const QColor& color() const { return m_color; }
    bool targeted() const { return m_targeted; }
    qreal staticOpacity() const { return m_targeted ? 0.16 : 0.055; }
    qreal shadowRadius() const { return m_targeted ? 12 : 8; }
    std::pair<qreal, qreal> breathRange() const { return m_targeted ? std::pair {0.12, 0.2} : std::pair {0.04, 0.07}; }
    // The opacity shown now: the breath's while it runs, else the static one.
    qreal presentedOpacity() const;
    // The running breath, null while the glow rests.
    QTimeLine* breath() const { return m_breath; }
    const QString& animationKey() const { return m_animationKey; }
    const QImage& image() const { return m_image; }

    // Draws the halo over `frame`, the shadow reaching past it.
    void paint(QPainter& painter, const QRectF& frame) const;
    // What the halo over `frame` covers.
    QRectF paintedRect(const QRectF& frame) const;

Q_SIGNALS:
    void changed();
    // The breath moved the opacity by a step that shows; nothing else changed.
    void breathed();

private:
    void rebuild();

    QImage m_silhouette;
    QSizeF m_size;
    qreal m_devicePixelRatio = 1;
    QColor m_color;
    bool m_targeted = false;
    QString m_animationKey;
    QTimeLine* m_breath = nullptr;
    int m_breathLevel = -1; // the breath's opacity in steps of 2/255, as last announced
    QImage m_image; // fill and shadow, `m_margin` points wider on each side
    qreal m_margin = 0;
};

} // namespace mirovanti
