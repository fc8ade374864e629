/*
 * Draws the two tabs that pick which threads a list shows, and reports which one was clicked. A
 * click changes nothing here: it only calls the choose callback with false for Active or true for
 * Done. The highlight moves when the owner answers with set, which hands both tabs their selected
 * state and count together, so the tabs can't disagree about which is chosen.
 */
#include "app/Views/ThreadPanels/PanelScopeTabs.h"

#include "app/Style/SystemStyle.h"

#include <QHBoxLayout>
#include <QPainter>

namespace mirovanti {

namespace {

constexpr int scopeTabPadX = 9;
constexpr int scopeTabHeight = 20;
constexpr int scopeTabCountGap = 4;

QFont scopeTitleFont(bool selected)
{
    return systemFont(11, selected ? QFont::DemiBold : QFont::Medium);
}

QFont scopeCountFont()
{
    return monospacedFont(9);
}

} // namespace

PanelScopeTab::PanelScopeTab(const QString& title, QColor tint, QWidget* parent)
    : QAbstractButton(parent)
    , m_title(title)
    , m_tint(std::move(tint))
{
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void PanelScopeTab::setCount(int count)
{
    // Setting the same count again costs no layout or repaint. A new one needs both, since going
    // from 9 to 10, or from 0 to 1, changes the width as well as the text.
    if (count == m_count)
        return;
    m_count = count;
    updateGeometry();
    update();
}

void PanelScopeTab::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    updateGeometry();
    update();
}

QString PanelScopeTab::countText() const
{
    return m_count >= 1 ? QString::number(m_count) : QString();
}

QSize PanelScopeTab::sizeHint() const
{
    // The title is measured in the heavier selected font even while the tab isn't selected, so
    // choosing a tab doesn't change its width and push its neighbour. A title 36 wide with a count
    // 6 wide gives 36 + 4 + 6 + 18 = 64.
    int width = QFontMetrics(scopeTitleFont(true)).horizontalAdvance(m_title);
    if (m_count >= 1)
        width += scopeTabCountGap + QFontMetrics(scopeCountFont()).horizontalAdvance(countText());
    return {width + 2 * scopeTabPadX, scopeTabHeight};
}

void PanelScopeTab::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    if (m_selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(m_tint, 0.16));
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }
    QRect area = rect().adjusted(scopeTabPadX, 0, -scopeTabPadX, 0);
    painter.setFont(scopeTitleFont(m_selected));
    painter.setPen(labelColor(m_selected ? LabelLevel::primary : LabelLevel::secondary, pal));
    QRect drawn;
    // The bounds of the title as drawn come back in `drawn`, so the count starts 4 past its real
    // end in the current weight, not past the wider measure used in sizeHint.
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, m_title, &drawn);
    if (m_count >= 1) {
        painter.setFont(scopeCountFont());
        painter.setPen(withOpacity(labelColor(LabelLevel::secondary, pal), 0.65));
        painter.drawText(area.adjusted(drawn.width() + scopeTabCountGap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         countText());
    }
}

PanelScopeTabs::PanelScopeTabs(QColor tint, std::function<void(bool)> choose, QWidget* parent)
    : QWidget(parent)
    , m_active(new PanelScopeTab(QStringLiteral("Active"), tint, this))
    , m_done(new PanelScopeTab(QStringLiteral("Done"), tint, this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(3);
    row->addWidget(m_active);
    row->addWidget(m_done);
    row->addStretch(1);
    connect(m_active, &QAbstractButton::clicked, this, [choose] { choose(false); });
    connect(m_done, &QAbstractButton::clicked, this, [choose] { choose(true); });
}

void PanelScopeTabs::set(bool showingDone, int liveCount, int doneCount)
{
    m_active->setSelected(!showingDone);
    m_active->setCount(liveCount);
    m_done->setSelected(showingDone);
    m_done->setCount(doneCount);
}

} // namespace mirovanti
