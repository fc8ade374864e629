/*
 * Paints three small widgets by hand: a line of text, a meter bar and a sparkline. Their setters
 * store a value and ask for a repaint, and the paint handlers look the stored colour up in the
 * palette at that moment. Shares pass through one clamp before they become geometry. The meter
 * keeps its target apart from the share it shows, and an animation carries the shown share to the
 * target.
 */
#include "app/Views/SystemStats/StatsParts.h"

#include "app/Style/SystemStyle.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace mirovanti {

namespace {

// The finite test comes first because std::clamp lets NaN through. Plus infinity reads as 0 too,
// while a finite 1.7 becomes 1.
double statsShare(double value)
{
    return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
}

} // namespace

StatsText::StatsText(const QFont& font, StatsColor color, QWidget* parent)
    : QWidget(parent)
    , m_font(font)
    , m_color(color)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void StatsText::setText(const QString& text)
{
    if (text == m_text)
        return;
    // Measured while m_text still holds the old text. A text of the same width repaints without a
    // new layout pass.
    const bool resized = QFontMetrics(m_font).horizontalAdvance(text) != QFontMetrics(m_font).horizontalAdvance(m_text);
    m_text = text;
    if (resized)
        updateGeometry();
    update();
}

void StatsText::setColor(StatsColor color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void StatsText::setTextFont(const QFont& font)
{
    if (font == m_font)
        return;
    m_font = font;
    updateGeometry();
    update();
}

void StatsText::setOpacity(qreal opacity)
{
    m_opacity = opacity;
    update();
}

QSize StatsText::sizeHint() const
{
    const QFontMetrics metrics(m_font);
    return { metrics.horizontalAdvance(m_text) + 1, metrics.height() };
}

void StatsText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(m_font);
    painter.setPen(withOpacity(statsColor(m_color, palette()), m_opacity));
    painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, m_text);
}

StatsMeter::StatsMeter(QWidget* parent)
    : QWidget(parent)
    , m_motion(new QVariantAnimation(this))
{
    setFixedHeight(4);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_motion->setDuration(350);
    m_motion->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_motion, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_shown = value.toDouble();
        update();
    });
}

qreal StatsMeter::filledWidth(double fraction, qreal track)
{
    return std::max(2.0, track * statsShare(fraction));
}

bool StatsMeter::isMoving() const
{
    return m_motion->state() == QAbstractAnimation::Running;
}

void StatsMeter::setFraction(double fraction, StatsColor tint)
{
    const double target = statsShare(fraction);
    // Handled ahead of the early return below, since the tint can change while the share stays the
    // same.
    if (tint != m_tint) {
        m_tint = tint;
        update();
    }
    if (m_set && target == m_target)
        return;
    m_target = target;
    // A running motion is halted first, as start() does nothing on one that runs. The next motion
    // begins at m_shown: sent to 0.3 while passing 0.5 on the way to 0.8, the fill turns back from
    // 0.5.
    m_motion->stop();
    // The first reading shows at once; later ones move there.
    if (!m_set || !isVisible()) {
        // A meter that is not visible also takes its new share at once.
        m_set = true;
        m_shown = target;
        update();
        return;
    }
    m_motion->setStartValue(m_shown);
    m_motion->setEndValue(target);
    m_motion->start();
}

void StatsMeter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF track(0, 0, width(), height());
    const qreal radius = track.height() / 2;
    painter.setBrush(withOpacity(labelColor(LabelLevel::primary, palette()), 0.09));
    painter.drawRoundedRect(track, radius, radius);
    painter.setBrush(withOpacity(statsColor(m_tint, palette()), 0.85));
    painter.drawRoundedRect(QRectF(0, 0, filledWidth(m_shown, track.width()), track.height()), radius, radius);
}

StatsSparkline::StatsSparkline(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(44, 16);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Of 30 values the first 6 are skipped, and the other 24 lie 44 / 23, about 1.9, apart on a width
// of 44. On a height of 16 the value 0.25 lands at y = 12, since y grows downwards. Asking for two
// values keeps n - 1 from being 0.
QPolygonF StatsSparkline::points(const std::vector<double>& values, const QSizeF& size)
{
    const std::size_t n = std::min(values.size(), drawnValues);
    if (n < 2)
        return {};
    const std::size_t first = values.size() - n;
    const qreal step = size.width() / qreal(n - 1);
    QPolygonF line;
    line.reserve(qsizetype(n));
    for (std::size_t i = 0; i < n; ++i)
        line << QPointF(qreal(i) * step, size.height() * (1 - statsShare(values[first + i])));
    return line;
}

void StatsSparkline::setValues(const std::vector<double>& values, StatsColor tint)
{
    const std::size_t n = std::min(values.size(), drawnValues);
    // Just the tail is kept and compared, so a change among older values causes no repaint.
    std::vector<double> drawn(values.end() - std::ptrdiff_t(n), values.end());
    if (drawn == m_values && tint == m_tint)
        return;
    m_values = std::move(drawn);
    m_tint = tint;
    update();
}

void StatsSparkline::paintEvent(QPaintEvent*)
{
    const QPolygonF line = points(m_values, size());
    if (line.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(withOpacity(statsColor(m_tint, palette()), 0.8), 1.2, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.drawPolyline(line);
}

} // namespace mirovanti
