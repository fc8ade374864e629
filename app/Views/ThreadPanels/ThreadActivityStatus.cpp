/*
 * Paints a thread's headline, its shortened detail with a running time beside it, and an optional
 * workspace line. setLine stores the text and cuts the detail to the current width, and paintEvent
 * draws that stored cut. The running time is worked out afresh from the line's start time whenever
 * it is needed, so a tick carries no state: it only asks for a repaint when the text would differ
 * from what was last painted.
 */
#include "app/Views/ThreadPanels/ThreadActivityStatus.h"

#include "app/Style/SystemStyle.h"
#include "app/Widgets/ElapsedTicker.h"

#include <QPainter>

namespace mirovanti {

namespace {

constexpr int statusGap = 2;
constexpr int statusRowSpacing = 4;

QFont statusFont()
{
    return monospacedFont(9);
}

} // namespace

ThreadActivityStatus::ThreadActivityStatus(QWidget* parent)
    : QWidget(parent)
{
    setFont(statusFont());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&ElapsedTicker::shared(), &ElapsedTicker::tick, this, &ThreadActivityStatus::advance);
}

void ThreadActivityStatus::setLine(const ThreadStatusLine& line)
{
    if (line == m_line)
        return;
    // Only gaining or losing the workspace line changes the height, so other changes skip the
    // layout pass.
    const bool grew = line.workspace.has_value() != m_line.workspace.has_value();
    m_line = line;
    setAccessibleName(QStringList {line.headline, line.detail, timerText(), line.workspace.value_or(QString())}
                          .join(u' ')
                          .trimmed());
    cutDetail();
    if (grew)
        updateGeometry();
    update();
}

QString ThreadActivityStatus::timerText() const
{
    // Without a valid start time the clock reads as zero elapsed.
    if (!m_line.since.isValid())
        return ThreadStatusLine::elapsed(0);
    return ThreadStatusLine::elapsed(m_line.since.secsTo(QDateTime::currentDateTimeUtc()));
}

int ThreadActivityStatus::lineHeight() const
{
    return QFontMetrics(statusFont()).height();
}

QSize ThreadActivityStatus::sizeHint() const
{
    const int lines = m_line.workspace ? 3 : 2;
    return {timerSlot * 3, lines * lineHeight() + (lines - 1) * statusGap};
}

QSize ThreadActivityStatus::minimumSizeHint() const
{
    return {timerSlot + 20, sizeHint().height()};
}

QRect ThreadActivityStatus::timerRect() const
{
    return {width() - timerSlot, lineHeight() + statusGap, timerSlot, lineHeight()};
}

void ThreadActivityStatus::cutDetail()
{
    // At a width of 200 the detail gets 200 - 58 - 4 = 138. Below 62 the difference would be
    // negative, so it stops at 0.
    const int room = std::max(0, width() - timerSlot - statusRowSpacing);
    // A failure's reason reads from its start; a command or path keeps both ends.
    const Qt::TextElideMode mode = m_line.reason || m_line.tone == ThreadStatusLine::Tone::red ? Qt::ElideRight
                                                                                                : Qt::ElideMiddle;
    // Eliding measures all it is given: an agent's megabyte is cut first.
    const QString detail = text::cutForEliding(m_line.detail, mode, ElidedLabel::measuredLimit);
    m_shownDetail = QFontMetrics(statusFont()).elidedText(detail, mode, room);
}

void ThreadActivityStatus::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    cutDetail();
}

void ThreadActivityStatus::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The flag pairs each hold with one release, even if show or hide events repeat.
    if (!std::exchange(m_holding, true))
        ElapsedTicker::shared().hold();
}

void ThreadActivityStatus::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (std::exchange(m_holding, false))
        ElapsedTicker::shared().release();
}

void ThreadActivityStatus::advance()
{
    // m_shownTimer is what paintEvent last drew, so a beat that leaves the text as it was causes
    // no repaint.
    if (isVisible() && timerText() != m_shownTimer)
        update(timerRect());
}

void ThreadActivityStatus::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette& pal = palette();
    const int line = lineHeight();
    QColor headline = labelColor(LabelLevel::secondary, pal);
    if (m_line.tone == ThreadStatusLine::Tone::red)
        headline = systemColor(TintColor::red, pal);
    else if (m_line.tone == ThreadStatusLine::Tone::orange)
        headline = systemColor(TintColor::orange, pal);
    painter.setPen(headline);
    painter.drawText(QRect(0, 0, width(), line), Qt::AlignLeft | Qt::AlignVCenter, m_line.headline);

    const QColor dim = withOpacity(labelColor(LabelLevel::secondary, pal), 0.65);
    painter.setPen(dim);
    const int row = line + statusGap;
    painter.drawText(QRect(0, row, width() - timerSlot - statusRowSpacing, line), Qt::AlignLeft | Qt::AlignVCenter,
                     m_shownDetail);
    m_shownTimer = timerText();
    // The clip keeps a time wider than its slot from running left over the detail.
    painter.setClipRect(timerRect());
    painter.drawText(timerRect(), Qt::AlignRight | Qt::AlignVCenter, m_shownTimer);
    painter.setClipping(false);
    // One row is a line plus its gap, so two rows down is the top of the third line.
    if (m_line.workspace)
        painter.drawText(QRect(0, 2 * row, width(), line), Qt::AlignLeft | Qt::AlignVCenter, *m_line.workspace);
}

} // namespace mirovanti
