#include "app/Design/DesignPhoneFrame.h"

#include "app/Style/Brand.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace mirovanti {

namespace {

const QColor phoneBezel = Qt::black;

// The body with its shadow, edge and bezel, in phone points.
void paintPhoneBody(QPainter& painter)
{
    const QRectF body(QPointF(0, 0), DesignPhoneFrame::phoneSize);
    // A soft shadow 12 below: rings of falling opacity stand in for the blur.
    painter.setPen(Qt::NoPen);
    for (int ring = 18; ring >= 1; ring -= 3) {
        painter.setBrush(QColor(0, 0, 0, int(0.55 * 255 / 7)));
        painter.drawRoundedRect(body.translated(0, 12).adjusted(-ring, -ring, ring, ring), 57 + ring, 57 + ring);
    }
    QLinearGradient metal(body.topLeft(), body.bottomRight());
    metal.setColorAt(0, QColor::fromRgbF(0.42f, 0.42f, 0.42f));
    metal.setColorAt(0.5, QColor::fromRgbF(0.15f, 0.15f, 0.15f));
    metal.setColorAt(1, QColor::fromRgbF(0.32f, 0.32f, 0.32f));
    painter.setBrush(metal);
    painter.drawRoundedRect(body, 57, 57);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 255, 255, int(0.18 * 255)), 1));
    painter.drawRoundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), 56.5, 56.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(phoneBezel);
    painter.drawRoundedRect(body.adjusted(3, 3, -3, -3), 54, 54);
}

// The island and the screen's corners, drawn over the page at the phone's
// scale. The status bar and the home indicator are the page's own (the
// preview shell draws them in phone-frame mode): a widget cannot blend with
// the page beneath it, and they are white by difference.
class DesignPhoneChrome : public QWidget {
public:
    explicit DesignPhoneChrome(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }
    double scale = 1;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(scale, scale);
        const QRectF screen(QPointF(0, 0), DesignPhoneFrame::screenSize);
        // Over the page's square corners: the phone as the frame draws it beneath.
        QPainterPath corners;
        corners.addRect(screen.adjusted(-1, -1, 1, 1));
        QPainterPath rounded;
        rounded.addRoundedRect(screen, 47, 47);
        painter.save();
        painter.setClipPath(corners.subtracted(rounded));
        painter.fillRect(screen.adjusted(-1, -1, 1, 1), Brand::base);
        painter.translate(-10, -10);
        paintPhoneBody(painter);
        painter.restore();

        painter.setPen(Qt::NoPen);
        const QRectF island((screen.width() - 120) / 2, 11, 120, 34);
        painter.setBrush(Qt::black);
        painter.drawRoundedRect(island, 17, 17);
        painter.setBrush(QColor::fromRgbF(0.04f, 0.07f, 0.12f));
        painter.drawEllipse(QRectF(island.right() - 11 - 10, island.center().y() - 5, 10, 10));
    }
};

} // namespace

DesignPhoneFrame::DesignPhoneFrame(QWidget* content, QWidget* parent)
    : QWidget(parent)
    , m_content(content)
    , m_chrome(new DesignPhoneChrome(this))
{
    if (content)
        content->setParent(this);
    m_chrome->raise();
}

double DesignPhoneFrame::scale(QSizeF space)
{
    return std::max(0.01, std::min({1.0, (space.width() - 40) / phoneSize.width(), (space.height() - 40) / phoneSize.height()}));
}

QRectF DesignPhoneFrame::phoneRect() const
{
    const QSizeF scaled = phoneSize * m_scale;
    return {QPointF(width() / 2.0 - scaled.width() / 2, height() / 2.0 - scaled.height() / 2), scaled};
}

QRectF DesignPhoneFrame::screenRect() const
{
    const QRectF phone = phoneRect();
    return {phone.topLeft() + QPointF(10, 10) * m_scale, screenSize * m_scale};
}

void DesignPhoneFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const double now = scale(QSizeF(size()));
    const bool rescaled = now != m_scale;
    m_scale = now;
    const QRect screen = screenRect().toRect();
    if (m_content)
        m_content->setGeometry(screen);
    m_chrome->setGeometry(screen);
    static_cast<DesignPhoneChrome*>(m_chrome)->scale = m_scale;
    m_chrome->raise();
    if (rescaled)
        Q_EMIT scaleChanged(m_scale);
}

void DesignPhoneFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Brand::base);
    const QRectF phone = phoneRect();
    painter.translate(phone.topLeft());
    painter.scale(m_scale, m_scale);
    paintPhoneBody(painter);
}

} // namespace mirovanti
