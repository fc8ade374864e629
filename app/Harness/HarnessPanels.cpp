#include "Harness/HarnessPanels.h"

namespace mirovanti {

HarnessPanels& HarnessPanels::shared()
{
    static HarnessPanels panels;
    return panels;
}

bool HarnessPanels::isOpen(Panel panel, const QUuid& conversationID) const
{
    return m_open.value(conversationID).contains(panel);
}

void HarnessPanels::open(Panel panel, const QUuid& conversationID)
{
    m_open[conversationID].insert(panel);
    Q_EMIT openRequested(panel, conversationID);
}

} // namespace mirovanti
