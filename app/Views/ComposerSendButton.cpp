/*
 * Paints a round button from the face it was last given and lays a ring over it while that face is
 * busy. setFace() is the single place where face and ring change together.
 */
#include "Views/ComposerSendButton.h"

#include "Views/ComposerStyle.h"
#include "Views/WorkingRing.h"

#include <QPainter>

namespace mirovanti {

using namespace ComposerStyle;

ComposerSendButton::ComposerSendButton(QColor tint, QWidget* parent)
    : QAbstractButton(parent)
    , m_tint(std::move(tint))
    , m_ring(new WorkingRing(m_tint, 32, 1.6, this))
{
    // The ring is created with the same 32, so at (0, 0) it covers the button.
    setFixedSize(32, 32);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    m_ring->move(0, 0);
    m_ring->hide();
}

void ComposerSendButton::setFace(const Face& face)
{
    m_face = face;
    m_ring->setVisible(face.busy);
    update();
}

bool ComposerSendButton::showsRing() const
{
    // isHidden() reads the ring's own flag; isVisible() would also be false while the window is
    // not shown.
    return !m_ring->isHidden();
}

void ComposerSendButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // 3.5 + 25 + 3.5 = 32, so the disc sits centred.
    const QRectF circle(3.5, 3.5, 25, 25);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_face.filled ? m_tint : withAlpha(primary(this), 0.16));
    painter.drawEllipse(circle);
    drawSymbol(painter, circle, m_face.symbol, 10, Qt::white, this);
}

} // namespace mirovanti
