/*
 * Shows the number of build jobs and the load level as a small pill that follows two sources, the
 * job list and the resource monitor. Changes of either run follow(), which the constructor also
 * calls once for the first state. It refreshes the tooltip, accessible name and visibility each
 * time, but asks for a repaint only when the count text or load level differs from what was last
 * recorded. Painting reads both sources afresh, so m_drawn serves the comparison alone.
 */
#include "app/Views/Builds/BuildJobsBadge.h"

#include "app/Agent/AgentResourceMonitor.h"
#include "core/Agent/BuildJob.h"
#include "app/Agent/MacLoadSummary.h"
#include "app/Views/Builds/BuildsStyle.h"

#include <QPainter>

namespace mirovanti {

namespace {

constexpr int badgeDot = 8;

} // namespace

BuildJobsBadge::BuildJobsBadge(BuildJobs& monitor, AgentResourceMonitor& resources, std::function<void()> onOpen,
                               QWidget* parent)
    : QAbstractButton(parent)
    , m_monitor(monitor)
    , m_resources(resources)
{
    setFont(systemFont(10, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [onOpen = std::move(onOpen)] {
        if (onOpen)
            onOpen();
    });
    connect(&m_monitor, &BuildJobs::jobsChanged, this, &BuildJobsBadge::follow);
    connect(&m_resources, &AgentResourceMonitor::loadChanged, this, &BuildJobsBadge::follow);
    follow();
}

QString BuildJobsBadge::countText() const
{
    return m_monitor.jobs().empty() ? QString() : QString::number(m_monitor.jobs().size());
}

void BuildJobsBadge::follow()
{
    const QString load = MacLoadSummary::loadText(m_resources.load(), m_resources.cores());
    setToolTip(QStringLiteral("Builds & tests · ") + load);
    setAccessibleName(QStringLiteral("Builds & tests · ") + load);
    setVisible(!m_monitor.jobs().empty() || MacLoadSummary::overloaded(m_resources.load(), m_resources.cores()));
    // The load's tenths change every few seconds, the badge shows only its level: beside a web view a
    // repaint costs the whole window.
    const Drawn drawn { countText(), MacLoadSummary::loadLevel(m_resources.load(), m_resources.cores()) };
    if (drawn == m_drawn)
        return;
    // The size hint depends on the count alone, so a change of level needs a repaint but no new
    // layout. On the first call m_drawn is empty and both happen.
    if (!m_drawn || m_drawn->first != drawn.first)
        updateGeometry();
    m_drawn = drawn;
    update();
}

QSize BuildJobsBadge::sizeHint() const
{
    const QString count = countText();
    const int text = count.isEmpty() ? 0 : QFontMetrics(font()).horizontalAdvance(count) + 4;
    return {badgeDot + text + 12, 20};
}

void BuildJobsBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(ComposerStyle::primary(this), isDown() ? 0.14 : underMouse() ? 0.1 : 0.06));
    painter.drawRoundedRect(area, area.height() / 2, area.height() / 2);
    const QString count = countText();
    const int textWidth = count.isEmpty() ? 0 : QFontMetrics(font()).horizontalAdvance(count) + 4;
    // Centres the dot and number as one group, using the same text width as sizeHint: a number 14
    // wide gives 18 with its gap, so the hint is 38 wide, the dot starts at 6 and the number at
    // 18.
    const qreal left = (width() - badgeDot - textWidth) / 2.0;
    painter.setBrush(BuildsStyle::loadColor(m_resources.load(), m_resources.cores(), palette()));
    painter.drawEllipse(QRectF(left, (height() - badgeDot) / 2.0, badgeDot, badgeDot));
    if (!count.isEmpty()) {
        painter.setPen(ComposerStyle::primary(this));
        painter.drawText(QRectF(left + badgeDot + 4, 0, textWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, count);
    }
}

} // namespace mirovanti
