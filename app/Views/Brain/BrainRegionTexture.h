#pragma once

#include "app/Brain/BrainGeometry.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QObject>

class QPainter;
class QVariantAnimation;

namespace mirovanti {

class BrainBreathingGlow;

// One region of the brain picture: its picture tinted in its engine's colour
// over the breathing glow, swelling a little while targeted, cross-fading when
// the tint changes and sending a ring out from its anchor on each assignment.
// The tinted images are made per colour when the inputs or the frame change;
// painting only draws.
class BrainRegionTexture : public QObject {
    Q_OBJECT
public:
    struct Inputs {
        QColor color;
        bool targeted = false; // the hovered kind
        bool dimmed = false;   // another kind is hovered
        int ticket = 0;        // assignments so far
        bool active = false;   // the window is active and shown
        bool reduceMotion = false;
    };

    BrainRegionTexture(const BrainRegion& region, const QImage& texture, const QImage& opaqueTexture,
                       QObject* parent = nullptr);
    ~BrainRegionTexture() override;

    const BrainRegion& region() const { return m_region; }
    // The region's visible bounds in view points, and the picture's scale.
    void setFrame(const QRectF& frame, qreal scale, qreal devicePixelRatio);
    const QRectF& frame() const { return m_frame; }
    void update(const Inputs& inputs);

    void paint(QPainter& painter) const;
    // What the glow covers on screen, swell included.
    QRect glowRect() const;

    BrainBreathingGlow& glow() const { return *m_glow; }
    qreal swell() const { return m_swellValue; }
    qreal opacity() const { return m_opacityValue; }
    bool rippleVisible() const { return m_rippleVisible; }
    qreal ripple() const { return m_ripple; }
    bool crossFading() const { return !m_fadingOut.isNull(); }
    // The tinted picture for the current colour, at the frame's pixel size.
    const QImage& tinted() const { return m_tinted; }

Q_SIGNALS:
    void changed();
    // Only the glow's opacity changed: glowRect() wants repainting.
    void glowBreathed();
    void rippleHidden();

private:
    void retint(bool animate);
    QImage makeTinted(const QColor& color) const;
    void startRipple();
    void drawRing();

    BrainRegion m_region;
    QImage m_texture;
    QImage m_opaqueTexture;
    QRectF m_frame;
    qreal m_scale = 0;
    qreal m_devicePixelRatio = 1;
    Inputs m_inputs;
    bool m_appeared = false;

    BrainBreathingGlow* m_glow;
    // The frame-sized pictures the tints are made of.
    QImage m_sizedOpaque;
    QImage m_sizedAlpha;
    QHash<QRgb, QImage> m_tints;
    QImage m_tinted;
    QImage m_fadingOut;
    QVariantAnimation* m_fade;
    qreal m_fadeValue = 1;
    QVariantAnimation* m_swell;
    qreal m_swellValue = 1;
    QVariantAnimation* m_dim;
    qreal m_opacityValue = 0.85;

    qreal m_ripple = 1;
    bool m_rippleVisible = false;
    quint64 m_rippleID = 0;
    QVariantAnimation* m_rippleGrowth;
    QImage m_ring;
};

} // namespace mirovanti
