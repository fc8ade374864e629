/*
 * Finds the sites a reply names among its turn's steps and lays out one numbered chip for each
 * citation found. The constructor and the activity's change signal run refresh, which compares the
 * result with the kept citations and rebuilds the whole row only when they differ.
 */
#include "app/Views/BrowserActivity/BrowserAssistantCites.h"

#include "app/Views/BrowserActivity/BrowserChips.h"
#include "app/Views/BrowserActivity/BrowserTurnSummary.h"
#include "app/Widgets/FlowRow.h"

namespace mirovanti {

BrowserAssistantCites::BrowserAssistantCites(BrowserAgentActivity& activity, qint64 turn, const QString& text,
                                             QWidget* parent)
    : QWidget(parent)
    , m_activity(activity)
    , m_turn(turn)
    , m_text(text)
    , m_row(new FlowRow(4, this))
{
    connect(&activity, &BrowserAgentActivity::changed, this, &BrowserAssistantCites::refresh);
    refresh();
}

QList<BrowserCiteChip*> BrowserAssistantCites::chips() const
{
    QList<BrowserCiteChip*> out;
    for (int at = 0; at < m_row->count(); ++at)
        if (auto* chip = qobject_cast<BrowserCiteChip*>(m_row->itemAt(at)->widget()))
            out << chip;
    return out;
}

void BrowserAssistantCites::refresh()
{
    std::vector<BrowserCitation> now = BrowserCites::find(m_text, BrowserTurnSummary::steps(m_activity, m_turn), m_patterns);
    // Unchanged citations keep their chip widgets, so a hover or a press in progress is not lost.
    if (now == m_citations && m_row->count() == int(now.size()))
        return;
    m_citations = std::move(now);
    // Taking an item out of the layout leaves its widget alive, so both are deleted, the widget
    // first while the item can still name it.
    while (QLayoutItem* item = m_row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (std::size_t at = 0; at < m_citations.size(); ++at)
        m_row->addWidget(new BrowserCiteChip(int(at) + 1, m_citations[at].tabID, m_citations[at].host, this));
    updateGeometry();
}

} // namespace mirovanti
