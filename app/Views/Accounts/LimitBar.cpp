/*
 * Draws one usage limit as a title, a track, a percent and a reset text. The constructor fixes the
 * title and reset texts, resizeEvent turns the current size into rectangles and an elided title,
 * and paintEvent draws from those stored values, taking its colors from the palette each time. The
 * reset text is worked out once, against the clock at construction, so it does not count down
 * while the widget lives.
 */
#include "app/Views/Accounts/LimitBar.h"

#include "app/Models/EngineUsageState.h"
#include "app/Style/SystemStyle.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

namespace mirovanti {

namespace {

QFont limitTitleFont() { return systemFont(10, QFont::DemiBold); }
QFont limitPercentFont() { return systemFont(10, QFont::Medium); }
QFont limitResetFont() { return systemFont(9); }
constexpr int limitBarHeight = 5;

} // namespace

// m_title and m_reset are built from m_limit, not from the moved-from parameter, so m_limit must
// stay declared before them.
LimitBar::LimitBar(EngineUsageWindow limit, QColor tint, QWidget* parent)
    : QWidget(parent)
    , m_limit(std::move(limit))
    , m_tint(std::move(tint))
    , m_title(m_limit.title())
    , m_reset(mirovanti::resetText(m_limit, QDateTime::currentDateTimeUtc()).value_or(QString()))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (QFontMetrics(limitTitleFont()).horizontalAdvance(m_title) > titleWidth)
        setToolTip(m_title);
}

// The higher level is tested first, and the percent comes unclamped, so 130 is still red.
QColor LimitBar::color(qint64 percent, const QColor& tint, const QPalette& palette)
{
    if (percent >= 90)
        return systemColor(TintColor::red, palette);
    if (percent >= 75)
        return systemColor(TintColor::orange, palette);
    return tint;
}

QSize LimitBar::sizeHint() const
{
    // The fixed columns and gaps take 92 + 32 + 88 + 3 * 7 = 233, which leaves 120 for the track
    // here and 24 at the minimum.
    return {titleWidth + percentWidth + resetWidth + 3 * gap + 120, minimumSizeHint().height()};
}

QSize LimitBar::minimumSizeHint() const
{
    const int height = std::max(QFontMetrics(limitTitleFont()).height(), QFontMetrics(limitPercentFont()).height());
    return {titleWidth + percentWidth + resetWidth + 3 * gap + 24, height};
}

QRectF LimitBar::fillRect() const
{
    // Clamped for the drawing only: at 130 the track is full while percentText still says 130%.
    const qreal fraction = qreal(std::clamp<qint64>(m_limit.percent, 0, 100)) / 100;
    return {m_track.topLeft(), QSizeF(m_track.width() * fraction, m_track.height())};
}

void LimitBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const qreal h = height();
    // At a width of 353 the track runs from 99 to 219, the percent starts at 226 and the reset
    // text at 265. Below 233 the track is empty instead of negative.
    const qreal barWidth = std::max<qreal>(0, width() - titleWidth - percentWidth - resetWidth - 3 * gap);
    m_titleRect = QRectF(0, 0, titleWidth, h);
    m_track = QRectF(titleWidth + gap, (h - limitBarHeight) / 2, barWidth, limitBarHeight);
    m_percentRect = QRectF(m_track.right() + gap, 0, percentWidth, h);
    m_resetRect = QRectF(m_percentRect.right() + gap, 0, resetWidth, h);
    m_shownTitle = QFontMetrics(limitTitleFont()).elidedText(m_title, Qt::ElideRight, titleWidth);
}

void LimitBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = color();
    painter.setFont(limitTitleFont());
    painter.setPen(labelColor(LabelLevel::primary, palette()));
    painter.drawText(m_titleRect, Qt::AlignLeft | Qt::AlignVCenter, m_shownTitle);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(labelColor(LabelLevel::primary, palette()), 0.09));
    painter.drawRoundedRect(m_track, limitBarHeight / 2.0, limitBarHeight / 2.0);
    if (const QRectF fill = fillRect(); fill.width() > 0) {
        painter.setBrush(ink);
        painter.drawRoundedRect(fill, limitBarHeight / 2.0, limitBarHeight / 2.0);
    }
    painter.setFont(limitPercentFont());
    painter.setPen(ink);
    painter.drawText(m_percentRect, Qt::AlignRight | Qt::AlignVCenter, percentText());
    painter.setFont(limitResetFont());
    painter.setPen(labelColor(LabelLevel::tertiary, palette()));
    painter.drawText(m_resetRect, Qt::AlignLeft | Qt::AlignVCenter, m_reset);
}

} // namespace mirovanti
