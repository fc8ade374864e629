/*
 * Paints a round button and fades a ring child widget in and out with the busy state. setFace()
 * stores the face and, when busy flips, restarts one animation whose value drives the ring's
 * opacity effect. paintEvent draws just the disc and the symbol.
 */
#include "app/Views/Composer/ComposerSendButton.h"

#include "app/Style/ComposerStyle.h"
#include "app/Widgets/WorkingRing.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QVariantAnimation>

namespace mirovanti {

using namespace ComposerStyle;

ComposerSendButton::ComposerSendButton(QColor tint, QWidget* parent)
    : QAbstractButton(parent)
    , m_tint(std::move(tint))
    , m_ring(new WorkingRing(m_tint, 32, 1.6, this))
    , m_ringFade(new QGraphicsOpacityEffect) // owned by the ring
    , m_busyChange(new QVariantAnimation(this))
{
    setFixedSize(32, 32);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    m_ring->move(0, 0);
    m_ring->setGraphicsEffect(m_ringFade);
    m_ring->hide();
    // The ring fades in and out with the busy state.
    m_busyChange->setDuration(200);
    m_busyChange->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_busyChange, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { m_ringFade->setOpacity(value.toReal()); });
    // A fade-in ends here too, so the ring is hidden only when the current face is idle.
    connect(m_busyChange, &QVariantAnimation::finished, this, [this] {
        if (!m_face.busy)
            m_ring->hide();
    });
}

void ComposerSendButton::setFace(const Face& face)
{
    const bool changed = face.busy != m_face.busy;
    m_face = face;
    if (changed) {
        m_busyChange->stop();
        // Starts from the opacity on screen, so a flip during a fade doesn't jump: going idle at
        // 0.4 runs from 0.4 to 0. A hidden ring starts at 0, whatever value its effect holds.
        m_busyChange->setStartValue(m_ring->isHidden() ? 0.0 : m_ringFade->opacity());
        m_busyChange->setEndValue(face.busy ? 1.0 : 0.0);
        if (face.busy)
            m_ring->show();
        m_busyChange->start();
    }
    update();
}

bool ComposerSendButton::showsRing() const
{
    return m_face.busy;
}

void ComposerSendButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(3.5, 3.5, 25, 25);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_face.filled ? m_tint : withOpacity(primary(this), 0.16));
    painter.drawEllipse(circle);
    drawSymbol(painter, circle, m_face.symbol, 10, Qt::white, this);
}

} // namespace mirovanti
