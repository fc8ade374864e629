/*
 * Turns the agent's pending request, two flags and the browser's tabs into one line of text, and
 * paints it. Both change signals and setState lead to refresh, which rebuilds the text and asks
 * for a new layout and repaint only when it differs. Measuring and painting use that cached text,
 * while painting asks shown again to pick the symbol and colour.
 */
#include "app/Views/BrowserActivity/BrowserActivityStatus.h"

#include "app/Style/ComposerStyle.h"
#include "app/Style/SystemStyle.h"
#include "app/Web/BrowserAgentActivity.h"
#include "app/Web/BrowserTabBar.h"
#include "app/Web/GlobalBrowser.h"

#include <QPainter>
#include <cmath>

namespace mirovanti {

namespace {

constexpr int statusInset = 8;
constexpr int statusGap = 8;

} // namespace

const QString BrowserActivityStatus::stoppedText =
    QStringLiteral("You stopped the agent. The page stays where it is; send a message to carry on.");

BrowserActivityStatus::BrowserActivityStatus(BrowserAgentActivity& activity, GlobalBrowser& browser, QWidget* parent)
    : QWidget(parent)
    , m_activity(activity)
    , m_browser(browser)
{
    connect(&activity, &BrowserAgentActivity::changed, this, &BrowserActivityStatus::refresh);
    connect(&browser, &GlobalBrowser::changed, this, &BrowserActivityStatus::refresh);
    refresh();
}

void BrowserActivityStatus::setState(bool busy, bool stopped)
{
    m_busy = busy;
    m_stopped = stopped;
    refresh();
}

QString BrowserActivityStatus::title(const BrowserAgentActivity& activity, const GlobalBrowser& browser)
{
    std::optional<QUuid> tabID;
    const auto& steps = activity.steps();
    // Searching from the back finds the newest step of the current turn, passing over later
    // entries that belong to other turns.
    const auto last = std::find_if(steps.rbegin(), steps.rend(),
                                   [&](const auto& step) { return step.turn == activity.currentTurn(); });
    if (last != steps.rend())
        tabID = last->tabID;
    std::optional<BrowserTab> tab;
    if (tabID)
        for (const BrowserTab& each : browser.allTabs())
            if (each.id == *tabID)
                tab = each;
    // This covers a turn without steps and also a step whose tab is no longer in the browser's
    // list, since its identifier then matched nothing above.
    if (!tab)
        tab = browser.selectedTab();
    if (!tab)
        return QStringLiteral("the browser");
    return BrowserTabBar::tabTitle(browser.pageTitle(tab->id), tab->address);
}

BrowserActivityStatus::Shown BrowserActivityStatus::shown() const
{
    // The order is the priority: a pending request hides busy, and busy hides stopped, so with all
    // three set the line shows waiting.
    if (m_activity.pending())
        return Shown::waiting;
    if (m_busy)
        return Shown::working;
    if (m_stopped)
        return Shown::stopped;
    return Shown::nothing;
}

QString BrowserActivityStatus::text() const { return m_text; }

void BrowserActivityStatus::refresh()
{
    QString text;
    switch (shown()) {
    case Shown::waiting: text = QStringLiteral("Waiting for you"); break;
    case Shown::working: text = QStringLiteral("Working in ") + title(m_activity, m_browser); break;
    case Shown::stopped: text = stoppedText; break;
    case Shown::nothing: break;
    }
    // Comparing the text alone is enough, because the states have different wordings and the
    // symbol and colour cannot change without it.
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

int BrowserActivityStatus::heightForWidth(int width) const
{
    if (m_text.isEmpty())
        return 0;
    const QFontMetricsF metrics(systemFont(12));
    // Measured for the stopped row, whose 14-point symbol is the widest lead-in: at width 320 the
    // text gets 320 - 14 - 8 = 298. The dot rows start their text at 6 + 8 = 14 and so have 306,
    // which never needs more lines than measured here.
    const qreal textWidth = std::max(1, width - 14 - statusGap);
    const qreal lines = metrics.boundingRect(QRectF(0, 0, textWidth, 1e6), Qt::TextWordWrap, m_text).height();
    // Rounding up keeps the last line from being cut; a 14.5-point line gives 15 + 2 * 8 = 31.
    return int(std::ceil(std::max(lines, metrics.height()))) + 2 * statusInset;
}

QSize BrowserActivityStatus::sizeHint() const { return {320, heightForWidth(320)}; }

void BrowserActivityStatus::paintEvent(QPaintEvent*)
{
    if (m_text.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = systemFont(12);
    const qreal lineHeight = QFontMetricsF(font).height();
    const Shown now = shown();
    QColor color;
    qreal x = 0;
    if (now == Shown::stopped) {
        color = withOpacity(labelColor(LabelLevel::secondary, palette()), 0.65);
        ComposerStyle::drawSymbol(painter, QRectF(0, statusInset, 14, lineHeight), QStringLiteral("stop.fill"), 11, color,
                                  this);
        x = 14 + statusGap;
    } else {
        // The status row: a dot and the text in one colour.
        color = systemColor(now == Shown::waiting ? TintColor::orange : TintColor::blue, palette());
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // Centred on the first line, not on the widget, so the dot stays beside the opening words
        // when the text wraps.
        painter.drawEllipse(QPointF(3, statusInset + lineHeight / 2), 3, 3);
        x = 6 + statusGap;
    }
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QRectF(x, statusInset, width() - x, height() - 2 * statusInset), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                     m_text);
}

} // namespace mirovanti
