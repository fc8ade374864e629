/*
 * Draws a small capsule with a branch glyph, the branch name and, from one changed file up, a
 * count. The snapshot is copied in at construction and no method replaces it, so a new state needs
 * a new badge. The size hint and the painting each lay the row out from the same paddings and
 * fonts, so a change to one must be made in the other.
 */
#include "app/Views/Workspace/GitBadge.h"

#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"

#include <QFontMetricsF>
#include <QPainter>

namespace mirovanti {

namespace {

QFont gitBranchFont() { return systemFont(10, QFont::Medium); }
// The system font's digits are of one width.
QFont gitCountFont() { return systemFont(10, QFont::DemiBold); }

} // namespace

GitBadge::GitBadge(const GitSnapshot& snapshot, QWidget* parent)
    : QWidget(parent)
    , m_snapshot(snapshot)
{
    setToolTip(tooltip(snapshot));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString GitBadge::countText() const
{
    return m_snapshot.changedFiles >= 1 ? QStringLiteral("•%1").arg(m_snapshot.changedFiles) : QString();
}

QString GitBadge::tooltip(const GitSnapshot& snapshot)
{
    return snapshot.changedFiles < 1 ? QStringLiteral("Working tree clean")
                                     : QStringLiteral("%1 uncommitted change(s)").arg(snapshot.changedFiles);
}

QSize GitBadge::sizeHint() const
{
    // The fixed parts are 6 + 9 + 3 before the branch name and 6 after it. A name 40 wide gives
    // 64, and a count 12 wide adds 3 + 12, so the hint is 79.
    qreal width = 6 + 9 + 3 + QFontMetricsF(gitBranchFont()).horizontalAdvance(m_snapshot.branch) + 6;
    if (!countText().isEmpty())
        width += 3 + QFontMetricsF(gitCountFont()).horizontalAdvance(countText());
    return {int(std::ceil(width)), int(std::ceil(QFontMetricsF(gitBranchFont()).height())) + 2};
}

void GitBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = labelColor(LabelLevel::primary, palette());
    const QColor secondary = labelColor(LabelLevel::secondary, palette());
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(primary, 0.06));
    painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    const qreal middle = height() / 2.0;
    qreal x = 6;
    // Half the 9 high glyph is 4.5, which centres it on the middle line.
    painter.drawPixmap(QPointF(x, middle - 4.5),
                       symbolPixmap(QStringLiteral("arrow.triangle.branch"), secondary, 9, devicePixelRatioF()));
    x += 9 + 3;
    painter.setFont(gitBranchFont());
    painter.setPen(secondary);
    const qreal branch = QFontMetricsF(gitBranchFont()).horizontalAdvance(m_snapshot.branch);
    // The extra unit is slack against clipping the name; the count's position below is worked out
    // without it.
    painter.drawText(QRectF(x, 0, branch + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, m_snapshot.branch);
    if (!countText().isEmpty()) {
        x += branch + 3;
        painter.setFont(gitCountFont());
        painter.setPen(systemColor(TintColor::orange, palette()));
        painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, countText());
    }
}

} // namespace mirovanti
