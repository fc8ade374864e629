/*
 * Draws two marks for tasks: a capsule chip with a sparkle and label, and an accent fill that
 * flashes and then settles. The chip functions hold no state; size and paint share the same font
 * and spacing, and the chip view merely wraps them. The fill object watches its view, starts a
 * timer animation once the view is both marked and visible, and asks for repaints while it runs.
 * It does not paint by itself: the view's painting code reads opacity() and passes it to the
 * static paint.
 */
#include "app/Views/Meet/MeetTaskMarks.h"

#include "app/Style/AppFonts.h"
#include "app/Style/Brand.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/Meet/MeetEntrance.h"
#include "app/Views/Meet/MeetPalette.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QWidget>
#include <cmath>

namespace mirovanti {

namespace {

const QFont& meetChipFont()
{
    static const QFont font = systemFont(9.5, QFont::Medium);
    return font;
}

constexpr int fadeDelayMs = 400;
constexpr int fadeMs = 1600;

} // namespace

QString MeetAgentTaskChip::text(const QString& label)
{
    return label.isEmpty() ? QStringLiteral("Meet") : label;
}

QString MeetAgentTaskChip::accessibleText(const QString& label)
{
    // The comparison is case-sensitive: "Standup Meet" is read as it stands, "Standup meet"
    // becomes "Added by Standup meet in Meet".
    if (label.endsWith(QLatin1String("Meet")))
        return label;
    return QStringLiteral("Added by ") + (label.isEmpty() ? QStringLiteral("the agent") : label)
        + QStringLiteral(" in Meet");
}

QSizeF MeetAgentTaskChip::size(const QString& label)
{
    const QFontMetricsF metrics(meetChipFont());
    // Left padding 5, sparkle 8, gap 3, text, right padding 5: a text 20.3 wide gives 5 + 8 + 3 +
    // 21 + 5 = 42. paint uses the same offsets, so change both together.
    return { 5 + 8 + 3 + std::ceil(metrics.horizontalAdvance(text(label))) + 5, std::ceil(metrics.height() + 3) };
}

void MeetAgentTaskChip::paint(
    QPainter& painter, QPointF topLeft, const QString& label, const QPalette& palette, qreal devicePixelRatio)
{
    const QRectF box(topLeft, size(label));
    const QColor tone = MeetPalette::accentTextAdaptive(palette);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(Brand::accent, 0.15));
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    const QPixmap sparkle = symbolPixmap(QStringLiteral("sparkle"), tone, 8, devicePixelRatio);
    // The sparkle is 8 high, so going up 4 from the middle centres it.
    painter.drawPixmap(QPointF(box.left() + 5, box.center().y() - 4), sparkle);
    painter.setPen(tone);
    painter.setFont(meetChipFont());
    painter.drawText(box.adjusted(5 + 8 + 3, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text(label));
    painter.restore();
}

MeetAgentTaskChipView::MeetAgentTaskChipView(const QString& label, QWidget* parent) : QWidget(parent), m_label(label)
{
    setAccessibleName(MeetAgentTaskChip::accessibleText(label));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize MeetAgentTaskChipView::sizeHint() const
{
    const QSizeF size = MeetAgentTaskChip::size(m_label);
    return { int(std::ceil(size.width())), int(std::ceil(size.height())) };
}

void MeetAgentTaskChipView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    MeetAgentTaskChip::paint(painter, QPointF(0, (height() - MeetAgentTaskChip::size(m_label).height()) / 2), m_label,
        palette(), devicePixelRatioF());
}

// Time since the start maps to flash up to 0.4 s, to settled from 2.0 s, and to a mix between. At
// 1.2 s the curve is asked for (1.2 - 0.4) / 1.6 = 0.5; were it to answer 0.8, the result would be
// 0.14 - 0.091 * 0.8 = 0.0672.
double MeetTaskHighlightFill::opacity(double seconds, bool reduceMotion)
{
    if (reduceMotion || seconds >= (fadeDelayMs + fadeMs) / 1000.0)
        return settled;
    if (seconds <= fadeDelayMs / 1000.0)
        return flash;
    const double progress = meetEaseOut().valueForProgress((seconds - fadeDelayMs / 1000.0) / (fadeMs / 1000.0));
    return flash + (settled - flash) * progress;
}

void MeetTaskHighlightFill::paint(QPainter& painter, const QRectF& rect, qreal radius, double opacity)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(Brand::accent, opacity));
    painter.drawRoundedRect(rect, radius, radius);
    painter.restore();
}

MeetTaskHighlightFill::MeetTaskHighlightFill(QWidget& view) : QObject(&view), m_view(&view)
{
    // The animated value itself is not read; it runs through the milliseconds so that it keeps
    // changing and triggers repaints. opacity() goes by currentTime instead.
    m_fade.setStartValue(0);
    m_fade.setEndValue(fadeDelayMs + fadeMs);
    m_fade.setDuration(fadeDelayMs + fadeMs);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this] {
        if (m_view)
            m_view->update();
    });
    view.installEventFilter(this);
}

void MeetTaskHighlightFill::setMarked(bool marked, bool reduceMotion)
{
    // Taken over before the early return, so a changed motion setting counts even when the mark
    // stays the same.
    m_reduceMotion = reduceMotion;
    if (marked == m_marked)
        return;
    m_marked = marked;
    // A task marked again flashes again.
    m_fade.stop();
    m_started = false;
    if (marked)
        startIfShown();
}

// Before the start this gives flash, so the first frame painted already has full strength. It
// ignores m_marked: an unmarked fill answers flash as well, and marked() has to be asked
// separately.
double MeetTaskHighlightFill::opacity() const
{
    if (m_reduceMotion || !m_started)
        return m_reduceMotion ? settled : flash;
    return fading() ? opacity(m_fade.currentTime() / 1000.0, false) : settled;
}

void MeetTaskHighlightFill::startIfShown()
{
    if (!m_marked || m_started || m_reduceMotion || !m_view || !m_view->isVisible())
        return;
    // Stays set after the fade ends, so hiding and showing the view again does not repeat the
    // flash; setMarked resets it when the mark changes.
    m_started = true;
    m_fade.start();
}

bool MeetTaskHighlightFill::eventFilter(QObject* watched, QEvent* event)
{
    // Qt marks a widget visible before sending Show, so the isVisible check passes here. The event
    // is then handed on, and the view still receives it.
    if (event->type() == QEvent::Show)
        startIfShown();
    return QObject::eventFilter(watched, event);
}

} // namespace mirovanti
